/*
 * Drives CErrorMsg through its reports while a scripted user reads and answers the alerts that
 * come up. Each case queues the user's steps before it calls Report, because the alert is shown
 * and answered inside that call; IsDone then tells whether the steps were used up. The checks
 * cover the wording and layout of the texts, the button that is remembered, where an alert opens,
 * and names that are long or hold per cent signs. The suite shares one open resource map through
 * g_MyRefNum, while each case has its own messages and user.
 */
#include "scan/core/dialogs/error_msg.h"

#include <gmock/gmock.h>

#include "platform/core/api/clock.h"
#include "platform/ui/testing/scripted_user.h"
#include "scan/imageproc/api/resource_switch.h"
#include "tests/support/api/folders.h"

namespace {

using platform::Dialog;

class ErrorMessages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::SetClockSpeed(50);
    g_MyRefNum = platform::OpenBundle(test::Component("ScanCore.bundle"))->OpenResourceMap();
  }

  CErrorMsg messages;
  test::ScriptedUser user;
};

TEST_F(ErrorMessages, EachHasATextThatFitsItsAlert) {
  // The walk takes in each number up to kScReplaceRoller, so a code added beyond it is tested only
  // once this bound moves.
  for (std::uint32_t number = 0; number <= kScReplaceRoller; ++number) {
    const auto code = static_cast<ScErrCode>(number);
    const auto readable = [&](std::int16_t item) {
      // The step runs after `readable` has returned, so it must copy `item`; a reference to that
      // parameter would dangle.
      return [=](Dialog& alert) {
        const platform::ControlRef text = alert.Item(item);
        // The text must start with a capital and hold no per cent sign, so a placeholder that was
        // not filled in fails here.
        EXPECT_THAT(*text->Text(), testing::ContainsRegex("^[A-Z][^%]+$")) << number;
        EXPECT_LE(*text->TextHeight(), text->Bounds().bottom - text->Bounds().top) << number;
        // No taller than its text and its icon ask: the buttons follow close below.
        const int below = std::max<int>(*text->TextHeight(), 48) + text->Bounds().top;
        // A text 30 high at top 20 counts as 48 high, so the button may start no lower than 20 +
        // 48 + 40 = 108.
        EXPECT_LE(alert.Item(platform::kOkItem)->Bounds().top - below, 40) << number;
        const platform::Rect face = alert.GetPort().Bounds();
        EXPECT_LE(face.bottom - face.top - alert.Item(platform::kOkItem)->Bounds().bottom, 20) << number;
      };
    };
    // A step is queued only for a code that has an alert; for the others it would stay unused and
    // fail the IsDone check below.
    if (CErrorMsg::GetResourceID(code) != 0) user.Then(readable(4)).Press(platform::kReturnChar);
    EXPECT_TRUE(messages.Report(code, "desk-7", true));
    if (CErrorMsg::IsOptionError(code) && code != kScDeviceFault) {
      // The text is item 3 in this dialog, but item 4 in the alert of Report. The call is repeated
      // until it returns true.
      user.Then(readable(3)).Press(platform::kReturnChar);
      while (!messages.ShowOptionErrorDlg(code, nullptr)) continue;
    }
    messages.KillOptionErrDlg();
    // Stops at the first leftover step, which would otherwise be played to the next code's alert.
    ASSERT_TRUE(user.IsDone()) << number;
  }
}

TEST_F(ErrorMessages, AQuestionRemembersItsAnswer) {
  user.Then([](Dialog& alert) { EXPECT_EQ(alert.Item(2)->Title(), "Stop"); }).Click(1);
  messages.Report(kScServerNewer, true);
  EXPECT_EQ(messages.GetLastButtonType(), CErrorMsg::Button::kFirst);
  // Escape counts as the second button, and the new answer replaces the kFirst of the question
  // before.
  user.Press(platform::kEscapeChar);
  messages.Report(kScAskNoDiskOneFrame, false);
  EXPECT_EQ(messages.GetLastButtonType(), CErrorMsg::Button::kSecond);
  user.Then([](Dialog& alert) { EXPECT_EQ(alert.Item(2)->Title(), "Cancel"); }).Click(2);
  messages.Report(kScAskTooLargeFrames, false);
  EXPECT_EQ(messages.GetLastButtonType(), CErrorMsg::Button::kSecond);
}

// An alert opens over the window in front of it, such as the progress of a scan, rather than at the screen's centre.
TEST_F(ErrorMessages, AnAlertOpensOverTheWindowInFront) {
  constexpr std::int16_t kProgressDialog = 5002;
  // Gives twice the centre, so that no half is lost in whole numbers; the tolerance of 2 below is
  // thus one unit of distance.
  const auto centre = [](const platform::Rect& r) { return std::pair(r.left + r.right, r.top + r.bottom); };
  std::unique_ptr<Dialog> progress;
  {
    const platform::ResFileGuard resources(g_MyRefNum);
    progress = Dialog::Load(kProgressDialog, platform::WindowClass::kModal);
  }
  ASSERT_NE(progress, nullptr);
  progress->MoveTo({150, 200});
  progress->Show();
  for (const ScErrCode code : {kScBusy, kScOpenFailed}) {
    user.Then([&](Dialog& alert) {
          const auto [x, y] = centre(alert.Bounds());
          const auto [frontX, frontY] = centre(progress->Bounds());
          EXPECT_NEAR(x, frontX, 2) << code;
          EXPECT_NEAR(y, frontY, 2) << code;
        })
        .Press(platform::kReturnChar);
    messages.Report(code, code == kScOpenFailed);
    EXPECT_TRUE(user.IsDone());
  }
}

// A long text that a message takes in, such as the name of the computer that holds the scanner, makes the alert taller:
// it shows whole, the buttons below it, and the alert stays on its screen.
TEST_F(ErrorMessages, AnAlertGrowsForALongText) {
  std::string lines;
  for (int line = 1; line <= 12; ++line) lines += "a long line " + std::to_string(line) + " of the computer's name\n";
  for (const std::string& name : {lines, lines + lines + lines + lines + lines + lines}) {
    user.Then([&](Dialog& alert) {
          const platform::ControlRef text = alert.Item(4);
          const platform::Rect frame = text->Bounds(), at = alert.Bounds(), room = alert.ScreenRoom();
          // Only the text of 12 lines must fit its frame. The one of 72 lines need not, but its
          // buttons must still be below the frame and on the screen.
          if (name == lines) {
            EXPECT_LE(*text->TextHeight(), frame.bottom - frame.top);
          }
          EXPECT_GT(alert.Item(platform::kOkItem)->Bounds().top, frame.bottom);
          EXPECT_GE(at.top, room.top);
          EXPECT_LE(at.bottom, room.bottom) << "the buttons stay on the screen";
        })
        .Press(platform::kReturnChar);
    messages.Report(kScInUseByHost, name.c_str(), false);
    EXPECT_TRUE(user.IsDone());
  }
}

TEST_F(ErrorMessages, AComputersNameIsShownAsItIs) {
  // The name must come out unchanged on a line of its own, so it may be put into the message but
  // never read as a format itself.
  user.Then([](Dialog& alert) { EXPECT_THAT(*alert.Item(4)->Text(), testing::EndsWith("\n%n%s")); }).Click(1);
  messages.Report(kScInUseByHost, "%n%s", false);
  EXPECT_TRUE(user.IsDone());
}

}  // namespace
