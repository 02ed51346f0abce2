/*
 * Works out where the files of one scanner model lie. MakeRegInfo starts from the model's name and
 * pairs the file in the bundle's resources with a settings file under the user's preferences.
 * Other functions start from that resource file, whose parent folder belongs to the model.
 * FindOwnHrdFile supplies a resources folder, from which GetHrdFileFSSpec reaches the hardware
 * description named in the model's resources.
 */
#include "scan/shared/api/model_files.h"

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/connection_prefs.h"

using platform::FileRef;
using platform::MakeFSSpec;
using platform::Result;

Result<OwnedRegInfo> MakeRegInfo(const platform::Bundle& dataSource, std::string_view model, std::uint16_t variant) {
  const auto modelFolder =
      platform::GetFolderRef(FileRef(dataSource.FolderPath(platform::BundleFolder::kResources)) / model);
  if (!modelFolder) return {.error = modelFolder.error};
  const auto dataSourceFile = MakeFSSpec(*modelFolder, kDataSourceFileName);
  if (!dataSourceFile) return {.error = dataSourceFile.error};

  // The user's folder is ensured only after the model's resources were found, so an unknown model
  // leaves no folder behind.
  const FileRef preferences = platform::FolderPath(platform::Folder::kPreferences);
  const auto userFolder = platform::EnsureFolder(preferences / kVendorFolderName / kSettingsFolderName / model);
  if (!userFolder) return {.error = userFolder.error};
  return {OwnedRegInfo(*dataSourceFile, *MakeFSSpec(*userFolder, kSettingsFileName), variant)};
}

std::string ModelName(const FSSpec& dataSourceFile) {
  // An empty name with a folder's ID denotes the folder itself, and its name is the model's.
  const auto folder = MakeFSSpec({dataSourceFile.vRefNum, dataSourceFile.parID}, "");
  return folder ? folder->name.String() : "";
}

Result<FSSpec> MachineSettingsFile(const FSSpec& dataSourceFile) {
  return MakeFSSpec({dataSourceFile.vRefNum, dataSourceFile.parID}, kMachineSettingsFileName);
}

bool GetHrdFileFSSpec(const RegInfo* reg, std::int16_t volume, std::int32_t folder, FSSpec* hrdFile) {
  ScannerHardwareRes hardware{};
  if (!reg || !hrdFile || !OlGetResHardwareInfo(reg->pDataSourceSpec, &hardware)) return false;
  const auto descriptions =
      platform::GetFolderRef(FileRef(platform::FolderRef{volume, folder}) / kDescriptionFolderName);
  if (!descriptions || hardware.descriptionName.empty()) return false;
  const auto file = MakeFSSpec(*descriptions, hardware.descriptionName.View());
  // The caller's FSSpec is written only on success and otherwise keeps its old value.
  if (file) *hrdFile = *file;
  return static_cast<bool>(file);
}

bool FindOwnHrdFile(const RegInfo* reg, FSSpec* hrdFile) {
  std::int16_t volume = 0;
  std::int32_t folder = 0;
  return FindFolderInsideBundle(ParentBundle().Get(), kResourcesFolder, &volume, &folder) == platform::kNoErr &&
         GetHrdFileFSSpec(reg, volume, folder, hrdFile);
}
