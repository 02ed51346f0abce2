// UpdateCenter's windows: the main window with its table, the progress sheet, the numbered alerts, the licence
// sheet and the preferences window.
#pragma once

#include <memory>

#include "apps/updatecenter/controller.h"

namespace updatecenter {

class Windows;

// Builds the windows and runs the program; returns its exit status.
int RunApplication(int argc, char** argv);

}  // namespace updatecenter
