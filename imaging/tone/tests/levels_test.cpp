// The levels dialog and what it tells the host, worked by a scripted person, offscreen.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/level_adjustment_dialog.h"
#include "imaging/tone/tests/dialog_fixture.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/port.h"

namespace tone::test {
namespace {

class Levels : public DialogTest {
 protected:
  Levels() {
    SetScreen(18);
    host.SetPreview(32, 32, 0, {100, 150, 200});
    UILevelAdjData levels{};
    levels.wCurveSelect1 = 1;
    levels.wCurveSelect2 = 4;
    levels.Red = {65535, 0, 65535, 0, 100};
    levels.Green = levels.Blue = levels.Red;
    levels.lGrayBalance = -1;
    host.Answer(kParamLevels, levels);
  }
  CLevelAdjustmentDialog& Dialog() { return static_cast<CLevelAdjustmentDialog&>(DialogOf(kLevelAdjustmentDialog)); }
  std::string Text(std::int16_t item) { return TextOf(kLevelAdjustmentDialog, item); }
  std::vector<UILevelAdjData> Sent(std::uint32_t id = kParamLevels) { return SentBlocks<UILevelAdjData>(id); }
  void Open() { OpenDialog(kLevelAdjustmentDialog); }
};

// A painted pane holds an image one pixel wider than it was bound with, and shows either the image's top left area at
// the pane's size or the whole image scaled to it. The levels window's input strip serves as the pane here.
TEST_F(Levels, APaintedPaneShowsItsImageAsItIsOrScaled) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Dialog().HistogramImage().GetImageWidth(), 238) << "the histogram view, bound 237 wide";
  EXPECT_EQ(Dialog().HistogramImage().GetImageHeight(), 107);
  EXPECT_EQ(Dialog().LookupImage().GetImageWidth(), 130) << "made at the view's own size";

  CPaintCtrl pane;
  ASSERT_TRUE(pane.RelationControlByID(&Dialog(), 16, 235, 107));
  EXPECT_EQ(pane.GetImage().GetImageWidth(), 236);
  EXPECT_EQ(pane.GetImage().GetImageHeight(), 107);
  const Rect bounds = Dialog().Item(16)->Bounds();
  const std::int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  ASSERT_GT(width, 2);
  platform::Port& port = Dialog().Dialog()->GetPort();
  const auto shown = [&](std::int32_t x, std::int32_t y) {
    const std::optional<platform::RGBColor> c =
        port.Pixel({static_cast<std::int16_t>(bounds.top + y), static_cast<std::int16_t>(bounds.left + x)});
    return c ? static_cast<std::uint32_t>(c->red >> 8 | (c->green >> 8) << 8 | (c->blue >> 8) << 16) : 0xFF000000u;
  };

  // Unscaled: column x of the image in column x of the pane, as far as the pane reaches.
  ASSERT_EQ(pane.CreateOffScreenBitmap(width + 10, height), 1);
  for (std::int32_t x = 0; x < width + 10; ++x) pane.GetImage().FillSolidRect(x, 0, 1, height, x % 2 ? kBlack : 0xFF);
  pane.Draw1Control();
  EXPECT_EQ(shown(0, 0), 0xFFu);
  EXPECT_EQ(shown(1, height - 1), kBlack);
  EXPECT_EQ(shown(width - 1, 0), (width - 1) % 2 ? kBlack : 0xFFu);

  // Scaled: a 2 x 1 image fills the pane, its left pixel the left half.
  ASSERT_EQ(pane.CreateOffScreenBitmap(2, 1), 1);
  pane.GetImage().FillSolidRect(0, 0, 1, 1, 0x00FF00);
  pane.GetImage().FillSolidRect(1, 0, 1, 1, 0xFF0000);
  pane.SetAutoStretchMode(1);
  pane.Draw1Control();
  EXPECT_EQ(shown(0, height - 1), 0x00FF00u);
  EXPECT_EQ(shown(width / 2 - 1, 0), 0x00FF00u);
  EXPECT_EQ(shown(width - 1, height - 1), 0xFF0000u);

  pane.ClearingUp();
  EXPECT_FALSE(pane.GetImage().HasWorld()) << "letting go of the pane lets go of its image";
  EXPECT_EQ(CControl::GetCControlFromControlRef(Dialog().Item(16)), nullptr);
}

