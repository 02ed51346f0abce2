// The image control dialog, opened through the plug-in's interface and worked by a scripted person, offscreen.
#include <gtest/gtest.h>

#include "imaging/tone/dialogs/image_control_dialog.h"
#include "imaging/tone/tests/dialog_fixture.h"

namespace tone::test {
namespace {

class ImageControl : public DialogTest {
 protected:
  ImageControl() {
    // The six values all differ, so a box or slider wired to the wrong index shows a wrong number.
    // The tests below count on them: 10 puts the first slider at 110, and a page up from 25 gives
    // 30.
    host.Answer(kParamImageControl, UIImageCtlData{{10, -20, 30, 40, 50, 60}});
    host.Answer(kParamPaletteAvailable, std::uint8_t{1});
  }
  CImageControlDialog& Dialog() { return static_cast<CImageControlDialog&>(DialogOf(kImageControlDialog)); }
  std::string Text(std::int16_t item) { return TextOf(kImageControlDialog, item); }
  std::vector<UIImageCtlData> Sent() { return SentBlocks<UIImageCtlData>(kParamImageControl); }
  void Open() { OpenDialog(kImageControlDialog); }
};

TEST_F(ImageControl, OpensWithTheHostsValuesAndSendsEachChange) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // A second dialog has to be in front first; otherwise the later check that ShowDialog() brings
  // this one forward would pass without it doing anything.
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  ASSERT_EQ(platform::FrontDialog(), DialogOf(kLevelAdjustmentDialog).Dialog());
  void* again = nullptr;
  tagPOINT elsewhere{300, 300};
  ASSERT_EQ(PlugIn().ShowDialog(kImageControlDialog, nullptr, &again, &elsewhere, 0), kOk);
  EXPECT_EQ(again, Dialog().GetDialogRef()) << "showing an open dialog brings the same one to the front";
  EXPECT_EQ(platform::FrontDialog(), Dialog().Dialog()) << "at once";
  PlugIn().CloseDialog(kLevelAdjustmentDialog);
  EXPECT_EQ(Text(8), "10");
  EXPECT_EQ(Text(11), "-20");
  EXPECT_EQ(Text(30), "60");
  EXPECT_EQ(Dialog().Item(9)->Value(), 110);
  EXPECT_TRUE(Dialog().Item(37)->IsActive());
  EXPECT_FALSE(Dialog().Item(36)->IsActive());

  user.Click(8)
      .Then([](platform::Dialog& d) {
        // Selects both characters of "10", so that the typed 25 replaces them instead of being
        // inserted beside them.
        d.Item(8)->SetSelection({0, 2});
      })
      .Type("25")
      .Click(11)  // the first box loses the focus: value 1 takes effect
      .Then([&](platform::Dialog&) { EXPECT_EQ(Sent().back().lValue[0], 25); })
      .Click(16)
      .Then([](platform::Dialog& d) {
        d.Item(16)->SetSelection({0, 2});
      })
      .Type("150")
      .Click(20)                      // 150 is kept within 100
      .Press(platform::kUpArrowChar)  // 40 becomes 41
      .ClickAt({64, 325})             // value 1's slider, right of its thumb: a page up
      .Then([&](platform::Dialog&) {
        // Blocks arrive in the order of the edits: index 0 holds the 25, index 1 the 150 cut to
        // 100, index 2 the arrow key's 41. The fixed indexes also prove that leaving box 11
        // unedited sends nothing, since an extra block would shift them. The slider is read
        // through back(), which holds even if it sends more than once while held.
        const std::vector<UIImageCtlData> sent = Sent();
        // Guards the indexing below. Inside a step a failed ASSERT leaves only this lambda, not
        // the test.
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent[1].lValue[2], 100);
        EXPECT_EQ(sent[2].lValue[3], 41);
        EXPECT_EQ(sent.back().lValue[0], 30) << "a page of 5, sent while the slider was held";
        EXPECT_EQ(std::to_string(sent.back().lValue[0]), Text(8));
      });
  Route();
  Screenshot(kImageControlDialog, "image_control");
}

