/*
 * Puts dialogs on the screen as Qt windows and turns mouse and key events into item numbers.
 * Dialog::Load builds a hidden dialog from its layouts; RunModal shows it and calls Poll until
 * there is an answer, while an owner with work of its own calls Show and Poll. Poll takes events
 * from the queue, offers them to a filter and hands the rest to HandleEvent, which answers with
 * the item hit or 0. Item numbers start at 1, one above the index in items_. The dialogs share one
 * list, whose order tells which is in front and whose membership tells whether a pointer still
 * names a living one.
 */
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ranges>

#include "platform/ui/api/dialog.h"
#include "platform/ui/controls/choices.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

// The wait RunModal gives each Poll, so the filter of an idle dialog still gets a null event about
// ten times a second.
constexpr Duration kNullEventInterval = std::chrono::milliseconds(100);
constexpr Duration kFlashTime = FromTicks(10);

// Kinds without an item type of their own, group boxes and tabs among them, count as plain
// controls. The flag is added on top of the type, and Reports later reads it back to decide
// whether a hit reaches the owner.
std::uint8_t TypeOf(const ControlLayout& layout) {
  const auto type = [&] {
    switch (layout.kind) {
      case ControlKind::kUserItem: return kUserItemType;
      case ControlKind::kButton: return kButtonItemType;
      case ControlKind::kCheckBox: return kCheckBoxItemType;
      case ControlKind::kRadioButton: return kRadioItemType;
      case ControlKind::kStaticText: return kStaticTextItemType;
      case ControlKind::kEditText: return kEditTextItemType;
      case ControlKind::kIcon: return kIconItemType;
      case ControlKind::kPicture: return kPictureItemType;
      default: return kControlItemType;
    }
  }();
  return type | (layout.enabled ? 0 : kItemDisabledFlag);
}

class WidgetDialog;

// The living dialogs; the one shown last is at the end. Never destroyed, since a bundle's terminator may close one.
std::vector<WidgetDialog*>& Dialogs() {
  static auto* const dialogs = new std::vector<WidgetDialog*>;
  return *dialogs;
}

class WidgetDialog final : public Dialog {
 public:
  // The dialog joins the list while still hidden, so whoever walks the list for a window on the
  // screen has to test IsVisible as well.
  WidgetDialog(const DialogLayout& layout, const std::vector<ControlLayout>& items, WindowClass windowClass)
      : layout_(layout),
        class_(windowClass),
        window_(std::make_unique<DialogWindow>(this, ToQt(layout.bounds).size())) {
    Dialogs().push_back(this);
    SetWindowClass(*window_, windowClass);
    SetTitle(layout.title);
    // The root must exist before Append, which embeds in it each item that no group box or tabs
    // surround.
    root_ = MakeControl({.bounds = FromQt(window_->Surface().rect())}, window_->Surface());
    Append(items);
    // A default item outside the list, such as 0, gives null here and leaves the dialog without a
    // marked button.
    if (const ControlRef button = Item(layout.defaultItem)) button->SetDefault(true);
    CenterOn(nullptr);
  }

  // The widgets go first, because they call the controls.
  ~WidgetDialog() override {
    // Leaving the list comes before the window goes, so that IsLiving already denies this dialog
    // during the teardown. The window is reset by hand because members die in reverse order of
    // declaration, which would destroy the controls first. Events are discarded last, to catch
    // those posted on the way.
    SetHandlerOf(this, {});
    std::erase(Dialogs(), this);
    window_->hide();
    window_.reset();
    DiscardEventsOf(this);
  }

  // The handle is null until the native window exists, so a dialog that has not got one yet
  // matches nothing.
  bool IsShownBy(const QObject& window) const { return window_->windowHandle() == &window; }

  std::int16_t ItemCount() const override { return Coordinate(items_.size()); }
  ControlRef Item(std::int16_t item) const override { return IsItem(item) ? items_[item - 1].control.get() : nullptr; }
  std::uint8_t TypeOfItem(std::int16_t item) const override { return IsItem(item) ? items_[item - 1].type : 0; }

