#include "update/engine/api/firmware_info.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "update/engine/api/facts.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRcxDataModelKey = "rcxDataModel";
constexpr std::string_view kFirmwareInfoKey = "mutableDictionary_FirmwareInfo";
constexpr std::string_view kPrinterVersionKey = "mutableDictionary_PrinterFirmwareVersion";

std::optional<RCXDataModel> ReadRcxFile(const std::string& path) { return RCXDataModel::InitWithRCXFile(path); }

bool IsWritableFolder(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

void Log(const std::string& line) { WriteLog(line); }

}  // namespace

// A description file is a zip holding one RCX file; it is unpacked in a private folder of its own.
std::optional<RCXDataModel> ReadFirmwareDescriptionFile(const std::string& path) {
  const std::string temporary = PrivateTemporaryFolder();
  if (temporary.empty()) return std::nullopt;
  const std::string folder = MakeUniqueFolder(temporary);
  if (folder.empty()) return std::nullopt;
  std::optional<RCXDataModel> model;
  std::error_code error;
  const std::string copy = JoinPath(folder, "rcxfile.zip");
  if (fs::copy_file(path, copy, error)) {
    if (const auto rcx = UnZipFileWithPath(copy, std::string("rcx"))) model = ReadRcxFile(*rcx);
  }
  RemoveTree(folder);
  return model;
}

FirmwareUpdateInfoManager& FirmwareUpdateInfoManager::Shared() {
  // Where the installs put the updaters, by the same mapping as theirs.
  static FirmwareUpdateInfoManager manager(ResolveInstalledPath(std::string(kFirmwareUpdaterFolder)));
  return manager;
}

FirmwareUpdateInfoManager::FirmwareUpdateInfoManager(std::string updaterFolder)
    : updaterFolder_(std::move(updaterFolder)) {
  ReadInstalledUpdaters();
}

std::string FirmwareUpdateInfoManager::ConvertKeyModelName(std::string_view name) {
  return RemoveFirst(RemoveFirst(name, "OLVEX "), "Olvex ");
}

void FirmwareUpdateInfoManager::ReadInstalledUpdaters() {
  std::error_code error;
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(updaterFolder_, error)) {
    if (item.is_directory(error) && !item.is_symlink(error)) folders.push_back(item.path());
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    std::optional<RCXDataModel> model;
    bool hasApplication = false;
    std::vector<fs::path> items;
    for (const auto& item : fs::directory_iterator(folder, error)) items.push_back(item.path());
    std::sort(items.begin(), items.end());
    for (const fs::path& item : items) {
      const std::string extension = Extension(item.string());
      if (extension == "app") hasApplication = true;
      // The last description file listed decides.
      if (extension == "efu" && fs::is_regular_file(item, error)) model = ReadFirmwareDescriptionFile(item.string());
    }
    const std::string name = folder.filename().string();
    if ((!model || !hasApplication) && IsWritableFolder(updaterFolder_)) {
      Log("Remove Installed Firmware Updatar [" + folder.string() + "].");
      RemoveTree(folder.string());
    }
    if (model)
      mutableDictionary_InstalledFirmwareInfo[name] = {
          .mdlModelName = name, .path = folder.string(), .rcxDataModel = std::move(*model)};
  }
}

std::map<std::string, FirmwareEntry> FirmwareUpdateInfoManager::FirmwareInfo() const {
  const std::lock_guard lock(lock_FirmwareInfo);
  return mutableDictionary_FirmwareInfo;
}

std::map<std::string, std::string> FirmwareUpdateInfoManager::FirmwareVersionInfo() const {
  const std::lock_guard lock(lock_FirmwareVersionInfo);
  return mutableDictionary_PrinterFirmwareVersion;
}

std::map<std::string, std::string> FirmwareUpdateInfoManager::ScannerFirmwareVersionInfo() const {
  const std::lock_guard lock(lock_ScannerFirmwareVersionInfo);
  return mutableDictionary_ScannerFirmwareVersion;
}

void FirmwareUpdateInfoManager::SetRCXFileListModel(const PropertyList& list) {
  const auto* entries = Entries(list);
  if (!entries) return;
  const std::lock_guard lock(lock_FirmwareInfo);
  for (const auto& [model, keys] : *entries) {
    if (!Entries(keys)) continue;
    mutableDictionary_FirmwareInfo[model] = FirmwareEntry{.keys = keys, .rcxDataModel = std::nullopt};
  }
}

