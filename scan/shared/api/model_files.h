// Where the files of one scanner model lie. For the model M:
//
//   M.ds/Contents/Resources/M/OLVEX HardWare Prefs           the data-source file
//   M.ds/Contents/Resources/M/Olvex Setting LM Prefs         the machine-wide settings
//   M.ds/Contents/Resources/wxsys/OLVEX Scan M HRD           the hardware description
//   Preferences/OLVEX/Olvex Scan/M/Olvex Setting Prefs       the user's settings
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/api/bundle.h"
#include "scan/shared/api/reg_info.h"

inline constexpr char kDataSourceFileName[] = "OLVEX HardWare Prefs";
inline constexpr char kMachineSettingsFileName[] = "Olvex Setting LM Prefs";
inline constexpr char kDescriptionFolderName[] = "wxsys";
inline constexpr char kVendorFolderName[] = "OLVEX";
inline constexpr char kSettingsFolderName[] = "Olvex Scan";
inline constexpr char kSettingsFileName[] = "Olvex Setting Prefs";

// The record for a model of the given data source. Creates the folders of the user's settings file, but not the file.
platform::Result<OwnedRegInfo> MakeRegInfo(const platform::Bundle& dataSource, std::string_view model,
                                           std::uint16_t variant = 0);

// The name of the folder that holds the data-source file, which keys the temporary connection files. Empty when there
// is no such folder.
std::string ModelName(const FSSpec& dataSourceFile);

// The error is -43, and the value filled all the same, while the file does not exist.
platform::Result<FSSpec> MachineSettingsFile(const FSSpec& dataSourceFile);

// The hardware description that the data-source file names. `volume` and `folder` are a data source's resources.
bool GetHrdFileFSSpec(const RegInfo* reg, std::int16_t volume, std::int32_t folder, FSSpec* hrdFile);

// The same, in the data source of which the caller is a plug-in.
bool FindOwnHrdFile(const RegInfo* reg, FSSpec* hrdFile);
