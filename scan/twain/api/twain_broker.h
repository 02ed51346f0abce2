// TwainBroker's exports. One session lasts from DS_Initialize to DS_Close; DS_Entry (a DSENTRYPROC) takes its triplets.
#pragma once

#include "platform/twain/api/twain.h"

struct RegInfo;

inline constexpr char kTwainBrokerIdentifier[] = "com.olvex.scan.twpmg";
inline constexpr char kTwainBrokerBundleName[] = "TwainBroker.bundle";

// What the record points to must outlive the session.
using DSInitializeProc = bool (*)(RegInfo* reg);
using DSCloseProc = bool (*)();
