#include "netsetup/handoff/api/scanner_addresses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace netsetup {
namespace {

constexpr const char* kFolder = "/var/tmp/com.olvex.olvexnet.setup";
// Programs of every user replace the file, so the folder is open to all and so is the file.
constexpr unsigned kFileMode = 0666;

}  // namespace

std::string ScannerAddressFilePath() { return platform::SystemPath(kFolder) + "/olvextempES.plist"; }

std::optional<std::string> ScannerAddressKey(std::string_view mac) {
  if (mac.size() != 12) return std::nullopt;
  std::string key;
  for (std::size_t pair = 0; pair < 6; ++pair) {
    if (pair > 0) key += ':';
    key.append(mac.substr(pair * 2, 2));
  }
  return key;
}

platform::PropertyList ReadScannerAddresses() {
  // Only the file itself is read, never what a link in its place points to.
  const std::string path = ScannerAddressFilePath();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return {};
  struct stat status {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  ::close(descriptor);
  if (!regular) return {};
  platform::Result<platform::PropertyList> list = platform::PropertyList::Read(platform::FileRef(path));
  if (list.error != platform::kNoErr || list.value.As<platform::PropertyList::Dictionary>() == nullptr) return {};
  return std::move(list.value);
}

bool ReplaceScannerAddresses(const platform::PropertyList& addresses) {
  const std::string folder = platform::SystemPath(kFolder);
  if (platform::EnsureFolder(std::filesystem::path(folder).parent_path()).error != platform::kNoErr) return false;
  if (platform::EnsureSharedFolder(platform::FileRef(folder)) != platform::kNoErr) return false;
  const std::string xml = addresses.ToXml();
  return platform::SaveFile(platform::FileRef(ScannerAddressFilePath()), platform::AsBytes(xml), kFileMode) ==
         platform::kNoErr;
}

bool MergeScannerAddress(std::string_view key, std::string_view modelName) {
  platform::PropertyList addresses = ReadScannerAddresses();
  platform::PropertyList entry;
  entry.Set("Model Name", platform::PropertyList(std::string(modelName)));
  addresses.Set(key, std::move(entry));
  return ReplaceScannerAddresses(addresses);
}

}  // namespace netsetup