void FirmwareUpdateInfoManager::AddFirmwareUpdaterInfoList(const std::vector<PropertyList>& list) {
  const std::lock_guard lock(lock_FirmwareInfo);
  for (auto& [model, entry] : mutableDictionary_FirmwareInfo) {
    // A copy: the entry's own keys are added to below, which may move the text.
    const std::string* found = FindText(entry.keys, "FirmwareUpdaterName");
    if (!found) continue;
    const std::string updater = *found;
    // Each element is named by its "modelName", the updater's name; the offer keeps its own model name.
    for (const PropertyList& element : list) {
      const std::string* name = FindText(element, "modelName");
      const auto* keys = Entries(element);
      if (!name || *name != updater || !keys) continue;
      for (const auto& [key, value] : *keys) {
        if (key != "modelName") entry.keys.Set(key, value);
      }
    }
  }
}

void FirmwareUpdateInfoManager::AddValue(const PropertyList& value, std::string_view key, std::string_view model) {
  if (key.empty() || model.empty()) return;
  const std::lock_guard lock(lock_FirmwareInfo);
  const auto found = mutableDictionary_FirmwareInfo.find(std::string(model));
  if (found != mutableDictionary_FirmwareInfo.end()) found->second.keys.Set(key, value);
}

void FirmwareUpdateInfoManager::SetRCXDataModel(const RCXDataModel& rcx, std::string_view model) {
  const std::lock_guard lock(lock_FirmwareInfo);
  const auto found = mutableDictionary_FirmwareInfo.find(std::string(model));
  if (found != mutableDictionary_FirmwareInfo.end()) found->second.rcxDataModel = rcx;
}

void FirmwareUpdateInfoManager::SetFirmwareVersion(std::string_view version, std::string_view queue) {
  if (queue.empty()) return;
  const std::lock_guard lock(lock_FirmwareVersionInfo);
  mutableDictionary_PrinterFirmwareVersion[std::string(queue)] = std::string(version);
}

void FirmwareUpdateInfoManager::SetScannerFirmwareVersion(std::string_view version, std::string_view name) {
  if (name.empty()) return;
  const std::lock_guard lock(lock_ScannerFirmwareVersionInfo);
  mutableDictionary_ScannerFirmwareVersion[std::string(name)] = std::string(version);
}

void FirmwareUpdateInfoManager::RemoveFirmwareInfoWithDeviceID(std::string_view model) {
  Log("Firmware Information of [" + std::string(model) + "] is deleted.");
  const std::lock_guard lock(lock_FirmwareInfo);
  mutableDictionary_FirmwareInfo.erase(std::string(model));
}

std::optional<std::string> FirmwareUpdateInfoManager::RcxFileUrl(std::string_view model) const {
  const std::lock_guard lock(lock_FirmwareInfo);
  const auto found = mutableDictionary_FirmwareInfo.find(std::string(model));
  if (found == mutableDictionary_FirmwareInfo.end()) return std::nullopt;
  return TextOf(found->second.keys, "RCXFileURL");
}

