// Dialogs that take their events themselves, for a host whose loop hands in none.
#include <gtest/gtest.h>

#include "imaging/tone/tests/dialog_fixture.h"
#include "imaging/tone/widgets/control.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "platform/events/api/run_loop.h"

namespace tone::test {
namespace {

// A host that runs its own loop while the person picks a point, and keeps the keys that it sees meanwhile.
class PipetteHost : public RecordingHost {
 public:
  std::int32_t DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) override {
    RecordingHost::DoPipette(rgb, a, b);
    platform::RunLoop::Current()->RunUntil(
        [&] {
          if (const auto event = platform::ReceiveEvent(platform::Duration::zero());
              event && event->record.IsKeyPress())
            keys.push_back(event->record.Character());
          return !keys.empty();
        },
        std::chrono::seconds(10));
    return 1;  // nothing picked
  }
  std::vector<std::uint8_t> keys;
};

class Handler : public DialogTest {
 protected:
  std::vector<std::uint32_t> Events() {
    std::vector<std::uint32_t> events;
    for (const auto& call : host.CallsOf("NotifyEventToHost")) events.push_back(call.id);
    return events;
  }
  // The host's loop, which knows nothing of the dialogs.
  void Run(const std::function<bool()>& done) {
    EXPECT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return user.IsDone() && done(); }, 10s));
  }
};

TEST_F(Handler, TakesTheEventsOfAHostThatOnlyRunsItsLoop) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog, 1));
  OpenDialog(kImageControlDialog, 1);  // shown again: still one handler
  user.Click(6).Click(1);
  Run([&] { return Events().size() >= 2; });
  EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEventOpenLevels, kEventOkImageControl}));
  EXPECT_EQ(PlugIn().CloseDialog(kImageControlDialog), kOk);
}

TEST_F(Handler, LeavesInputToTheHostWhileItRunsAPipette) {
  PipetteHost pipette;
  pipette.SetPreview(8, 8, 0, {1, 2, 3});
  g_lpPlugInControler->SetHostInterface(&pipette);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog, 1));
  user.Click(22).Press('x').Click(1);
  EXPECT_TRUE(platform::RunLoop::Current()->RunUntil(
      [&] {
        const auto events = pipette.CallsOf("NotifyEventToHost");
        return user.IsDone() && !events.empty();
      },
      10s));
  EXPECT_EQ(pipette.keys, (std::vector<std::uint8_t>{'x'})) << "the key went to the host's pipette, not the dialog";
  const auto events = pipette.CallsOf("NotifyEventToHost");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kEventOkLevels);
  EXPECT_EQ(MainWindowEventHandler(platform::EventRecord{}), kEventNotHandled) << "a null event is nobody's";
}

// A host whose pipette runs its own loop and takes nothing from the queue, as the scan window's pick does: what comes
// for the dialogs meanwhile waits for them. The pick ends once `ended` is set.
class LoopingPipetteHost : public RecordingHost {
 public:
  std::int32_t DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) override {
    RecordingHost::DoPipette(rgb, a, b);
    // A turn at a time, so that the person does nothing more once the pick has ended, until it has returned.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < bound) platform::NextEvent(0, platform::Duration::zero());
    return 1;  // nothing picked
  }
  bool ended = false;
};

// A second press of the pipette's button while the first pick waits is not taken once the pick has ended: it would
// start another pick, which one Escape would then leave waiting. Input after the pick reaches the dialog again.
TEST_F(Handler, APressOfThePipettesButtonDuringItsPickIsNotTakenAfterIt) {
  LoopingPipetteHost pipette;
  pipette.SetPreview(8, 8, 0, {1, 2, 3});
  g_lpPlugInControler->SetHostInterface(&pipette);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog, 1));
  user.Click(22).Click(22).Press('5').Then([&](platform::Dialog&) { pipette.ended = true; }).Click(1);
  EXPECT_TRUE(platform::RunLoop::Current()->RunUntil(
      [&] { return user.IsDone() && !pipette.CallsOf("NotifyEventToHost").empty(); }, 10s));
  EXPECT_EQ(pipette.CallsOf("DoPipette").size(), 1u) << "one pick for one press";
  const auto events = pipette.CallsOf("NotifyEventToHost");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kEventOkLevels) << "OK, pressed after the pick, reached the dialog";
}

