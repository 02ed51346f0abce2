/*
 * Drives dialogs loaded from sample resources with scripted input and checks what their modal
 * loop, event handlers and native windows report. A test queues steps on a scripted user first and
 * then calls RunModal, Poll, RunToTheEnd or the run loop, during which the steps are played in
 * order; a step that has not been reached stays for the next call. Hits come back as item numbers,
 * and filters, handlers and Then steps record what happens in between, to be compared afterwards.
 * Points are written vertical first, so {40, 240} is 40 down and 240 across.
 */
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/events/api/run_loop.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/menu.h"
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Gives each test a scripted user and a newly loaded settings dialog, which is not shown until the
// test or a run shows it. Nothing is carried over between tests, so a test may resize, alter or
// even destroy the dialog.
class ModalDialog : public Samples {
 protected:
  // Dereferences without a check, so the item must exist: the items that AppendItems adds can be
  // asked for only after that call has succeeded.
  Control& Item(std::int16_t item) { return *dialog_->Item(item); }

  test::ScriptedUser user_;
  std::unique_ptr<Dialog> dialog_ = Dialog::Load(kSettings);
};

// The hits list has one entry for each key or click that reached an item. Typing 1, ü, 3, Left and
// Backspace makes five hits of kCopies, while the click on kLabel makes none.
TEST_F(ModalDialog, IsDrivenByKeysAndClicks) {
  ASSERT_FALSE(dialog_->IsVisible());
  user_.Type("1ü3").Press(kLeftArrowChar).Press(kBackspaceChar);
  user_.Click(kLabel).Click(kBothSides).Click(kStack).Click(kStack).Choose(kMode, 3);
  user_.Click(kPassword).Type("pw").Press(kReturnChar);

  EXPECT_EQ(RunToTheEnd(*dialog_), (std::vector<int>{kCopies, kCopies, kCopies, kCopies, kCopies, kBothSides, kStack,
                                                     kStack, kMode, kPassword, kPassword, kPassword, kOkItem}));
  // Left puts the caret between ü and 3, and Backspace then removes the whole ü, leaving 13.
  EXPECT_EQ(Item(kCopies).Text(), "13");
  EXPECT_EQ(Item(kBothSides).Value(), 1);
  // Two clicks leave the value at 1, so the second click does not toggle it back, though it still
  // counts as a hit.
  EXPECT_EQ(Item(kStack).Value(), 1);
  EXPECT_EQ(Item(kMode).Value(), 3);
  // The field keeps what was typed apart from what it shows: Text gives one asterisk for each
  // character.
  EXPECT_EQ(Item(kPassword).Password(), "pw");
  EXPECT_EQ(Item(kPassword).Text(), "**");
}

// A script out of step with its dialog fails the case with a message that names what was missing, and the dialog
// still ends, rather than the test crashing or waiting for ever.
TEST_F(ModalDialog, AStepOnWhatTheDialogLacksFailsTheCaseByName) {
  // The first script has no step that cancels, so the dialog must be ended by the failure itself.
  // The other three go on to their click on Cancel after the failed step.
  const struct {
    std::function<void(test::ScriptedUser&)> script;
    const char* message;
  } cases[] = {
      {[](test::ScriptedUser& user) { user.Click(99); }, "has no item 99"},
      {[](test::ScriptedUser& user) { user.Choose(kMode, 9).Click(kCancelItem); }, "has no choice 9"},
      {[](test::ScriptedUser& user) { user.Choose(kCopies, 1).Click(kCancelItem); }, "popped up no list"},
      {[](test::ScriptedUser& user) { user.ChooseFromMenu(1).Click(kCancelItem); }, "no menu is popped up"},
  };
  for (const auto& c : cases) {
    c.script(user_);
    std::vector<int> hits;
    // The macro catches the failure that the script reports and fails unless there is exactly one
    // with this text. The hits are assigned inside it to a variable outside, so that they can
    // still be examined.
    EXPECT_NONFATAL_FAILURE(hits = RunToTheEnd(*dialog_), c.message);
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back(), kCancelItem) << c.message;
    EXPECT_TRUE(user_.IsDone()) << c.message;
  }
}

// A script whose steps are done while its dialog still waits fails the case within the bound, saying so, and the
// dialog is cancelled; one that Escape does not end either ends the program, so that no run waits for ever.
TEST_F(ModalDialog, AScriptThatDoesNotEndItsDialogFailsWithinTheBound) {
  user_.GiveUpAfter(300ms).Click(kBothSides);
  std::vector<int> hits;
  EXPECT_NONFATAL_FAILURE(hits = RunToTheEnd(*dialog_), "the script did not end it");
  // The script's own click comes first, and the cancel that follows the 300 ms bound is reported
  // like any other hit.
  EXPECT_EQ(hits, (std::vector<int>{kBothSides, kCancelItem}));
  EXPECT_TRUE(user_.GaveUp());

  // In this style the child process starts the test program afresh and runs this test up to the
  // death statement, so the steps above are carried out a second time in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child alone, with a user and a bound of its own. The 300 ms appear
  // as 0.3 s in the expected message.
  EXPECT_EXIT(
      {
        test::ScriptedUser user;
        user.GiveUpAfter(300ms);
        // Escape never reaches the dialog.
        const auto deaf = [](DialogRef, EventRecord* event, std::int16_t*) {
          // The filter gets the event before the dialog acts on it, so rewriting the record hides
          // Escape from the dialog, and returning false lets the loop go on waiting.
          if (event->IsKeyPress() && event->Character() == kEscapeChar) event->what = kNullEvent;
          return false;
        };
        dialog_->RunModal(deaf);
      },
      testing::ExitedWithCode(EXIT_FAILURE), "still waited for input 0.3 s after Escape");
}

