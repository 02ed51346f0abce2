// Whether a candidate stays: system range, installed version, update-only, this updater's permission, area and
// device rules, preset applications, hardware; the duplicate pass; and the self-update decision.
#include <algorithm>

#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

bool Listed(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string LocaleCountry() { return Region(); }

std::string SystemVersionText() {
  return std::to_string(OsMajorVersion()) + "." + std::to_string(OsMinorVersion()) + "." +
         std::to_string(OsBugFixVersion());
}

bool RidMatches(const std::vector<std::string>& patterns, const std::optional<std::string>& rid) {
  if (!rid) return false;
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return MatchesPattern(pattern, *rid); });
}

}  // namespace

const std::vector<std::string>& PresetListP() {
  static const std::vector<std::string> models = {"FS-2100", "FS-2300", "FS-2500"};
  return models;
}

const std::vector<std::string>& PresetListQ() {
  static const std::vector<std::string> models = {"DS-410", "DS-420", "DS-610", "DS-620"};
  return models;
}

bool IsInSupportedRange(const PropertyList& dictionary) {
  const std::string system = SystemVersionText();
  // A bound that tells no version ("any", say) is no bound: without a minimum nothing is supported, without a
  // maximum there is no end. Counted as the lowest of versions, it would put every system above the one and below
  // the other.
  auto minimum = TextOf(dictionary, "MinimumOS");
  auto maximum = TextOf(dictionary, "MaximumOS");
  if (minimum && !IsReadableVersion(*minimum)) minimum.reset();
  if (maximum && !IsReadableVersion(*maximum)) maximum.reset();
  if (!minimum || CompareVersions(*minimum, system, false) > 0) return false;
  return !maximum || CompareVersions(*maximum, system, false) >= 0;
}

bool ShouldUpdateSoftware(const std::optional<PropertyList>& installedInfo, const std::optional<std::string>& latest) {
  if (!installedInfo) return true;
  const auto installed = TextOf(*installedInfo, "CFBundleShortVersionString");
  if (!latest || !installed) return false;
  return CompareVersions(*installed, *latest) < 0;
}

bool SoftwareTable::CheckSupportOS(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  if (!names_ || !Listed(*names_, name)) return true;
  const auto entry = Entry(name);
  if (entry && IsInSupportedRange(*entry)) return true;
  WriteLog("*** [" + std::string(name) + "] support OS version is [" +
           (entry ? TextOf(*entry, "MinimumOS").value_or("(null)") : "(null)") + "] - [" +
           (entry ? TextOf(*entry, "MaximumOS").value_or("(null)") : "(null)") + "].");
  return false;
}

bool SoftwareTable::CheckSoftwareVersion(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  if (!names_ || !Listed(*names_, name)) return false;
  const auto path = InstalledSoftwarePath(name);
  if (!path) return false;
  const bool newer = ShouldUpdateSoftware(BundleInfo(ResolveInstalledPath(*path)), Version(name));
  if (!newer) WriteLog("*** [" + std::string(name) + "] is already the newest thing.");
  return newer;
}

bool SoftwareTable::CheckSoftwareIsOnlyUpdateOrInstallNew(std::string_view name) const {
  if (!IsInstallOnlyUpdate(name)) return true;
  const auto path = InstalledSoftwarePath(name);
  if (path && PathExists(ResolveInstalledPath(*path))) return true;
  WriteLog("*** [" + std::string(name) + "] can only be updated. ");
  return false;
}

void SoftwareTable::CheckFetchwiseIgnoreSetting(std::string_view name) {
  const auto entry = Entry(name);
  if (!entry || !BoolOf(*entry, "IgnoreFetchwiseApp")) return;
  WriteLog("*** Installing [" + std::string(name) + "] with this application is not permitted.");
  RemoveSoftwareInformation(name);
}

bool SoftwareTable::RuleVerdict(const PropertyList& rule, std::string_view model) const {
  if (!Entries(rule) || model.empty()) return false;
  InformationFacts* information = Information();
  const std::string country = information ? information->CountryCode().value_or("") : "";
  DeviceFacts* devices = Devices();
  const std::optional<std::string> rid = devices ? devices->RidWithModelName(model) : std::nullopt;
  const std::vector<std::string> approveRegions = TextsOf(rule, "ApproveRegionCodeList");
  const std::vector<std::string> approveRids = TextsOf(rule, "ApproveRIDList");
  const std::vector<std::string> ignoreRegions = TextsOf(rule, "IgnoreRegionCodeList");
  const std::vector<std::string> ignoreRids = TextsOf(rule, "IgnoreRIDList");
  const bool approved = Listed(approveRegions, country) || Listed(approveRegions, "ApproveAll") ||
                        RidMatches(approveRids, rid) || Listed(approveRids, "ApproveAll");
  if (!approved) return false;
  const bool refusedRegion = !ignoreRegions.empty() && Listed(ignoreRegions, country);
  if (!ignoreRids.empty() && (!rid || RidMatches(ignoreRids, rid))) return false;
  return !refusedRegion;
}