  // Counts down, so that of overlapping items the later one wins: a radio button that is item 4
  // inside a group box that is item 2 gives 4. Hidden items are passed over, but inactive ones are
  // found, and HandleClick turns those away.
  std::int16_t ItemAt(Point global) const override {
    if (!IsInView(global)) return 0;
    const QPoint local = window_->Surface().mapFromGlobal(ToQt(global));
    for (std::int16_t item = ItemCount(); item > 0; --item) {
      if (Item(item)->IsVisible() && ToQt(Item(item)->Bounds()).contains(local)) return item;
    }
    return 0;
  }

  void SetItemVisible(std::int16_t item, bool visible) override {
    if (!IsItem(item) || (Item(item)->IsVisible() && visible)) return;
    Item(item)->SetVisible(visible);
    // An item with a draw procedure has its pixels in the port, where hiding the control does not
    // remove them. The full Draw that this leads to clears the bounds of hidden items too.
    if (items_[item - 1].draw) Invalidate();
  }

  void SetDrawProc(std::int16_t item, DrawProc draw) override {
    if (IsItem(item)) items_[item - 1].draw = std::move(draw);
  }

  void FlashItem(std::int16_t item) override {
    if (!IsButton(item) || !Item(item)->IsActive()) return;
    Item(item)->SetHighlight(1);
    // Paints the pressed look before the sleep; left to the event loop, it would be painted too
    // late to be seen.
    Flush();
    SleepFor(kFlashTime);
    Item(item)->SetHighlight(Control::kNoHighlight);
  }

  OSErr AppendItems(std::int16_t id) override {
    const auto items = GetItemList(id);
    Append(*items);
    return items.error;
  }

  // These lists stand outside items_ and so have no item number. HandleClick looks at them before
  // the items and reports 0 for a click in one.
  List& AddList(const Rect& bounds, int rows) override {
    auto& list = *lists_.emplace_back(std::make_unique<ListControl>(ControlKind::kList, window_->Surface()));
    list.LeaveToOwner();
    list.SetBounds(bounds);
    list.SetRowCount(rows);
    root_->Embed(list);
    return list;
  }

  Control& Root() override { return *root_; }

  WindowRef Window() const override { return RefOf(*window_); }
  std::string Title() const override { return window_->windowTitle().toStdString(); }
  void SetTitle(std::string_view title) override { window_->setWindowTitle(ToQt(title)); }
  bool IsVisible() const override { return window_->isVisible(); }

  // Showing it again does nothing, or each report of progress would take the keyboard from the user's other work.
  void Show() override {
    if (IsVisible()) return;
    // Moves the dialog to the end of the list, which makes it the front one for FrontDialog,
    // FindWindow and event owners that ask them.
    std::erase(Dialogs(), this);
    Dialogs().push_back(this);
    if (!window_->focusWidget()) FocusFirstField();
    // Has to run before the window is shown, so that the window manager learns the owner along
    // with the new window.
    StayAboveOwner();
    window_->show();
    window_->activateWindow();
  }

  void Hide() override { window_->hide(); }

  // The program keeps the order itself, since a window manager may be slow to report it, or absent.
  void Select() override {
    if (!IsVisible()) return;
    std::erase(Dialogs(), this);
    Dialogs().push_back(this);
    window_->raise();
    window_->activateWindow();
  }
  Rect Bounds() const override { return FromQt(window_->geometry()); }
  Rect FrameBounds() const override { return FromQt(window_->frameGeometry()); }
  Rect ScreenRoom() const override {
    // Asks with the size of the whole surface, since the window itself may have been shrunk to fit
    // and be smaller.
    return FromQt(platform::ScreenRoom(*window_, QRect(window_->geometry().topLeft(), window_->Surface().size())));
  }
  void MoveTo(Point topLeft) override {
    window_->setGeometry({ToQt(topLeft), window_->size()});
    window_->Fit();
  }

