// An event as one packet on a local socket. README.md has the format.
#pragma once

#include <optional>

#include "platform/core/api/bytes.h"
#include "platform/events/api/apple_event.h"

namespace platform::wire {

Bytes Encode(const AppleEvent& event);
std::optional<AppleEvent> Decode(ByteSpan packet);

// Neither waits.
OSErr Send(int socket, const AppleEvent& event);
// kConnectionLost for anything but an event.
Result<AppleEvent> Receive(int socket);

}  // namespace platform::wire