TEST_F(ModalDialog, EveryWayOfCancellingGivesTheCancelButton) {
  // Five ways are queued at once: Escape, Command with a full stop, the close button, a click on
  // Cancel, and Space after Tab has moved the focus from OK to Cancel. Each RunModal below uses up
  // the steps of one way and leaves the rest.
  user_.Press(kEscapeChar).Press('.', kCommandKey).CloseWindow().Click(kCancelItem);
  user_.Then([](Dialog& dialog) { dialog.Item(kOkItem)->Focus(); }).Press(kTabChar).Press(' ');
  for (int way = 0; way < 5; ++way) EXPECT_EQ(dialog_->RunModal(), kCancelItem) << way;
  // A hit ends the loop but does not hide the dialog, which is why the same one can be run five
  // times in a row.
  EXPECT_TRUE(dialog_->IsVisible());
}

TEST_F(ModalDialog, TheCloseButtonCanArriveAsAGoAwayClick) {
  // With this set, a close request comes as a mouse press in kInGoAway instead of a hit of Cancel,
  // so the loop goes on until the click on OK.
  dialog_->SetCloseGoesAway(true);
  user_.CloseWindow().Click(kOkItem);
  int goAways = 0;
  // The comparison with the dialog checks that the press names the window it belongs to. Returning
  // false leaves each event to the dialog's normal handling.
  const auto watch = [&](DialogRef dialog, EventRecord* event, std::int16_t*) {
    goAways += event->what == kMouseDown && event->part == kInGoAway && event->dialog == dialog;
    return false;
  };
  EXPECT_EQ(dialog_->RunModal(watch), kOkItem) << "the close button hits no item";
  EXPECT_EQ(goAways, 1);
}

TEST_F(ModalDialog, WithoutItsCloseBoxACloseRequestGoesUnreported) {
  dialog_->SetCloseGoesAway(true);
  dialog_->Show();
  dialog_->SetCloseBox(false);
  EXPECT_FALSE(dialog_->HasCloseBox());
  EXPECT_TRUE(dialog_->IsVisible()) << "the window stays as it was";
  // The box is brought back by a step between the two requests, so both are made in the same run
  // and only the state of the box differs.
  user_.CloseWindow().Then([](Dialog& dialog) { dialog.SetCloseBox(true); }).CloseWindow();
  std::vector<std::int16_t> parts;
  // The item is set on every event but matters only when the filter returns true, which it does
  // for the press in kInGoAway. That press therefore ends the run with kOkItem, with no click on
  // the button.
  const auto watch = [&](DialogRef, EventRecord* event, std::int16_t* item) {
    if (event->what == kMouseDown) parts.push_back(event->part);
    *item = kOkItem;
    return event->what == kMouseDown && event->part == kInGoAway;
  };
  EXPECT_EQ(dialog_->RunModal(watch), kOkItem);
  EXPECT_EQ(parts, std::vector<std::int16_t>{kInGoAway}) << "only the second request, with the box back, arrives";
  EXPECT_TRUE(dialog_->HasCloseBox());
}

TEST_F(ModalDialog, AUserItemFollowsADragItself) {
  // kArea lies at 220, 16, 184 wide and 120 high.
  user_.Drag({40, 240}, {100, 380}).Click(kOkItem);
  std::vector<Point> path;
  const auto follow = [&](DialogRef dialog, EventRecord* event, std::int16_t*) {
    // Presses outside kArea are left alone. For one inside, the loop below takes the mouse moves
    // itself until the button is up, turning each global position into the dialog's own
    // coordinates before storing it.
    if (event->what != kMouseDown || dialog->ItemAt(event->where) != kArea) return false;
    while (StillDown()) path.push_back(dialog->GetPort().GlobalToLocal(GetMouse()));
    return false;
  };
  // The filter returned false after following the drag, so the dialog still handles the press, and
  // that press is the hit of kArea.
  EXPECT_EQ(dialog_->RunModal(follow), kArea);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), (Point{100, 380})) << "the move arrived while the button was held";
  EXPECT_EQ(dialog_->RunModal(), kOkItem) << "the release was left for the dialog";
}

TEST_F(ModalDialog, ASliderTellsItsActionsWhileItIsFollowed) {
  // kSlider lies at 16, 192, 190 wide; a press right of its thumb pages it.
  Item(kSlider).SetValue(0);
  std::vector<std::pair<std::int16_t, std::int32_t>> actions;
  // The action reads the value as it is called, so the pairs show whether the slider had already
  // moved by then.
  ASSERT_EQ(Item(kSlider).SetActionProc(
                [&](ControlRef slider, std::int16_t part) { actions.emplace_back(part, slider->Value()); }),
            kNoErr);
  user_.ClickAt({204, 190});
  EXPECT_EQ(dialog_->RunModal(), kSlider);
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.front().first, kPageDownPart);
  // The last value that the action saw is the final one, so the slider is updated before its
  // action is told.
  EXPECT_EQ(actions.back().second, Item(kSlider).Value());
  Item(kSlider).SetValue(5);
  // The count of one covers both claims: the click made a single action, and SetValue(5) added
  // none.
  EXPECT_EQ(actions.size(), 1u) << "a value set by the program is no action";
}