TEST_F(Levels, ShowsTheMasterChannelAndDistributesATypedGamma) {
  ASSERT_NO_FATAL_FAILURE(Open());
  int beeps = 0;
  EXPECT_EQ(Text(19), "0");
  EXPECT_EQ(Text(21), "255");
  EXPECT_EQ(Text(20), "1.00");
  EXPECT_EQ(Dialog().Item(11)->Value(), 1) << "the master channel";
  EXPECT_TRUE(Dialog().HistogramImage().HasWorld());
  EXPECT_EQ(Dialog().CurveButton(31).GetCurrentCurve(), 1) << "offset 2 holds 4: the second curve type";
  EXPECT_EQ(Dialog().CurveButton(32).GetCurrentCurve(), 1);
  EXPECT_EQ(CControl::GetCControlFromControlRef(Dialog().Item(31)), &Dialog().CurveButton(31))
      << "the button's item leads to its object";
  user.Click(20)
      .Then([](platform::Dialog& d) {
        d.Item(20)->SetSelection({0, 4});
      })
      .Type("2")
      .Then([&](platform::Dialog&) {
        beeps = platform::BeepCount();
        EXPECT_TRUE(Sent().empty()) << "nothing is sent while the number is being typed";
      })
      .Press(platform::kTabChar)  // the gamma box loses the focus to the next box
      .Then([&](platform::Dialog& d) {
        EXPECT_TRUE(d.Item(21)->HasFocus()) << "Tab goes on to the highlight";
        EXPECT_EQ(platform::BeepCount(), beeps) << "Tab is no refused character";
        ASSERT_FALSE(Sent().empty()) << "leaving the box by Tab takes what was typed";
        EXPECT_EQ(Sent().back().Master.lGamma, 200);
      })
      .Press(platform::kTabChar, platform::kShiftKey)
      .Then([](platform::Dialog& d) { EXPECT_TRUE(d.Item(20)->HasFocus()) << "Shift+Tab goes back"; })
      .Click(19)
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        const UILevelAdjData sent = Sent().back();
        EXPECT_EQ(sent.Master.lGamma, 200);
        EXPECT_EQ(sent.Red.lGamma, 200) << "the master gamma goes onto the channels";
        EXPECT_EQ(sent.Blue.lGamma, 200);
        EXPECT_EQ(sent.wCurveSelect1, 1);
        EXPECT_EQ(sent.wCurveSelect2, 4);
        EXPECT_EQ(Text(20), "2.00");
      });
  Route();
  Screenshot(kLevelAdjustmentDialog, "levels");
}

TEST_F(Levels, ANumberTypedAndLeftTakesEffectWhenTheWindowGoesBehind) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  user.Click(21)
      .Then([](platform::Dialog& d) {
        d.Item(21)->SetSelection({0, 4});
      })
      .Type("200")
      .Then([&](platform::Dialog& d) {
        EXPECT_TRUE(Sent().empty()) << "not yet";
        platform::EventRecord behind{.what = platform::kActivateEvent, .dialog = &d};
        PlugIn().IsPlugInMessage(&behind);
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().Master.lInHighlight, 200 * 257);
        EXPECT_EQ(Sent().back().Red.lInHighlight, 200 * 257);
      });
  Route();
}

TEST_F(Levels, TheChannelCaptionFitsItsTextAndItsLineRunsOnToTheHistogram) {
  ASSERT_NO_FATAL_FAILURE(Open());
  platform::Dialog& d = *Dialog().Dialog();
  const Rect caption = d.Item(6)->Bounds(), line = d.Item(46)->Bounds(), view = d.Item(15)->Bounds();
  EXPECT_EQ(caption.right - caption.left, d.Item(6)->BestRect()->right - d.Item(6)->BestRect()->left);
  EXPECT_EQ(line.left, caption.right + 2);
  EXPECT_EQ(line.right, view.left - 8);
  EXPECT_EQ(line.top, caption.top + d.GetPort().GetFontInfo().ascent);
  EXPECT_EQ(line.bottom, line.top + 1);
}

TEST_F(Levels, ACurveButtonPopsItsTypesUpAtTheMouse) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  // Icons 262 - n, one size for all; the second button keeps 4, the first 1.
  const auto icon = [](std::int16_t id) {
    const platform::ResFileGuard plugIn(g_hResFile);
    return platform::Picture::Load(id, 'cicn');
  };
  ASSERT_TRUE(icon(258));
  EXPECT_EQ(Dialog().Item(31)->PictureFrame(), icon(258)->frame);
  bool marked = false;
  const Rect button = Dialog().Item(31)->Bounds();
  // The menu is there while the button is still held.
  user.PressAt({static_cast<std::int16_t>(button.top + 4), static_cast<std::int16_t>(button.left + 4)})
      .Then([&](platform::Dialog&) {
        marked = ::test::PoppedUpMenu() ==
                 std::vector<::test::MenuItemShown>{{"Linear", false}, {"Gentle", true}, {"Steep", false}};
      })
      .ChooseFromMenu(2)  // the current type: nothing changes
      .Then([&](platform::Dialog&) { EXPECT_TRUE(Sent().empty()); })
      .Click(31)
      .ChooseFromMenu(0)  // dismissed
      .Then([&](platform::Dialog&) { EXPECT_TRUE(Sent().empty()); })
      .Click(31)
      .ChooseFromMenu(3)
      .Then([&](platform::Dialog&) {
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent().back().wCurveSelect2, 5);
        EXPECT_EQ(Sent().back().wCurveSelect1, 1) << "the other button's type stays";
        EXPECT_EQ(Dialog().CurveButton(31).GetCurrentCurve(), 2);
      });
  Route();
  EXPECT_TRUE(marked) << "the current type is marked";
}

