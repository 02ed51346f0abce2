// Turns Qt's input into the records of the event queue, and records back into input for a widget.
#pragma once

#include <functional>
#include <optional>

#include "platform/core/api/clock.h"
#include "platform/ui/api/event_record.h"

class QWidget;

namespace platform {

// Starts diverting the input of dialogs into the queue. Repeating it does nothing.
void WatchInput();
bool HasOperator();

// A record of the present moment, with the mouse and the modifiers as they are.
EventRecord NewEvent(EventKind what, DialogRef dialog);
void PostEvent(const EventRecord& event);
void DiscardEventsOf(DialogRef dialog);

// The handler of a dialog that takes its own events from the run loop; an empty one ends that.
void SetHandlerOf(DialogRef dialog, std::function<bool(const EventRecord&)> handler);

using EventPredicate = std::function<bool(const EventRecord&)>;
// Runs the loop until there is a wanted event, which it removes, or `wait` has passed.
std::optional<EventRecord> TakeEvent(const EventPredicate& wanted, Duration wait);

// Both of these wait for a list that the widget pops up.

// Whether ReceiveEvent offered this very key to the focused field already, which refused it. A filter that refuses a
// key may beep, so it must see the key only once. Answers true once.
bool WasRefused(const EventRecord& key);

// Gives a key to a widget; true when that used it.
bool ReplayKey(QWidget& widget, const EventRecord& key);

// Gives a mouse-down to a widget and then the mouse's moves, up to the release, whose place on the screen it returns.
// Nothing when the widget was destroyed meanwhile.
std::optional<Point> TrackMouse(QWidget& widget, const EventRecord& mouseDown);

}  // namespace platform
