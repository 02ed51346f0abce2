#include "install/servicekit/printer_status_manager.h"

#include <algorithm>
#include <chrono>

#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "printer/xio/api/xio.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/api/paths.h"

namespace servicekit {
namespace {

// The debug settings: a few keys.
constexpr std::uint64_t kDebugFileMostBytes = 64 << 10;

using printer::link::OlvexPrinterAccessController;

constexpr auto kSearchLimit = std::chrono::seconds(60);
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr std::string_view kDebugFile = "/Users/Shared/com.olvex.tumelo.debug.plist";

std::string ConvertDeviceID(const std::string& name) {
  std::string id = name;
  for (std::string_view word : {"OLVEX ", "OLVEX_", "Olvex ", "Olvex_"}) {
    id = update::CutStringFromString(id, word).value_or(id);
  }
  return id;
}

platform::Bytes BytesOf(const PropertyList& entry, std::string_view key) {
  if (const auto* bytes = entry.Find<platform::Bytes>(key)) return *bytes;
  return {};
}

class FacadeQueries : public PrinterQueries {
 public:
  explicit FacadeQueries(OlvexPrinterAccessController& facade) : facade_(facade) {}
  std::optional<PropertyList> PrinterList() override { return facade_.PrinterList(); }
  bool IsInvitationKind(const std::string& id) override { return facade_.IsInvitationKind(id); }
  bool IsDriverLogForInvitationKind(const std::string& id) override { return facade_.IsDriverLogForInvitationKind(id); }
  std::optional<std::string> SerialFromD4Reply(const platform::Bytes& reply, const platform::Bytes& address) override {
    return facade_.PrinterSerialFromD4Reply(reply, address);
  }
  std::optional<std::string> UsbIdFromD4Reply(const platform::Bytes& reply, const platform::Bytes& address) override {
    return facade_.PrinterUsbIdFromD4Reply(reply, address);
  }
  std::optional<std::string> SerialFromStatusReply(const platform::Bytes& address) override {
    return facade_.PrinterSerialFromStatusReplyFromAddress(address);
  }