std::vector<std::string> FirmwareUpdateInfoManager::CheckAddedPrinter() {
  const std::map<std::string, std::string> queues =
      Devices() ? Devices()->RegistrationPrinterInfo() : std::map<std::string, std::string>{};
  std::vector<std::string> models;
  for (const auto& [model, entry] : FirmwareInfo()) models.push_back(model);
  std::vector<std::string> result;
  for (const std::string& model : models) {
    for (const auto& [queue, queueModel] : queues) {
      if (!Contains(queueModel, model)) continue;
      AddValue(Text(queueModel), "mdlModelName", model);
      result.push_back(queue);
    }
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> FirmwareUpdateInfoManager::PrinterQueueModels() const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  const bool dummies = debug && debug->IsDummyPrinterExist();
  const std::map<std::string, std::string> registered =
      dummies || !Devices() ? std::map<std::string, std::string>{} : Devices()->RegistrationPrinterInfo();
  std::vector<std::pair<std::string, std::string>> queues;
  for (const auto& [queue, version] : FirmwareVersionInfo()) {
    std::optional<std::string> model;
    if (dummies) {
      model = debug->CorrespondingPrinterObject(queue, "QueueName", "DeviceID");
    } else if (const auto found = registered.find(queue); found != registered.end()) {
      model = found->second;
    }
    if (model) queues.emplace_back(queue, ConvertKeyModelName(*model));
  }
  return queues;
}

std::vector<std::string> FirmwareUpdateInfoManager::PrinterModelsWithVersion() const {
  const std::map<std::string, std::string> versions = FirmwareVersionInfo();
  std::vector<std::string> models;
  for (const auto& [queue, model] : PrinterQueueModels()) {
    if (versions.at(queue).empty() || model.empty()) continue;
    if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(model);
  }
  return models;
}

std::vector<std::string> FirmwareUpdateInfoManager::CheckFirmwareVersionPrinter() {
  const std::vector<std::string> printers = PrinterModelsWithVersion();
  std::vector<std::string> scanners;
  for (const auto& [name, version] : ScannerFirmwareVersionInfo()) scanners.push_back(ConvertKeyModelName(name));
  const std::lock_guard lock(lock_FirmwareInfo);
  std::erase_if(mutableDictionary_FirmwareInfo, [&](const auto& entry) {
    return std::find(printers.begin(), printers.end(), entry.first) == printers.end() &&
           std::find(scanners.begin(), scanners.end(), entry.first) == scanners.end();
  });
  return printers;
}

bool FirmwareUpdateInfoManager::IsInstalledUpdaterObsolete(const std::string& model,
                                                           const RCXDataModel& installed) const {
  const std::map<std::string, std::string> versions = FirmwareVersionInfo();
  bool anyPrinter = false;
  for (const auto& [queue, queueModel] : PrinterQueueModels()) {
    const std::string& version = versions.at(queue);
    if (queueModel != model || version.empty()) continue;
    anyPrinter = true;
    if (installed.CompareVersion(version) == 1) return false;
  }
  return anyPrinter;
}

void FirmwareUpdateInfoManager::CompareInstalledRCXFileVersion() {
  Log("Check Installed RCX File...");
  const std::map<std::string, FirmwareEntry> offers = FirmwareInfo();
  for (const auto& [folder, updater] : mutableDictionary_InstalledFirmwareInfo) {
    const std::string model = ConvertKeyModelName(folder);
    const auto offer = offers.find(model);
    if (offer == offers.end() || !offer->second.rcxDataModel) continue;
    if (offer->second.rcxDataModel->CompareVersionWithRCXDataModel(updater.rcxDataModel) == 1) {
      Log("RCX of [" + model + "] has new servers.");
    } else {
      Log("RCX of [" + model + "] is the newest.");
      RemoveFirmwareInfoWithDeviceID(model);
    }
    if (IsInstalledUpdaterObsolete(model, updater.rcxDataModel) && !updater.path.empty() &&
        IsWritableFolder(updaterFolder_)) {
      Log("Remove Installed Firmware Updater [" + updater.path + "].");
      RemoveTree(updater.path);
    }
  }
}

std::vector<std::string> FirmwareUpdateInfoManager::PrinterListToUpdateFirmware() const {
  const std::map<std::string, FirmwareEntry> offers = FirmwareInfo();
  if (offers.empty()) return {};
  Log("Check Server RCX File and the Printer firmware version.");
  const std::map<std::string, std::string> versions = FirmwareVersionInfo();
  const auto queues = PrinterQueueModels();
  std::vector<std::string> candidates;
  for (const auto& [model, offer] : offers) {
    if (!offer.rcxDataModel) continue;
    for (const auto& [queue, queueModel] : queues) {
      if (queueModel == model && offer.rcxDataModel->CompareVersion(versions.at(queue)) == 1) {
        Log("[" + model + "] is a candidate for updating.");
        candidates.push_back(model);
        break;
      }
    }
  }
  return candidates;
}

std::vector<std::string> FirmwareUpdateInfoManager::ScannerListToUpdateFirmware() const {
  const std::map<std::string, FirmwareEntry> offers = FirmwareInfo();
  if (offers.empty()) return {};
  Log("Check Server RCX File and the Scanner firmware version.");
  const std::map<std::string, std::string> versions = ScannerFirmwareVersionInfo();
  std::vector<std::string> candidates;
  for (const auto& [model, offer] : offers) {
    if (!offer.rcxDataModel) continue;
    for (const auto& [name, version] : versions) {
      if (ConvertKeyModelName(name) == model && offer.rcxDataModel->CompareVersion(version) == 1) {
        Log("[" + model + "] is a candidate for updating.");
        candidates.push_back(model);
        break;
      }
    }
  }
  return candidates;
}

void FirmwareUpdateInfoManager::CompareRCXVersionWithFirmwareVersion() {
  if (FirmwareInfo().empty()) return;
  std::vector<std::string> candidates = PrinterListToUpdateFirmware();
  for (std::string& scanner : ScannerListToUpdateFirmware()) candidates.push_back(std::move(scanner));
  bool remaining = false;
  {
    const std::lock_guard lock(lock_FirmwareInfo);
    std::erase_if(mutableDictionary_FirmwareInfo, [&](const auto& entry) {
      return std::find(candidates.begin(), candidates.end(), entry.first) == candidates.end();
    });
    remaining = !mutableDictionary_FirmwareInfo.empty();
  }
  if (remaining) AddFirmwareInformationToSoftwareInfoManager();
}

void FirmwareUpdateInfoManager::AddFirmwareInformationToSoftwareInfoManager() {
  std::vector<std::string> names;
  for (const auto& [model, offer] : FirmwareInfo()) {
    const char* required[] = {"version", "informationURL", "downloadURL", "size", "RCXFileURL"};
    if (!std::all_of(std::begin(required), std::end(required), [&](const char* key) { return Has(offer.keys, key); })) {
      continue;
    }
    PropertyList entry = offer.keys;
    if (offer.rcxDataModel) entry.Set(kRcxDataModelKey, offer.rcxDataModel->DictionaryRepresentation());
    const std::string name = model + std::string(kFirmwareNameSuffix);
    SoftwareTable::Shared().SetEntry(name, entry);
    names.push_back(name);
  }
  if (names.empty()) return;
  SoftwareTable::Shared().AddFirmwareUpdaterNameList(names);
  for (const std::string& name : names) SoftwareTable::Shared().SetInstallOptionFlag(true, name);
}

PropertyList FirmwareUpdateInfoManager::DictionaryRepresentation() const {
  PropertyList dictionary{PropertyList::Dictionary{}};
  const std::map<std::string, FirmwareEntry> offers = FirmwareInfo();
  if (!offers.empty()) {
    PropertyList entries{PropertyList::Dictionary{}};
    for (const auto& [model, offer] : offers) {
      PropertyList entry = offer.keys;
      if (offer.rcxDataModel) entry.Set(kRcxDataModelKey, offer.rcxDataModel->DictionaryRepresentation());
      entries.Set(model, std::move(entry));
    }
    dictionary.Set(kFirmwareInfoKey, std::move(entries));
  }
  const std::map<std::string, std::string> versions = FirmwareVersionInfo();
  if (!versions.empty()) {
    PropertyList entries{PropertyList::Dictionary{}};
    for (const auto& [queue, version] : versions) entries.Set(queue, Text(version));
    dictionary.Set(kPrinterVersionKey, std::move(entries));
  }
  return dictionary;
}

void FirmwareUpdateInfoManager::LoadFromDictionary(const PropertyList& dictionary) {
  if (const PropertyList* offers = dictionary.Find(kFirmwareInfoKey); offers && Entries(*offers)) {
    const std::lock_guard lock(lock_FirmwareInfo);
    for (const auto& [model, keys] : *Entries(*offers)) {
      if (!Entries(keys)) continue;
      FirmwareEntry entry{.keys = keys, .rcxDataModel = std::nullopt};
      if (const PropertyList* rcx = keys.Find(kRcxDataModelKey)) {
        entry.rcxDataModel = RCXDataModel::InitWithDictionary(*rcx);
        Remove(entry.keys, kRcxDataModelKey);
      }
      mutableDictionary_FirmwareInfo[model] = std::move(entry);
    }
  }
  if (const PropertyList* versions = dictionary.Find(kPrinterVersionKey); versions && Entries(*versions)) {
    const std::lock_guard lock(lock_FirmwareVersionInfo);
    for (const auto& [queue, version] : *Entries(*versions)) {
      if (const auto* text = version.As<std::string>()) mutableDictionary_PrinterFirmwareVersion[queue] = *text;
    }
  }
}

}  // namespace update
