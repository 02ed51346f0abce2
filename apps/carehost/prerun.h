// The launch agent's run ("-NAV:AGNT"): without any window, decide which plug-ins are due, let them prepare from the
// preference file, and start the host again to show them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/carehost/preferences.h"

namespace carehost {

struct PrerunServices {
  std::string pluginsFolder;
  std::function<bool()> isInternetConnection;
  bool olderThan10411 = false;
  // Starts the host again, without arguments; false when it could not be started.
  std::function<bool()> relaunch;
  // The installed queues, asked only when the preference file names no printer for the downloader.
  std::function<std::unique_ptr<PrinterQueueSource>()> queues;
};

inline constexpr int kPrerunRelaunchDelaySeconds = 3;
inline constexpr int kPrerunOfflineWaitSeconds = 5;

// 0 in every case.
int RunLaunchAgentPrerun(const PrerunServices& services);

// Starts the host bundle's program after the relaunch delay of the platform clock, and does not wait for it.
bool RelaunchHost(const std::string& program);

}  // namespace carehost
