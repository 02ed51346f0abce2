// The driver bundle's records as a fuzz input holds them: a type byte, then the length and the count that did not fit
// (16 bits each, little-endian), then the bytes.
#pragma once

#include "fuzz/network/session.h"

namespace fuzz {

// Driver entries that answer from `records`, which must outlive the session; the first byte is the open flags.
PMDD::CNetDeviceIS::Entries ReplayedDriver(platform::ByteSpan records);

}  // namespace fuzz
