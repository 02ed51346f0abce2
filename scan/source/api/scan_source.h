// ScanSource's exports. A per-model data source calls DSCtl_Init, then DS_Entry (a DSENTRYPROC) for every triplet,
// then DSCtl_Close.
#pragma once

#include "platform/twain/api/twain.h"

struct RegInfo;

// Each source locks a file of its own in this shared folder while a host has it open, across all processes of the
// machine. A system path: platform::SystemPath tells where it lies.
inline constexpr char kLockFolder[] = "/private/tmp/wxtmp";

using DSCtlInitProc = bool (*)(const RegInfo* reg);
using DSCtlCloseProc = void (*)();

// True while ScanSource's timer is on the stack, as it is when a host calls from inside its callback. The code must
// stay loaded for that long.
using IsEventLoopProcProc = bool (*)();
