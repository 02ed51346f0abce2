// Driver, scanner driver, PostScript driver and manual lists per model, narrowed to the connected devices and to
// what is newer than installed, and turned into group entries of the software table.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

inline constexpr std::string_view kManualFolder = "/Applications/Olvex Software/Olvex Manual";

// The command-set string (or the setting file's stand-in) names PostScript.
bool IsSupportPostScript(std::string_view commandSet);
// "name@controls": the name part, and the controls as key -> value ("Default" for a bare key).
std::string ScannerDriverName(std::string_view value);
PropertyList ScannerDriverControls(std::string_view value);
// The version of an installed manual from its "VERINFO.ESI"; absent without one.
std::optional<std::string> ManualDriverVersion(const std::string& manualFolder);
std::optional<std::string> DriverVersionFromVerinfo(std::string_view text);

class DriverInfoManager {
 public:
  enum List {
    kPrinter,
    kScannerAio,
    kScannerSc,
    kScannerLa,
    kScannerPsForLa,
    kPsDriver,
    kLpDriver,
    kPsForLp,
    kManual,
    kListCount
  };

  static DriverInfoManager& Shared();

  void SetList(List list, std::optional<PropertyList> entries);
  PropertyList GetList(List list) const;
  void SetSoftwareInfo(const PropertyList& sections);
  PropertyList SoftwareInfo() const;
  void SetPidTwainIdInfo(const PropertyList& table);
  PropertyList PidTwainIdInfo() const;
  void SetSoftwareInfoPath(std::optional<std::string> url);
  std::optional<std::string> SoftwareInfoPath() const;

  bool IsDriverUpdateContent(std::string_view name) const;
  bool IsDriverUpdateHeaderContent(std::string_view name) const;
  std::vector<std::string> HeaderContentList() const;

  bool CheckPrinterDriverVersion(const std::string& offered, const std::string& model, bool postScript) const;
  bool CheckScannerVersion(const std::string& offered, const std::string& twainName) const;
  bool CheckManualVersion(const std::string& offered, const std::string& folder) const;

  void CheckPrinterDriver();
  void CheckScScannerVersion();
  void CheckPsDriverVersion();
  void CheckLpDriverVersion();
  void CheckPsDriverForLpVersion();
  void CheckManualUpdateInfo();
  void RunAllChecks();

  void DriverInfoToSoftwareInfo();
  void MergeDriverInfoToSoftwareInfo();
  void RemoveDriverInfoFromSoftwareInfo();
  bool CheckDriverVersionWithSoftwareInfo(std::string_view name) const;

  PropertyList DictionaryRepresentation() const;
  void LoadFromDictionary(const PropertyList* dictionary);
  void ResetForTests();

 private:
  DriverInfoManager();
  std::optional<PropertyList> Section(std::string_view name) const;
  void KeepScannerDrivers(List list, const std::vector<std::string>& names);
  std::optional<PropertyList> BuildGroup(const std::string& group,
                                         const std::vector<std::pair<std::string, PropertyList>>& modules,
                                         const PropertyList& section, std::vector<std::string>& models);

  mutable std::recursive_mutex mutex_;
  PropertyList lists_[kListCount];
  PropertyList softwareInfo_;
  PropertyList pidTwainId_;
  std::vector<std::string> headers_;
  std::optional<std::string> softwareInfoPath_;
};

}  // namespace update
