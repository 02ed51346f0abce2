#include "update/engine/api/driver_info.h"

#include <algorithm>
#include <cstdio>

#include "update/engine/api/facts.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

const std::vector<std::string> kPackTogether = {"FAX1", "ICA1"};
const std::vector<std::string> kInitialHeaders = {"PrinterDriverInfo", "ScannerDriverInfo", "PSDriverInfo", "MANUAL1"};

bool Listed(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> Names(const PropertyList& map) {
  std::vector<std::string> names;
  if (const auto* entries = Entries(map)) {
    for (const auto& [name, value] : *entries) names.push_back(name);
  }
  return names;
}

std::string SizeText(double megabytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", megabytes);
  return text;
}

std::vector<std::string> ModelsOrEmpty(std::optional<std::vector<std::string>> models) {
  return models.value_or(std::vector<std::string>{});
}

}  // namespace

bool IsSupportPostScript(std::string_view commandSet) {
  const auto alternate = SettingModeManager::Shared().AlternateCmdString();
  return Contains(alternate ? std::string_view(*alternate) : commandSet, "POSTSCRIPT");
}

static std::pair<std::string, std::string> SplitControls(std::string_view value) {
  const std::vector<std::string> parts = Split(value, "@");
  if (parts.size() != 2) return {std::string(value), std::string(value)};
  return {parts[0], parts[1]};
}

std::string ScannerDriverName(std::string_view value) { return SplitControls(value).first; }

PropertyList ScannerDriverControls(std::string_view value) {
  PropertyList controls;
  for (const std::string& item : Split(SplitControls(value).second, ",")) {
    const std::vector<std::string> parts = Split(item, ":");
    if (parts.size() == 1) controls.Set(item, Text("Default"));
    if (parts.size() == 2) controls.Set(parts[0], Text(parts[1]));
  }
  return controls;
}

std::optional<std::string> DriverVersionFromVerinfo(std::string_view text) {
  for (const std::string& line : Split(text, "\n")) {
    std::string group;
    if (MatchesRegex("^DriverVer=.*,([[:digit:]\\.]*)", line, &group)) {
      return group.empty() ? std::nullopt : std::optional(group);
    }
  }
  return std::nullopt;
}

// A manual's version file: a line or two.
constexpr std::uint64_t kVerinfoMostBytes = 64 << 10;

std::optional<std::string> ManualDriverVersion(const std::string& manualFolder) {
  std::string text;
  if (!ReadWholeFile(JoinPath(manualFolder, "VERINFO.ESI"), text, kVerinfoMostBytes) || text.empty())
    return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
    return std::nullopt;
  }
  return DriverVersionFromVerinfo(text);
}

DriverInfoManager& DriverInfoManager::Shared() {
  static DriverInfoManager manager;
  return manager;
}

DriverInfoManager::DriverInfoManager() : headers_(kInitialHeaders) {}

void DriverInfoManager::ResetForTests() {
  const std::lock_guard lock(mutex_);
  for (auto& list : lists_) list = PropertyList();
  softwareInfo_ = PropertyList();
  pidTwainId_ = PropertyList();
  headers_ = kInitialHeaders;
  softwareInfoPath_.reset();
}

void DriverInfoManager::SetList(List list, std::optional<PropertyList> entries) {
  const std::lock_guard lock(mutex_);
  lists_[list] = entries.value_or(PropertyList());
}

PropertyList DriverInfoManager::GetList(List list) const {
  const std::lock_guard lock(mutex_);
  return lists_[list];
}

void DriverInfoManager::SetSoftwareInfo(const PropertyList& sections) {
  const std::lock_guard lock(mutex_);
  softwareInfo_ = sections;
}

PropertyList DriverInfoManager::SoftwareInfo() const {
  const std::lock_guard lock(mutex_);
  return softwareInfo_;
}

void DriverInfoManager::SetPidTwainIdInfo(const PropertyList& table) {
  const std::lock_guard lock(mutex_);
  pidTwainId_ = table;
}