 private:
  OlvexPrinterAccessController& facade_;
};

bool IsValue(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::optional<bool> DebugDriverLog() {
  // Only a file of root or of this user that nobody else may write says anything.
  const std::string path = update::MachinePath(kDebugFile);
  const auto debug = PropertyList::ReadTrusted(path, kDebugFileMostBytes);
  if (!debug) return std::nullopt;
  const bool* value = debug->Find<bool>("DriverLog");
  if (!value) return std::nullopt;
  return *value;
}

PropertyList PickPrinter(PrinterQueries& queries, const std::string& deviceID, std::optional<bool> debugDriverLog) {
  PropertyList info;
  const auto list = queries.PrinterList();
  const auto* entries = list ? list->As<PropertyList::Array>() : nullptr;
  if (!entries) return info;
  for (const PropertyList& entry : *entries) {
    const std::string* name = entry.Find<std::string>(printer::xio::kInfoPrinterName);
    if (!name || name->empty()) continue;
    const std::string id = ConvertDeviceID(*name);
    if (id != deviceID || !queries.IsInvitationKind(id)) continue;
    info.Set("ModelName", PropertyList(*name));
    info.Set("DeviceID", PropertyList(id));
    const platform::Bytes reply = BytesOf(entry, printer::xio::kInfoD4CDReply);
    if (!reply.empty()) info.Set("AppletD4Data", PropertyList(reply));
    info.Set("OriginalData", entry);
    info.Set("DriverLog", PropertyList(debugDriverLog.value_or(queries.IsDriverLogForInvitationKind(id))));
    const platform::Bytes address = BytesOf(entry, printer::xio::kInfoAddress);
    if (entry.Find(printer::xio::kInfoAddress)) info.Set("PrinterAddress", PropertyList(address));
    if (auto serial = queries.SerialFromD4Reply(reply, address); IsValue(serial)) {
      info.Set("D4_Serial", PropertyList(*serial));
    } else if (auto usb = queries.UsbIdFromD4Reply(reply, address); IsValue(usb)) {
      info.Set("D4_USBID", PropertyList(*usb));
    } else if (auto status = queries.SerialFromStatusReply(address); IsValue(status)) {
      info.Set("StatusReplay_Serial", PropertyList(*status));
    }
    break;
  }
  return info;
}

std::unique_ptr<PrinterStatusManager> PrinterStatusManager::Create(const PropertyList& parameters) {
  const auto* entries = parameters.As<PropertyList::Dictionary>();
  if (!entries || entries->empty()) return nullptr;
  std::unique_ptr<PrinterStatusManager> manager(new PrinterStatusManager());
  auto text = [&](std::string_view key) {
    const std::string* value = parameters.Find<std::string>(key);
    return value ? *value : std::string();
  };
  manager->string_DeviceID = text("deviceID");
  manager->string_PrinterConnect = text("printerConnect");
  manager->string_FrameworkPath = text("frameworkPath");

  platform::BundlePtr bundle = platform::OpenBundle(manager->FrameworkPath());
  update::MyGdsLog("GdsPrinterStatusManager", "+++ PrinterInterface load path=[" + manager->FrameworkPath() + "]");
  if (!bundle || !bundle->Load()) return nullptr;
  using Create = OlvexPrinterAccessController*(const char*);
  using Destroy = void(OlvexPrinterAccessController*);
  Create* create = nullptr;
  Destroy* destroy = nullptr;
  if (!bundle->Bind("OlvexPrinterAccessController_Create", create) ||
      !bundle->Bind("OlvexPrinterAccessController_Destroy", destroy)) {
    return nullptr;
  }
  const std::string resources = bundle->FolderPath(platform::BundleFolder::kResources);
  OlvexPrinterAccessController* facade = create(resources.c_str());
  if (!facade) return nullptr;
  manager->bundle_PrinterInterface = std::move(bundle);
  manager->printerAccess_Controller = facade;
  manager->destroyFacade_ = destroy;
  manager->isLoadFramework = true;
  facade->SetDelegate(manager.get());
  if (manager->string_PrinterConnect == kOnline) manager->Search();
  return manager;
}

PrinterStatusManager::~PrinterStatusManager() {
  if (printerAccess_Controller && destroyFacade_) destroyFacade_(printerAccess_Controller);
}

std::string PrinterStatusManager::FrameworkPath() const {
  return string_FrameworkPath + "/SetupServiceKit.framework/Versions/A/Frameworks/PrinterLink.framework";
}

void PrinterStatusManager::Search() {
  loadPrinterFlag = true;
  if (printerAccess_Controller->LoadPrinterInformation() != printer::link::kSearchStarted) {
    loadPrinterFlag = false;
    return;
  }
  // In slices, the last cut short, so that the wait never runs past its limit.
  const platform::Duration end = platform::Now() + kSearchLimit;
  for (platform::Duration now = platform::Now(); loadPrinterFlag && now < end; now = platform::Now()) {
    platform::RunLoop::Current()->RunOnce(std::min<platform::Duration>(kSlice, end - now));
  }
  if (loadPrinterFlag) {
    loadPrinterFlag = false;
    update::MyGdsLog("GdsPrinterStatusManager", "### Load Printer timeout");
    return;
  }
  // The list is read here, on the thread that waited, whichever thread the search reported on.
  // An empty list leaves what was known.
  const auto list = printerAccess_Controller->PrinterList();
  const auto* entries = list ? list->As<PropertyList::Array>() : nullptr;
  if (!entries || entries->empty()) return;
  FacadeQueries queries(*printerAccess_Controller);
  mutabuleDictionary_PrinterInfo = PickPrinter(queries, string_DeviceID, DebugDriverLog());
}

void PrinterStatusManager::DidLoadPrinterList() { loadPrinterFlag = false; }

std::optional<std::string> PrinterStatusManager::Text(std::string_view key) const {
  const std::string* text = mutabuleDictionary_PrinterInfo.Find<std::string>(key);
  if (!text) return std::nullopt;
  return *text;
}

std::optional<platform::Bytes> PrinterStatusManager::Data(std::string_view key) const {
  const auto* bytes = mutabuleDictionary_PrinterInfo.Find<platform::Bytes>(key);
  if (!bytes) return std::nullopt;
  return *bytes;
}

std::optional<PropertyList> PrinterStatusManager::PrinterInfo() const {
  const PropertyList* entry = mutabuleDictionary_PrinterInfo.Find("OriginalData");
  if (!entry) return std::nullopt;
  return *entry;
}

bool PrinterStatusManager::IsDriverLog() const {
  const bool* value = mutabuleDictionary_PrinterInfo.Find<bool>("DriverLog");
  return value && *value;
}

}  // namespace servicekit
