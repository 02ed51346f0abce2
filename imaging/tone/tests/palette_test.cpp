// The colour palette dialog and what it tells the host, worked by a scripted person, offscreen.
#include <gtest/gtest.h>

#include "imaging/tone/dialogs/color_palette_dialog.h"
#include "imaging/tone/tests/dialog_fixture.h"
#include "imaging/tone/widgets/color_palette.h"
#include "platform/ui/api/help_tags.h"

namespace tone::test {
namespace {

RGB Triple3(const std::int32_t (&values)[3]) { return {values[0], values[1], values[2]}; }

class Palette : public DialogTest {
 protected:
  Palette() { SetScreen(18); }
  CColorPaletteDialog& Dialog() { return static_cast<CColorPaletteDialog&>(DialogOf(kColorPaletteDialog)); }
  std::string Text(std::int16_t item) { return TextOf(kColorPaletteDialog, item); }
  void Open() { OpenDialog(kColorPaletteDialog); }
  std::vector<RGB> Adjustments() {
    std::vector<RGB> asked;
    for (const RecordingHost::Call& call : host.CallsOf("AdjustColorPaletteParam"))
      asked.push_back({call.data[0], call.data[1], call.data[2]});
    return asked;
  }
  // The middle of a wheel cell, in the dialog's window.
  static Point Middle(int cell) {
    const HexagonPlace place = m_astColorBoxVertex[cell];
    return {static_cast<std::int16_t>(place.yc), static_cast<std::int16_t>(place.x0 + 18)};
  }
};

TEST_F(Palette, CellsAreDrawnAsRegionsAndFramedFourPixelsDeep) {
  const platform::RGBColor orange{250 * 257, 80 * 257, 0}, grey{100 * 257, 100 * 257, 100 * 257};

  CColorPalette wheel;
  ASSERT_TRUE(wheel.Initialize(nullptr, 0, {110, 20, 360, 330}, {100, 100, 100}));
  const auto port = platform::Port::NewOffscreen({0, 0, 360, 340});
  ASSERT_TRUE(wheel.Draw(*port));
  // The centre cell spans rows 218 to 243; its frame is four rows deep under the top edge and reaches the left tip.
  EXPECT_EQ(port->Pixel({231, 147}), grey);
  EXPECT_EQ(port->Pixel({221, 147}), orange);
  EXPECT_EQ(port->Pixel({222, 147}), grey);
  EXPECT_EQ(port->Pixel({231, 129}), orange);
  EXPECT_EQ(port->Pixel({231, 128}), port->Pixel({231, 127})) << "nothing of the frame outside the cell";

  CColorStore store;
  std::array<Rect, CColorStore::kCells> cells{};
  for (int cell = 0; cell < CColorStore::kCells; ++cell) {
    cells[cell] = {20, static_cast<std::int16_t>(20 + 30 * cell), 40, static_cast<std::int16_t>(40 + 30 * cell)};
  }
  ASSERT_TRUE(store.Initialize(nullptr, 0, cells, {100, 100, 100}));
  ASSERT_TRUE(store.SelectColor(1));
  ASSERT_TRUE(store.Draw(*port));
  // Cell 1 is 50..70 across: its frame lies two pixels outside it and two inside.
  EXPECT_EQ(port->Pixel({30, 48}), orange);
  EXPECT_EQ(port->Pixel({30, 51}), orange);
  EXPECT_EQ(port->Pixel({30, 52}), grey);
  EXPECT_EQ(port->Pixel({18, 60}), orange);
  EXPECT_NE(port->Pixel({17, 60}), orange);
  // An unframed cell, 80..100 across, is sunken two pixels deep: grey on its left, light just inside its right edge
  // and just outside it.
  const platform::RGBColor bevel{0x8888, 0x8888, 0x8888};
  for (const auto& [h, colour] : std::initializer_list<std::pair<std::int16_t, platform::RGBColor>>{
           {80, bevel}, {81, bevel}, {82, grey}, {98, grey}, {99, platform::kWhite}, {100, platform::kWhite}}) {
    EXPECT_EQ(port->Pixel({30, h}), colour) << "at " << h;
  }
  EXPECT_EQ(port->Pixel({20, 90}), bevel);
  EXPECT_EQ(port->Pixel({21, 90}), bevel);
  EXPECT_EQ(port->Pixel({39, 90}), platform::kWhite);
  EXPECT_EQ(port->Pixel({40, 90}), platform::kWhite);
  // The wheel's own frame: grey on the pane's edge, white one pixel inside.
  EXPECT_EQ(port->Pixel({200, 20}), (platform::RGBColor{0x9999, 0x9999, 0x9999}));
  EXPECT_EQ(port->Pixel({200, 21}), platform::kWhite);
  EXPECT_NE(port->Pixel({30, 21}), orange) << "an unselected cell has no frame";
}

TEST_F(Palette, WithoutTheHostsBlockStartsGreyAndSendsTheBlockWhenClosed) {
  host.refused.insert(kParamPaletteData);
  host.refused.insert(kParamPipettePoint);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Text(10), "192");
  EXPECT_EQ(Text(14), "192");
  EXPECT_EQ(Dialog().Palette().GetColor(), (RGB{192, 192, 192}));
  EXPECT_EQ(Dialog().Store().Selected(), 0);
  EXPECT_FALSE(Dialog().Item(CColorPaletteDialog::kResetItem)->IsActive());
  EXPECT_FALSE(Dialog().Item(7)->IsActive());
  EXPECT_EQ(Dialog().Item(9)->Title(), "Red:") << "the field labels come from the palette's own strings";
  EXPECT_EQ(Dialog().Item(3)->Title(), "Help");
  EXPECT_EQ(platform::HMGetTagDelay(), 1000) << "the tags wait a second";
  for (const std::int16_t item : {15, 16, 18, 19}) {
    EXPECT_TRUE(Dialog().InstallHelpTips(5003, {item})) << "a help tag for item " << item;
  }