  void Resize(std::int16_t width, std::int16_t height) override {
    // Negative sizes become 0. The root follows the surface, not the window, which may show only
    // part of it.
    window_->Resize(QSize(width, height).expandedTo({0, 0}));
    root_->SetBounds(FromQt(window_->Surface().rect()));
  }

  // The pointer is only compared with the living dialogs, not followed, so null or a closed dialog
  // means the main screen. On an area of 1000 by 800 at the origin, a dialog of 400 by 300 goes to
  // (300, 250). A dialog larger than the area gets a negative margin, and MoveTo then fits it to
  // the screen.
  void CenterOn(const void* dialog) override {
    const auto other = std::ranges::find(Dialogs(), dialog, [](const Dialog* each) -> const void* { return each; });
    const QRect area = ToQt(other != Dialogs().end() ? (*other)->Bounds() : MainScreenRect());
    const QSize margin = (area.size() - window_->size()) / 2;
    MoveTo(FromQt(area.topLeft() + QPoint(margin.width(), margin.height())));
  }

  void CenterOnFrontWindow() override {
    const QWindow* front = FrontWindow();
    if (!front) return CenterOn(nullptr);
    const QRect wanted(front->geometry().center() - QPoint(window_->width() / 2, window_->height() / 2),
                       window_->size());
    const QRect room = platform::ScreenRoom(*window_, wanted);
    // With no room known, the centred place is used as it is.
    MoveTo(FromQt(room.isEmpty() ? wanted.topLeft() : MovedInside(wanted, room)));
  }

  Port& GetPort() override { return window_->GetPort(); }

  void Scroll(QWheelEvent& wheel) {
    if (window_->Scrolls()) window_->Scroll(wheel);
  }

  void Draw() override {
    // All are cleared first, since one user item may lie over another.
    for (const Entry& entry : items_) {
      if (entry.draw) window_->GetPort().Clear(ToQt(entry.control->Bounds()));
    }
    const PortScope scope(GetPort());
    // Counts by number and asks for the count each time, because a draw procedure may append items
    // and so move the storage of items_.
    for (std::int16_t item = 1; item <= ItemCount(); ++item) {
      // Works on a copy of the procedure, which stays alive even if the call replaces the
      // procedure of its own item.
      if (const DrawProc draw = items_[item - 1].draw; draw && Item(item)->IsVisible()) draw(this, item);
    }
    Flush();
  }

  void DrawItem(std::int16_t item) override {
    if (!IsItem(item) || !items_[item - 1].draw || !Item(item)->IsVisible()) return;
    window_->GetPort().Clear(ToQt(Item(item)->Bounds()));
    const PortScope scope(GetPort());
    const DrawProc draw = items_[item - 1].draw;
    draw(this, item);
    Flush();
  }

  void Invalidate() override { PostEvent(NewEvent(kUpdateEvent, this)); }

  // Answers with the item hit, or 0 when the event belongs to another dialog or hits nothing to
  // report. A click in the close box also gives 0, so the owner has to notice that one by other
  // means, such as its filter.
  std::int16_t HandleEvent(const EventRecord& event) override {
    if (event.dialog != this) return 0;
    if (event.what == kUpdateEvent) Draw();
    if (event.what == kMouseDown) return event.part == kInGoAway ? 0 : HandleClick(event);
    return event.IsKeyPress() ? HandleKey(event) : 0;
  }

  void SetCloseGoesAway(bool goesAway) override { closeGoesAway_ = goesAway; }
  bool CloseGoesAway() const override { return closeGoesAway_; }