TEST_F(ModalDialog, AButtonTellsItsActionAtThePress) {
  std::vector<std::int16_t> parts;
  bool heldAtAction = false;
  // Captures locals by reference, which is sound here because the button is used only while they
  // exist.
  ASSERT_EQ(Item(kCancelItem).SetActionProc([&](ControlRef, std::int16_t part) {
    parts.push_back(part);
    // The script is done only once the release has been played, so a script that is not done means
    // that the action ran during the press.
    heldAtAction = !user_.IsDone();  // the release is still to come
  }),
            kNoErr);
  const Rect bounds = Item(kCancelItem).Bounds();
  const Point middle{static_cast<std::int16_t>((bounds.top + bounds.bottom) / 2),
                     static_cast<std::int16_t>((bounds.left + bounds.right) / 2)};
  // The press and the release are separate steps so that a check can run between them; a plain
  // click would leave no moment at which the button is known to be held.
  user_.PressAt(middle).Then([&](Dialog&) { EXPECT_EQ(parts.size(), 1u) << "while the button is held"; });
  user_.ReleaseAt(middle);
  EXPECT_EQ(dialog_->RunModal(), kCancelItem) << "and the release inside is still a hit";
  EXPECT_EQ(parts, std::vector<std::int16_t>{kButtonPart});
  EXPECT_TRUE(heldAtAction);
}

TEST_F(ModalDialog, AHandlerTakesTheDialogsEventsFromTheRunLoop) {
  dialog_->Show();
  std::vector<EventKind> seen;
  // The return value says whether the event was used up. Keys are declined, so they stay in the
  // queue, while mouse and null events end here.
  dialog_->SetEventHandler([&](const EventRecord& event) {
    EXPECT_EQ(event.dialog, dialog_.get());
    seen.push_back(static_cast<EventKind>(event.what));
    return event.what != kKeyDown;
  });
  user_.Hover({40, 240}).ClickAt({2, 5}).Press(kEscapeChar);
  const auto has = [&](EventKind what) { return std::ranges::count(seen, what) > 0; };
  // Waiting for the script alone could stop before the key has been handed to the handler, so both
  // conditions are needed. The five seconds only bound a failing run.
  EXPECT_TRUE(RunLoop::Current()->RunUntil([&] { return user_.IsDone() && has(kKeyDown); }, 5s))
      << "nothing but the run loop runs";
  EXPECT_TRUE(has(kNullEvent)) << "the move over the dialog";
  EXPECT_TRUE(has(kMouseDown) && has(kMouseUp));
  // A wait of zero takes only what is queued already, so the key must have been kept when the
  // handler declined it.
  const std::optional<EventRecord> left = NextEvent(MaskOf(kKeyDown), 0ms);
  ASSERT_TRUE(left) << "the key that the handler declined waits for the program";
  EXPECT_EQ(left->Character(), kEscapeChar);
  EXPECT_FALSE(NextEvent(MaskOf(kMouseDown) | MaskOf(kMouseUp), 0ms)) << "the clicks were used up";
  // The handler refers to locals of this test, and the dialog outlives them as a member of the
  // fixture, so it is taken off before they go.
  dialog_->SetEventHandler({});
}