TEST_F(Levels, MovesAnArrowToAPressOnItsStripAndKeepsChannelsApart) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  const Rect strip = Dialog().Item(16)->Bounds();
  user.Click(12)  // red: nothing is sent
      .Then([&](platform::Dialog& d) {
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Dialog().GetRGBChannel(), kRed);
        EXPECT_EQ(d.Item(11)->Value(), 0);
        EXPECT_EQ(d.Item(12)->Value(), 1);
        // The output gradient runs to red.
        const Rect gradient = d.Item(17)->Bounds();
        d.Draw();
        const platform::RGBColor end = ::test::PixelOf(
            d, {static_cast<std::int16_t>(gradient.top + 5), static_cast<std::int16_t>(gradient.right - 2)});
        EXPECT_GT(end.red, 0xE000);
        EXPECT_LT(end.green, 0x2000);
      })
      // Near the highlight arrow, left of it: it comes to the pointer, level floor(255 * 196 / 235) = 212.
      .ClickAt({static_cast<std::int16_t>(strip.top + 4), static_cast<std::int16_t>(strip.left + 200)})
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        const UILevelAdjData sent = Sent().back();
        EXPECT_EQ(sent.Red.lInHighlight, 212 * 257);
        EXPECT_EQ(sent.Green.lInHighlight, 65535) << "only the red channel moves";
        EXPECT_EQ(Text(21), "212");
      });
  Route();
}

// The strips lie under the histogram: an arrow's middle at position p over the view's column p + 1 on the input side
// and over the gradient's column p - 1 on the output side, which starts a pixel right of the view. Each is a pane of
// its own whose object is the strip.
TEST_F(Levels, TheArrowStripsAreOwnPanesLaidUnderTheHistogram) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const platform::Dialog& d = *Dialog().Dialog();
  const Rect view = d.Item(15)->Bounds(), in = d.Item(16)->Bounds(), gradient = d.Item(17)->Bounds();
  const Rect out = d.Item(18)->Bounds();
  const std::int16_t icon = static_cast<std::int16_t>(Dialog().Input().Arrows().GetIconWidth());
  ASSERT_EQ(icon, 9);
  EXPECT_EQ(in, (Rect{static_cast<std::int16_t>(view.bottom + 1), static_cast<std::int16_t>(view.left + 1 - icon / 2),
                      static_cast<std::int16_t>(view.bottom + 1 + 9),
                      static_cast<std::int16_t>(view.left + 1 - icon / 2 + 237 + icon + 2)}));
  EXPECT_EQ(gradient.left, view.left + 1);
  EXPECT_EQ(out.left, view.left - icon / 2);
  EXPECT_EQ(out.top, gradient.bottom + 1);
  EXPECT_EQ(out.right - out.left, 235 + icon + 2);
  EXPECT_EQ(CControl::GetCControlFromControlRef(d.Item(16)), &Dialog().Input().Arrows());
  EXPECT_EQ(CControl::GetCControlFromControlRef(d.Item(18)), &Dialog().Output().Arrows());
}

// A press right of column 237 and beside the arrows brings the highlight arrow to the pointer but does not take it:
// the drag that follows moves nothing more.
TEST_F(Levels, APressFarRightMovesTheHighlightArrowWithoutTakingIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  const Rect strip = Dialog().Item(18)->Bounds();
  const auto at = [&](int x) {
    return Point{static_cast<std::int16_t>(strip.top + 4), static_cast<std::int16_t>(strip.left + x)};
  };
  // The output highlight typed as 200, position 185; a press at 240 asks for 240 - 4 = 236, level 256, kept at 255.
  user.Click(25)
      .Then([](platform::Dialog& d) {
        d.Item(25)->SetSelection({0, 4});
      })
      .Type("200")
      .Click(24)
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().Master.lOutHighlight, 200 * 257);
        EXPECT_EQ(Dialog().Output().Arrows().GetRightArrowPos(), 185);
      })
      .Drag(at(240), at(120))
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(Sent().back().Master.lOutHighlight, 65535);
        EXPECT_EQ(Dialog().Output().Arrows().GetRightArrowPos(), 235);
      });
  Route();
}