// The host's own command keys, its Quit among them, wait for the host; Command-W is the dialog's.
TEST_F(Handler, LeavesTheHostsCommandKeysToTheHost) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog, 1));
  user.Press('q', platform::kCommandKey).Press('w', platform::kCommandKey);
  Run([&] { return !Events().empty(); });
  EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEventOkImageControl}));
  const std::optional<platform::EventRecord> left = platform::NextEvent(platform::MaskOf(platform::kKeyDown), 0ms);
  ASSERT_TRUE(left) << "Control-Q waits for the host";
  EXPECT_EQ(left->Character(), 'q');
  EXPECT_EQ(PlugIn().CloseDialog(kImageControlDialog), kOk);
}

// What the window wrappers give on a closed dialog, and on the same dialog once it is open and in front.
TEST_F(Handler, WindowWrappersAreSafeOnAClosedDialog) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  CDialog& dialog = DialogOf(kImageControlDialog);
  platform::ControlRef control = reinterpret_cast<platform::ControlRef>(1);
  EXPECT_FALSE(dialog.IsWindowHilited());
  EXPECT_FALSE(dialog.IsShadeWindow());
  EXPECT_EQ(dialog.GetWindowPort(), nullptr);
  EXPECT_EQ(dialog.CountDITL(), 0);
  EXPECT_EQ(dialog.GetDialogItemAsControl(1, &control), CDialog::kUnknownControl);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(dialog.SetDialogDefaultItem(1), CDialog::kUnknownControl);
  EXPECT_EQ(dialog.GetDialogDefaultItem(), 0);
  EXPECT_EQ(dialog.GetDialogCancelItem(), 0);
  EXPECT_EQ(dialog.FindDialogItem({10, 10}), -1);
  EXPECT_EQ(dialog.FindControlUnderMouse({10, 10}), nullptr);
  EXPECT_FALSE(dialog.TrackGoAway({10, 10}));
  platform::Region region(Rect{0, 0, 5, 5});
  EXPECT_EQ(dialog.GetPortVisibleRegion(&region), nullptr);
  EXPECT_FALSE(region.Empty()) << "left alone";
  for (const OSErr result : {dialog.AdvanceKeyboardFocus(), dialog.ReverseKeyboardFocus(), dialog.ClearKeyboardFocus(),
                             dialog.GetKeyboardFocus(&control), dialog.SetKeyboardFocus(control, 1)}) {
    EXPECT_EQ(result, 0);
  }
  std::int16_t type = -1;
  Rect bounds{1, 2, 3, 4};
  dialog.GetDialogItem(1, &type, &control, &bounds);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(bounds, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(dialog.GetDialogTextEditHandle(), nullptr);
  dialog.SelectWindow();
  dialog.MoveWindow(10, 10, true);
  dialog.DrawControls();
  const auto other = platform::Port::NewOffscreen({0, 0, 2, 2});
  platform::Port::SetCurrent(other.get());
  {
    CAutoSetPort closed(&dialog);
    EXPECT_EQ(platform::Port::Current(), other.get()) << "a closed window has no port to switch to";
  }
  dialog.SetPortWindowPort();
  dialog.BeginUpdate();
  dialog.EndUpdate();
  dialog.UpdateDialog(region);
  EXPECT_FALSE(dialog.IsValidWindowPtr()) << "nothing opened it";

  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  EXPECT_TRUE(dialog.IsWindowHilited());
  EXPECT_EQ(dialog.GetDialogDefaultItem(), 1) << "OK is the default";
  ASSERT_EQ(dialog.GetDialogItemAsControl(1, &control), platform::kNoErr);
  const Rect ok = control->Bounds();
  const Point inOk{static_cast<std::int16_t>(ok.top + 2), static_cast<std::int16_t>(ok.left + 2)};
  EXPECT_EQ(dialog.FindDialogItem(inOk), 0) << "counted from 0";
  EXPECT_EQ(dialog.FindControlUnderMouse(inOk), control);
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  EXPECT_FALSE(dialog.IsWindowHilited()) << "the levels dialog is in front";
  dialog.SelectWindow();
  EXPECT_TRUE(dialog.IsWindowHilited());
}

