// The step pages of the wizard by their page ids, as the window makes them.
#pragma once

#include <functional>
#include <string>

#include "apps/netsetup/window/main_window_controller.h"

namespace netsetup {

struct StepPageLinks {
  // The address of the online help behind the firewall notice and the diagnosis advice.
  std::function<std::string()> redirectURL;
};

// The pages of the search, the device list, the TCP/IP settings, the confirmation, sending and waiting, the end, the
// guides and notices, the diagnosis and the two choices; mirrored for a language written right to left.
PageTable StepPages(bool rightToLeft, StepPageLinks links = {});

}  // namespace netsetup
