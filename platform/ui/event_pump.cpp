#include "platform/ui/event_pump.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/keys.h"
#include "platform/ui/qt_types.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// An owner that stops taking events must not make the queue grow for ever.
constexpr std::size_t kMostEvents = 256;
// Input wakes the run loop at once unless Qt was told to do without GLib; then this is the longest delay.
constexpr Duration kLongestSleep = 50ms;

// An event that a dialog's own handler has seen and left for the program.
struct Waiting : ReceivedEvent {
  bool passed = false;
};

using Handler = std::function<bool(const EventRecord&)>;

struct Queue {
  std::deque<Waiting> events;
  std::function<void()> act;
  // Dialogs that take their own events from the run loop, those that the mouse moved over since, and whether a
  // handing over is waiting on the loop or under way.
  std::map<DialogRef, Handler> handlers;
  std::set<DialogRef> moved;
  bool scheduled = false, dispatching = false;
  int waiting = 0;  // calls that wait for input themselves
  std::unique_ptr<Timer> idle;
  // Keys of other windows are only of interest to a caller who waits for them right now.
  bool reportsOtherWindows = false;
  QPointer<QWidget> tracked;
  std::optional<Point> mouse;  // as the last move, press or release over a dialog left it
};

// Never destroyed: windows may close while the process ends.
Queue& TheQueue() {
  static auto* const queue = new Queue;
  return *queue;
}

void Schedule();
void Dispatch();

// The dialogs that take their own events see them before anyone who waits in a loop of their own: a handing over that
// is due runs before such a loop takes an event, which it would otherwise take from under them.
void HandOver() {
  const Queue& queue = TheQueue();
  if (queue.scheduled && !queue.dispatching) Dispatch();
}

void Append(const ReceivedEvent& event) {
  Queue& queue = TheQueue();
  auto& events = queue.events;
  if (events.size() == kMostEvents) events.pop_front();
  Waiting waiting;
  static_cast<ReceivedEvent&>(waiting) = event;
  events.push_back(waiting);
  if (event.record.dialog && queue.handlers.contains(event.record.dialog)) Schedule();
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, widget.mapFromGlobal(global), global,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  QApplication::sendEvent(&widget, &event);
}

// Each of these answers whether the event is kept from Qt.

bool DivertMouse(DialogRef dialog, const QMouseEvent& mouse) {
  Queue& queue = TheQueue();
  const QPoint global = mouse.globalPosition().toPoint();
  queue.mouse = FromQt(global);
  if (mouse.type() == QEvent::MouseMove) {
    if (queue.tracked) SendMouse(*queue.tracked, QEvent::MouseMove, global, mouse.modifiers());
    if (queue.handlers.contains(dialog)) {
      queue.moved.insert(dialog);
      Schedule();
    }
    return mouse.buttons() != Qt::NoButton;
  }
  if (mouse.button() != Qt::LeftButton) return true;
  if (mouse.type() == QEvent::MouseButtonDblClick) {
    // Qt reports the second press first, and only then what it was.
    if (!queue.events.empty() && queue.events.back().record.what == kMouseDown) {
      queue.events.back().record.modifiers |= kDoubleClickFlag;
    }
    return true;
  }
  EventRecord event = NewEvent(mouse.type() == QEvent::MouseButtonPress ? kMouseDown : kMouseUp, dialog);
  event.where = FromQt(global);
  PostEvent(event);
  return true;
}

// The wheel scrolls lists. On a pop-up or a tab it would change a value behind the owner's back.
// Elsewhere in a dialog too large for its screen, it scrolls the dialog.
bool DivertWheel(QObject& window, QWheelEvent& wheel) {
  for (QWidget* widget = QApplication::widgetAt(wheel.globalPosition().toPoint()); widget;
       widget = widget->parentWidget()) {
    if (IsDialogFrame(*widget)) break;
    if (qobject_cast<QAbstractScrollArea*>(widget)) return false;
  }
  ScrollDialog(window, wheel);
  return true;
}

bool DivertKey(QObject& window, DialogRef dialog, QKeyEvent& key) {
  if (!dialog && !TheQueue().reportsOtherWindows) return false;
  EventRecord event = NewEvent(kKeyDown, dialog);
  if (!DescribeKey(key, event)) return dialog != nullptr;
  if (!dialog) window.event(&key);
  Append({event, !dialog && key.isAccepted()});
  return true;
}

class InputWatcher : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Polish && receiver->isWidgetType()) AttachMenuBar(*static_cast<QWidget*>(receiver));
    // An open pop-up list or menu has all input to itself.
    if (!event->isInputEvent() || !receiver->isWindowType() || QApplication::activePopupWidget()) return false;

    const DialogRef dialog = DialogOfWindow(*receiver);
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: return DivertKey(*receiver, dialog, *static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: return dialog && DivertMouse(dialog, *static_cast<QMouseEvent*>(event));
      case QEvent::Wheel: return dialog && DivertWheel(*receiver, *static_cast<QWheelEvent*>(event));
      case QEvent::ContextMenu: return dialog != nullptr;
      default: return false;
    }
  }
};