TEST_F(Levels, ArrowsFollowADrag) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  const Rect strip = Dialog().Item(16)->Bounds();
  const auto at = [&](int x) {
    return Point{static_cast<std::int16_t>(strip.top + 4), static_cast<std::int16_t>(strip.left + x)};
  };
  // The arrows are the icons of the plug-in's resources: the highlight arrow white inside, the shadow arrow black.
  const auto shown = [&](int x, int y) {
    return ::test::PixelOf(*Dialog().Dialog(),
                           {static_cast<std::int16_t>(strip.top + y), static_cast<std::int16_t>(strip.left + x)});
  };
  EXPECT_EQ(shown(235 + 4, 6), platform::kWhite);
  EXPECT_EQ(shown(4, 6), (platform::RGBColor{0x2020, 0x2020, 0x2020}));
  // The gamma arrow, at 118 for 1.00, taken 4 pixels in and let go at 64: position 60, gamma
  // ceil(100 log2(227 / 56)) = 202. While it is held it shows the held icon.
  bool held = false;
  user.PressAt(at(122))
      .Then([&](platform::Dialog&) {
        held = shown(118 + 4, 6) == platform::RGBColor{0x2a2a, 0x6f6f, 0xd6d6};
      })
      .ReleaseAt(at(122))
      .Drag(at(122), at(64))
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().Master.lGamma, 202);
        EXPECT_EQ(Sent().back().Red.lGamma, 202);
        EXPECT_EQ(Dialog().Input().Arrows().GetCenterArrowPos(), 60) << "the arrow stays where it was let go";
      })
      // The highlight arrow, taken 4 pixels into its icon at 235, let go at 154: position 150, level 162.
      .Drag(at(239), at(154))
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(Sent().back().Master.lInHighlight, 162 * 257);
        EXPECT_EQ(Sent().back().Green.lInHighlight, 162 * 257) << "spread onto the channels";
        EXPECT_EQ(Sent().back().Master.lGamma, 202);
      });
  Route();
  EXPECT_TRUE(held) << "the held arrow's icon";
}

TEST_F(Levels, PicksPointsOfThePreview) {
  host.pipette[0] = 65535;
  host.pipette[1] = 1000;
  host.pipette[2] = 0;
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  user.Click(22)  // the shadow pipette
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        const UILevelAdjData sent = Sent().back();
        EXPECT_EQ(sent.Red.lInShadow, 63993);
        EXPECT_EQ(sent.Green.lInShadow, 1000);
        EXPECT_EQ(sent.Blue.lInShadow, 0);
        host.pipette[1] = 32896;
      })
      .Click(44)  // the gamma pipette
      .Then([&](platform::Dialog&) {
        const std::vector<UILevelAdjData> gamma = Sent(kParamLevelsGamma);
        ASSERT_EQ(gamma.size(), 1u);
        EXPECT_EQ(gamma[0].lGammaRGB[0], 255);
        EXPECT_EQ(gamma[0].lGammaRGB[1], 128);
        EXPECT_EQ(gamma[0].lGammaRGB[2], 0);
      });
  Route();
  const auto pipettes = host.CallsOf("DoPipette");
  ASSERT_EQ(pipettes.size(), 2u);
  EXPECT_EQ(pipettes[0].id, 0u) << "levels pick with (0, 0)";
}

TEST_F(Levels, HoldingTheOutputButtonShowsTheOutputImage) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host.calls.clear();
  user.Click(33);
  Route();
  std::vector<std::uint32_t> images;
  for (const auto& call : host.calls) {
    if (call.slot == "GetLUT") images.push_back(call.id);
  }
  ASSERT_GE(images.size(), 2u);
  EXPECT_EQ(images.front(), kOutputImage);
  EXPECT_EQ(images.back(), kInputImage);
  EXPECT_FALSE(Dialog().IsOutputImage());

  // Held over several turns, the button tells the dialog once of the press and once of the release.
  host.calls.clear();
  const Rect button = Dialog().Item(33)->Bounds();
  const Point middle{static_cast<std::int16_t>((button.top + button.bottom) / 2),
                     static_cast<std::int16_t>((button.left + button.right) / 2)};
  const auto held = [&](platform::Dialog&) { EXPECT_TRUE(Dialog().IsOutputImage()) << "while the button is down"; };
  user.PressAt(middle).Then(held).Then(held).Then(held).ReleaseAt(middle);
  Route();
  EXPECT_FALSE(Dialog().IsOutputImage());
  const auto outputs = std::ranges::count_if(
      host.calls, [](const RecordingHost::Call& call) { return call.slot == "GetLUT" && call.id == kOutputImage; });
  const auto inputs = std::ranges::count_if(
      host.calls, [](const RecordingHost::Call& call) { return call.slot == "GetLUT" && call.id == kInputImage; });
  EXPECT_EQ(outputs, 1) << "one press";
  EXPECT_EQ(inputs, 1) << "one release";
}