  // Only the flags change: giving the widget new ones would make a new native window, hidden.
  void SetCloseBox(bool present) override {
    if (closeBox_ == present) return;
    closeBox_ = present;
    Qt::WindowFlags flags = window_->windowFlags();
    flags.setFlag(Qt::CustomizeWindowHint);
    flags.setFlag(Qt::WindowTitleHint);
    flags.setFlag(Qt::WindowCloseButtonHint, present);
    window_->overrideWindowFlags(flags);
    // A native window that exists already has its own copy of the flags and must be told
    // separately.
    if (QWindow* const native = window_->windowHandle()) native->setFlags(flags);
  }

  bool HasCloseBox() const override { return closeBox_; }

  void SetEventHandler(EventHandler handler) override { SetHandlerOf(this, std::move(handler)); }

  // What the dialog reports itself is not offered: the focused control would use it unseen.
  bool OfferKey(const EventRecord& key) override {
    WidgetControl* focused = FocusedControl();
    return focused && !focused->LeavesToDialog(key) && focused->TakeKey(key);
  }

  // An empty result means that the wait ran out with nothing hit. A 0 means that the dialog was
  // closed, or that the filter took the event without naming an item; RunModal ends on that as
  // well. Only alerts are answered unattended here, so a polled dialog of another class goes on
  // handling events.
  std::optional<std::int16_t> Poll(Duration wait, const ModalFilter& filter) override {
    if (class_ == WindowClass::kAlert && IsUnattended()) return AnswerUnattended();

    // Becomes null when the destructor resets the window. After any call that may run the owner's
    // code it must be tested before a member is touched.
    const QPointer<QWidget> alive(window_.get());
    const auto isWanted = [this](const EventRecord& event) {
      // Updates of other dialogs are taken too, since they would otherwise stay undrawn while this
      // one is polled.
      return event.dialog == this || event.what == kUpdateEvent;
    };
    for (const Deadline deadline(wait);;) {
      EventRecord event = TakeEvent(isWanted, deadline.Remaining()).value_or(NewEvent(kNullEvent, this));
      // A timer or the filter may have closed the dialog.
      if (!alive) return 0;
      // Noted before the filter runs, because the filter may change the event. The null event
      // still passes through the filter and the handler before the wait is reported as over.
      const bool isLast = event.what == kNullEvent;
      std::int16_t item = 0;
      if ((filter ? filter(this, &event, &item) : StandardFilter(this, &event, &item)) || !alive) return item;
      // The event may name another dialog, and the filter may just have closed it.
      if (IsLiving(event.dialog)) item = event.dialog->HandleEvent(event);
      if (item != 0 || !alive) return item;
      if (isLast) return std::nullopt;
    }
  }

  // Unattended, a dialog of any class is answered without being shown. Otherwise it is still on
  // the screen when this returns, and hiding or destroying it is left to the caller.
  std::int16_t RunModal(const ModalFilter& filter) override {
    if (IsUnattended()) return AnswerUnattended();
    Show();
    for (;;) {
      if (const auto item = Poll(kNullEventInterval, filter)) return *item;
    }
  }

  std::int16_t DefaultItem() const override {
    for (std::int16_t item = 1; item <= ItemCount(); ++item) {
      if (Item(item)->IsDefault().value_or(false)) return item;
    }
    // Only a guess: the item may be absent or no button, which StandardFilter checks before using
    // it.
    return kOkItem;
  }

  std::int16_t CancellingItem() const override {
    // Tries the owner's choice first, then the usual cancel button, then the OK button, so an
    // alert with nothing but OK is dismissed by Escape through OK. A button must be visible to
    // count, but may be inactive.
    for (const std::int16_t item : {cancelItem_, kCancelItem, kOkItem}) {
      if (IsButton(item) && Item(item)->IsVisible()) return item;
    }
    return 0;
  }

  void SetCancellingItem(std::int16_t item) override { cancelItem_ = item; }

 private:
  struct Entry {
    std::unique_ptr<WidgetControl> control;
    std::uint8_t type;
    DrawProc draw;
  };