std::optional<ReceivedEvent> RemoveFirst(const EventPredicate& wanted) {
  auto& events = TheQueue().events;
  const auto found = std::ranges::find_if(events, wanted, &ReceivedEvent::record);
  if (found != events.end()) {
    const ReceivedEvent event = *found;
    events.erase(found);
    return event;
  }
  if (!IsAppleEventWaiting()) return std::nullopt;
  const EventRecord notice = NewEvent(kHighLevelEvent, nullptr);
  return wanted(notice) ? std::optional(ReceivedEvent{notice}) : std::nullopt;
}

void RunLoops(Duration sleep) {
  RunLoop::Current()->RunOnce(sleep);
  if (!JoinWindowSystem()) return;
  QApplication::processEvents();
  // Qt leaves these to the outermost of its own loops, and there may be none.
  if (QThread::currentThread()->loopLevel() == 0) QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::optional<ReceivedEvent> Take(const EventPredicate& wanted, Duration wait, bool fromOtherWindows) {
  Queue& queue = TheQueue();
  // A handler may wait itself, as a pick of a point does, and the keys of other windows that come meanwhile are this
  // caller's too.
  const QScopedValueRollback reporting(queue.reportsOtherWindows, fromOtherWindows);
  HandOver();
  if (auto event = RemoveFirst(wanted)) return event;
  const QScopedValueRollback waiting(queue.waiting, queue.waiting + 1);

  const Deadline deadline(wait);
  for (Duration sleep = 0ms;;) {
    RunLoops(sleep);
    HandOver();
    if (auto event = RemoveFirst(wanted)) return event;
    if (const auto act = queue.act) act();
    HandOver();
    if (auto event = RemoveFirst(wanted)) return event;

    if (deadline.Passed()) return std::nullopt;
    sleep = std::min(deadline.Remaining(), kLongestSleep);
  }
}

EventPredicate InMask(EventMask mask) {
  return [mask](const EventRecord& event) { return (MaskOf(event.what) & mask) != 0; };
}

void WaitForPopUp() {
  while (QApplication::activePopupWidget()) Take(InMask(0), kLongestSleep, false);
}

}  // namespace

void WatchInput() {
  static QPointer<InputWatcher> watcher;
  if (watcher) return;
  watcher = new InputWatcher(qApp);
  qApp->installEventFilter(watcher);
}

void SetOperator(std::function<void()> act) { TheQueue().act = std::move(act); }

bool HasOperator() { return TheQueue().act != nullptr; }

EventRecord NewEvent(EventKind what, DialogRef dialog) {
  return {.what = what,
          .when = TickCount(),
          .where = MouseLocation(),
          .modifiers = ModifiersOf(QApplication::keyboardModifiers()),
          .dialog = dialog};
}

void PostEvent(const EventRecord& event) {
  const auto repeats = [&](const ReceivedEvent& waiting) {
    return waiting.record.what == kUpdateEvent && waiting.record.dialog == event.dialog;
  };
  if (event.what != kUpdateEvent || std::ranges::none_of(TheQueue().events, repeats)) Append({event});
}

void DiscardEventsOf(DialogRef dialog) {
  std::erase_if(TheQueue().events, [&](const ReceivedEvent& event) { return event.record.dialog == dialog; });
}

std::optional<EventRecord> TakeEvent(const EventPredicate& wanted, Duration wait) {
  const auto event = Take(wanted, wait, false);
  return event ? std::optional(event->record) : std::nullopt;
}

std::optional<EventRecord> NextEvent(EventMask mask, Duration wait) {
  const auto event = Take(InMask(mask), wait, (mask & kKeyEvents) != 0);
  return event ? std::optional(event->record) : std::nullopt;
}

