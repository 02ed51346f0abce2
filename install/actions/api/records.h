// The records of an installation run: the install items read from the setup scripts, the temporary and preference
// files written around their launch, what the host hands the actions, and the front end's install-list item.
// Records are held by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/script/api/file_set.h"

namespace install::actions {

inline constexpr std::uint32_t kNotGiven = 0xFFFFFFFF;

// ExecControlFlag bits.
inline constexpr std::uint32_t kRestartAfterNormalEnd = 0x10;
inline constexpr std::uint32_t kExitCodeFromHiddenFile = 0x200;
inline constexpr std::uint32_t kRunLast = 0x1000;
inline constexpr std::uint32_t kSkipItem = 0x2000;
inline constexpr std::uint32_t kNotWatched = 0x10000;
inline constexpr std::uint32_t kByCommandLine = 0x20000;
inline constexpr std::uint32_t kRestartOnFolder = 0x40000;
inline constexpr std::uint32_t kByCommandLineAsLoginUser = 0x80000;
inline constexpr std::uint32_t kExitCodeFromPropertyList = 0x100000;
inline constexpr std::uint32_t kInstallerPackage = 0x1000000;

// InternalUseFlag bits.
inline constexpr std::uint32_t kInkTankUtilityItem = 0x1;

struct PrefFileInfo {
  std::string Path;
  std::string Key;
  std::string Type;
  std::string Value;
};

struct TempFileInfo {
  std::int32_t Kind = 0;  // 0 the default C-string encoding, 1 UTF-8, 2 UTF-16
  std::string Path;       // empty for a preference-file entry
  std::string Content;
  std::vector<PrefFileInfo> PrefFiles;
};

struct InstallInfo {
  std::string ItemName;
  bool NameGiven = false;
  double Capacity = 0;
  std::uint32_t Time = 0;
  std::string ExecFilePath;
  std::string RealExecFilePath;
  std::vector<std::string> MonitorFilePath;
  std::uint32_t ExecControlFlag = 0;
  std::vector<TempFileInfo> TemporaryFile;
  std::string CommandLine;
  std::uint32_t ExecutedStateFlag = kNotGiven;
  std::uint32_t MonitoraStateFlag = kNotGiven;
  std::string TempPanelSection;
  std::uint32_t OSFlag = kNotGiven;
  std::vector<PrefFileInfo> PreferenceFile;
  std::uint32_t InternalUseFlag = 0;
};

// What the host that runs the installation gives the actions; read only here.
struct ActBasicInfo {
  script::CInfWalkList* infwalkList = nullptr;
  script::SystemInfo systemInfo;
  std::vector<std::string> arguments;
};

// The front end's install-list item; the actions take six of its values.
struct BoxAreaItemInfo {
  std::string name;
  bool flag = false;
  double capacity = 0;
  std::uint32_t time = 0;
  std::string programPath;
  std::string commandLine;
  std::int32_t stateValue = 0;
};

// Special program names.
inline constexpr const char* kInstallerSimulate = "%INSTALLER_SIMULATE%";
inline constexpr const char* kPrinterSetting = "%PRINTER_SETTING%";
inline constexpr const char* kInkTankUtility = "%INK_TANK_UTILITY%";

}  // namespace install::actions