  user.Click(10)
      .Then([](platform::Dialog& d) {
        d.Item(10)->SetSelection({0, 3});
      })
      .Type("200")
      .Click(12)  // the red field loses the focus
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(Dialog().Palette().GetColor(), (RGB{200, 192, 192})) << "the wheel turns to the new colour";
        EXPECT_TRUE(Adjustments().empty()) << "no pipette point: no adjustment";
      })
      .Then([](platform::Dialog& d) {
        d.Item(12)->SetSelection({0, 3});
      })
      .Type("1000")  // a fourth digit is refused
      .Click(14)
      .Then([&](platform::Dialog&) { EXPECT_EQ(Text(12), "100"); });
  Route();
  Screenshot(kColorPaletteDialog, "colour_palette");
  host.calls.clear();
  EXPECT_EQ(PlugIn().CloseDialog(kColorPaletteDialog), kOk);
  const std::vector<UIColorPaletteData> sent = SentBlocks<UIColorPaletteData>(kParamPaletteData);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Triple3(sent[0].lCurrent), (RGB{200, 100, 192}));
  EXPECT_EQ(sent[0].lCount, 9);
  EXPECT_EQ(Triple3(sent[0].lStored[8]), (RGB{192, 192, 192}));
}

TEST_F(Palette, AdjustsTheHostForAPipettePointAndResetsItUnchanged) {
  UIColorPaletteParameter parameter{};
  parameter.lPointRGB[0] = 10;
  parameter.lPointRGB[1] = 20;
  parameter.lPointRGB[2] = 30;
  parameter.Para.bytes[5] = 0x55;
  host.Answer(kParamPaletteParameter, parameter);
  host.Answer(kParamPaletteData, UIColorPaletteData{{100, 110, 120}, 9, {}});
  host.pipette[0] = 65535;
  host.pipette[1] = 257 * 3;
  host.pipette[2] = 256;
  ASSERT_NO_FATAL_FAILURE(Open());
  user.Click(15)  // set the target point: the host is asked to give it the colour shown
      .Then([&](platform::Dialog&) {
        ASSERT_EQ(Adjustments().size(), 1u);
        EXPECT_EQ(Adjustments()[0], (RGB{100, 110, 120}));
        EXPECT_TRUE(Dialog().Item(CColorPaletteDialog::kResetItem)->IsActive());
      })
      .ClickAt(Middle(14))  // a wheel cell: the new centre, and one more adjustment
      .Then([&](platform::Dialog&) {
        ASSERT_EQ(Adjustments().size(), 2u);
        EXPECT_EQ(Adjustments()[1], Dialog().Palette().GetColor());
      })
      .Click(CColorPaletteDialog::kResetItem)
      .Click(16)  // take a colour: 65535 is 255 before the host converts it
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(Dialog().Palette().GetColor(), (RGB{255, 3, 0}));
        EXPECT_EQ(Adjustments().size(), 2u) << "taking a colour asks for no adjustment";
        EXPECT_FALSE(Dialog().Item(CColorPaletteDialog::kResetItem)->IsActive());
      });
  Route();
  const std::vector<UIColorPaletteParameter> reset = SentBlocks<UIColorPaletteParameter>(kParamPaletteParameter);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(std::memcmp(&reset[0], &parameter, sizeof parameter), 0) << "Reset hands the block back unchanged";
  const auto pipettes = host.CallsOf("DoPipette");
  ASSERT_EQ(pipettes.size(), 2u);
  EXPECT_EQ(pipettes[0].id, 23u);
  EXPECT_EQ(pipettes[1].id, 22u);
}

TEST_F(Palette, StoresColoursInTurn) {
  host.Answer(kParamPaletteData, UIColorPaletteData{{1, 2, 3}, 9, {}});
  ASSERT_NO_FATAL_FAILURE(Open());
  user.ClickAt({384, 440})  // store cell 8
      .Click(19)            // save: cell 8 takes the colour, cell 0 is selected next
      .Then([&](platform::Dialog&) {
        RGB colour{};
        ASSERT_TRUE(Dialog().Store().GetColor(8, &colour));
        EXPECT_EQ(colour, (RGB{1, 2, 3}));
        EXPECT_EQ(Dialog().Store().Selected(), 0);
      })
      .Click(4)
      .Click(5)
      .Click(6)
      .Click(3)
      .Click(1);
  Route();
  std::vector<std::uint32_t> events;
  for (const auto& call : host.CallsOf("NotifyEventToHost")) events.push_back(call.id);
  EXPECT_EQ(events, (std::vector<std::uint32_t>{kEventOpenLevels, kEventOpenToneCurve, kEventOpenImageControl,
                                                kEventHelpPalette, kEventOkPalette}));
}

}  // namespace
}  // namespace tone::test
