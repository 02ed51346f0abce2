#include "update/fetchkit/engine_side.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/admin/api/admin.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "printer/xio/api/client.h"
#include "update/devices/api/devices.h"
#include "update/devices/api/io_access.h"
#include "update/devices/api/print_system.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/platform_install_steps.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace fetchkit {
namespace {

std::mutex ownPathMutex;
std::string& OwnPath() {
  static std::string path;
  return path;
}

constexpr std::string_view kInformationServiceName = "OlvexInformationService.framework";
constexpr std::string_view kPrinterIoPlugin = "/Library/Printers/OLVEX/SpoolBridge/PortRelay.plugin";
constexpr std::size_t kFirmwareReplyBytes = 256;

platform::BundlePtr LoadInformationService() {
  const std::string own = OwnBundlePath();
  if (own.empty()) return {};
  // Beside FetchKit first, as the host may carry one copy for all its frameworks; else FetchKit's own.
  const std::string beside = update::JoinPath(own.substr(0, own.rfind('/')), std::string(kInformationServiceName));
  std::string path =
      update::IsFolder(beside) ? beside : own + "/Versions/A/Frameworks/" + std::string(kInformationServiceName);
  platform::BundlePtr bundle = platform::OpenBundle(path);
  if (!bundle || !bundle->Load()) {
    update::WriteLog("error *** OlvexInformationService.framework Load Error.");
    return {};
  }
  return bundle;
}

}  // namespace

void SetOwnBundlePath(std::string path) {
  const std::lock_guard lock(ownPathMutex);
  OwnPath() = std::move(path);
}

std::string OwnBundlePath() {
  const std::lock_guard lock(ownPathMutex);
  return OwnPath();
}

void StartEngine() {
  static const bool started = [] {
    update::SetProfile(update::FetchKitProfile());
    // The host's own entry is the one named as its bundle is.
    if (const platform::BundlePtr main = platform::MainBundle())
      update::SetOwnSoftwareKey(main->InfoString("CFBundleName"));
    update::SetMainLoop(platform::RunLoop::Current());
    static InstallServices services;
    update::SetInstallServices(&services);
    update::SetDeviceFacts(&PrinterInfoManager::Shared());
    if (InformationServiceManager* information = InformationServiceManager::SharedManager()) {
      update::SetInformationFacts(information);
    }
    return true;
  }();
  (void)started;
}

// The information service.

InformationServiceManager* InformationServiceManager::SharedManager() {
  static InformationServiceManager* const manager = []() -> InformationServiceManager* {
    platform::BundlePtr bundle = LoadInformationService();
    return bundle ? new InformationServiceManager(std::move(bundle)) : nullptr;
  }();
  return manager;
}

InformationServiceManager::InformationServiceManager(platform::BundlePtr bundle)
    : bundle_InformationService(std::move(bundle)) {
  bundle_InformationService->Bind("OlvexInformationService_getCountry", country_);
  bundle_InformationService->Bind("OlvexInformationService_getLanguage", language_);
  // The service answers the American question by its region table.
  if (!bundle_InformationService->Bind("OlvexInformationService_checkAmerican", american_)) {
    bundle_InformationService->Bind("OlvexInformationService_checkAmericanByRegion", american_);
  }
}

std::optional<std::string> InformationServiceManager::Take(TextEntry* entry) {
  char* text = entry ? entry() : nullptr;
  if (!text) return std::nullopt;
  std::string copy = text;
  std::free(text);
  return copy;
}

std::optional<std::string> InformationServiceManager::CountryCode() {
  {
    const std::lock_guard lock(mutex_);
    if (string_CountryCode) return string_CountryCode;
  }
  return Take(country_);
}

std::optional<std::string> InformationServiceManager::LanguageCode() {
  {
    const std::lock_guard lock(mutex_);
    if (string_LaunguageCode) return string_LaunguageCode;
  }
  return Take(language_);
}

bool InformationServiceManager::IsAmericanTimeZone() {
  {
    const std::lock_guard lock(mutex_);
    if (number_IsAmericanTimezone) return *number_IsAmericanTimezone;
  }
  return american_ && american_() == 1;
}

void InformationServiceManager::SetCountryCode(std::string code) {
  const std::lock_guard lock(mutex_);
  string_CountryCode = std::move(code);
}
void InformationServiceManager::SetLaunguageCode(std::string code) {
  const std::lock_guard lock(mutex_);
  string_LaunguageCode = std::move(code);
}
void InformationServiceManager::SetIsAmaricanTimeZone(bool american) {
  const std::lock_guard lock(mutex_);
  number_IsAmericanTimezone = american;
}

// Printers.

std::string PrinterIoPluginPath() { return platform::SystemPath(kPrinterIoPlugin); }

PrinterInfoManager& PrinterInfoManager::Shared() {
  static PrinterInfoManager manager;
  return manager;
}

