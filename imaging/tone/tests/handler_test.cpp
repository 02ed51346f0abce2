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
  OpenDialog(kImageControlDialog, 1);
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
  OpenDialog(kLevelAdjustmentDialog, 1);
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
  dialog.SelectWindow();
  dialog.MoveWindow(10, 10, true);
  dialog.DrawControls();
  EXPECT_FALSE(dialog.IsValidWindowPtr()) << "nothing opened it";

  OpenDialog(kImageControlDialog);
  EXPECT_TRUE(dialog.IsWindowHilited());
  EXPECT_EQ(dialog.GetDialogDefaultItem(), 1) << "OK is the default";
  ASSERT_EQ(dialog.GetDialogItemAsControl(1, &control), platform::kNoErr);
  const Rect ok = control->Bounds();
  const Point inOk{static_cast<std::int16_t>(ok.top + 2), static_cast<std::int16_t>(ok.left + 2)};
  EXPECT_EQ(dialog.FindDialogItem(inOk), 0) << "counted from 0";
  EXPECT_EQ(dialog.FindControlUnderMouse(inOk), control);
  OpenDialog(kLevelAdjustmentDialog);
  EXPECT_FALSE(dialog.IsWindowHilited()) << "the levels dialog is in front";
  dialog.SelectWindow();
  EXPECT_TRUE(dialog.IsWindowHilited());
}

// The brightness slider's item leads to its object; a close lets every bound object go, so that a second opening
// binds them afresh.
TEST_F(Handler, ItemsLeadToTheirObjectsForAsLongAsTheDialogIsOpen) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  for (int opening = 0; opening < 2; ++opening) {
    OpenDialog(kImageControlDialog);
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
