// CareHost's window: the list of plug-ins with their marks, Next and Cancel, the access and selection sheets, and the
// alerts.
#pragma once

namespace carehost {

// Runs the windowed host, or the launch agent's run without a window; returns the exit status.
int RunApplication(int argc, char** argv);

}  // namespace carehost