void PrinterInfoManager::RegistrationModelListLocked() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<std::string> printers;
  for (const update::devices::QueuePpd& queue : update::devices::ReadQueues()) {
    if (!queue.modelName || !update::Contains(*queue.modelName, "OLVEX")) continue;
    const auto model = update::devices::TrimProduct(queue.product.value_or(""));
    if (!model) continue;
    mutableDictionary_QueueNameModelName[queue.queue] = *model;
    if (std::find(printers.begin(), printers.end(), *model) == printers.end()) printers.push_back(*model);
    if (queue.deviceId) {
      if (auto rid = update::devices::DeviceIdField(*queue.deviceId, "RID"))
        mutableDictionary_ModelNameRID[*model] = *rid;
    }
  }
  // The maker's scanners on this machine join the printers in the registered list; FetchKit has no PrinterLink, so
  // only those on USB are found.
  update::devices::ScannerInfoManager& scanners = update::devices::ScannerInfoManager::Shared();
  scanners.ReloadScannerList(nullptr);
  const std::vector<std::string> scannerNames = scanners.ScannerNameList().value_or(std::vector<std::string>{});
  if (!printers.empty()) {
    array_PrintermodelName = printers;
    std::vector<std::string> all = printers;
    all.insert(all.end(), scannerNames.begin(), scannerNames.end());
    array_modelName = std::move(all);
  } else if (!scannerNames.empty()) {
    array_modelName = scannerNames;
  }
  const update::SettingModeManager& settings = update::SettingModeManager::Shared();
  if (settings.IsWriteLog()) {
    platform::PropertyList queues, rids;
    for (const auto& [queue, model] : mutableDictionary_QueueNameModelName) queues.Set(queue, update::Text(model));
    for (const auto& [model, rid] : mutableDictionary_ModelNameRID) rids.Set(model, update::Text(rid));
    settings.WriteInfoToFile(queues, "PC_Connected_ModelInfo.plist");
    settings.WriteInfoToFile(rids, "RIDInfo.plist");
  }
}

std::optional<std::vector<std::string>> PrinterInfoManager::RegistrationModelList() {
  const std::lock_guard lock(mutex_);
  RegistrationModelListLocked();
  return array_modelName;
}

std::optional<std::vector<std::string>> PrinterInfoManager::PrinterModelList() {
  const std::lock_guard lock(mutex_);
  RegistrationModelListLocked();
  return array_PrintermodelName;
}

std::optional<std::string> PrinterInfoManager::RidWithModelName(std::string_view model) {
  const std::lock_guard lock(mutex_);
  RegistrationModelListLocked();
  const auto found = mutableDictionary_ModelNameRID.find(std::string(model));
  return found == mutableDictionary_ModelNameRID.end() ? std::nullopt : std::optional(found->second);
}

std::map<std::string, std::string> PrinterInfoManager::RegistrationPrinterInfo() {
  const std::lock_guard lock(mutex_);
  RegistrationModelListLocked();
  return mutableDictionary_QueueNameModelName;
}

void PrinterInfoManager::ManageModelList(const std::vector<std::string>& models) {
  const std::lock_guard lock(mutex_);
  RegistrationModelListLocked();
  const auto keep = [&](std::optional<std::vector<std::string>>& list) {
    if (!list) return;
    std::vector<std::string> kept;
    for (const std::string& model : *list) {
      if (std::find(models.begin(), models.end(), model) != models.end()) kept.push_back(model);
    }
    list = std::move(kept);
  };
  keep(array_modelName);
  keep(array_PrintermodelName);
}

bool PrinterInfoManager::IsExistIo() { return update::IsFolder(PrinterIoPluginPath()); }

bool IsFirmwareParameterError(std::span<const std::uint8_t> reply, bool first) {
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  const std::string head = first ? "vi:04:" : "vi:00:";
  if (text.size() < 6 || !text.starts_with(head)) return true;
  return text.starts_with(head + "NA;") || text.starts_with(head + "BUSY;");
}