PropertyList DriverInfoManager::PidTwainIdInfo() const {
  const std::lock_guard lock(mutex_);
  return pidTwainId_;
}

void DriverInfoManager::SetSoftwareInfoPath(std::optional<std::string> url) {
  const std::lock_guard lock(mutex_);
  softwareInfoPath_ = std::move(url);
}

std::optional<std::string> DriverInfoManager::SoftwareInfoPath() const {
  const std::lock_guard lock(mutex_);
  return softwareInfoPath_;
}

std::optional<PropertyList> DriverInfoManager::Section(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const PropertyList* section = softwareInfo_.Find(name);
  return section ? std::optional(*section) : std::nullopt;
}

bool DriverInfoManager::IsDriverUpdateContent(std::string_view name) const {
  if (name == "MANUAL1" || Listed(kPackTogether, name)) return true;
  for (const char* prefix : {"PrinterDriverInfo", "ScannerDriverInfo", "PSDriverInfo", "MANUAL1"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

bool DriverInfoManager::IsDriverUpdateHeaderContent(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  return Listed(headers_, name);
}

std::vector<std::string> DriverInfoManager::HeaderContentList() const {
  const std::lock_guard lock(mutex_);
  return headers_;
}

bool DriverInfoManager::CheckPrinterDriverVersion(const std::string& offered, const std::string& model,
                                                  bool postScript) const {
  DeviceFacts* devices = Devices();
  const auto installed = devices ? devices->PrinterDriverFileVersion(model, postScript) : std::nullopt;
  if (installed && CompareVersions(offered, *installed) <= 0) {
    WriteLog("*** Printer driver [" + model + "] is already the newest thing. Ver.[" + *installed + "]");
    return false;
  }
  WriteLog("*** Printer driver [" + model + "] is need to Update");
  return true;
}

bool DriverInfoManager::CheckScannerVersion(const std::string& offered, const std::string& twainName) const {
  DeviceFacts* devices = Devices();
  const auto installed = devices ? devices->ScannerVersionForTwainId(twainName) : std::nullopt;
  if (installed && CompareVersions(offered, *installed) <= 0) {
    WriteLog("*** Scanner driver[" + twainName + "] is already the newest thing. Ver.[" + *installed + "]");
    return false;
  }
  WriteLog("*** Scanner driver [" + twainName + "] is need to Update");
  return true;
}

bool DriverInfoManager::CheckManualVersion(const std::string& offered, const std::string& folder) const {
  const auto installed = ManualDriverVersion(folder);
  return !installed || CompareVersions(offered, *installed) > 0;
}

void DriverInfoManager::KeepScannerDrivers(List list, const std::vector<std::string>& names) {
  PropertyList kept;
  if (const auto* entries = Entries(lists_[list])) {
    for (const auto& [name, entry] : *entries) {
      if (Listed(names, name) &&
          CheckScannerVersion(TextOf(entry, "version").value_or(""), TextOf(entry, "driverName").value_or(name))) {
        kept.Set(name, entry);
      }
    }
  }
  lists_[list] = kept;
}

void DriverInfoManager::CheckPrinterDriver() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> Printer Driver Version Check Start");
  DeviceFacts* devices = Devices();
  const std::vector<std::string> printers = ModelsOrEmpty(devices ? devices->PrinterModelList() : std::nullopt);
  std::vector<std::string> scanners;
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kPrinter])) {
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
      const auto& [name, entry] = *it;
      if (!Listed(printers, ConvertModelName(name))) continue;
      const bool newer = CheckPrinterDriverVersion(TextOf(entry, "version").value_or(""), name, false);
      if (auto scanner = TextOf(entry, "ScannerDriver"); scanner && !Listed(scanners, *scanner)) {
        scanners.push_back(*scanner);
      }
      if (newer) kept.Set(name, entry);
    }
  }
  lists_[kPrinter] = kept;
  WriteLog("--> AIO Scanner Driver Version Check Start");
  KeepScannerDrivers(kScannerAio, scanners);
}

