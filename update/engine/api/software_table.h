// The one table of candidate software: entries keyed by unique software name, the candidate list in display
// order, the install flags, the essential owners, and which connected models each software serves.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

inline constexpr std::string_view kSoftwareListDidChange = "SIMSoftwareListDidChangeNotification";

// "OLVEX Sample Printer (USB)" is "Sample Printer".
std::string ConvertModelName(std::string_view name);

enum class SortType { kInstallFlag = 0, kName = 1, kVersion = 2, kSize = 3 };

class SoftwareTable {
 public:
  static SoftwareTable& Shared();

  // Queries; missing names answer nothing.
  std::map<std::string, PropertyList> SoftwareInfo() const;
  std::optional<PropertyList> Entry(std::string_view name) const;
  bool HasEntry(std::string_view name) const;
  std::optional<std::vector<std::string>> UniqueSoftwareNameList() const;
  std::optional<std::string> UniqueSoftwareNameAtIndex(std::size_t index) const;
  std::vector<std::string> SupportModelList() const;
  std::vector<std::string> SupportModelList(std::string_view name) const;
  std::vector<std::string> DownloadUniqueSoftwareNameList() const;
  std::vector<std::string> InstallUniqueSoftwareNameList() const;

  std::optional<std::string> TextValue(std::string_view name, std::string_view key) const;
  std::optional<std::string> Version(std::string_view name) const { return TextValue(name, "version"); }
  std::optional<std::string> Size(std::string_view name) const { return TextValue(name, "size"); }
  std::optional<std::string> SoftwareName(std::string_view name) const { return TextValue(name, "ApplicationName"); }
  std::optional<std::string> InstallFolderPath(std::string_view name) const {
    return TextValue(name, "InstallFolderPath");
  }
  std::optional<std::string> Description(std::string_view name) const {
    return TextValue(name, "ApplicationDescription");
  }
  std::optional<std::string> PostScript(std::string_view name) const { return TextValue(name, "PostScript"); }
  std::optional<std::string> DownloadFilePath(std::string_view name) const {
    return TextValue(name, "downloadFilePath");
  }
  std::optional<std::string> Mdl(std::string_view name) const { return TextValue(name, "mdlModelName"); }
  std::vector<std::string> EssentialApplicationNameList(std::string_view name) const;
  int InstallMode(std::string_view name) const;
  bool IsShowInstallFolder(std::string_view name) const;
  bool IsInstallOnlyUpdate(std::string_view name) const;
  std::optional<std::string> InformationUrl(std::string_view name) const;
  std::optional<std::string> DownloadUrl(std::string_view name) const;
  std::string DisplayName(std::string_view name) const;
  std::optional<std::string> InstalledSoftwarePath(std::string_view name) const;
  bool IsFirmwareUpdater(std::string_view name) const;
  bool IsNeedToShowLicenseAgreement() const;
  std::int32_t NecessaryDownloadSoftwareSize(const std::vector<std::string>& names) const;
  bool IsInstallOptionFlag(std::string_view name) const;
  bool IsEnabledInstallOptionFlag(std::string_view name) const;
  bool IsEnableCell(std::string_view name) const;

  // Changes.
  void SetSoftwareInfoMap(const PropertyList& map);
  void SetSoftwareNameListWithModelList(const PropertyList& models);
  void AddSoftwareUpdaterNameList(const std::vector<std::string>& names);
  void AddFirmwareUpdaterNameList(const std::vector<std::string>& names) { AddSoftwareUpdaterNameList(names); }
  void SetModelNameList(const std::vector<std::string>& models, std::string_view name);
  void AddSoftwareInfoValue(const PropertyList& value, std::string_view key, std::string_view name);
  void SetEntry(std::string_view name, const PropertyList& entry);
  void SetInstallOptionFlag(bool flag, std::string_view name);
  void RemoveSoftwareInformation(std::string_view name);
  void RemoveOnlySoftwareInformation(std::string_view name);
  void RemoveInsufficientSoftwareInformation(std::string_view name);
  void RemoveAllSoftwareInformation();
  void SortSoftwareNameList(int type, bool ascending);
  void ChangeSoftwareListOrder();

  PropertyList DictionaryRepresentation() const;
  void LoadFromDictionary(const PropertyList* dictionary);

  // The candidate checks; each works on one name of the candidate list.
  bool CheckSupportOS(std::string_view name) const;
  bool CheckSoftwareVersion(std::string_view name) const;
  bool CheckSoftwareIsOnlyUpdateOrInstallNew(std::string_view name) const;
  void CheckFetchwiseIgnoreSetting(std::string_view name);
  void CheckDeviceIdDownloadAreaRestriction(std::string_view name);
  void CheckPresetSoftwareSetting(std::string_view name);
  void SetupDefaultCheckBoxState(std::string_view name);
  void CheckHardwareCompatibility(std::string_view name);
  // The checks in their order for a software-list entry, and for a driver group.
  void RunCandidateChecks(std::string_view name);
  void RunDriverGroupChecks(std::string_view name);
  void CheckSoftwareInformation();
  bool ShouldUpdateSmartFetchwise();
  // The area rule of a control dictionary for these models; public for its table tests.
  bool AreaRuleAllows(const PropertyList& control, const std::vector<std::string>& models) const;
  bool RuleVerdict(const PropertyList& rule, std::string_view model) const;

  // Tests start afresh.
  void ResetForTests();

 private:
  SoftwareTable() = default;
  void AddName(const std::string& name);
  void RegisterEssential(const std::string& name);
  bool FlagChangeableLocked(const std::string& name) const;
  void RemoveLocked(std::string_view name, bool notify);
  // Candidates by the path they install to, in list order.
  using PathGroups = std::map<std::string, std::vector<std::string>, std::less<>>;
  void CompareDuplicates(const std::string& name, const PathGroups& groups);

  mutable std::recursive_mutex mutex_;
  std::map<std::string, PropertyList, std::less<>> info_;
  std::optional<std::vector<std::string>> names_;
  std::map<std::string, bool, std::less<>> installOption_;
  std::vector<std::string> owners_;
  std::map<std::string, std::vector<std::string>, std::less<>> modelMap_;
  std::vector<std::string> supportModels_;
};

// Models of the preset rule: P stays in China and Taiwan, Q alone is refused outside the Americas.
const std::vector<std::string>& PresetListP();
const std::vector<std::string>& PresetListQ();
// The supported range of a dictionary's "MinimumOS" and "MaximumOS" against this system.
bool IsInSupportedRange(const PropertyList& dictionary);
// An installed version against an offered one: true when the installed one is missing or lower.
bool ShouldUpdateSoftware(const std::optional<PropertyList>& installedInfo, const std::optional<std::string>& latest);

}  // namespace update