namespace {

// One control request and its reply, cut to what the printer sent; none when the call failed.
std::optional<std::vector<std::uint8_t>> ControlRequest(printer::xio::XIOHandler& handler,
                                                        std::span<const std::uint8_t> request, std::size_t capacity) {
  std::vector<std::uint8_t> reply(capacity, 0);
  printer::xio::ControlElement element{request.data(), static_cast<std::intptr_t>(request.size()), reply.data(),
                                       static_cast<std::intptr_t>(reply.size())};
  if (handler.Control(&element) != 0) return std::nullopt;
  reply.resize(std::min(reply.size(), static_cast<std::size_t>(std::max<std::intptr_t>(element.readLength, 0))));
  return reply;
}

platform::PropertyList AsData(std::vector<std::uint8_t> bytes) {
  return platform::PropertyList(platform::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace

std::variant<platform::PropertyList, int> ProcessPrinterData(const platform::Bytes& address,
                                                             const std::string& attribute,
                                                             const std::vector<std::string_view>& keys,
                                                             const std::string& pluginPath) {
  constexpr int kNoData = 4, kNoHandle = 3, kNotOpened = 6;
  if (keys.empty()) return kNoData;
  const auto wanted = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  printer::xio::XIOHandler handler(&address, pluginPath.c_str(), attribute.empty() ? nullptr : &attribute);
  if (!handler.IsConnected()) return kNoHandle;
  if (handler.Open() != 0) return kNotOpened;
  platform::PropertyList result{platform::PropertyList::Dictionary{}};
  if (wanted(kPrinterStatusData)) {
    std::vector<char> status(printer::xio::kStatusBufferSize, 0);
    if (handler.Status(status.data()) != 0) {
      handler.Close();
      return kNoData;
    }
    result.Set(kPrinterStatusData, platform::PropertyList(platform::Bytes(status.begin(), status.end())));
  }
  constexpr std::uint8_t kApplet[] = {'c', 'd', 0x01, 0x00, 0x00};
  constexpr std::uint8_t kCsic[] = {'i', 'a', 0x01, 0x00, 0x00};
  if (wanted(kPrinterAppletData)) {
    if (auto reply = ControlRequest(handler, kApplet, 1024)) result.Set(kPrinterAppletData, AsData(std::move(*reply)));
  }
  if (wanted(kPrinterCsicData)) {
    if (auto reply = ControlRequest(handler, kCsic, 2715)) result.Set(kPrinterCsicData, AsData(std::move(*reply)));
  }
  if (wanted(kPrinterFirmwareVersionData)) {
    // Parameter 04 first, then 00, each refused by a "NA" or "BUSY" answer.
    for (const bool first : {true, false}) {
      const std::uint8_t request[5] = {'v', 'i', 0x01, 0x00, static_cast<std::uint8_t>(first ? 0x04 : 0x00)};
      auto reply = ControlRequest(handler, request, kFirmwareReplyBytes);
      if (!reply || IsFirmwareParameterError(*reply, first)) continue;
      result.Set(kPrinterFirmwareVersionData, AsData(std::move(*reply)));
      break;
    }
  }
  handler.Close();
  return result;
}

update::PrinterFirmwareData PrinterInfoManager::PrinterFirmwareVersionData(std::string_view queue,
                                                                           std::string_view model,
                                                                           const std::atomic<bool>* cancel) {
  using Result = update::PrinterFirmwareData::Result;
  std::optional<platform::Bytes> address;
  {
    const std::lock_guard lock(mutex_);
    if (const auto cached = addresses_.find(std::string(queue)); cached != addresses_.end()) address = cached->second;
  }
  if (!address) {
    update::devices::CIOAccessManager access;
    address = access.PrinterAddressFromQueueName(std::string(queue));
    if (!address) return {Result::kNoAddress, {}};
    const std::lock_guard lock(mutex_);
    addresses_[std::string(queue)] = *address;
  }
  std::string attribute;
  if (const auto found = update::devices::IOAccessManager::SharedManager().SearchInfoAttribute(std::string(model))) {
    if (const auto* text = found->As<std::string>()) attribute = *text;
  }
  // A result that is no dictionary, or one without the version, is no version at all.
  if (cancel && *cancel) return {Result::kNotDictionary, {}};
  const auto data = ProcessPrinterData(*address, attribute, {kPrinterFirmwareVersionData});
  const auto* dictionary = std::get_if<platform::PropertyList>(&data);
  const auto* reply = dictionary ? dictionary->Find<platform::Bytes>(kPrinterFirmwareVersionData) : nullptr;
  if (!reply) return {Result::kNotDictionary, {}};
  return {Result::kValue, std::vector<std::uint8_t>(reply->begin(), reply->end())};
}

// Installing.

update::Verification InstallServices::Verify(const std::string& path) {
  const std::vector<platform::signature::PublicKey> keys = platform::signature::InstalledKeys();
  const platform::signature::Verification result = platform::signature::Verify(path, keys);
  return {result.Passed(), result.reason};
}

// Where the helper laid it, by the helper's own mapping: "/Applications" and "/Library" are the installation's,
// anything else lies below the target root.
std::string InstallServices::WherePathLies(const std::string& path) { return platform::admin::InstalledPath(path); }

// The item where it lies: an application starts its own program, a package opens in the system's installer.
bool InstallServices::Open(const std::string& path, bool wait) {
  return update::OpenWithItsProgram(WherePathLies(path), wait);
}

std::optional<int> InstallServices::OpenAndWait(const std::string& path) {
  int status = update::kInstallerFailed;
  return update::OpenWithItsProgram(WherePathLies(path), true, &status) ? std::optional(status) : std::nullopt;
}

}  // namespace fetchkit
