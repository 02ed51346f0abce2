// The plain control wrappers over the items of open dialogs: what they read and change, how they behave unbound,
// and the edit box's key filter reaching its object.
#include <gtest/gtest.h>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/tests/dialog_fixture.h"
#include "imaging/tone/widgets/basic_controls.h"
#include "imaging/tone/widgets/control.h"
#include "imaging/tone/widgets/paint_ctrl.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace tone::test {
namespace {

// Drives the control wrappers against items of dialogs that the plug-in itself opens. A dialog
// test first sets the host's answer, then opens the dialog, binds a wrapper to an item by number,
// acts through the wrapper and checks the dialog's own item, so both sides have to agree. Attach
// only binds a wrapper to an item, while RelationControlByID also makes it the object that the
// item's key filter asks. The font test works on a resource file and an offscreen port instead,
// and the flag test needs no dialog.
class ControlLayer : public DialogTest {};

TEST(DialogFont, ComesFromTheCurrentFilesResourceElseIsTheDesktops) {
  const ::test::OwnHome home;  // The resource file that it makes is new each run.
  const std::string path = (::test::Home() / "fonts.rsrc").string();
  ASSERT_EQ(platform::CreateResFile(path, 'OVLX', 'rsrc'), platform::kNoErr);
  const platform::ResFileGuard keep;
  const platform::ResFileRef file = *platform::OpenResFile(path, ::test::kFileMostBytes);
  // Two 16-bit numbers, high byte first: 0x0004 is read as font 4 and 0x000A as size 10.
  ASSERT_EQ(platform::WriteResource(file, {'DLGF', kDialogFont, "", {0x00, 0x04, 0x00, 0x0A}}), platform::kNoErr);
  // Holds the font but no size. The reader has to refuse it whole: a font of 4 beside a size of -1
  // would be a half-read record.
  ASSERT_EQ(platform::WriteResource(file, {'DLGF', 10001, "", {0x00, 0x04}}), platform::kNoErr);
  // The font calls below take no file argument; they find the resource through the current file.
  platform::UseResFile(file);

  std::int16_t font = -1, size = -1;
  EXPECT_EQ(GetDailogFontID(kDialogFont, &font, &size), 0);
  EXPECT_EQ(font, 4);
  EXPECT_EQ(size, 10);
  for (const std::int16_t id : {10001, 10002}) {  // cut short, missing
    // The call answers 0 for a cut or missing record too, so the untouched -1 values are the only
    // sign that nothing was read. They are set anew for each id.
    font = size = -1;
    EXPECT_EQ(GetDailogFontID(id, &font, &size), 0);
    EXPECT_EQ(font, -1) << id;
    EXPECT_EQ(size, -1) << id;
  }

  const std::unique_ptr<platform::Port> port = platform::Port::NewOffscreen({0, 0, 10, 10});
  const platform::PortScope current(*port);
  const auto setTo = [&](std::int16_t id, bool systemFont) {
    // Size and id 7 match neither the resource (4, 10) nor the fallback (0, 0), so a port that was
    // left alone cannot pass.
    port->state.font = {.id = 7, .size = 7};
    EXPECT_EQ(FindAndSetFont(id, systemFont), 0);
    // Looking a font up must leave the current resource file as it was, or the next lookup would
    // search elsewhere.
    EXPECT_EQ(platform::CurResFile(), file);
    return std::pair{port->state.font.id, port->state.font.size};
  };
  EXPECT_EQ(setTo(kDialogFont, false), (std::pair<std::int16_t, std::int16_t>{4, 10}));
  // The system font flag wins even though the resource exists; the missing id 10002 below ends at
  // the same 0, 0.
  EXPECT_EQ(setTo(kDialogFont, true), (std::pair<std::int16_t, std::int16_t>{0, 0}));
  EXPECT_EQ(setTo(10002, false), (std::pair<std::int16_t, std::int16_t>{0, 0}));
  platform::CloseResFile(file);
}

TEST_F(ControlLayer, WrappersActOnTheirItemAndAreSafeUnbound) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  CDialog& dialog = DialogOf(kImageControlDialog);

  CControl box;
  ASSERT_TRUE(box.Attach(&dialog, 8));
  // Kept so that the item can be put back before the next checks on the same dialog.
  const Rect before = dialog.Item(8)->Bounds();
  box.SetPosition(30, 40);
  box.SetSize(50, 22);
  // Rect runs top, left, bottom, right, while SetPosition takes x before y. Position 30, 40 with
  // size 50 by 22 gives left 30, top 40, right 30 + 50 = 80 and bottom 40 + 22 = 62.
  EXPECT_EQ(dialog.Item(8)->Bounds(), (Rect{40, 30, 62, 80}));
  EXPECT_EQ(box.GetClientWidth(), 50);
  EXPECT_EQ(box.GetWindowHeight(), 22);
  box.SetPosition(before.left, before.top);
  box.SetSize(static_cast<std::int16_t>(before.right - before.left),
              static_cast<std::int16_t>(before.bottom - before.top));
  EXPECT_EQ(dialog.Item(8)->Bounds(), before);
  EXPECT_EQ(box.DeactivateControl(), platform::kNoErr);
  EXPECT_FALSE(box.IsControlActive());
  EXPECT_EQ(box.ActivateControl(), platform::kNoErr);
  EXPECT_TRUE(box.IsControlActive());
  EXPECT_EQ(CControl::GetCControlFromControlRef(dialog.Item(8)) == &box, false) << "Attach leaves the owner";
  EXPECT_TRUE(box.Detach());