  static bool IsLiving(DialogRef dialog) { return std::ranges::find(Dialogs(), dialog) != Dialogs().end(); }
  bool IsItem(std::int16_t item) const { return item >= 1 && item <= ItemCount(); }
  bool IsButton(std::int16_t item) const { return IsItem(item) && Item(item)->Kind() == ControlKind::kButton; }
  // Goes by the flag from the layout, not by IsActive: an item can work under the mouse and still
  // not be reported.
  bool Reports(std::int16_t item) const { return IsItem(item) && !(TypeOfItem(item) & kItemDisabledFlag); }

  void Append(const std::vector<ControlLayout>& layouts) {
    for (const ControlLayout& layout : layouts) {
      auto control = MakeControl(layout, window_->Surface());
      // The container is sought before the item joins items_, since a group box contains its own
      // bounds and would be embedded in itself. It also means that a box must come before its
      // contents in the item list.
      ContainerFor(layout.bounds).Embed(*control);
      items_.push_back({std::move(control), TypeOf(layout)});
    }
  }

  // The latest group box or tabs around a rectangle, else the root.
  Control& ContainerFor(const Rect& bounds) const {
    for (const Entry& entry : items_ | std::views::reverse) {
      Control& control = *entry.control;
      const bool contains = control.Kind() == ControlKind::kGroupBox || control.Kind() == ControlKind::kTabs;
      if (contains && ToQt(control.Bounds()).contains(ToQt(bounds))) return control;
    }
    return *root_;
  }

  // A modal dialog belongs to the window that was in front when it opened, and the window manager keeps it above that
  // one, even when that window is brought forward.
  void StayAboveOwner() {
    if (class_ != WindowClass::kModal && class_ != WindowClass::kAlert) return;
    QWindow* owner = FrontWindow();
    // Makes Qt create the native window now; without it windowHandle could be null before the
    // first showing, and no owner would be set.
    window_->winId();
    // With no window in front it belongs to none: the owner of an earlier showing may be hidden by now.
    if (QWindow* native = window_->windowHandle(); native && owner != native) native->setTransientParent(owner);
  }

  // The window that a dialog opening now opens from, other than its own, or null.
  QWindow* FrontWindow() const {
    // A modal dialog of ours that is up stops every other window, so the new one opens from it.
    QWindow* front = nullptr;
    for (const WidgetDialog* each : Dialogs()) {
      const bool modal = each->class_ == WindowClass::kModal || each->class_ == WindowClass::kAlert;
      // No break here: the list runs from back to front, so the last match is the modal dialog
      // shown or selected most recently.
      if (each != this && modal && each->IsVisible()) front = each->window_->windowHandle();
    }
    if (!front) front = QGuiApplication::focusWindow();
    if (!front && QApplication::activeWindow()) front = QApplication::activeWindow()->windowHandle();
    const bool own = front && front == window_->windowHandle();
    return front && front->isVisible() && !own ? front : nullptr;
  }

  void FocusFirstField() {
    for (const Entry& entry : items_) {
      Control& control = *entry.control;
      if (control.Selection() && control.IsVisible() && control.IsActive()) return control.Focus();
    }
  }

  WidgetControl* FocusedControl() const {
    for (const Entry& entry : items_) {
      WidgetControl& control = *entry.control;
      if (control.HasFocus() && control.IsVisible() && control.IsActive()) return &control;
    }
    return nullptr;
  }

