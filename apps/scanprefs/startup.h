// The settings utility from start to end: one running copy, the scanner records, the monitor's notices, the probe
// bundle, and then the command line or the window.
#pragma once

int RunSettingUtility(int argc, char** argv);

// Shows start-up alert 1, 2 or 3.
void OlShowDialogAlrt(int code);