void DriverInfoManager::CheckScScannerVersion() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> SC Scanner Driver Version Check Start");
  DeviceFacts* devices = Devices();
  const std::vector<std::string> names = devices ? devices->ScannerNameList() : std::vector<std::string>{};
  if (names.empty()) {
    lists_[kScannerSc] = PropertyList();
    return;
  }
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kScannerSc])) {
    for (const auto& [name, entry] : *entries) {
      const std::string driver = TextOf(entry, "driverName").value_or(name);
      if (Listed(names, driver) && CheckScannerVersion(TextOf(entry, "version").value_or(""), driver)) {
        kept.Set(name, entry);
      }
    }
  }
  lists_[kScannerSc] = kept;
}

void DriverInfoManager::CheckPsDriverVersion() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> PS Driver Version Check Start");
  DeviceFacts* devices = Devices();
  const std::vector<std::string> printers = ModelsOrEmpty(devices ? devices->PrinterModelList() : std::nullopt);
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kPsDriver])) {
    for (const auto& [name, entry] : *entries) {
      if (Listed(printers, ConvertModelName(name)) &&
          CheckPrinterDriverVersion(TextOf(entry, "version").value_or(""), name, true)) {
        kept.Set(name, entry);
      }
    }
  }
  lists_[kPsDriver] = kept;
}

void DriverInfoManager::CheckLpDriverVersion() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> LP Driver Version Check Start");
  DeviceFacts* devices = Devices();
  const std::vector<std::string> printers = ModelsOrEmpty(devices ? devices->PrinterModelList() : std::nullopt);
  std::vector<std::string> scanners;
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kLpDriver])) {
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
      const auto& [name, entry] = *it;
      if (!Listed(printers, ConvertModelName(name))) continue;
      const bool newer = CheckPrinterDriverVersion(TextOf(entry, "version").value_or(""), name, false);
      if (auto scanner = TextOf(entry, "ScannerDriver")) {
        const std::string part = ScannerDriverName(*scanner);
        if (!Listed(scanners, part)) scanners.push_back(part);
      }
      if (newer) kept.Set(name, entry);
    }
  }
  lists_[kLpDriver] = kept;
  WriteLog("--> LA Scanner Driver Version Check Start");
  KeepScannerDrivers(kScannerLa, scanners);
}

void DriverInfoManager::CheckPsDriverForLpVersion() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> LP PS Driver Version Check Start");
  DeviceFacts* devices = Devices();
  const std::vector<std::string> printers = ModelsOrEmpty(devices ? devices->PrinterModelList() : std::nullopt);
  bool allBySystem = true;
  std::vector<std::string> scanners;
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kPsForLp])) {
    for (const auto& [name, entry] : *entries) {
      const std::string model = ConvertModelName(name);
      if (!Listed(printers, model)) continue;
      const std::string cmd = Upper(devices ? devices->CmdWithModelName(model).value_or("") : "");
      if (IsSupportPostScript(cmd) && CheckPrinterDriverVersion(TextOf(entry, "version").value_or(""), name, true)) {
        kept.Set(name, entry);
      }
      const std::string scanner = TextOf(entry, "ScannerDriver").value_or("");
      if (!scanner.empty()) scanners.push_back(ScannerDriverName(scanner));
      if (!ScannerDriverControls(scanner).Find("APSU")) allBySystem = false;
    }
  }
  lists_[kPsForLp] = kept;
  if (const PropertyList* found = softwareInfo_.Find("PSDriverForLPInfo"); found && !allBySystem) {
    PropertyList changed = *found;
    Remove(changed, "DisableState");
    softwareInfo_.Set("PSDriverForLPInfo", changed);
  }
  WriteLog("--> PS for LP Scanner Driver Version Check Start");
  KeepScannerDrivers(kScannerPsForLa, scanners);
}