TEST_F(ImageControl, EachColourBarSpansItsSlidersTravelAndATakenThumbStopsAtTheTop) {
  ASSERT_NO_FATAL_FAILURE(Open());
  platform::Dialog& d = *Dialog().Dialog();
  // Each pair is a slider and the bar above it. The bar is 8 pixels shorter at both ends and ends
  // 4 pixels above the slider. The maximum is 201 although a value of 100 needs only 200, so the
  // top position is one past the valid range and has to be cut back.
  for (const auto& [sliderItem, barItem] : {std::pair{9, 10}, {12, 13}, {17, 18}, {21, 22}, {26, 27}, {31, 32}}) {
    const Rect slider = d.Item(sliderItem)->Bounds(), bar = d.Item(barItem)->Bounds();
    EXPECT_EQ(bar.left, slider.left + 8) << barItem;
    EXPECT_EQ(bar.right, slider.right - 8) << barItem;
    EXPECT_EQ(bar.bottom - bar.top, 8) << "the picture's height";
    EXPECT_EQ(slider.top, bar.bottom + 4) << sliderItem;
    EXPECT_EQ(d.Item(sliderItem)->Maximum(), 201);
  }
  // Value 1's bar runs from black to white, stretched to the bar's ends; the slider's own end shows beside it.
  const Rect bar = d.Item(10)->Bounds();
  // Averages the three 16-bit channels of one pixel, 4 rows down in the 8-row bar. Points are
  // given vertical first, so h is the column.
  const auto brightness = [&](std::int16_t h) {
    const platform::RGBColor c = ::test::PixelOf(d, {static_cast<std::int16_t>(bar.top + 4), h});
    return (c.red + c.green + c.blue) / 3;
  };
  // The samples lie a little inside the bar's ends; the right edge itself is already outside the
  // rectangle, so right - 3 is the third column from the end.
  EXPECT_LT(brightness(static_cast<std::int16_t>(bar.left + 2)), 0x2000);
  EXPECT_GT(brightness(static_cast<std::int16_t>(bar.right - 3)), 0xD000);
  EXPECT_GT(brightness(static_cast<std::int16_t>(bar.left - 3)), 0x8000) << "nothing dark left of the bar";

  // Value 1 is 10: its thumb stands at 110 of 201, near the middle. Taken past the right end, it reads 201, which is
  // 101, kept to 100, and the thumb goes back to 200.
  const Rect slider = d.Item(9)->Bounds();
  const auto middle = static_cast<std::int16_t>((slider.top + slider.bottom) / 2);
  user.Drag({middle, static_cast<std::int16_t>(slider.left + 109)},
            {middle, static_cast<std::int16_t>(slider.right + 40)});
  Route();
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent().back().lValue[0], 100);
  // The value sent and the thumb are checked separately: cutting only the value to 100 would leave
  // the thumb at 201, out of step with the box.
  EXPECT_EQ(d.Item(9)->Value(), 200);
  EXPECT_EQ(Text(8), "100");
  Screenshot(kImageControlDialog, "image_control_bars");
}

TEST_F(ImageControl, TheColourCaptionFitsItsTextAndItsLineEndsUnderTheGroupTitle) {
  ASSERT_NO_FATAL_FAILURE(Open());
  platform::Dialog& d = *DialogOf(kImageControlDialog).Dialog();
  const Rect caption = d.Item(35)->Bounds(), line = d.Item(38)->Bounds();
  // Compares widths, not positions or fixed numbers, so the check holds whatever width the font
  // gives the caption.
  EXPECT_EQ(caption.right - caption.left, d.Item(35)->BestRect()->right - d.Item(35)->BestRect()->left);
  EXPECT_EQ(line.left, caption.right + 2);
  EXPECT_EQ(line.right, d.Item(4)->Bounds().right);
  EXPECT_EQ(line.bottom - line.top, 1);
}

