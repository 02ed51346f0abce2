// Taking events one at a time. Input to a Dialog waits here until its owner takes it and hands it to the dialog.
// Windows written directly in Qt handle their input themselves, during these calls; only their keys are reported.
#pragma once

#include <functional>
#include <optional>

#include "platform/core/api/clock.h"
#include "platform/ui/api/event_record.h"

namespace platform {

// Runs the thread's run loop until there is an event of the mask, which it removes, or `wait` has passed.
// Does not start the window system.
std::optional<EventRecord> NextEvent(EventMask mask, Duration wait);

struct ReceivedEvent {
  EventRecord record;
  bool consumed = false;  // A key that the focused field has used.
};

// NextEvent for any event, where a key goes to the focused field first.
std::optional<ReceivedEvent> ReceiveEvent(Duration wait);

// Discards the waiting events of the mask.
void FlushEvents(EventMask mask);
// Discards the waiting events that `which` picks.
void DiscardEvents(const std::function<bool(const EventRecord&)>& which);

// For the owner of a user item that follows a mouse-down itself: true until the release arrives, which stays in the
// queue. Each call lets the loop, and a scripted person, go on a little.
bool StillDown();
// Where the mouse is on the screen, as the moves over a dialog left it.
Point GetMouse();

}  // namespace platform