namespace {

std::optional<EventRecord>& RefusedKey() {
  static std::optional<EventRecord> key;
  return key;
}

bool SameKey(const EventRecord& a, const EventRecord& b) {
  return a.what == b.what && a.message == b.message && a.when == b.when && a.modifiers == b.modifiers &&
         a.dialog == b.dialog && a.unicode == b.unicode;
}

// A key goes to the dialog's focused field first.
void OfferToField(ReceivedEvent& event) {
  if (!event.record.dialog || !event.record.IsKeyPress()) return;
  event.consumed = event.record.dialog->OfferKey(event.record);
  if (event.consumed) {
    RefusedKey().reset();
  } else {
    RefusedKey() = event.record;
  }
}

// Hands the waiting events of dialogs with their own handler to those handlers, in the order of their arrival, then
// the moves of the mouse. A handler that follows a click runs loops of its own, which leave the queue to it.
void Dispatch() {
  Queue& queue = TheQueue();
  queue.scheduled = false;
  if (queue.dispatching) return;
  const QScopedValueRollback busy(queue.dispatching, true);
  const auto forHandler = [&](const Waiting& waiting) {
    return !waiting.passed && waiting.record.dialog && queue.handlers.contains(waiting.record.dialog);
  };
  for (auto found = std::ranges::find_if(queue.events, forHandler); found != queue.events.end();
       found = std::ranges::find_if(queue.events, forHandler)) {
    const auto place = found - queue.events.begin();
    ReceivedEvent event = *found;
    queue.events.erase(found);
    OfferToField(event);
    if (event.consumed) continue;
    // A copy: the handler may close its dialog, which lets the handler go.
    const Handler handler = queue.handlers[event.record.dialog];
    if (handler(event.record)) continue;
    Waiting left;
    static_cast<ReceivedEvent&>(left) = event;
    left.passed = true;
    queue.events.insert(queue.events.begin() + std::min<std::ptrdiff_t>(place, std::ssize(queue.events)), left);
  }
  for (const DialogRef dialog : std::exchange(queue.moved, {})) {
    const auto found = queue.handlers.find(dialog);
    if (found == queue.handlers.end()) continue;
    const Handler handler = found->second;
    handler(NewEvent(kNullEvent, dialog));
  }
}

void Schedule() {
  Queue& queue = TheQueue();
  if (queue.scheduled) return;
  queue.scheduled = true;
  RunLoop::Current()->Post(Dispatch);
}

// While dialogs take their own events, a program may wait for input in nothing but its loop: the scripted person
// acts then, once what came before has been handed over.
void ActWhileIdle() {
  Queue& queue = TheQueue();
  if (!queue.act || queue.dispatching || queue.scheduled || queue.waiting > 0) return;
  const QScopedValueRollback waiting(queue.waiting, queue.waiting + 1);
  if (const auto act = queue.act) act();
}

}  // namespace

void SetHandlerOf(DialogRef dialog, Handler handler) {
  Queue& queue = TheQueue();
  if (handler) {
    queue.handlers[dialog] = std::move(handler);
  } else {
    queue.handlers.erase(dialog);
    queue.moved.erase(dialog);
  }
  if (queue.handlers.empty()) {
    queue.idle.reset();
  } else if (!queue.idle) {
    constexpr Duration kIdleTurn = 20ms;
    queue.idle = std::make_unique<Timer>(kIdleTurn, kIdleTurn, ActWhileIdle);
  }
  if (!queue.handlers.empty()) Schedule();
}

std::optional<ReceivedEvent> ReceiveEvent(Duration wait) {
  auto event = Take(InMask(kEveryEvent), wait, true);
  if (event) OfferToField(*event);
  return event;
}

bool WasRefused(const EventRecord& key) {
  const bool refused = RefusedKey() && SameKey(*RefusedKey(), key);
  if (refused) RefusedKey().reset();
  return refused;
}

void FlushEvents(EventMask mask) { DiscardEvents(InMask(mask)); }

void DiscardEvents(const std::function<bool(const EventRecord&)>& which) {
  std::erase_if(TheQueue().events, [&](const ReceivedEvent& event) { return which(event.record); });
}

bool StillDown() {
  constexpr Duration kStep = 5ms;
  Queue& queue = TheQueue();
  const auto released = [&] {
    return std::ranges::any_of(queue.events, [](const ReceivedEvent& event) { return event.record.what == kMouseUp; });
  };
  if (released()) return false;
  const QScopedValueRollback waiting(queue.waiting, queue.waiting + 1);
  RunLoops(kStep);
  if (released()) return false;
  if (const auto act = queue.act) act();
  // Without a scripted person, a button that is up has been released, whether or not the release came here.
  return !released() && (queue.act || IsMouseDown());
}

Point GetMouse() { return TheQueue().mouse.value_or(MouseLocation()); }

bool ReplayKey(QWidget& widget, const EventRecord& key) {
  QKeyEvent event = QtKeyOf(key);
  QApplication::sendEvent(&widget, &event);
  WaitForPopUp();
  return event.isAccepted();
}

std::optional<Point> TrackMouse(QWidget& widget, const EventRecord& mouseDown) {
  const QPointer<QWidget> alive(&widget);
  const QScopedValueRollback tracking(TheQueue().tracked, alive);
  SendMouse(widget, QEvent::MouseButtonPress, ToQt(mouseDown.where), QtModifiersOf(mouseDown));
  WaitForPopUp();

  // The release may have gone to a pop-up list, or to another program.
  const auto isRelease = InMask(MaskOf(kMouseUp));
  std::optional<EventRecord> release;
  while (alive && !release && QApplication::mouseButtons().testFlag(Qt::LeftButton)) {
    release = TakeEvent(isRelease, kLongestSleep);
  }
  if (!alive) return std::nullopt;
  if (!release) {
    const auto waiting = RemoveFirst(isRelease);
    release = waiting ? waiting->record : mouseDown;
  }
  SendMouse(widget, QEvent::MouseButtonRelease, ToQt(release->where), QtModifiersOf(*release));
  return release->where;
}

}  // namespace platform