// The grey balance's gradient is a pane of its own over the slider's track, eight pixels in from either end, that
// shows its picture stretched to that width, grey at the left and orange at the right. The slider pages by 5, the box
// keeps 0..100, and any level change switches the balance off again.
TEST_F(Levels, TheGreyBalanceSlidesOverItsGradientAndALevelChangeSwitchesItOff) {
  UILevelAdjData levels{};
  levels.Red = levels.Green = levels.Blue = {65535, 0, 65535, 0, 100};
  levels.lGrayBalance = 40;
  host.Answer(kParamLevels, levels);
  ASSERT_NO_FATAL_FAILURE(Open());
  platform::Dialog& d = *Dialog().Dialog();
  const Rect slider = d.Item(36)->Bounds(), gradient = d.Item(42)->Bounds();
  EXPECT_EQ(CControl::GetCControlFromControlRef(d.Item(42)), &Dialog().GrayBalance().Gradient());
  EXPECT_EQ(gradient.left, slider.left + 8);
  EXPECT_EQ(gradient.right, slider.right - 8);
  EXPECT_EQ(gradient.bottom - gradient.top, Dialog().GrayBalance().Gradient().GetImage().GetImageHeight());
  const auto shown = [&](std::int16_t h) {
    return d.GetPort().Pixel({static_cast<std::int16_t>(gradient.top + 4), h}).value_or(platform::RGBColor{});
  };
  const platform::RGBColor left = shown(gradient.left), right = shown(static_cast<std::int16_t>(gradient.right - 1));
  EXPECT_NEAR(left.red >> 8, 0x80, 8);
  EXPECT_NEAR(left.blue >> 8, 0x80, 8);
  EXPECT_GT(right.red >> 8, 0xF0);
  EXPECT_LT(right.blue >> 8, 0x10) << "the far end is orange";

  EXPECT_EQ(Text(38), "40");
  EXPECT_EQ(d.Item(36)->Value(), 40);
  EXPECT_TRUE(d.Item(36)->IsActive());
  user.ClickAt({static_cast<std::int16_t>(slider.top + 12), static_cast<std::int16_t>(slider.right - 15)})
      .Then([&](platform::Dialog&) {
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().lGrayBalance, 45) << "a page of 5 to the right of the thumb";
        EXPECT_EQ(Text(38), "45");
      })
      .Click(38)
      .Then([](platform::Dialog& dialog) {
        dialog.Item(38)->SetSelection({0, 4});
      })
      .Type("150")
      .Click(19)
      .Then([&](platform::Dialog& dialog) {
        EXPECT_EQ(Sent().back().lGrayBalance, 100) << "kept within 0..100";
        EXPECT_EQ(dialog.Item(36)->Value(), 100);
        dialog.Item(19)->SetSelection({0, 4});
      })
      .Type("20")
      .Click(21)  // the shadow takes effect: the balance goes off
      .Then([&](platform::Dialog& dialog) {
        EXPECT_EQ(Sent().back().Master.lInShadow, 20 * 257);
        EXPECT_EQ(Sent().back().lGrayBalance, -1);
        EXPECT_FALSE(dialog.Item(36)->IsActive());
        EXPECT_FALSE(dialog.Item(38)->IsActive());
        EXPECT_EQ(Text(38), "100");
      });
  Route();
  Screenshot(kLevelAdjustmentDialog, "levels_grey_balance");
}

TEST_F(Levels, GreysOutTheColourChannelsOfAGreyImage) {
  SetGray(true);
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const std::int16_t item : {8, 9, 10, 12, 13, 14, 44, 37}) EXPECT_FALSE(Dialog().Item(item)->IsActive()) << item;
  host.refuseImage = true;
  host.pixels.clear();
  EXPECT_EQ(PlugIn().UpdateData(), kOk);
  for (const std::int16_t item : {22, 23, 33}) EXPECT_FALSE(Dialog().Item(item)->IsActive()) << "no preview: " << item;
}

}  // namespace
}  // namespace tone::test