  // The brightness slider through the slider wrapper: the value stays within the range.
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Attach(&dialog, 9));
  const std::int32_t low = slider.GetControlMinimum(), high = slider.GetControlMaximum(), pos = slider.GetPos();
  slider.SetRange(-5, 5);
  // 9 lies above the new maximum, so the slider stops at 5.
  slider.SetPos(9);
  EXPECT_EQ(slider.GetPos(), 5);
  // Moving one end of the range leaves the other where it was.
  slider.SetControlMinimum(-2);
  EXPECT_EQ(slider.GetControlMinimum(), -2);
  EXPECT_EQ(slider.GetControlMaximum(), 5);
  EXPECT_EQ(slider.SetPageSize(7), 0);
  EXPECT_EQ(slider.GetPageSize(), 7);
  // The call answers 0, but the line size is not kept: 3 goes in and 0 comes back, unlike the page
  // size, which keeps its 7.
  EXPECT_EQ(slider.SetLineSize(3), 0);
  EXPECT_EQ(slider.GetLineSize(), 0);
  // The range goes back before the position, because SetPos cuts to the range in force; with -2 to
  // 5 still set, an old position outside it would be lost.
  slider.SetRange(low, high);
  slider.SetPos(pos);
  EXPECT_TRUE(slider.Detach());

  CButton ok;
  ASSERT_TRUE(ok.Attach(&dialog, 1));
  const std::string title = ok.GetControlTitle();
  EXPECT_FALSE(title.empty());
  ok.SetControlTitle("Fine");
  EXPECT_EQ(dialog.Item(1)->Title(), "Fine");
  ok.SetControlTitle(title);
  EXPECT_TRUE(ok.Detach());

  // Unbound, and bound to a dialog that has closed.
  CEditBox loose;
  // Without an item, calls that return a status give kUnknownControl, and the getters give an
  // empty text, 0 or false.
  EXPECT_EQ(loose.ActivateControl(), CDialog::kUnknownControl);
  EXPECT_EQ(loose.DeactivateControl(), CDialog::kUnknownControl);
  EXPECT_EQ(loose.SetText("1"), CDialog::kUnknownControl);
  EXPECT_EQ(loose.SetEditTextSelection(0, 1), CDialog::kUnknownControl);
  EXPECT_EQ(loose.GetText(), "");
  EXPECT_EQ(loose.GetTextLength(), 0);
  EXPECT_EQ(loose.GetClientWidth(), 0);
  EXPECT_EQ(loose.GetControlValue(), 0);
  EXPECT_FALSE(loose.IsControlActive());
  // These three return nothing to compare. The check is that they come back at all without an item
  // to work on.
  loose.SetSize(5, 5);
  loose.SetControlValue(3);
  loose.Draw1Control();
  CRadioButton stale;
  ASSERT_TRUE(stale.Attach(&dialog, 8));
  // Closes the dialog under a wrapper that is still bound. From here on only the wrapper is used,
  // not the dialog reference.
  EXPECT_EQ(PlugIn().CloseDialog(kImageControlDialog), kOk);
  EXPECT_EQ(stale.ActivateControl(), CDialog::kUnknownControl);
  EXPECT_EQ(stale.GetCheck(), 0);
  stale.SetCheck(1);
  // The binding went with the dialog, so there is nothing left to release and Detach answers
  // false.
  EXPECT_FALSE(stale.Detach());
}

