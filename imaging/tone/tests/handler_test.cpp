// Dialogs that take their events themselves, for a host whose loop hands in none.
#include <gtest/gtest.h>

#include "imaging/tone/tests/dialog_fixture.h"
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

}  // namespace
}  // namespace tone::test
