// The user's cancel, for the waits that no task, transfer handle or progress callback reaches: a connection that is
// still being set up on the host's own thread, say. The host asks for it, from a signal handler too, and the waits that
// go through Poll end at once.
#pragma once

#include <poll.h>

#include <span>

#include "platform/core/api/clock.h"

namespace platform {

// Safe in a signal handler. It holds until ClearUserCancel.
void RequestUserCancel() noexcept;
bool UserCancelRequested() noexcept;
// Before the next operation that the user starts.
void ClearUserCancel() noexcept;

// For a program at a terminal: each signal that would end it there (Ctrl-C, Ctrl-\\, a kill, the terminal's closing)
// requests the user's cancel instead, so that it stops in good order and leaves no draft behind. However many come,
// they are one cancel; a call that they interrupt goes on.
void CancelOnStopSignals();

// poll() on the platform's clock, which a signal does not start afresh: the number of descriptors ready, 0 once
// `timeout` has passed, or -1 with errno; ECANCELED once the user has cancelled.
int Poll(std::span<pollfd> waiting, Duration timeout);

}  // namespace platform