// A dialog that takes its own events while a host waits in a loop of its own, as a data source's window does inside a
// TWAIN application: the host never takes the dialog's input from under it, even input that is queued already; Tab
// and Shift+Tab go from control to control and are the dialog's to see, and Space presses the focused button as a hit.
TEST_F(ModalDialog, ADialogThatTakesItsOwnEventsSeesTheFocusMoveAndTheButtonsItsKeysPress) {
  dialog_->Show();
  QWindow* const window = reinterpret_cast<QWidget*>(dialog_->Window())->windowHandle();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  std::vector<std::uint8_t> keys;
  std::vector<std::int16_t> hits;
  // Every event is passed to HandleEvent, whose result is the item hit or 0, and is then reported
  // as used up. This is how a dialog can work without RunModal.
  dialog_->SetEventHandler([&](const EventRecord& event) {
    if (event.IsKeyPress()) keys.push_back(event.Character());
    if (const std::int16_t item = dialog_->HandleEvent(event)) hits.push_back(item);
    return true;
  });
  // The host may get nothing, or an event that belongs elsewhere; only one that names this dialog
  // is a failure.
  const auto hostTakesNothingOfTheDialogs = [&](Duration wait) {
    const std::optional<ReceivedEvent> event = ReceiveEvent(wait);
    EXPECT_TRUE(!event || event->record.dialog != dialog_.get())
        << "the host took the dialog's event " << event->record.what;
  };

  Item(kCopies).Focus();
  // Delivered alone, without a turn of the loop after it, so that the key waits in the queue when the host looks.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(window, &tab);
  hostTakesNothingOfTheDialogs(0ms);
  // Tab was only queued by the line that sent it, so the focus can have moved only if the host's
  // look at the queue gave the key to the dialog first.
  EXPECT_FALSE(Item(kCopies).HasFocus()) << "Tab waited for the host";

  bool tabbedBack = false, pressed = false;
  // The click puts the focus back on kCopies after the first Tab took it away. Shift+Tab then
  // leaves the field and Tab returns to it, which tabbedBack records before the focus is put on
  // OK.
  user_.Click(kCopies)
      .Press(kTabChar, kShiftKey)
      .Press(kTabChar)
      .Then([&](Dialog&) { tabbedBack = Item(kCopies).HasFocus(); })
      .Then([](Dialog& dialog) { dialog.Item(kOkItem)->Focus(); })
      .Press(' ')
      .Then([&](Dialog&) { pressed = true; });
  // The script is played while the host waits, in turns of 100 ms. Without the deadline, a script
  // that got stuck would keep the loop going for ever.
  for (const Deadline deadline(10s); !pressed && !deadline.Passed();) hostTakesNothingOfTheDialogs(100ms);
  ASSERT_TRUE(pressed) << "the script did not run";
  EXPECT_TRUE(tabbedBack) << "Shift+Tab and Tab brought the focus back";
  // One Tab was sent directly and two came from the script, and Shift+Tab gives the same character
  // as Tab, so the count is three.
  EXPECT_EQ(std::ranges::count(keys, kTabChar), 3) << "the dialog sees each move of the focus";
  EXPECT_EQ(std::ranges::count(hits, kOkItem), 1) << "Space on OK is a hit of OK";
  dialog_->SetEventHandler({});
}

TEST_F(ModalDialog, OnlyAReleaseInsideALivingControlIsAHit) {
  // Three ways of putting a control out of use: kFeeder is inactive, OK has the inactive highlight
  // and kMode is hidden. The first of them also stops the click on kBothSides, which changes
  // nothing and gives no hit.
  Item(kFeeder).SetActive(false);
  Item(kOkItem).SetHighlight(Control::kInactiveHighlight);
  dialog_->SetItemVisible(kMode, false);
  user_.Drag({270, 260}, {220, 260}).Click(kBothSides).Click(kMode).Click(kOkItem);
  // The slider is the exception to a release having to be inside: it is pressed at 22 across and
  // let go at 400, well past its right end at 206, and is still hit, with its value at 100.
  user_.Drag({204, 22}, {100, 400}).Click(kCancelItem);

  EXPECT_EQ(RunToTheEnd(*dialog_), (std::vector<int>{kSlider, kCancelItem}));
  EXPECT_EQ(Item(kBothSides).Value(), 0);
  EXPECT_EQ(Item(kSlider).Value(), 100);
}

