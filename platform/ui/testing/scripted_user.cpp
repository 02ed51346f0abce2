/*
 * Queues a script of steps as closures and runs them one at a time on the dialog in front. The
 * builder methods mostly just append to the queue and return the user, so nothing is pressed or
 * clicked until the operator callback, set in the constructor, calls Act. Act takes one step per
 * call, and once the queue is empty it times how long a dialog goes on waiting. The steps turn
 * items and coordinates into Qt test events for the dialog's window, while the free functions at
 * the end read the screen at once.
 */
#include "platform/ui/testing/scripted_user.h"

#include <gtest/gtest.h>
#include <qtestkeyboard.h>
#include <qtestmouse.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/keys.h"
#include "platform/ui/qt_types.h"

namespace test {
namespace {

using namespace platform;

// The dialog's window handle is a QWidget under another type; it is dereferenced unchecked, so it
// must not be null.
QWidget& WidgetOf(const Dialog& dialog) { return *reinterpret_cast<QWidget*>(dialog.Window()); }
// Null until the widget has a native window, so the events need a dialog that has been shown.
QWindow* WindowOf(const Dialog& dialog) { return WidgetOf(dialog).windowHandle(); }

void SendKey(const Dialog& dialog, const EventRecord& record) {
  const QKeyEvent key = QtKeyOf(record);
  // One stroke is a press and then a release with the same key, modifiers and text; the last
  // argument says that it is no auto-repeat.
  for (const bool press : {true, false}) {
    QTest::simulateEvent(WindowOf(dialog), press, key.key(), key.modifiers(), key.text(), false);
  }
}

void SendClick(QWindow* window, QPoint where) { QTest::mouseClick(window, Qt::LeftButton, {}, where); }

// The item that a step acts on; null, with the case marked failed, when the dialog has none of that number. The
// script is then out of step with the dialog: a person would give up on it, so it is cancelled rather than left
// waiting for a click that will not come.
const Control* ItemOrGiveUp(const Dialog& dialog, std::int16_t item, const char* step) {
  if (const Control* control = dialog.Item(item)) return control;
  ADD_FAILURE() << step << ": the dialog in front has no item " << item << " (it has " << dialog.ItemCount()
                << " items)";
  SendKey(dialog, {.message = kEscapeChar});
  return nullptr;
}

}  // namespace

ScriptedUser::ScriptedUser() {
  // The callback holds this object's address, so the destructor has to take it back.
  SetOperator([this] { Act(); });
}

void ScriptedUser::Act() {
  const DialogRef front = FrontDialog();
  if (!front) {
    // Time with no dialog in front does not count, so the next dialog gets the whole bound.
    idleSince_.reset();
    return;
  }
  if (!steps_.empty()) {
    idleSince_.reset();
    // Taken off the queue before it runs, so that a call of Act from within the step finds the
    // next one, and the step may add others with Then.
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    step(*front);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!idleSince_) idleSince_ = now;
  if (now - *idleSince_ < bound_) return;
  // The wait starts again, which gives the Escape below a full bound to work: with 20 s, the case
  // fails at 20 s and the program ends at about 40 s. The count of expiries is never set back, so
  // a second one ends the program even when another dialog is then in front.
  idleSince_ = now;
  const auto seconds = std::chrono::duration<double>(bound_).count();
  if (++givenUp_ == 1) {
    ADD_FAILURE() << "the script's steps are done, but the dialog in front still waited for input " << seconds
                  << " s later: the script did not end it, and it is cancelled with Escape";
    SendKey(*front, {.message = kEscapeChar});
    return;
  }
  std::fprintf(stderr, "The dialog in front still waited for input %g s after Escape: the program ends here.\n",
               seconds);
  // _Exit runs no destructors and need not flush the streams, so the output so far is written out
  // first.
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

// Not a step: it holds at once, even for a wait under way, since Act reads the bound at each call.
ScriptedUser& ScriptedUser::GiveUpAfter(std::chrono::milliseconds bound) {
  bound_ = bound;
  return *this;
}

ScriptedUser::~ScriptedUser() { SetOperator({}); }

ScriptedUser& ScriptedUser::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedUser& ScriptedUser::Press(std::uint8_t character, std::uint16_t modifiers) {
  return Then([=](Dialog& dialog) { SendKey(dialog, {.message = character, .modifiers = modifiers}); });
}

ScriptedUser& ScriptedUser::Type(std::string_view text) {
  // Converted while queuing, so the caller's text need not outlive the call. In UTF-32 a character
  // beyond the first 65536 is one stroke, not two surrogates.
  return Then([characters = ToQt(text).toStdU32String()](Dialog& dialog) {
    for (const char32_t character : characters) SendKey(dialog, {.message = kWideChar, .unicode = character});
  });
}

ScriptedUser& ScriptedUser::Click(std::int16_t item) {
  return Then([=](Dialog& dialog) {
    // Looked up when the step runs, so that it sees what earlier steps did to the dialog.
    const Control* found = ItemOrGiveUp(dialog, item, "Click");
    if (!found) return;
    const Control& control = *found;
    const QRect bounds = ToQt(control.Bounds());
    const bool hasMark = control.Kind() == ControlKind::kCheckBox || control.Kind() == ControlKind::kRadioButton;
    // A radio button with its left edge at 20 and its middle at height 50 is clicked at (26, 50).
    const QPoint local = hasMark ? QPoint(bounds.left() + 6, bounds.center().y()) : bounds.center();
    // Where the window shows it now, which differs from where it lies in the dialog once a large dialog has scrolled.
    QWidget& window = WidgetOf(dialog);
    // Only a direct child is the dialog's own frame; a scroll area deeper down belongs to some
    // item.
    auto* frame = window.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    // As a person would, it first scrolls a dialog larger than its window until the item shows.
    if (frame) frame->ensureVisible(local.x(), local.y(), bounds.width() / 2 + 1, bounds.height() / 2 + 1);
    // Mapped after the scroll: with a frame at the window's top left scrolled down by 200, an item
    // at height 500 is clicked at 300.
    SendClick(WindowOf(dialog), frame && frame->widget() ? frame->widget()->mapTo(&window, local) : local);
  });
}

ScriptedUser& ScriptedUser::ClickAt(Point where) {
  return Then([=](Dialog& dialog) { SendClick(WindowOf(dialog), ToQt(where)); });
}

ScriptedUser& ScriptedUser::DoubleClickAt(Point where) {
  return Then([=](Dialog& dialog) { QTest::mouseDClick(WindowOf(dialog), Qt::LeftButton, {}, ToQt(where)); });
}

ScriptedUser& ScriptedUser::Drag(Point from, Point to) {
  // Three steps, so that the program handles the press before the move, and the move before the
  // release.
  Then([=](Dialog& dialog) { QTest::mousePress(WindowOf(dialog), Qt::LeftButton, {}, ToQt(from)); });
  Then([=](Dialog& dialog) { QTest::mouseMove(WindowOf(dialog), ToQt(to)); });
  return Then([=](Dialog& dialog) { QTest::mouseRelease(WindowOf(dialog), Qt::LeftButton, {}, ToQt(to)); });
}

ScriptedUser& ScriptedUser::PressAt(Point where) {
  return Then([=](Dialog& dialog) { QTest::mousePress(WindowOf(dialog), Qt::LeftButton, {}, ToQt(where)); });
}

ScriptedUser& ScriptedUser::ReleaseAt(Point where) {
  return Then([=](Dialog& dialog) { QTest::mouseRelease(WindowOf(dialog), Qt::LeftButton, {}, ToQt(where)); });
}

ScriptedUser& ScriptedUser::Hover(Point where) {
  return Then([=](Dialog& dialog) { QTest::mouseMove(WindowOf(dialog), ToQt(where)); });
}

ScriptedUser& ScriptedUser::Choose(std::int16_t item, int choice) {
  // The click is a step of its own, because the list is looked for only once the program has
  // handled it.
  return Click(item).Then([=](Dialog&) {
    QWidget* popUp = QApplication::activePopupWidget();
    auto* rows = popUp ? popUp->findChild<QAbstractItemView*>() : nullptr;
    if (!rows) {
      ADD_FAILURE() << "Choose: a click on item " << item << " popped up no list to choose from";
      if (popUp) QTest::keyClick(popUp->windowHandle(), Qt::Key_Escape);
      return;
    }
    if (choice < 1 || choice > rows->model()->rowCount()) {
      ADD_FAILURE() << "Choose: the pop-up of item " << item << " has no choice " << choice << " (it has "
                    << rows->model()->rowCount() << ")";
      QTest::keyClick(popUp->windowHandle(), Qt::Key_Escape);
      return;
    }
    // Choices count from 1 and rows from 0, so choice 3 is row 2; Return then accepts the current
    // row.
    rows->setCurrentIndex(rows->model()->index(choice - 1, 0));
    QTest::keyClick(popUp->windowHandle(), Qt::Key_Return);
  });
}

ScriptedUser& ScriptedUser::ChooseFromMenu(int choice) {
  return Then([=](Dialog&) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      ADD_FAILURE() << "ChooseFromMenu: no menu is popped up to choose " << choice << " from";
      return;
    }
    if (choice > menu->actions().size()) {
      ADD_FAILURE() << "ChooseFromMenu: the menu has no item " << choice << " (it has " << menu->actions().size()
                    << ")";
    }
    // Also dismisses the menu after a choice past its end, which would otherwise stay up and hold
    // the input.
    if (choice <= 0 || choice > menu->actions().size()) return QTest::keyClick(menu, Qt::Key_Escape);
    // Separators are actions too and count: in a menu of Open, a separator and Quit, Quit is
    // choice 3.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[choice - 1]).center());
  });
}

ScriptedUser& ScriptedUser::CloseWindow() {
  return Then([](Dialog& dialog) { WidgetOf(dialog).close(); });
}

ScriptedUser& ScriptedUser::CollapseWindow(bool collapsed) {
  return Then([collapsed](Dialog& dialog) {
    QWidget& window = WidgetOf(dialog);
    collapsed ? window.showMinimized() : window.showNormal();
  });
}

std::optional<std::vector<MenuItemShown>> PoppedUpMenu() {
  const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return std::nullopt;
  std::vector<MenuItemShown> items;
  // Texts are as the actions hold them, so an ampersand that marks a mnemonic stays in.
  for (const QAction* action : menu->actions()) items.push_back({action->text().toStdString(), action->isChecked()});
  return items;
}

RGBColor PixelOf(Dialog& dialog, Point where) {
  // Renders the widget anew rather than reading the display, so a window lying over it does not
  // matter.
  return FromQt(WidgetOf(dialog).grab({ToQt(where), QSize(1, 1)}).toImage().pixelColor(0, 0));
}

bool SaveScreenshot(Dialog& dialog, const std::string& pngFile) { return WidgetOf(dialog).grab().save(ToQt(pngFile)); }

}  // namespace test