TEST_F(ImageControl, GreysOutTheColourValuesOfAGreyImage) {
  SetGray(true);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Boxes 16, 20, 25 and 30 hold values 3 to 6, 17 is the slider of value 3 and 35 the colour
  // caption. Values 1 and 2 stay usable on a grey image.
  for (const std::int16_t item : {16, 17, 20, 25, 30, 35}) EXPECT_FALSE(Dialog().Item(item)->IsActive()) << item;
  EXPECT_TRUE(Dialog().Item(8)->IsActive());
  // The box shows 0 while the host's value is 30. The two must stay apart, or the next edit would
  // overwrite the stored colour values with zeros.
  EXPECT_EQ(Text(16), "0");
  user.Click(8).Then([](platform::Dialog& d) { d.Item(8)->SetSelection({0, 2}); }).Type("-5").Click(11);
  Route();
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent().back().lValue[0], -5);
  EXPECT_EQ(Sent().back().lValue[2], 30) << "the stored colour values go back unchanged";
  SetGray(false);
  // Changing the image's kind does not by itself refresh an open dialog here; UpdateData() is
  // called to enable the boxes and bring the 30 back.
  EXPECT_EQ(PlugIn().UpdateData(), kOk);
  EXPECT_TRUE(Dialog().Item(16)->IsActive());
  EXPECT_EQ(Text(16), "30");
}

TEST_F(ImageControl, ReportsItsButtonsAndNeverClosesItself) {
  host.Answer(kParamPaletteAvailable, std::uint8_t{0});
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_FALSE(Dialog().Item(37)->IsActive());
  // Changed after opening, so the 1 expected in box 8 can only come from a fresh read of the host,
  // not from the values loaded at the start.
  host.Answer(kParamImageControl, UIImageCtlData{{1, 2, 3, 4, 5, 6}});
  // The first four clicks report levels, tone curve, help and reset in that order. The OK button,
  // the close box and Command-W then give the same OK event, hence three of them at the end.
  user.Click(6).Click(7).Click(3).Click(2).Click(1).CloseWindow().Press('w', platform::kCommandKey);
  Route();
  EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEventOpenLevels, kEventOpenToneCurve, kEventHelpImageControl,
                                                  kEventResetImageControl, kEventOkImageControl, kEventOkImageControl,
                                                  kEventOkImageControl}));
  // OK is only a report: closing is left to the host, so the window must survive all three.
  EXPECT_TRUE(Dialog().IsValidWindowPtr());
  EXPECT_EQ(Text(8), "1") << "Reset reloads what the host holds";
  EXPECT_TRUE(Sent().empty()) << "no button sends values";
}

// A host that closes the dialog inside its OK event.
class ClosingHost : public RecordingHost {
 public:
  // Records the event before closing, so it is kept as with the plain host. The close runs while
  // the dialog is still inside its own notification, so the dialog must cope with losing its
  // window before this call returns.
  std::int32_t NotifyEventToHost(std::uint32_t event, void* data) override {
    RecordingHost::NotifyEventToHost(event, data);
    if (event == kEventOkImageControl) g_lpPlugInControler->GetPlugInInterface()->CloseDialog(kImageControlDialog);
    return 0;
  }
};

TEST_F(ImageControl, MayBeClosedByTheHostInsideItsOkEvent) {
  ClosingHost closing;
  // This host is separate from the fixture's and has none of the answers set in the constructor,
  // so it needs its own block before the dialog opens.
  closing.Answer(kParamImageControl, UIImageCtlData{});
  g_lpPlugInControler->SetHostInterface(&closing);
  ASSERT_NO_FATAL_FAILURE(Open());
  user.CloseWindow();
  Route();
  // The dialog object can still be reached after the close; only its window is gone.
  EXPECT_FALSE(Dialog().IsValidWindowPtr());
  EXPECT_EQ(PlugIn().CloseDialog(kImageControlDialog), kOk) << "closing a closed dialog";
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Dialog().IsValidWindowPtr()) << "and it opens again";
}

}  // namespace
}  // namespace tone::test