TEST_F(ModalDialog, TheFilterSeesEventsFirstAndCanEndTheLoopWithoutAnItem) {
  // Return, Escape and Tab are among these, so any of them would end the run or move the focus if
  // it reached the dialog as a key press.
  const std::vector<int> keys{13, 3, 27, 8, 28, 29, 30, 31, 9, kPageUpChar, kPageDownChar};
  for (const int key : keys) user_.Press(key);
  user_.Press('q', kCommandKey).ClickAt({2, 5});

  std::vector<EventRecord> seen;
  const auto filter = [&](DialogRef, EventRecord* event, std::int16_t*) {
    // The copy is taken before the record is changed below. The list therefore holds the events as
    // they arrived, and the kKeyUp entries in it are real releases, not rewritten presses.
    seen.push_back(*event);
    if (event->IsKeyPress()) event->what = kKeyUp;
    // The loop ends on an idle event once the script is done, so nothing queued is cut off. The
    // item is left untouched, which is why RunModal returns 0.
    return event->what == kNullEvent && user_.IsDone();
  };
  EXPECT_EQ(dialog_->RunModal(filter), 0);

  const auto all = [&](EventKind what) {
    std::vector<EventRecord> events;
    std::ranges::copy_if(seen, std::back_inserter(events),
                         [&](const EventRecord& event) { return event.what == what; });
    return events;
  };
  const auto downs = all(kKeyDown);
  // The extra one is Command+Q. The sizes must agree before the loop below indexes into downs.
  ASSERT_EQ(downs.size(), keys.size() + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(downs[i].Character(), keys[i]);
  EXPECT_EQ(downs.back().Character(), 'q');
  EXPECT_EQ(downs.back().modifiers, kCommandKey);
  EXPECT_EQ(all(kKeyUp).size(), downs.size());
  EXPECT_EQ(all(kUpdateEvent).size(), 1u);
  EXPECT_TRUE(all(kActivateEvent).at(0).modifiers & kActiveFlag);
  EXPECT_EQ(dialog_->GetPort().GlobalToLocal(all(kMouseDown).at(0).where), (Point{2, 5}));
  EXPECT_EQ(all(kMouseUp).size(), 1u);
}

TEST_F(ModalDialog, AKeyFilterRunsBeforeInsertion) {
  Item(kCopies).SetText("é0");
  // The offsets count bytes, not characters: é takes two in UTF-8, so 0 to 2 selects é alone and
  // leaves the 0 after it.
  Item(kCopies).SetSelection({0, 2});
  std::vector<int> selectionEnds;
  // Reads the selection before the character goes in, which shows that a refused key leaves it as
  // it was.
  Item(kCopies).SetKeyFilter([&](ControlRef field, std::uint8_t, std::uint8_t character, std::uint16_t) {
    selectionEnds.push_back(field->Selection()->end);
    return character >= '0' && character <= '9';
  });
  user_.Type("x7-5").Click(kOkItem);
  RunToTheEnd(*dialog_);
  EXPECT_EQ(Item(kCopies).Text(), "750");
  // The x is refused with the end at 2. The 7 also finds 2, replaces é and puts the caret at 1.
  // The hyphen is refused there, and the 5 goes in before the old 0, which gives 750.
  EXPECT_EQ(selectionEnds, (std::vector{2, 2, 1, 1}));
}

TEST_F(ModalDialog, AKeyFilterSeesTabOnlyWhenItAsks) {
  for (const bool seesTab : {false, true}) {
    std::vector<std::uint8_t> seen;
    // The last argument decides whether Tab is offered at all. Without it the focus moves on and
    // the filter hears nothing; with it the filter gets Tab and here refuses it.
    Item(kCopies).SetKeyFilter(
        [&](ControlRef, std::uint8_t, std::uint8_t character, std::uint16_t) {
          seen.push_back(character);
          return character != kTabChar;
        },
        seesTab);
    // The focus is examined in a step of the script, before the click on OK and the end of the run
    // can change anything.
    user_.Click(kCopies).Press(kTabChar).Then([&](Dialog&) {
      EXPECT_EQ(Item(kCopies).HasFocus(), seesTab) << "a refused Tab leaves the focus where it was";
    });
    user_.Click(kOkItem);
    RunToTheEnd(*dialog_);
    EXPECT_EQ(seen, seesTab ? std::vector<std::uint8_t>{kTabChar} : std::vector<std::uint8_t>{}) << seesTab;
  }
}

TEST_F(ModalDialog, AKeyThatTheFieldRefusedOnReceiptIsNotOfferedAgain) {
  int calls = 0;
  Item(kCopies).SetKeyFilter([&](ControlRef, std::uint8_t, std::uint8_t character, std::uint16_t) {
    ++calls;
    return character != 'x';
  });
  dialog_->Show();
  user_.Click(kCopies).Type("x");
  // A host's loop: what the field did not take goes to the dialog.
  for (int keys = 0; keys < 1;) {
    const std::optional<ReceivedEvent> event = ReceiveEvent(1s);
    ASSERT_TRUE(event);
    if (event->record.IsKeyPress()) ++keys;
    // ReceiveEvent has already offered the key to the focused field. As the x was refused it is
    // not marked consumed and comes to the dialog here, where the filter must not be asked about
    // it a second time.
    if (!event->consumed) dialog_->HandleEvent(event->record);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Item(kCopies).Text(), "");
}

TEST_F(ModalDialog, AMenuPopsUpAtAPointWithItsMarkAndGivesTheChoice) {
  const MenuLayout menu{"Curves", {{.text = "Linear"}, {.text = "Soft"}, {.text = "Hard"}}};
  dialog_->Show();
  const Point where{300, 200};
  bool marked = false, placed = false;
  // PopUpMenuSelect waits until the menu is closed, so the open menu can be examined only from a
  // step of the script. The first three steps but the last serve the first call, and the dismissal
  // by 0 serves the second.
  user_
      .Then([&](Dialog&) {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        // Guards the indexing below. An assertion here leaves only the lambda, so marked and
        // placed stay false and the checks after the call fail too.
        ASSERT_EQ(shown->actions().size(), 3) << "the menu lacks some of its items";
        marked = shown->actions()[1]->isChecked() && !shown->actions()[0]->isChecked();
        placed = shown->geometry().contains(QPoint(where.h, where.v));
      })
      .ChooseFromMenu(3)
      .ChooseFromMenu(0);
  // Items are numbered from 1 while the actions of the QMenu count from 0, so the mark on item 2
  // is looked for at actions()[1].
  EXPECT_EQ(PopUpMenuSelect(menu, where, 2, 2), 3);
  EXPECT_TRUE(marked);
  EXPECT_TRUE(placed) << "the item under the mouse";
  EXPECT_EQ(PopUpMenuSelect(menu, where, 1), 0) << "dismissed";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ModalDialog, SelectingADialogPutsItInFrontAtOnce) {
  const std::unique_ptr<Dialog> other = Dialog::Load(kSettings);
  dialog_->Show();
  other->Show();
  // No event is processed between showing or selecting and asking, so the order of the dialogs
  // must be known without waiting for the window system.
  EXPECT_EQ(FrontDialog(), other.get());
  dialog_->Select();
  EXPECT_EQ(FrontDialog(), dialog_.get());
  EXPECT_TRUE(other->IsVisible());
  other->Hide();
  other->Select();
  EXPECT_EQ(FrontDialog(), dialog_.get()) << "a hidden dialog stays hidden";
}

TEST_F(ModalDialog, AListSelectsInsideTheFilter) {
  // The list has two rows, numbered from 0, and takes the place of kArea, so the points below lie
  // inside it; kBelow is under its last row.
  List& list = dialog_->AddList(Item(kArea).Bounds(), 2);
  list.SetCell(1, "Sim Film");
  constexpr Point kFirstRow{22, 300}, kSecondRow{40, 300}, kBelow{120, 300};
  user_.ClickAt(kSecondRow).Click(kLabel).ClickAt(kBelow).ClickAt(kSecondRow).DoubleClickAt(kFirstRow);

  std::vector<std::optional<int>> selections;
  const auto filter = [&](DialogRef, EventRecord* event, std::int16_t* item) {
    if (event->what != kMouseDown) return false;
    // Click selects the row under the event and tells whether it completed a double click. Only
    // then does the filter return true and end the run.
    const bool twice = list.Click(*event);
    selections.push_back(list.SelectedRow());
    *item = kOkItem;
    return twice;
  };
  EXPECT_EQ(dialog_->RunModal(filter), kOkItem);
  // The click on kLabel is outside the list and keeps row 1, and the one below the rows clears the
  // selection. The double click is two presses, so row 0 appears twice.
  EXPECT_EQ(selections, (std::vector<std::optional<int>>{1, 1, std::nullopt, 1, 0, 0}));
  EXPECT_EQ(list.Cell(1), "Sim Film");

  // A long list scrolls to its selection.
  list.SetRowCount(50);
  list.Select(49);
  list.ScrollToSelection();
  // This spot was row 1 before. After scrolling it has to be one of the last rows, so the result
  // shows that the contents moved. The event's position is global and is converted first.
  list.Click({.what = kMouseDown, .where = dialog_->GetPort().LocalToGlobal(kSecondRow)});
  EXPECT_GT(list.SelectedRow(), 40);
}

TEST_F(ModalDialog, AppendedTabsAndListsReportTheirClicks) {
  // A failed call must leave the dialog able to take the real items that follow.
  EXPECT_EQ(dialog_->AppendItems(999), kResourceNotFound);
  ASSERT_EQ(dialog_->AppendItems(kMoreItems), kNoErr);
  dialog_->Resize(420, 440);
  EXPECT_EQ(Item(kList).Container(), &Item(kTabs));
  Item(kList).GetList()->SetRowCount(3);
  // The first click chooses a tab and the second row 0 of the list. Down then moves the selection
  // to row 1 and counts as a second hit of kList.
  user_.ClickAt({312, 100}).ClickAt({346, 100}).Press(kDownArrowChar).Click(kOkItem);

  EXPECT_EQ(RunToTheEnd(*dialog_), (std::vector<int>{kTabs, kList, kList, kOkItem}));
  EXPECT_EQ(Item(kTabs).Value(), 2);
  EXPECT_EQ(Item(kList).GetList()->SelectedRow(), 1);
}

TEST_F(ModalDialog, AScrollBarStandsUpright) {
  ASSERT_EQ(dialog_->AppendItems(kMoreItems), kNoErr);
  dialog_->Resize(420, 440);
  EXPECT_EQ(Item(kScrollBar).Kind(), ControlKind::kScrollBar);
  std::vector<std::int16_t> parts;
  ASSERT_EQ(Item(kScrollBar).SetActionProc([&](ControlRef, std::int16_t part) { parts.push_back(part); }), kNoErr);
  user_.ClickAt({420, 412});  // below the thumb, which stands at the top
  EXPECT_EQ(dialog_->RunModal(), kScrollBar);
  EXPECT_GT(Item(kScrollBar).Value(), 0);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.front(), kPageDownPart);
}

