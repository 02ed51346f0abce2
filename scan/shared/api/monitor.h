// Tells the scanner monitor, a program that polls idle scanners, when a data source takes one and lets it go.
// Link scan_monitor.
#pragma once

#include <cstdint>

#include "platform/core/api/fsspec.h"

inline constexpr OSType kScannerMonitorSignature = 'Omon';

// Unless `noWait` is set, gives the monitor the model's time to back off after an opening notice, and the scanner its
// time to settle before a closing one. `hrdFile`, which may be null, supplies both with the opening notice.
//
// Answers the monitor's error, or 0, also when no monitor runs. A closing notice restarts a monitor that has gone
// since this process last saw it, and then answers 1.
OSErr SendAppleEventToMonitor(bool opening, bool unused, bool noWait, const FSSpec* hrdFile);

// The waits of the notices, in ticks, for a model whose description has none.
void GetWaitTime(std::uint32_t* open, std::uint32_t* close);

// Takes the waits of the notices from a description. False when it lacks either.
bool GetWaitTimeFromHrdFile(const FSSpec* hrdFile);

// Whether such a program is running. Only applications, type 'APPL', are listed.
bool CheckProcessStatus(OSType type, OSType signature);

// True when the application runs by the time this returns. If it did not run before, `app` receives the newest
// installed copy, which `launch` starts.
bool LocateApp(OSType signature, FSSpec* app, bool launch);
OSErr LaunchApp(const FSSpec* app);

bool IsOSXSystem();