TEST_F(ControlLayer, EditBoxTextSelectionAndRadioCheck) {
  host.Answer(kParamLevels, UILevelAdjData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  CDialog& dialog = DialogOf(kLevelAdjustmentDialog);
  CEditBox gamma;
  ASSERT_TRUE(gamma.Attach(&dialog, 20));
  EXPECT_EQ(gamma.SetText("2.25"), platform::kNoErr);
  EXPECT_EQ(gamma.GetText(), "2.25");
  EXPECT_EQ(gamma.GetTextLength(), 4);
  // The selection is a pair of offsets into the text, start before end; 1 to 3 covers the ".2" of
  // "2.25".
  EXPECT_EQ(gamma.SetEditTextSelection(1, 3), platform::kNoErr);
  std::int16_t start = -1, end = -1;
  gamma.GetEditTextSelection(&start, &end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);
  gamma.GetEditTextSelection(&start, nullptr);  // needs both
  EXPECT_TRUE(gamma.Detach());

  CRadioButton red;
  ASSERT_TRUE(red.Attach(&dialog, 12));
  red.SetCheck(1);
  EXPECT_EQ(red.GetCheck(), 1);
  // The check mark is the item's own value, so the dialog sees it without asking the wrapper.
  EXPECT_EQ(dialog.Item(12)->Value(), 1);
  red.SetCheck(0);
  EXPECT_EQ(red.GetCheck(), 0);
  EXPECT_TRUE(red.Detach());
}

// A box whose object keeps the letter x out: the box takes every other key.
class NoX : public CEditBox {
 public:
  // 1 lets the key into the box and 0 drops it. The character is recorded before the decision, so
  // a refused key shows up in seen as well.
  int OnKeyFilter(std::uint8_t, std::uint8_t character, std::uint16_t) override {
    seen.push_back(static_cast<char>(character));
    return character == 'x' ? 0 : 1;
  }
  std::string seen;
};

TEST_F(ControlLayer, TheEditBoxFilterAsksItsObjectAndStopsAtTheClose) {
  host.Answer(kParamImageControl, UIImageCtlData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kImageControlDialog));
  CDialog& dialog = DialogOf(kImageControlDialog);
  NoX box;
  // Attach would not do here: the filter looks for the item's object, and only this call makes the
  // box that object.
  ASSERT_TRUE(box.RelationControlByID(&dialog, 8));
  EXPECT_EQ(box.SetText(""), platform::kNoErr);
  user.Click(8).Press('a').Press('x').Press('b');
  Route();
  // All three keys reached the filter, and the text below lacks just the refused x.
  EXPECT_EQ(box.seen, "axb");
  EXPECT_EQ(box.GetText(), "ab");
  // Cuts the tie while the dialog is still open, so the item no longer leads to a local object
  // that is about to go.
  box.ClearingUp();
  EXPECT_EQ(CControl::GetCControlFromControlRef(dialog.Item(8)), nullptr);
}

TEST_F(ControlLayer, PicturesOfThePlugInsResources) {
  host.Answer(kParamLevels, UILevelAdjData{});
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  CDialog& dialog = DialogOf(kLevelAdjustmentDialog);
  CImageButton curve;
  ASSERT_TRUE(curve.Attach(&dialog, 31));
  EXPECT_FALSE(curve.SetIconImage(9999)) << "no such icon";
  EXPECT_TRUE(curve.SetIconImage(257));
  EXPECT_TRUE(dialog.Item(31)->PictureFrame().has_value());
  EXPECT_TRUE(curve.Detach());
  CImageButton loose;
  EXPECT_FALSE(loose.SetIconImage(257));

  // The output strip's gradient, a picture item: black to white for the master channel, black to red for red.
  CImageStatic still;
  EXPECT_FALSE(still.SetBitmapImage(3011)) << "unbound";
  ASSERT_TRUE(still.Attach(&dialog, 17));
  const Rect strip = dialog.Item(17)->Bounds();
  // Point is vertical before horizontal: the middle row, two pixels in from the right edge, where
  // the gradient is near its end colour.
  const Point end{static_cast<std::int16_t>((strip.top + strip.bottom) / 2),
                  static_cast<std::int16_t>(strip.right - 2)};
  // Draws before it reads, since the pixel would otherwise still show the picture from before the
  // change.
  const auto shown = [&] {
    dialog.DrawControls();
    return ::test::PixelOf(*dialog.Dialog(), end);
  };
  const platform::RGBColor white = shown();
  EXPECT_GT(white.green, 0xE000);
  EXPECT_FALSE(still.SetBitmapImage(9999));
  // Still 0 after the refused picture, although the strip already shows white at its end.
  EXPECT_EQ(still.GetBitmapImage(), 0);
  EXPECT_TRUE(still.SetBitmapImage(3011));
  EXPECT_EQ(still.GetBitmapImage(), 3011);
  const platform::RGBColor red = shown();
  EXPECT_GT(red.red, 0xE000);
  // White has a full red part too, so it is the low green that tells the red gradient from the
  // white one.
  EXPECT_LT(red.green, 0x2000);
  EXPECT_FALSE(still.SetBitmapImage(9999));
  EXPECT_EQ(still.GetBitmapImage(), 3011) << "a missing picture leaves the one shown";
  EXPECT_EQ(shown(), red);
  EXPECT_TRUE(still.Detach());
}

TEST(ControlFlags, APaneRefusesTheFocusAndKeepsItsOtherProcedures) {
  const CControl plain;
  const CPaintCtrl pane;
  EXPECT_TRUE(plain.IsUsePaneFocus());
  EXPECT_FALSE(pane.IsUsePaneFocus());
  // The casts give both pointers one type, which the braced list needs, and put the questions
  // through the base class.
  for (const CControl* control : {static_cast<const CControl*>(&plain), static_cast<const CControl*>(&pane)}) {
    EXPECT_TRUE(control->IsUsePaneDraw() && control->IsUsePaneHitTest() && control->IsUsePaneTracking() &&
                control->IsUsePaneIdle() && control->IsUsePaneKeyDown() && control->IsUsePaneActivate() &&
                control->IsUsePaneBackground());
  }
}

}  // namespace
}  // namespace tone::test