void DriverInfoManager::CheckManualUpdateInfo() {
  const std::lock_guard lock(mutex_);
  WriteLog("--> Manual Version Check Start");
  SoftwareTable& table = SoftwareTable::Shared();
  if (!softwareInfo_.Find("MANUAL1")) {
    lists_[kManual] = PropertyList();
    return;
  }
  DeviceFacts* devices = Devices();
  const std::vector<std::string> registered = ModelsOrEmpty(devices ? devices->RegistrationModelList() : std::nullopt);
  std::vector<std::string> seen;
  PropertyList kept;
  if (const auto* entries = Entries(lists_[kManual])) {
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
      const auto& [name, entry] = *it;
      if (!Listed(registered, name) && !Listed(registered, ConvertModelName(name))) continue;
      seen.push_back(ConvertModelName(name));
      if (CheckManualVersion(TextOf(entry, "version").value_or(""), TextOf(entry, "ManualPath").value_or(""))) {
        WriteLog("*** Manual [" + name + "] is need to Update.");
        kept.Set(name, entry);
      } else {
        WriteLog("*** Manual [" + name + "] is already the newest thing.");
      }
    }
  }
  lists_[kManual] = kept;
  if (!seen.empty()) {
    const auto application = table.Entry("MANUAL1");
    if (application) {
      PropertyList merged = *application;
      if (const auto* keys = Entries(*softwareInfo_.Find("MANUAL1"))) {
        for (const auto& [key, value] : *keys) merged.Set(key, value);
      }
      table.SetEntry("MANUAL1Application", merged);
      table.AddSoftwareUpdaterNameList({"MANUAL1Application"});
      table.SetModelNameList(seen, "MANUAL1Application");
      if (table.CheckSoftwareVersion("MANUAL1Application")) {
        table.RemoveOnlySoftwareInformation("MANUAL1Application");
      } else {
        table.RemoveSoftwareInformation("MANUAL1Application");
      }
    }
  }
  table.RemoveSoftwareInformation("MANUAL1");
}

void DriverInfoManager::RunAllChecks() {
  CheckPrinterDriver();
  CheckScScannerVersion();
  CheckPsDriverVersion();
  CheckLpDriverVersion();
  CheckPsDriverForLpVersion();
  CheckManualUpdateInfo();
}

std::optional<PropertyList> DriverInfoManager::BuildGroup(
    const std::string& group, const std::vector<std::pair<std::string, PropertyList>>& modules,
    const PropertyList& section, std::vector<std::string>& models) {
  SoftwareTable& table = SoftwareTable::Shared();
  PropertyList installList;
  double size = 0;
  for (const auto& [module, keys] : modules) {
    PropertyList entry = keys;
    if (const auto* sectionKeys = Entries(section)) {
      for (const auto& [key, value] : *sectionKeys) entry.Set(key, value);
    }
    table.SetEntry(module, entry);
    installList.Set(module, entry);
    size += RealValue(TextOf(keys, "size").value_or("0"));
  }
  if (EntryCount(installList) == 0) return std::nullopt;
  PropertyList entry = section;
  entry.Set("InstallSoftwareList", installList);
  entry.Set("size", Text(SizeText(size)));
  if (!Has(entry, "version")) entry.Set("version", Text("-"));
  table.SetEntry(group, entry);
  table.SetModelNameList(models, group);
  return entry;
}