bool SoftwareTable::AreaRuleAllows(const PropertyList& control, const std::vector<std::string>& models) const {
  const auto* rules = Entries(control);
  if (!rules) return false;
  bool result = false;
  for (const std::string& model : models) {
    const PropertyList* chosen = nullptr;
    for (const auto& [key, rule] : *rules) {
      const std::vector<std::string> parts = Split(key, ",");
      const bool names = Listed(parts, model) || ConvertModelName(key) == model;
      if (names) {
        chosen = &rule;
        break;
      }
    }
    if (chosen) {
      result = RuleVerdict(*chosen, model);
    } else if (const PropertyList* common = control.Find("common")) {
      result = RuleVerdict(*common, model);
    } else {
      return true;
    }
    if (result) return true;
  }
  return result;
}

void SoftwareTable::CheckDeviceIdDownloadAreaRestriction(std::string_view name) {
  const auto entry = Entry(name);
  const PropertyList* control = entry ? entry->Find("DeviceIDDownloadAreaControll") : nullptr;
  if (!control) return;
  if (AreaRuleAllows(*control, SupportModelList(name))) return;
  WriteLog("*** Installing [" + std::string(name) + "] with this RID or this Region is not permitted.");
  RemoveSoftwareInformation(name);
}

void SoftwareTable::CheckPresetSoftwareSetting(std::string_view name) {
  const auto entry = Entry(name);
  if (!entry || IntegerOf(*entry, "PresetSetting").value_or(0) != 1) return;
  const std::vector<std::string> models = SupportModelList(name);
  const std::string country = LocaleCountry();
  const auto inModels = [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& model) { return Listed(models, ConvertModelName(model)); });
  };
  if (country == "JP" || country == "CN" || country == "TW" || country == "KR") {
    DeviceFacts* devices = Devices();
    const auto printers = devices ? devices->PrinterModelList() : std::nullopt;
    bool keep = !models.empty() && inModels(printers.value_or(std::vector<std::string>{}));
    keep = keep || ((country == "CN" || country == "TW") && !models.empty() && inModels(PresetListP()));
    if (keep) return;
    WriteLog("*** Installing [" + std::string(name) + "] with this model is not permitted.");
    RemoveSoftwareInformation(name);
    return;
  }
  InformationFacts* information = Information();
  if (information && information->IsAmericanTimeZone()) return;
  if (Profile().singleModelOcrRule) {
    // FetchKit's build: only an entry for exactly one named scanner model goes.
    const std::vector<std::string> named = PresetListQ();
    const bool single = models.size() == 1 && std::any_of(named.begin(), named.end(), [&](const std::string& model) {
                          return ConvertModelName(model) == models.front();
                        });
    if (!single) return;
    WriteLog("*** Installing [" + std::string(name) + "] with this model(" + models.front() + ") is not permitted.");
    RemoveSoftwareInformation(name);
    return;
  }
  std::vector<std::string> left = models;
  for (const std::string& model : PresetListQ()) std::erase(left, ConvertModelName(model));
  if (!left.empty()) return;
  WriteLog("*** Installing [" + std::string(name) + "] with this model(" + Join(PresetListQ(), ", ") +
           ") are not permitted.");
  RemoveSoftwareInformation(name);
}

void SoftwareTable::SetupDefaultCheckBoxState(std::string_view name) {
  const auto entry = Entry(name);
  const PropertyList* value = entry ? entry->Find("DoNotInstallCheckBoxDefaultON") : nullptr;
  if (!IsNumber(value)) return;
  SetInstallOptionFlag(!BoolOf(*entry, "DoNotInstallCheckBoxDefaultON"), name);
}