  std::int16_t HandleKey(const EventRecord& key) {
    WidgetControl* focused = FocusedControl();
    if (!focused) {
      ReplayKey(*window_, key);  // Tab finds the first control.
      return 0;
    }
    const auto found = std::ranges::find(items_, focused, [](const Entry& entry) { return entry.control.get(); });
    // From index to item number: the control at index 2 is item 3.
    const std::int16_t item = Coordinate(found - items_.begin() + 1);
    // A key that the dialog keeps for itself was never offered to the control, whatever the mark says.
    const bool dialogs = focused->LeavesToDialog(key);
    if (WasRefused(key) && !dialogs) return 0;
    // The owner sees the focus move as it sees a click on another control, and a field that is left takes what was
    // typed into it.
    if (dialogs && IsFocusMove(key)) {
      window_->MoveFocus(!(key.modifiers & kShiftKey));
      return 0;
    }
    const QPointer<QWidget> alive(window_.get());
    // The order of the tests matters. Taking the key may run code that closes the dialog, so alive
    // comes before anything else that reads the control or the items.
    return focused->TakeKey(key) && alive && focused->IsHitBy(key) && Reports(item) ? item : 0;
  }

  // A point that the window shows of the dialog's face, rather than one on its scroll bars.
  bool IsInView(Point global) const {
    const QWidget& view = window_->Viewport();
    return view.rect().contains(view.mapFromGlobal(ToQt(global)));
  }

  std::int16_t HandleClick(const EventRecord& mouseDown) {
    if (!IsInView(mouseDown.where)) {
      const QPoint local = window_->mapFromGlobal(ToQt(mouseDown.where));
      // Children of the surface are left out, so that only the window's own parts, such as a
      // scroll bar, get a click outside the view.
      if (QWidget* bar = window_->childAt(local); bar && !window_->Surface().isAncestorOf(bar))
        TrackMouse(*bar, mouseDown);
      return 0;
    }
    for (const auto& list : lists_) {
      if (!list->IsVisible() || !ToQt(list->Bounds()).contains(window_->Surface().mapFromGlobal(ToQt(mouseDown.where))))
        continue;
      list->Track(mouseDown);
      return 0;
    }
    const std::int16_t item = ItemAt(mouseDown.where);
    if (item == 0 || !Item(item)->IsActive()) return 0;
    // The owner of a user item may want to follow the mouse itself.
    const bool hit = Item(item)->Kind() == ControlKind::kUserItem || items_[item - 1].control->Track(mouseDown);
    return hit && Reports(item) ? item : 0;
  }

  // An owner that polls sees the same alert many times, and it is written once.
  std::int16_t AnswerUnattended() {
    std::string message;
    for (const Entry& entry : items_) {
      const Control& control = *entry.control;
      if (control.Kind() != ControlKind::kStaticText || !control.IsVisible() || control.Title().empty()) continue;
      message += (message.empty() ? "" : " ") + control.Title();
    }
    std::ranges::replace(message, '\r', '\n');
    // Compared with the last text only, so an alert whose text changes between polls is written
    // again.
    if (message != written_ && !message.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    }
    written_ = message;
    return CancellingItem();
  }

  // Delivers the window's pending repaint at once instead of waiting for the event loop, which
  // matters to FlashItem and to drawing done during long work.
  void Flush() { QApplication::sendPostedEvents(window_.get(), QEvent::UpdateRequest); }

  const DialogLayout layout_;
  // Initialised from layout_, which must therefore stay declared above it.
  std::int16_t cancelItem_ = layout_.cancelItem;
  const WindowClass class_;
  std::unique_ptr<DialogWindow> window_;
  std::unique_ptr<WidgetControl> root_;
  std::vector<Entry> items_;
  std::vector<std::unique_ptr<ListControl>> lists_;
  std::string written_;
  bool closeGoesAway_ = false;
  // Matches the window as first made, so SetCloseBox(true) on a new dialog changes nothing.
  bool closeBox_ = true;
};

}  // namespace