void DriverInfoManager::DriverInfoToSoftwareInfo() {
  const std::lock_guard lock(mutex_);
  SoftwareTable& table = SoftwareTable::Shared();
  std::vector<std::string> collected;
  const auto modulesOf = [](const PropertyList& list, const std::string& prefix, std::vector<std::string>& models,
                            std::vector<std::pair<std::string, PropertyList>>& modules) {
    if (const auto* entries = Entries(list)) {
      for (const auto& [name, entry] : *entries) {
        modules.emplace_back(prefix + name, entry);
        models.push_back(ConvertModelName(name));
      }
    }
  };
  const auto apsu = [&](bool wanted) {
    PropertyList chosen;
    if (const auto* entries = Entries(lists_[kPsForLp])) {
      for (const auto& [name, entry] : *entries) {
        const auto scanner = TextOf(entry, "ScannerDriver");
        const bool viaSystem = scanner && Contains(*scanner, "APSU");
        if (viaSystem == wanted && (!wanted || scanner)) chosen.Set(name, entry);
      }
    }
    return chosen;
  };
  if (const auto section = Section("PrinterDriverInfo")) {
    std::vector<std::string> models;
    std::vector<std::pair<std::string, PropertyList>> modules;
    modulesOf(lists_[kPrinter], "PrinterDriverInfo", models, modules);
    modulesOf(lists_[kLpDriver], "PrinterDriverInfo", models, modules);
    modulesOf(apsu(true), "PrinterDriverInfo", models, modules);
    for (const std::string& pack : kPackTogether) {
      const auto packModels = table.SupportModelList(pack);
      if (auto entry = table.Entry(pack); entry && !packModels.empty()) {
        modules.emplace_back(pack, *entry);
        models.insert(models.end(), packModels.begin(), packModels.end());
      }
    }
    if (BuildGroup("PrinterDriverInfo", modules, *section, models)) collected.push_back("PrinterDriverInfo");
    for (const std::string& pack : kPackTogether) table.RemoveOnlySoftwareInformation(pack);
  }
  if (const auto section = Section("ScannerDriverInfo"); section && EntryCount(*section) > 0) {
    std::vector<std::string> models;
    std::vector<std::pair<std::string, PropertyList>> modules;
    for (List list : {kScannerAio, kScannerSc, kScannerLa, kScannerPsForLa}) {
      modulesOf(lists_[list], "ScannerDriverInfo", models, modules);
    }
    if (BuildGroup("ScannerDriverInfo", modules, *section, models)) collected.push_back("ScannerDriverInfo");
  }
  if (auto section = Section("PSDriverInfo")) {
    std::vector<std::string> models;
    std::vector<std::pair<std::string, PropertyList>> modules;
    if (EntryCount(lists_[kPsDriver]) == 0) {
      if (const auto other = Section("PSDriverForLPInfo"); other && Has(*other, "DisableState")) {
        if (!Has(*section, "DisableState")) section->Set("DisableState", Flag(true));
        if (!Has(*section, "DoNotInstallCheckBoxDefaultON")) section->Set("DoNotInstallCheckBoxDefaultON", Flag(true));
      }
    }
    modulesOf(lists_[kPsDriver], "PSDriverInfo", models, modules);
    modulesOf(apsu(false), "PSDriverInfo", models, modules);
    if (BuildGroup("PSDriverInfo", modules, *section, models)) collected.push_back("PSDriverInfo");
  }
  const bool hasApplication = table.Entry("MANUAL1Application").has_value();
  if (const auto section = Section("MANUAL1"); section && EntryCount(lists_[kManual]) > 0) {
    if (const auto* manuals = Entries(lists_[kManual])) {
      for (const auto& [model, manual] : *manuals) {
        PropertyList group = *section;
        std::string display = TextOf(group, "DisplayName").value_or("") + " (" + model + ")";
        if (auto language = TextOf(manual, "ManualLanguage")) display += " (" + *language + ")";
        group.Set("DisplayName", Text(display));
        group.Set("InstallFolderPath", Text(std::string(kManualFolder)));
        group.Set("SilentInstall", Number(3));
        Remove(group, "ApplicationName");
        std::vector<std::pair<std::string, PropertyList>> modules = {{"MANUAL1Manual" + model, manual}};
        if (hasApplication) modules.emplace_back("MANUAL1Application", *table.Entry("MANUAL1Application"));
        group.Set("version", Text(hasApplication ? "-" : TextOf(manual, "version").value_or("-")));
        std::vector<std::string> models = {model};
        const std::string name = "MANUAL1" + model;
        if (BuildGroup(name, modules, group, models)) {
          collected.push_back(name);
          if (!Listed(headers_, name)) headers_.push_back(name);
        }
      }
    }
  } else if (hasApplication) {
    collected.push_back("MANUAL1Application");
  }
  table.AddSoftwareUpdaterNameList(collected);
  for (const std::string& name : collected) table.RunDriverGroupChecks(name);
}