// A dialog larger than the screen stays inside it and scrolls, and each of its buttons can still be reached by mouse
// and by keyboard; one that fits is shown whole, at its own size.
TEST_F(ModalDialog, IsBoundedByTheScreenAndScrollsToEveryButton) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The right and bottom of a Rect lie just outside it, while a QRect made from two corners
  // includes both, hence the 1 taken off each.
  const auto global = [](const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); };
  // Gives the place of an item on the screen as it is now. It has to be asked again after each
  // scroll, since the result moves with the dialog's contents.
  const auto shown = [&](std::int16_t item) {
    const Rect local = Item(item).Bounds();
    const Point topLeft = dialog_->GetPort().LocalToGlobal({local.top, local.left});
    return QRect(QPoint(topLeft.h, topLeft.v), global(local).size());
  };
  const QSize asked = global(Item(kOkItem).Container()->Bounds()).size();
  EXPECT_EQ(global(dialog_->Bounds()).size(), asked);

  // The coordinates of a Rect have 16 bits, so the sizes are narrowed explicitly. The dialog
  // exceeds the screen in both directions and so needs both scroll bars.
  const auto width = static_cast<std::int16_t>(screen.width() + 300);
  const auto height = static_cast<std::int16_t>(screen.height() + 200);
  dialog_->Resize(width, height);
  // Where a dialog's buttons stand: the far corner.
  const auto bottom = static_cast<std::int16_t>(height - 10), top = static_cast<std::int16_t>(height - 30);
  Item(kCancelItem)
      .SetBounds({top, static_cast<std::int16_t>(width - 180), bottom, static_cast<std::int16_t>(width - 100)});
  Item(kOkItem).SetBounds({top, static_cast<std::int16_t>(width - 90), bottom, static_cast<std::int16_t>(width - 10)});
  dialog_->CenterOn(nullptr);
  dialog_->Show();
  const QRect window = global(dialog_->Bounds());
  EXPECT_TRUE(screen.contains(window)) << "the window spills off the screen";
  EXPECT_FALSE(window.contains(shown(kOkItem))) << "the dialog is shown whole, so nothing tests its scrolling";

  // The mouse scrolls by the bars, and then presses the button.
  const QPoint rightBar(window.width() - 4, window.height() - 30), bottomBar(window.width() - 30, window.height() - 4);
  // Each click pages once. Three in each direction are meant to cover an excess of 200 down and
  // 300 across, so that OK is in view when it is clicked.
  for (int page = 0; page < 3; ++page)
    user_.ClickAt({static_cast<std::int16_t>(rightBar.y()), static_cast<std::int16_t>(rightBar.x())});
  for (int page = 0; page < 3; ++page)
    user_.ClickAt({static_cast<std::int16_t>(bottomBar.y()), static_cast<std::int16_t>(bottomBar.x())});
  user_.Click(kOkItem);
  EXPECT_EQ(dialog_->RunModal(), kOkItem);
  EXPECT_TRUE(window.contains(shown(kOkItem)));
  EXPECT_TRUE(window.contains(shown(kCancelItem)));

  // The keyboard goes its usual way, each control it reaches brought into view: Tab from OK comes to Cancel.
  dialog_->Item(kCopies)->Focus();
  EXPECT_FALSE(window.contains(shown(kCancelItem)));
  user_.Then([](Dialog& dialog) { dialog.Item(kOkItem)->Focus(); }).Press(kTabChar).Press(' ');
  EXPECT_EQ(dialog_->RunModal(), kCancelItem);
  EXPECT_TRUE(window.contains(shown(kCancelItem)));
  user_.Press(kReturnChar);
  EXPECT_EQ(dialog_->RunModal(), kOkItem);

  dialog_->Resize(420, 440);
  EXPECT_EQ(global(dialog_->Bounds()).size(), QSize(420, 440)) << "a dialog that fits again is shown whole";
}

