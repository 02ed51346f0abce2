// The simulated installer engine beneath Sim Installer's window. It is driven as the outside engine's installers
// are: an install type, then Install, then quit, each by its event or by the window, and it writes down every event
// it was sent. The type event comes in two forms, both taken: text "EASY" or "CUSTOM" (written down as
// "MVis MVec EASY"), or the four bytes "Easy" of type 'appa' (written down as "MVis MVec appa Easy"). What it does
// beyond that it is told by the property list that OLVEX_SIM_INSTALLER names:
//   "Record"        where the events are written down, one line each (default: the state folder's
//                   "Sim Installer.log")
//   "ExitCode"      the exit code that Install hands back (default 0)
//   "ResultFiles"   which result files Install writes: "plist" (/tmp/olvextempBV.plist), "hidden" (/tmp/.olvextempBV)
//   "StartAnswer"   what the start event answers (such as -908; default 0)
//   "StallSeconds"  how long the start event waits before it answers, on the platform clock
// Install copies what the installer carries, its Contents/Resources/Payload, into the target root of the machine
// ("/", or $OLVEX_HOME/root in tests), merged with what is there, as an installer of the engine puts its software
// into place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/core/api/types.h"

namespace siminstaller {

inline constexpr platform::OSType kEngineClass = 'MVis';
inline constexpr platform::OSType kSelectTypeEvent = 'MVec';
inline constexpr platform::OSType kStartEvent = 'MVai';
inline constexpr platform::OSType kSignature = 'VISX';  // every installer of the engine has it
inline constexpr platform::OSType kApplicationType = 'appa';

struct EngineSettings {
  std::string record;
  std::int32_t exitCode = 0;
  std::vector<std::string> resultFiles;
  platform::OSErr startAnswer = 0;
  platform::Duration stall{};
  std::string payload;  // the folder whose contents Install copies; nothing when it is missing
  std::string target;   // where they go
};

// `payload` is the installer's own Contents/Resources/Payload, `target` the machine's target root.
EngineSettings ReadEngineSettings();

class Engine {
 public:
  explicit Engine(EngineSettings settings) : settings_(std::move(settings)) {}

  // Each writes its event's line into the record first; what the window does by hand is not written down.
  platform::OSErr SelectType(const std::string& type, bool byEvent = true);  // -50 for other than EASY or CUSTOM
  // The type event's direct object, either form; -50 for other values or types.
  platform::OSErr SelectType(platform::OSType valueType, const std::string& value);
  platform::OSErr Install(bool byEvent = true);  // the start event's answer
  void Quit();

  const std::string& Type() const { return type_; }
  bool Installed() const { return installed_; }

 private:
  void Record(const std::string& line);
  void WriteResultFiles();
  void CopyPayload();

  EngineSettings settings_;
  std::string type_ = "EASY";
  bool installed_ = false;
};

}  // namespace siminstaller