// Measures the whole surface rather than the present window, so a window shrunk earlier can grow
// back when there is room. A surface of 600 by 900 in a room of 1400 by 800 is bounded to 600 by
// 800; that differs from what was wanted, so the window is made smaller, with room for a bar, and
// placed inside the area.
void DialogWindow::Fit() {
  const QRect wanted(geometry().topLeft(), surface_->size());
  const QRect area = ScreenRoom(*this, wanted);
  if (area.isEmpty()) return;
  const QSize size = wanted.size().boundedTo(area.size());
  if (size == wanted.size()) {
    if (Scrolls()) setFixedSize(size);
    return;
  }
  const QRect place = BoundedPlace(QRect(wanted.topLeft(), WithRoomForBar(*this, wanted.size(), area)), area);
  // The fixed size is set first, because Qt holds setGeometry to the size limits in force.
  setFixedSize(place.size());
  setGeometry(place);
}

bool IsDialogFrame(const QWidget& widget) { return dynamic_cast<const DialogScroller*>(&widget) != nullptr; }

void ScrollDialog(const QObject& window, QWheelEvent& wheel) {
  const auto found = std::ranges::find_if(Dialogs(), [&](const WidgetDialog* each) { return each->IsShownBy(window); });
  if (found != Dialogs().end()) (*found)->Scroll(wheel);
}

// An id without a dialog layout is tried as an alert, and the class asked for is then replaced by
// kAlert. Any other error in the layout or the items gives null, as does a window system that will
// not start; that is tried last, before the first widget is made.
std::unique_ptr<Dialog> Dialog::Load(std::int16_t id, WindowClass windowClass) {
  auto layout = GetDialogLayout(id);
  if (layout.error == kResourceNotFound) {
    layout = GetAlertLayout(id);
    windowClass = WindowClass::kAlert;
  }
  if (!layout) return nullptr;
  const auto items = GetItemList(layout->itemListId);
  if (!items || !StartWindowSystem()) return nullptr;
  return std::make_unique<WidgetDialog>(*layout, *items, windowClass);
}

// Turns Return or Enter into the default button, and Escape or Command-period into the cancelling
// one. Other keys choose 0, for which Item gives null, and the result is false, so the key goes on
// to HandleEvent. A button that is hidden or inactive lets the key through in the same way.
bool StandardFilter(DialogRef dialog, EventRecord* event, std::int16_t* item) {
  if (!event->IsKeyPress()) return false;
  const std::uint8_t character = event->Character();
  const bool accepts = character == kReturnChar || character == kEnterChar;
  const bool cancels = character == kEscapeChar || (character == '.' && (event->modifiers & kCommandKey));
  const std::int16_t chosen = accepts ? dialog->DefaultItem() : cancels ? dialog->CancellingItem() : 0;
  const ControlRef button = dialog->Item(chosen);
  if (!button || button->Kind() != ControlKind::kButton || !button->IsVisible() || !button->IsActive()) return false;
  dialog->FlashItem(chosen);
  *item = chosen;
  return true;
}

DialogRef FrontDialog() {
  for (WidgetDialog* dialog : Dialogs() | std::views::reverse) {
    if (dialog->IsVisible()) return dialog;
  }
  return nullptr;
}

// Searches from front to back, and the first visible frame around the point wins. The right and
// bottom edges lie outside: a frame from 0 to 100 holds 99 but not 100. A point in the frame but
// not in the content counts as kInDrag, on the borders as well as the title bar. The window
// pointer may be null.
std::int16_t FindWindow(Point global, WindowRef* window) {
  if (window) *window = WindowRef::kNone;
  for (WidgetDialog* dialog : Dialogs() | std::views::reverse) {
    const auto inside = [global](const Rect& r) {
      return global.h >= r.left && global.h < r.right && global.v >= r.top && global.v < r.bottom;
    };
    if (!dialog->IsVisible() || !inside(dialog->FrameBounds())) continue;
    if (window) *window = dialog->Window();
    return inside(dialog->Bounds()) ? kInContent : kInDrag;
  }
  return kInDesk;
}

DialogRef DialogOfWindow(const QObject& window) {
  const auto found = std::ranges::find_if(Dialogs(), [&](const WidgetDialog* each) { return each->IsShownBy(window); });
  return found != Dialogs().end() ? *found : nullptr;
}

}  // namespace platform