// A dialog that the screen bounds opens on the top left of its face, though its focus starts in the far corner.
TEST_F(ModalDialog, BoundedByTheScreenOpensOnTheTopLeftOfItsFace) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto width = static_cast<std::int16_t>(screen.width() + 300);
  const auto height = static_cast<std::int16_t>(screen.height() + 200);
  dialog_->Resize(width, height);
  Item(kOkItem).SetBounds({static_cast<std::int16_t>(height - 30), static_cast<std::int16_t>(width - 90),
                           static_cast<std::int16_t>(height - 10), static_cast<std::int16_t>(width - 10)});
  dialog_->Item(kOkItem)->Focus();
  dialog_->CenterOn(nullptr);
  dialog_->Show();
  // Gives the dialog a turn of its events, in which a late scroll to the focused button would
  // show.
  EXPECT_EQ(dialog_->Poll(0s), std::nullopt);
  const Rect window = dialog_->Bounds();
  EXPECT_EQ(dialog_->GetPort().LocalToGlobal({0, 0}), (Point{window.top, window.left}))
      << "it opened scrolled to the focus";
}

// A modal dialog is kept above the window that was in front when it opened, and so is an alert above that dialog;
// one that opens with no window in front belongs to none, even when it had an owner the last time it opened.
TEST_F(ModalDialog, StaysAboveTheWindowThatWasInFrontWhenItOpened) {
  const auto native = [](const Dialog& dialog) {
    return reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(dialog.Window()))->windowHandle();
  };
  dialog_->Show();
  // Nothing else is in front yet, so this is the state to which the dialog must return at the end.
  EXPECT_EQ(native(*dialog_)->transientParent(), nullptr);
  dialog_->Hide();

  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  // A window becomes active only after the window system has answered, so without this wait the
  // dialog could open before its owner is in front.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  dialog_->Show();
  EXPECT_EQ(native(*dialog_)->transientParent(), owner.windowHandle());
  ASSERT_TRUE(QTest::qWaitForWindowActive(native(*dialog_)));
  const std::unique_ptr<Dialog> alert = Dialog::Load(kAlert);
  ASSERT_NE(alert, nullptr);
  alert->Show();
  EXPECT_EQ(native(*alert)->transientParent(), native(*dialog_));

  // Shown again once its owner of before has gone, it belongs to none.
  alert->Hide();
  dialog_->Hide();
  owner.hide();
  dialog_->Show();
  EXPECT_EQ(native(*dialog_)->transientParent(), nullptr);
}