void DriverInfoManager::MergeDriverInfoToSoftwareInfo() {
  const std::lock_guard lock(mutex_);
  SoftwareTable& table = SoftwareTable::Shared();
  std::vector<std::string> modules;
  for (const std::string& group : headers_) {
    if (!table.IsInstallOptionFlag(group)) continue;
    const auto entry = table.Entry(group);
    if (!entry) continue;
    for (const std::string& module :
         Names(entry->Find("InstallSoftwareList") ? *entry->Find("InstallSoftwareList") : PropertyList())) {
      if (table.Entry(module) && !Listed(modules, module)) modules.push_back(module);
    }
  }
  table.AddSoftwareUpdaterNameList(modules);
}

void DriverInfoManager::RemoveDriverInfoFromSoftwareInfo() {
  const std::lock_guard lock(mutex_);
  SoftwareTable& table = SoftwareTable::Shared();
  const auto names = table.UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (IsDriverUpdateContent(*it) && !Listed(headers_, *it)) table.RemoveOnlySoftwareInformation(*it);
  }
  for (const std::string& group : headers_) {
    auto entry = table.Entry(group);
    if (!entry) continue;
    const PropertyList* list = entry->Find("InstallSoftwareList");
    double size = 0;
    bool any = false;
    for (const std::string& module : Names(list ? *list : PropertyList())) {
      if (const auto moduleEntry = table.Entry(module)) {
        any = true;
        size += RealValue(TextOf(*moduleEntry, "size").value_or("0"));
      }
    }
    if (!any) {
      table.RemoveSoftwareInformation(group);
    } else {
      entry->Set("size", Text(SizeText(size)));
      table.SetEntry(group, *entry);
    }
  }
}

bool DriverInfoManager::CheckDriverVersionWithSoftwareInfo(std::string_view name) const {
  SoftwareTable& table = SoftwareTable::Shared();
  if (name.empty()) return false;
  if (Listed(kPackTogether, name) || name == "MANUAL1Application") return table.CheckSoftwareVersion(name);
  const auto entry = table.Entry(name);
  if (!entry) return false;
  const auto version = TextOf(*entry, "version");
  const auto driver = TextOf(*entry, "driverName");
  if (!version || !driver) return false;
  const auto endsWithListed = [&](List list) {
    for (const std::string& listed : Names(GetList(list))) {
      if (name.ends_with(listed)) return true;
    }
    return false;
  };
  if (name.starts_with("PrinterDriverInfo")) {
    return CheckPrinterDriverVersion(*version, *driver, endsWithListed(kPsForLp) && !endsWithListed(kLpDriver));
  }
  if (name.starts_with("ScannerDriverInfo")) return CheckScannerVersion(*version, *driver);
  if (name.starts_with("PSDriverInfo")) return CheckPrinterDriverVersion(*version, *driver, true);
  if (name.starts_with("MANUAL1Manual")) return CheckManualVersion(*version, TextOf(*entry, "ManualPath").value_or(""));
  return false;
}

PropertyList DriverInfoManager::DictionaryRepresentation() const {
  const std::lock_guard lock(mutex_);
  PropertyList form;
  if (!headers_.empty()) form.Set("mutableArray_driverHeaderContentList", TextArray(headers_));
  return form;
}

void DriverInfoManager::LoadFromDictionary(const PropertyList* dictionary) {
  if (!dictionary || !dictionary->Find("mutableArray_driverHeaderContentList")) return;
  const std::lock_guard lock(mutex_);
  headers_ = TextsOf(*dictionary, "mutableArray_driverHeaderContentList");
}

}  // namespace update