// On an open window: what of it shows, the keyboard focus among its fields, an item's particulars, and an update that
// draws only the items that meet its region, and nothing while the window is collapsed.
TEST_F(Handler, WindowWrappersOfAnOpenDialog) {
  host.Answer(kParamLevels, UILevelAdjData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  CDialog& dialog = DialogOf(kLevelAdjustmentDialog);
  platform::Dialog& window = *dialog.Dialog();
  const Rect frame = window.Bounds();
  platform::Region shows;
  ASSERT_EQ(dialog.GetPortVisibleRegion(&shows), &shows);
  EXPECT_EQ(shows.Bounds(), (Rect{0, 0, static_cast<std::int16_t>(frame.bottom - frame.top),
                                  static_cast<std::int16_t>(frame.right - frame.left)}));
  EXPECT_FALSE(dialog.IsShadeWindow());
  EXPECT_TRUE(dialog.TrackGoAway({0, 0}));
  const auto other = platform::Port::NewOffscreen({0, 0, 2, 2});
  platform::Port::SetCurrent(other.get());
  {
    CAutoSetPort port(&dialog);
    EXPECT_EQ(platform::Port::Current(), &window.GetPort());
    port.SetPort(nullptr);
    EXPECT_EQ(platform::Port::Current(), &window.GetPort()) << "a guard switches once";
  }
  EXPECT_EQ(platform::Port::Current(), other.get()) << "the port before the first switch is back";
  dialog.SetPortWindowPort();
  EXPECT_EQ(platform::Port::Current(), &window.GetPort());

  // The levels window's fields, in item order: 19, 20, 21, 24, 25 (the grey balance box stays inactive).
  platform::ControlRef focus = nullptr;
  ASSERT_EQ(dialog.SetKeyboardFocus(window.Item(21), 1), platform::kNoErr);
  ASSERT_EQ(dialog.GetKeyboardFocus(&focus), platform::kNoErr);
  EXPECT_EQ(focus, window.Item(21));
  const auto focused = [&] {
    platform::ControlRef control = nullptr;
    dialog.GetKeyboardFocus(&control);
    for (std::int16_t item = 1; item <= window.ItemCount(); ++item) {
      if (window.Item(item) == control) return item;
    }
    return std::int16_t{0};
  };
  const std::vector<std::int16_t> forward = {24, 25, 19, 20};
  for (const std::int16_t expected : forward) {
    dialog.AdvanceKeyboardFocus();
    EXPECT_EQ(focused(), expected);
  }
  dialog.ReverseKeyboardFocus();
  EXPECT_EQ(focused(), 19);
  dialog.ReverseKeyboardFocus();
  EXPECT_EQ(focused(), 25) << "round from the first field to the last";
  dialog.SetKeyboardFocus(window.Item(19), 0);
  EXPECT_EQ(focused(), 25) << "part 0 of a control without the focus changes nothing";
  dialog.SetKeyboardFocus(window.Item(25), 0);
  EXPECT_EQ(focused(), 0);
  dialog.SetKeyboardFocus(window.Item(20), 1);
  dialog.ClearKeyboardFocus();
  EXPECT_EQ(focused(), 0);

  std::int16_t type = -1;
  platform::ControlRef control = nullptr;
  Rect bounds{};
  dialog.GetDialogItem(20, &type, &control, &bounds);
  EXPECT_EQ(type, platform::kEditTextItemType);
  EXPECT_EQ(control, window.Item(20));
  EXPECT_EQ(bounds, window.Item(20)->Bounds());

  int drawn = 0;
  window.SetDrawProc(16, [&](platform::DialogRef, std::int16_t) { ++drawn; });
  const Rect strip = window.Item(16)->Bounds();
  dialog.UpdateDialog(platform::Region(Rect{strip.top, strip.left, static_cast<std::int16_t>(strip.top + 1),
                                            static_cast<std::int16_t>(strip.left + 1)}));
  EXPECT_EQ(drawn, 1);
  dialog.UpdateDialog(platform::Region(Rect{0, 0, 2, 2}));
  EXPECT_EQ(drawn, 1) << "a corner far from the strip";
  EXPECT_FALSE(window.GetPort().state.clip.has_value()) << "the update gave the port its clip back";

  user.CollapseWindow().Then([&](platform::Dialog&) {
    platform::Region none(Rect{0, 0, 1, 1});
    ASSERT_NE(dialog.GetPortVisibleRegion(&none), nullptr);
    EXPECT_TRUE(none.Empty());
    EXPECT_TRUE(dialog.IsShadeWindow());
    const int before = drawn;
    dialog.UpdateDialog(platform::Region(strip));
    EXPECT_EQ(drawn, before) << "nothing of a collapsed window is drawn";
  });
  Route();
}

// What a bound object learns of: presses and releases in its control relative to the control's corner, the keyboard
// focus coming and going, and keys while it has the focus.
class Probe : public CControl {
 public:
  int OnMouseDown(int x, int y) override { return Note("down", x, y); }
  int OnMouseUp(int x, int y) override { return Note("up", x, y); }
  int OnSetFocus() override { return Note("set"); }
  int OnKillFocus() override { return Note("kill"); }
  int OnKeyDown(std::uint8_t character, std::uint16_t) override { return Note("key", character); }
  std::vector<std::string> calls;

 private:
  int Note(const std::string& what, int x = -1, int y = -1) {
    calls.push_back(what + (x >= 0 ? " " + std::to_string(x) : "") + (y >= 0 ? " " + std::to_string(y) : ""));
    return 1;
  }
};

TEST_F(Handler, ClicksFocusAndKeysReachTheObjectOfTheirControl) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  CDialog& dialog = DialogOf(kImageControlDialog);
  // The first value's box, taken over by the probe for this test.
  Probe box;
  ASSERT_TRUE(box.RelationControlByID(&dialog, 8));
  EXPECT_FALSE(box.RelationControlByID(&dialog, 8)) << "bound already";
  user.Click(11).Click(8).Press(platform::kUpArrowChar).Click(11);
  Route();
  // The box follows the press itself, so its release never comes back as an event.
  const Rect bounds = dialog.Item(8)->Bounds();
  const std::string middle = "down " + std::to_string((bounds.right - bounds.left - 1) / 2) + " " +
                             std::to_string((bounds.bottom - bounds.top - 1) / 2);
  // The window's coming to the front gives the box, which has the keyboard focus, its focus back first.
  EXPECT_EQ(box.calls, (std::vector<std::string>{"set", "kill", middle, "set", "key 30", "kill"}));
  box.ClearingUp();
  EXPECT_EQ(CControl::GetCControlFromControlRef(dialog.Item(8)), nullptr);
  EXPECT_TRUE(box.RelationControlByID(&dialog, 8)) << "binds again once let go";
  box.ClearingUp();

  // A pane, which the window does not follow itself: its object has the press, and the window does not act on it.
  host.calls.clear();
  host.Answer(kParamLevels, UILevelAdjData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  CDialog& levels = DialogOf(kLevelAdjustmentDialog);
  Probe pane;
  ASSERT_TRUE(pane.RelationControlByID(&levels, 16));
  const Rect strip = levels.Item(16)->Bounds();
  user.ClickAt({static_cast<std::int16_t>(strip.top + 5), static_cast<std::int16_t>(strip.left + 60)});
  Route();
  ASSERT_FALSE(pane.calls.empty());
  EXPECT_EQ(pane.calls.front(), "down 60 5");
  EXPECT_TRUE(host.CallsOf("SetParameter").empty()) << "the strip's own handling did not move an arrow";
  pane.ClearingUp();
}

// The window layer: the part of the windows at a point, the button that Escape presses, and the focus given back to
// the control that had it when the window comes to the front and taken when it goes behind.
TEST_F(Handler, TheWindowLayerFindsPartsSetsTheCancellingItemAndMovesTheFocusWithTheFront) {
  CDialog& dialog = DialogOf(kImageControlDialog);
  EXPECT_EQ(dialog.SetDialogCancelItem(3), CDialog::kUnknownControl) << "closed";
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  const Rect bounds = dialog.Window()->Bounds();
  platform::WindowRef window{};
  EXPECT_EQ(CWnd::FindWindow({static_cast<std::int16_t>(bounds.top + 3), static_cast<std::int16_t>(bounds.left + 3)},
                             &window),
            platform::kInContent);
  EXPECT_EQ(window, dialog.Window()->Window());
  EXPECT_EQ(CWnd::FindWindow({static_cast<std::int16_t>(bounds.bottom + 40), bounds.left}, &window), platform::kInDesk);
  EXPECT_EQ(window, platform::WindowRef::kNone);

  EXPECT_EQ(dialog.GetDialogCancelItem(), 1) << "OK, item 1, at first: Escape closes the dialog, not Reset";
  EXPECT_EQ(dialog.SetDialogCancelItem(3), platform::kNoErr);
  EXPECT_EQ(dialog.GetDialogCancelItem(), 3);

  Probe box;
  ASSERT_TRUE(box.RelationControlByID(&dialog, 8));
  user.Click(8).Then([&](platform::Dialog& d) {
    box.calls.clear();
    platform::EventRecord front{.what = platform::kActivateEvent, .modifiers = platform::kActiveFlag, .dialog = &d};
    PlugIn().IsPlugInMessage(&front);
    platform::EventRecord behind{.what = platform::kActivateEvent, .dialog = &d};
    PlugIn().IsPlugInMessage(&behind);
    EXPECT_EQ(box.calls, (std::vector<std::string>{"set", "kill"}));
  });
  Route();
  box.ClearingUp();
}

// A window object of its own over a window it does not own: its events reach the handlers by kind and by the part of
// the window they hit, and command-W and the close box close it.
class WindowProbe : public CWnd {
 public:
  int OnContent(int down) override {
    calls.push_back(down ? "content down" : "content up");
    return CWnd::OnContent(down);
  }
  int OnClose() override {
    calls.push_back("close");
    return 1;
  }
  int OnUpdate() override {
    calls.push_back("update");
    return 1;
  }
  int OnChar(char c) override {
    calls.push_back(std::string("char ") + c);
    return 1;
  }
  void DisposeWindow() override {}
  std::vector<std::string> calls;
};

TEST_F(Handler, AWindowObjectTurnsItsEventsIntoHandlers) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  platform::Dialog& window = *DialogOf(kImageControlDialog).Dialog();
  WindowProbe probe;
  EXPECT_FALSE(probe.IsValidWindowPtr());
  EXPECT_EQ(probe.GetWindowPort(), nullptr);
  probe.SetWindow(&window);
  EXPECT_TRUE(probe.IsValidWindowPtr());
  EXPECT_EQ(probe.GetGrafPort(), &window.GetPort());
  Probe box;
  ASSERT_TRUE(box.RelationControlByID(&DialogOf(kImageControlDialog), 11));
  const Rect item = window.Item(11)->Bounds();
  const Point inside = window.GetPort().LocalToGlobal(
      {static_cast<std::int16_t>(item.top + 3), static_cast<std::int16_t>(item.left + 5)});
  const auto send = [&](platform::EventRecord event) {
    event.dialog = &window;
    return probe.HandleEvent(event);
  };
  EXPECT_TRUE(send({.what = platform::kMouseDown, .where = inside}));
  EXPECT_TRUE(send({.what = platform::kMouseUp, .where = inside}));
  EXPECT_TRUE(send({.what = platform::kKeyDown, .message = 'w', .modifiers = platform::kCommandKey}));
  EXPECT_TRUE(send({.what = platform::kMouseDown, .where = inside, .part = platform::kInGoAway}));
  EXPECT_TRUE(send({.what = platform::kUpdateEvent}));
  EXPECT_FALSE(send({.what = platform::kHighLevelEvent}));
  platform::EventRecord elsewhere{.what = platform::kMouseDown, .where = inside};
  EXPECT_FALSE(probe.HandleEvent(elsewhere)) << "another window's";
  EXPECT_EQ(probe.calls,
            (std::vector<std::string>{"content down", "content up", "char w", "close", "close", "update"}));
  EXPECT_EQ(box.calls, (std::vector<std::string>{"down 5 3", "up 5 3"})) << "at the point in the control";
  EXPECT_EQ(probe.GetMsg().what, platform::kUpdateEvent) << "the last event of its own";
  box.ClearingUp();
}