// An alert opens over the window in front, also near the screen's edge, where it stays on the screen; with no
// window in front it opens at the screen's centre.
TEST_F(ModalDialog, AnAlertCanOpenOverTheWindowInFront) {
  const std::unique_ptr<Dialog> alert = Dialog::Load(kAlert);
  ASSERT_NE(alert, nullptr);
  const auto global = [](const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  alert->CenterOnFrontWindow();
  // The two pixels allow for rounding when an odd size is halved.
  EXPECT_LE((global(alert->Bounds()).center() - screen.center()).manhattanLength(), 2);

  QWidget owner;
  // The second place leaves the owner partly off the screen: it is 300 by 200 but starts only 200
  // and 150 from the bottom right corner.
  for (const QPoint place : {screen.topLeft() + QPoint(40, 30), screen.bottomRight() - QPoint(200, 150)}) {
    SCOPED_TRACE(place.x());
    owner.setGeometry(QRect(place, QSize(300, 200)));
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    alert->CenterOnFrontWindow();
    const QRect shown = global(alert->Bounds());
    EXPECT_TRUE(screen.contains(shown));
    // Works out where an exactly centred alert would be. If that fits on the screen the alert must
    // be there; otherwise it has been moved inwards and need only overlap its owner.
    if (screen.contains(QRect(owner.geometry().center() - QPoint(shown.width() / 2, shown.height() / 2), shown.size())))
      EXPECT_LE((shown.center() - owner.geometry().center()).manhattanLength(), 2);
    else
      EXPECT_TRUE(shown.intersects(owner.geometry()));
    alert->Show();
    EXPECT_EQ(global(alert->Bounds()), shown) << "showing it leaves it there";
    alert->Hide();
  }
}

TEST_F(ModalDialog, PollingReturnsWithoutAHitAndFlushedKeysAreGone) {
  dialog_->Show();
  EXPECT_EQ(dialog_->Poll(0s), std::nullopt);
  user_.Press(kEscapeChar);
  // An empty mask matches no event, but the call still lets the script run, so Escape is in the
  // queue when it is flushed. Without the flush the next Poll would give Cancel.
  EXPECT_EQ(NextEvent(0, 0s), std::nullopt);
  ASSERT_TRUE(user_.IsDone());
  FlushEvents(kKeyEvents);
  EXPECT_EQ(dialog_->Poll(0s), std::nullopt);
  user_.Click(kCancelItem);
  EXPECT_EQ(dialog_->Poll(0s), kCancelItem);
}

TEST_F(ModalDialog, MayBeClosedWhileItRuns) {
  // The dialog is destroyed from within its own RunModal, which must then return 0 without
  // touching it again and leave no events of it in the queue.
  user_.Then([&](Dialog&) { dialog_.reset(); });
  EXPECT_EQ(dialog_->RunModal(), 0);
  EXPECT_EQ(NextEvent(kEveryEvent, 0s), std::nullopt);
}

// Uses the base fixture, so no scripted user is there and the dialogs count as unattended.
TEST_F(Samples, UnattendedDialogsAnswerThemselves) {
  ASSERT_TRUE(IsUnattended());
  EXPECT_EQ(Dialog::Load(999), nullptr);
  testing::internal::CaptureStderr();
  const auto alert = Dialog::Load(kAlert);
  alert->Show();
  // A wait without limit would never end here, so the alert answers with Cancel, or with OK once
  // Cancel is hidden.
  EXPECT_EQ(alert->Poll(kForever), kCancelItem);
  alert->SetItemVisible(kCancelItem, false);
  EXPECT_EQ(alert->RunModal(), kOkItem);

  // A window that only shows progress must not cancel the work.
  const auto window = Dialog::Load(kSettings);
  window->Show();
  EXPECT_EQ(window->Poll(0s), std::nullopt);
  // The alert's text is written once though it answered twice, and polling the settings window
  // with no wait adds nothing to it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "platform_ui_test: The feeder is empty.\n");
  EXPECT_EQ(window->RunModal(), kCancelItem);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(ModalDialog, ABevelButtonShowsItsIconAndLeavesItsValueToTheOwner) {
  ASSERT_EQ(dialog_->AppendItems(kBevelItems), kNoErr);
  dialog_->Resize(420, 440);
  Control& bevel = Item(kBevel);
  ASSERT_EQ(bevel.Kind(), ControlKind::kBevelButton);
  EXPECT_EQ(bevel.Title(), "Both sides");
  EXPECT_EQ(bevel.IconId(), 130);
  EXPECT_EQ(bevel.SetIconId(999), kResourceNotFound);
  // Both failures differ: an unknown icon on a button that can show one is kResourceNotFound,
  // while a control that has no icons gives kDataNotSupported and no icon number at all.
  EXPECT_EQ(bevel.IconId(), 130) << "a missing icon leaves the one shown";
  EXPECT_EQ(Item(kOkItem).IconId(), std::nullopt);
  EXPECT_EQ(Item(kOkItem).SetIconId(130), kDataNotSupported);

  // The owner toggles the value on each click; the click alone would leave it as it was.
  std::vector<std::int32_t> seen;
  user_.Click(kBevel)
      .Then([&](Dialog&) {
        seen.push_back(bevel.Value());
        bevel.SetValue(1);
      })
      .Click(kBevel)
      .Then([&](Dialog&) { seen.push_back(bevel.Value()); })
      .Click(kOkItem);
  EXPECT_EQ(RunToTheEnd(*dialog_), (std::vector<int>{kBevel, kBevel, kOkItem}));
  // The first click leaves 0 and the owner sets 1, which the second click leaves too. Had the
  // click toggled the value itself, the list would be 1 and 0.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(bevel.SetIconId(0), kNoErr);
  // An icon number of 0 is accepted without a resource being missed, and is reported as 0 rather
  // than as no value.
  EXPECT_EQ(bevel.IconId(), 0);
}

}  // namespace
}  // namespace platform
