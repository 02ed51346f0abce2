// The firmware decisions: which connected printers and scanners should get new firmware. The server's offers (the
// RCX file list and the firmware information), the versions the devices report and the firmware updaters already
// installed here are compared by the RCX rules; what remains becomes firmware-updater entries of the software table.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"
#include "update/engine/api/rcx.h"

namespace update {

inline constexpr std::string_view kFirmwareUpdaterFolder = "/Applications/Olvex Software/Olvex Firmware Updater";
// A network scanner's version is kept under its name with this suffix.
inline constexpr std::string_view kNetworkFirmwareSuffix = "_NWFW";
inline constexpr std::string_view kFirmwareNameSuffix = "- FW";

// One firmware offer: the keys of the RCX list and firmware information, and the downloaded description.
struct FirmwareEntry {
  PropertyList keys{PropertyList::Dictionary{}};
  std::optional<RCXDataModel> rcxDataModel;
};

// The description that a firmware updater's ".efu" holds: a zip of one RCX file, unpacked in a private folder.
std::optional<RCXDataModel> ReadFirmwareDescriptionFile(const std::string& path);

struct InstalledFirmwareUpdater {
  std::string mdlModelName;
  std::string path;
  RCXDataModel rcxDataModel;
};

class FirmwareUpdateInfoManager {
 public:
  static FirmwareUpdateInfoManager& Shared();
  // Reads the firmware updaters installed in `updaterFolder` (a path as the machine has it).
  explicit FirmwareUpdateInfoManager(std::string updaterFolder);

  // "OLVEX Sample" and "Olvex Sample" are both "Sample".
  static std::string ConvertKeyModelName(std::string_view name);

  std::map<std::string, FirmwareEntry> FirmwareInfo() const;
  std::map<std::string, std::string> FirmwareVersionInfo() const;
  std::map<std::string, std::string> ScannerFirmwareVersionInfo() const;
  const std::map<std::string, InstalledFirmwareUpdater>& InstalledFirmwareInfo() const {
    return mutableDictionary_InstalledFirmwareInfo;
  }

  // The RCX file list reply: model name -> {"modelName", "version", "RCXFileURL", "RCXFileSize",
  // "FirmwareUpdaterName"}.
  void SetRCXFileListModel(const PropertyList& list);
  // Firmware information records, each named by its "modelName", merged into the offers whose "FirmwareUpdaterName"
  // names them.
  void AddFirmwareUpdaterInfoList(const std::vector<PropertyList>& list);
  void AddValue(const PropertyList& value, std::string_view key, std::string_view model);
  void SetRCXDataModel(const RCXDataModel& rcx, std::string_view model);
  void SetFirmwareVersion(std::string_view version, std::string_view queue);
  void SetScannerFirmwareVersion(std::string_view version, std::string_view name);
  void RemoveFirmwareInfoWithDeviceID(std::string_view model);
  std::optional<std::string> RcxFileUrl(std::string_view model) const;

  // The print queues whose model contains a firmware model; a queue is listed once per such model.
  std::vector<std::string> CheckAddedPrinter();
  // Drops the offers for which no device reported a version; answers the printer models that did.
  std::vector<std::string> CheckFirmwareVersionPrinter();
  // After the RCX downloads: drops offers that an installed updater already brings, and deletes installed updaters
  // that no connected printer needs any more.
  void CompareInstalledRCXFileVersion();
  // Drops every offer that no connected device needs, and hands the rest to the software table.
  void CompareRCXVersionWithFirmwareVersion();
  std::vector<std::string> PrinterListToUpdateFirmware() const;
  std::vector<std::string> ScannerListToUpdateFirmware() const;
  void AddFirmwareInformationToSoftwareInfoManager();

  // The agent's hand-off form: the offers and the printers' versions.
  PropertyList DictionaryRepresentation() const;
  void LoadFromDictionary(const PropertyList& dictionary);

 private:
  void ReadInstalledUpdaters();
  std::vector<std::string> PrinterModelsWithVersion() const;
  // Queue -> converted model of the printers that take part: the dummy printers when there are any.
  std::vector<std::pair<std::string, std::string>> PrinterQueueModels() const;
  bool IsInstalledUpdaterObsolete(const std::string& model, const RCXDataModel& installed) const;

  std::string updaterFolder_;
  mutable std::mutex lock_FirmwareInfo;
  mutable std::mutex lock_FirmwareVersionInfo;
  mutable std::mutex lock_ScannerFirmwareVersionInfo;
  std::map<std::string, FirmwareEntry> mutableDictionary_FirmwareInfo;
  std::map<std::string, std::string> mutableDictionary_PrinterFirmwareVersion;
  std::map<std::string, std::string> mutableDictionary_ScannerFirmwareVersion;
  std::map<std::string, InstalledFirmwareUpdater> mutableDictionary_InstalledFirmwareInfo;
};

}  // namespace update