static bool IsConnectedToPostScriptPrinter() {
  DeviceFacts* devices = Devices();
  const auto models = devices ? devices->RegistrationModelList() : std::nullopt;
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  for (const std::string& model : models.value_or(std::vector<std::string>{})) {
    if (IsSupportPostScript(devices->CmdWithModelName(model).value_or(""))) return true;
    if (debug && debug->IsDummyPrinterExist()) {
      const auto cmd = debug->CorrespondingPrinterObject(model, "DeviceID", "CMD");
      if (cmd && IsSupportPostScript(*cmd)) return true;
    }
  }
  return false;
}

void SoftwareTable::CheckHardwareCompatibility(std::string_view name) {
  const auto entry = Entry(name);
  const auto option = entry ? TextOf(*entry, "CompatibleHardwareOption") : std::nullopt;
  if (!option) return;
  bool compatible = false;
  if (*option == "POSTSCRIPT") {
    compatible = IsConnectedToPostScriptPrinter();
  } else {
    WriteLog("*** CompatibleHardwareOption [" + *option + "] is undefiend, [" + std::string(name) +
             "] will not install.");
  }
  if (compatible) return;
  WriteLog("*** Installing [" + std::string(name) + "] with this application is not compatible.");
  RemoveSoftwareInformation(name);
}

void SoftwareTable::RunCandidateChecks(std::string_view name) {
  if (!(CheckSupportOS(name) && CheckSoftwareVersion(name) && CheckSoftwareIsOnlyUpdateOrInstallNew(name))) {
    RemoveSoftwareInformation(name);
    return;
  }
  // FetchKit's build has no ignore settings.
  if (Profile().extendedCandidateChecks) CheckFetchwiseIgnoreSetting(name);
  CheckDeviceIdDownloadAreaRestriction(name);
  CheckPresetSoftwareSetting(name);
  if (!Profile().extendedCandidateChecks) return;
  SetupDefaultCheckBoxState(name);
  CheckHardwareCompatibility(name);
}

void SoftwareTable::RunDriverGroupChecks(std::string_view name) {
  if (!CheckSupportOS(name)) {
    RemoveSoftwareInformation(name);
    return;
  }
  CheckFetchwiseIgnoreSetting(name);
  CheckDeviceIdDownloadAreaRestriction(name);
  CheckPresetSoftwareSetting(name);
  SetupDefaultCheckBoxState(name);
}

void SoftwareTable::CompareDuplicates(const std::string& name, const PathGroups& groups) {
  auto bestPath = InstalledSoftwarePath(name);
  auto bestVersion = Version(name);
  if (!bestPath || !bestVersion) return;
  const auto group = groups.find(*bestPath);
  if (group == groups.end()) return;
  std::string best = name;
  std::vector<std::string> losers;
  // Only candidates of the same path can be duplicates; those removed meanwhile have lost their entries.
  for (const std::string& other : group->second) {
    if (other == name || !HasEntry(other) || IsFirmwareUpdater(other)) continue;
    const auto otherVersion = Version(other);
    if (!otherVersion) continue;
    if (CompareVersions(*bestVersion, *otherVersion) > 0) {
      losers.push_back(other);
    } else {
      losers.push_back(best);
      best = other;
      bestVersion = otherVersion;
    }
  }
  for (const std::string& loser : losers) {
    WriteLog("*** [" + loser + "] in which the same software exists is deleted.");
    RemoveSoftwareInformation(loser);
  }
}

void SoftwareTable::CheckSoftwareInformation() {
  const std::vector<std::string> names = UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  // Grouped once: comparing every candidate with every other froze the window for long lists.
  PathGroups groups;
  for (const std::string& name : names) {
    if (const auto path = InstalledSoftwarePath(name)) groups[*path].push_back(name);
  }
  for (const std::string& name : names) {
    if (name == "LPDriverInfo" || name == "PSDriverForLPInfo") {
      RemoveSoftwareInformation(name);
      continue;
    }
    if (HasEntry(name) && !IsFirmwareUpdater(name)) CompareDuplicates(name, groups);
  }
}

bool SoftwareTable::ShouldUpdateSmartFetchwise() {
  if (IsLaunchedByOaiCdInstaller()) return false;
  const std::string key = SoftwareKeyToUpdateSelf();
  const platform::BundlePtr bundle = ApplicationBundle();
  const std::optional<PropertyList> info = bundle ? BundleInfo(bundle->Path()) : std::nullopt;
  const bool decision = ShouldUpdateSoftware(info, Version(key));
  DriverInfoManager::Shared().SetSoftwareInfoPath(InformationUrl(key));
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->ContainsLaunchOption("SelfUpdate")) return true;
  return decision;
}

}  // namespace update
