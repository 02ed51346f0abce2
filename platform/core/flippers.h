#pragma once

#include "platform/core/api/resource_map.h"

namespace platform {

// Passes a resource's data through the flipper of its type, if there is one.
OSErr Flip(OSType type, std::int16_t id, Bytes& data, bool native);

}  // namespace platform