// A click on an item of the image control dialog lets one minus sign stand before a number already typed; the
// levels dialog has no such exception.
TEST_F(Handler, AClickInTheImageControlDialogArmsOneLeadingMinus) {
  host.Answer(kParamImageControl, UIImageCtlData{.lValue = {25, 0, 0, 0, 0, 0}});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  const auto caretAtStart = [](platform::Dialog& d) { d.Item(8)->SetSelection({0, 0}); };
  user.Click(8).Then(caretAtStart).Press('-').Then(caretAtStart).Press('-');
  Route();
  EXPECT_EQ(TextOf(kImageControlDialog, 8), "-25") << "the first minus passed, the second not";

  host.Answer(kParamLevels, UILevelAdjData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  user.Click(19).Then([](platform::Dialog& d) { d.Item(19)->SetSelection({0, 0}); }).Press('-');
  Route();
  EXPECT_EQ(TextOf(kLevelAdjustmentDialog, 19), "0");
}

// The brightness slider's item leads to its object; a close lets every bound object go, so that a second opening
// binds them afresh.
TEST_F(Handler, ItemsLeadToTheirObjectsForAsLongAsTheDialogIsOpen) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  for (int opening = 0; opening < 2; ++opening) {
    ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
    CControl* slider = CControl::GetCControlFromControlRef(DialogOf(kImageControlDialog).Item(9));
    ASSERT_NE(slider, nullptr) << opening;
    EXPECT_EQ(slider->GetCtrlID(), 9);
    EXPECT_EQ(CControl::GetCControlFromControlRef(DialogOf(kImageControlDialog).Item(1)), nullptr) << "OK is no object";
    EXPECT_EQ(PlugIn().CloseDialog(kImageControlDialog), kOk);
    EXPECT_EQ(slider->GetCtrlID(), 0) << "let go at the close";
  }
}

}  // namespace
}  // namespace tone::test
