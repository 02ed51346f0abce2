// Windows of numbered items, built from resources. platform/rescomp/README.md shows how those are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/clock.h"
#include "platform/ui/api/control.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_record.h"
#include "platform/ui/api/port.h"

namespace platform {

// The type codes of dialog items.
enum ItemType : std::uint8_t {
  kUserItemType = 0,
  kButtonItemType = 4,
  kCheckBoxItemType = 5,
  kRadioItemType = 6,
  kControlItemType = 7,  // Every kind of control that has no code of its own.
  kStaticTextItemType = 8,
  kEditTextItemType = 16,
  kIconItemType = 32,
  kPictureItemType = 64,
  kItemDisabledFlag = 128,  // Added for an item whose clicks and keys are not reported.
};

constexpr std::int16_t kOkItem = 1;
constexpr std::int16_t kCancelItem = 2;

// Sees each event before the dialog does. Answering true keeps the event from the dialog and ends the call with
// `*item`, which starts as 0.
using ModalFilter = std::function<bool(DialogRef, EventRecord*, std::int16_t* item)>;

// Return and Enter press the default button; Escape and command-period press the cancelling button. Serves as the
// filter when none is given.
bool StandardFilter(DialogRef dialog, EventRecord* event, std::int16_t* item);

// Draws a user item, with the dialog's port current.
using DrawProc = std::function<void(DialogRef, std::int16_t item)>;

class Dialog {
 public:
  // Builds 'DLOG' `id` of the current resource chain, hidden and centred; without one 'ALRT' `id`, which is always of
  // the class kAlert. Null when a resource is missing or damaged, or StartWindowSystem fails.
  static std::unique_ptr<Dialog> Load(std::int16_t id, WindowClass windowClass = WindowClass::kModal);

  virtual ~Dialog() = default;

  // Items count from 1. Each is a control; a number that names none gives null, or does nothing.
  virtual std::int16_t ItemCount() const = 0;
  virtual ControlRef Item(std::int16_t item) const = 0;
  virtual std::uint8_t TypeOfItem(std::int16_t item) const = 0;
  // The frontmost visible item at a point of the screen; 0 for none.
  virtual std::int16_t ItemAt(Point global) const = 0;
  virtual void SetItemVisible(std::int16_t item, bool visible) = 0;
  virtual void SetDrawProc(std::int16_t item, DrawProc draw) = 0;
  // Shows a button pressed for 10 ticks, as the answer to a key that stands for it.
  virtual void FlashItem(std::int16_t item) = 0;
  // Adds the items of 'DITL' `id` after the present ones, at their own rectangles; -192 when it is missing.
  virtual OSErr AppendItems(std::int16_t id) = 0;
  // Adds a list that is no item and takes no keys. It brings its frame and scroll bar, inside `bounds`.
  virtual List& AddList(const Rect& bounds, int rows) = 0;
  // Contains every control that is embedded in no other.
  virtual Control& Root() = 0;

  virtual WindowRef Window() const = 0;
  virtual std::string Title() const = 0;
  virtual void SetTitle(std::string_view title) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Show() = 0;  // In front.
  virtual void Hide() = 0;
  // Brings a visible dialog in front of the others at once, in the program's own order too, and gives it the keys.
  virtual void Select() = 0;
  // On the screen: the contents, and the contents with the window's frame.
  virtual Rect Bounds() const = 0;
  virtual Rect FrameBounds() const = 0;
  // The part of the screen that the contents may fill where the dialog stands: the available area, less the frame.
  virtual Rect ScreenRoom() const = 0;
  virtual void MoveTo(Point topLeft) = 0;
  virtual void Resize(std::int16_t width, std::int16_t height) = 0;
  // Centres it on another dialog; on the main screen for null, or a pointer that is no living dialog.
  virtual void CenterOn(const void* dialog) = 0;
  // Centres it on the window in front of the program, which it will stay above when it shows, and keeps it on that
  // window's screen; on the main screen where no window is in front.
  virtual void CenterOnFrontWindow() = 0;

  virtual Port& GetPort() = 0;
  // Calls the drawing procedures and brings the screen up to date.
  virtual void Draw() = 0;
  // The same for one item alone, at once.
  virtual void DrawItem(std::int16_t item) = 0;
  // Asks for an update event.
  virtual void Invalidate() = 0;

  // The standard handling of one event. A mouse-down on a control is followed until the button is released, and hits
  // the item if it is released inside; a key goes to the focused control; an update draws. Gives the item hit, or 0.
  // The window's close button arrives as Escape, or as a mouse-down in kInGoAway (which hits no item) once
  // SetCloseGoesAway has been called.
  virtual std::int16_t HandleEvent(const EventRecord& event) = 0;
  virtual void SetCloseGoesAway(bool goesAway) = 0;
  virtual bool CloseGoesAway() const = 0;
  // A window without its close box asks the desktop for none and lets a request to close it pass unreported. It has
  // one at first.
  virtual void SetCloseBox(bool present) = 0;
  virtual bool HasCloseBox() const = 0;
  // Gives a key to the focused control alone; true when that used it.
  virtual bool OfferKey(const EventRecord& key) = 0;

  // The dialog's own handler, called from the run loop, whatever loop the program runs: it sees each event of the
  // dialog as it arrives (a key only when the focused control did not use it) and each move of the mouse over it as a
  // null event. An event that it answers false to waits in the queue as before, for the program to take. While a
  // handler runs, the events that arrive wait for it to take them itself or return. None, as at first, ends that.
  using EventHandler = std::function<bool(const EventRecord&)>;
  virtual void SetEventHandler(EventHandler handler) = 0;

  // Handles the events that come within `wait`, all that are waiting at least, up to the first that hits an item or
  // that the filter takes. The filter sees a null event when there are no more.
  // An unattended alert instead writes its text to standard error and answers with its cancelling button.
  virtual std::optional<std::int16_t> Poll(Duration wait, const ModalFilter& filter = {}) = 0;

  // Shows the dialog and polls until there is an answer, with null events ten times a second. Unattended, every
  // dialog answers as an alert does.
  virtual std::int16_t RunModal(const ModalFilter& filter = {}) = 0;

  // The button last made the default, at first the resource's, else item 1.
  virtual std::int16_t DefaultItem() const = 0;
  // The first visible button among the resource's cancelling item, item 2 and item 1; else 0.
  virtual std::int16_t CancellingItem() const = 0;
  // Takes the place of the resource's cancelling item; 0 leaves item 2 and item 1.
  virtual void SetCancellingItem(std::int16_t item) = 0;
};

// The dialog that was shown last of those that are visible, or null.
DialogRef FrontDialog();

// The parts of a window that a point of the screen may lie on, and the part that FindWindow gives for none.
enum WindowPart : std::int16_t { kInDesk = 0, kInContent = 3, kInDrag = 4 };
// The part of the visible dialogs at a point of the screen, the front one first: its contents, or the frame around
// them, by which it is dragged. `window`, when given, gets that dialog's window, or kNone. The close button cannot be
// told by a point: a press on it arrives as a mouse-down in kInGoAway.
std::int16_t FindWindow(Point global, WindowRef* window);

}  // namespace platform
