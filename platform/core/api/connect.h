// A stream connect that ends on time. The system's own connect waits through every retry of the first packet, about
// two minutes, while a person waits on the answer; this one gives up when the caller's bound is up.
#pragma once

#include <sys/socket.h>

#include "platform/core/api/clock.h"

namespace platform {

// Connects `socket`, blocking or not, to the address within `timeout` of the platform clock, and leaves it blocking
// or not as it found it. 0 once connected; otherwise the error number: ETIMEDOUT when the time is up, ECANCELED when
// the user cancelled or `wake` (a descriptor that another thread makes readable, or -1) woke the wait, or what the
// system answered. A failed socket is the caller's to close.
int ConnectWithin(int socket, const sockaddr* address, socklen_t length, Duration timeout, int wake = -1);

}  // namespace platform
