// ScanSource's exports. A per-model data source calls DSCtl_Init, then DS_Entry (a DSENTRYPROC) for every triplet,
// then DSCtl_Close.
#pragma once

#include "platform/twain/api/twain.h"

struct RegInfo;

using DSCtlInitProc = bool (*)(const RegInfo* reg);
using DSCtlCloseProc = void (*)();

// True while ScanSource's timer is on the stack, as it is when a host calls from inside its callback. The code must
// stay loaded for that long.
using IsEventLoopProcProc = bool (*)();
