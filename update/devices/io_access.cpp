#include "update/devices/api/io_access.h"

#include <algorithm>

#include "platform/core/api/folders.h"
#include "platform/core/api/handle.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/settings.h"

namespace update::devices {
namespace {

// A printer's support file: a few keys.
constexpr std::uint64_t kSupportFileMostBytes = 1 << 20;

constexpr std::string_view kStatusHeader = "@BDC ST2\r\n";
using CreateAddress = platform::Handle(const char* queue);

}  // namespace

std::optional<platform::Bytes> CIOAccessManager::PrinterAddressFromQueueName(const std::string& queue) {
  if (queue.empty()) return std::nullopt;
  if (!entry_) {
    bundleRef_SpoolBridge = platform::OpenBundle(platform::SystemPath(kSpoolBridgePath));
    CreateAddress* create = nullptr;
    if (!bundleRef_SpoolBridge || !bundleRef_SpoolBridge->Bind("SpoolBridgeCreateCIOAddressFromQName", create)) {
      bundleRef_SpoolBridge = {};
      return std::nullopt;
    }
    entry_ = reinterpret_cast<void*>(create);
  }
  const platform::Handle address = reinterpret_cast<CreateAddress*>(entry_)(queue.c_str());
  if (!address) return std::nullopt;
  const std::span<std::uint8_t> bytes = platform::HandleBytes(address);
  platform::Bytes copy(bytes.begin(), bytes.end());
  platform::DisposeHandle(address);
  return copy;
}

IOAccessManager& IOAccessManager::SharedManager() {
  static IOAccessManager manager;
  return manager;
}

std::optional<platform::Bytes> IOAccessManager::PrinterAddressWithQueueName(const std::string& queue) {
  if (queue.empty()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (const auto found = mutableDictionary_PrinterInfo.find(queue); found != mutableDictionary_PrinterInfo.end()) {
    return found->second;
  }
  auto address = cioAccess_Manager.PrinterAddressFromQueueName(queue);
  if (address) mutableDictionary_PrinterInfo[queue] = *address;
  return address;
}

void IOAccessManager::SetPrinterAddress(const platform::Bytes& address, const std::string& queue) {
  if (queue.empty()) return;
  const std::lock_guard lock(mutex_);
  mutableDictionary_PrinterInfo[queue] = address;
}

std::optional<platform::PropertyList> IOAccessManager::SearchInfoAttribute(const std::string& model) const {
  // A model name that could leave the support folder names no support file.
  if (model.empty() || model.find('/') != std::string::npos || model == "." || model == "..") return std::nullopt;
  const std::string path = platform::SystemPath("/Library/Printers/OLVEX/InkjetPrinter2/SupportPrinters/" + model +
                                                ".data/Contents/Resources/SupportPrinter.xml");
  const auto dictionary = ReadDictionaryFile(path, kSupportFileMostBytes);
  if (!dictionary) return std::nullopt;
  const platform::PropertyList* attribute = dictionary->Find("OLXIOAttribute");
  return attribute ? std::optional(*attribute) : std::nullopt;
}

std::variant<platform::PropertyList, int> IOAccessManager::ProcessPrinterData(
    const platform::Bytes& address, const std::optional<platform::PropertyList>&, const std::vector<std::string>& keys,
    const std::atomic<bool>* cancel) {
  if (keys.empty()) return 4;
  platform::PropertyList result{platform::PropertyList::Dictionary{}};
  if (std::find(keys.begin(), keys.end(), kFirmwareVersionDataKey) == keys.end()) return result;
  PrinterInfoManager* printers = PrinterInfoManager::Shared();
  if (!printers) return result;
  const auto cancelled = [cancel] { return cancel && *cancel; };
  std::optional<platform::Bytes> reply;
  if (!cancelled()) reply = printers->PrinterFirmwareVersion(address, 1);
  if (!reply && !cancelled()) reply = printers->PrinterFirmwareVersion(address, 0);
  if (reply) result.Set(kFirmwareVersionDataKey, platform::PropertyList{*reply});
  return result;
}

std::optional<platform::Bytes> PullOutDataFromStatusDataForAnalyse(std::span<const std::uint8_t> reply) {
  if (reply.size() <= kStatusHeader.size() || !std::equal(kStatusHeader.begin(), kStatusHeader.end(), reply.begin())) {
    return std::nullopt;
  }
  platform::ByteReader in(reply.subspan(kStatusHeader.size()), std::endian::little);
  const std::uint16_t length = in.U16();
  if (in.Overran() || length == 0 || reply.size() < 12u + length) return std::nullopt;
  return platform::Bytes(reply.begin() + 12, reply.begin() + 12 + length);
}

}  // namespace update::devices
