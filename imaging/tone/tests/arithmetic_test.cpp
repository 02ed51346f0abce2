// The plug-in's level, axis, histogram and wheel arithmetic, to the last digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/tests/plugin_fixture.h"
#include "imaging/tone/widgets/color_wheel.h"
#include "imaging/tone/widgets/level_scale.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace tone::test {
namespace {

using Arithmetic = PlugInTest;

// The weights are zero in the colour cases, which would divide by zero if they were used, so those
// cases also show that a colour image ignores the host's ratio.
struct DistributionCase {
  const char* name;
  tag_RGBRatio weights;  // used for a grey image; a colour image weighs 1, 1, 1
  bool gray;
  enumIndicatorUpdateType type;
  std::int32_t before[3];
  std::int32_t master;
  std::int32_t after[3];
};

// Returns a reference, so the test can both set and read the field that a type stands for. A type
// without its own case label lands on lOutHighlight.
std::int32_t& Value(UILevelChannel& channel, enumIndicatorUpdateType type) {
  switch (type) {
    case kUpdateInputShadow: return channel.lInShadow;
    case kUpdateGamma: return channel.lGamma;
    case kUpdateInputHighlight: return channel.lInHighlight;
    case kUpdateOutputShadow: return channel.lOutShadow;
    default: return channel.lOutHighlight;
  }
}

// A limited channel hands its unused share to the others. With red at 64000, master 56000 asks for
// a sum of 168000, 14000 more than before. Red can take 1535, and the other 12465 split in two and
// rounded up give green and blue 6233 each. In the grey case the weighted mean is 52000, so 53000
// moves each channel by 1000, where equal weights would move them by 3000.
TEST_F(Arithmetic, TheMasterValueIsDistributedOntoTheChannels) {
  const DistributionCase cases[] = {
      {"one pass", {}, false, kUpdateInputHighlight, {60000, 50000, 40000}, 53000, {63000, 53000, 43000}},
      {"red stops at the top", {}, false, kUpdateInputHighlight, {64000, 50000, 40000}, 56000, {65535, 56233, 46233}},
      {"blue stops at zero", {}, false, kUpdateInputShadow, {3000, 2000, 100}, 1000, {2000, 1000, 0}},
      {"heaviest first",
       {3, 6, 1, 10},
       true,
       kUpdateInputHighlight,
       {60000, 50000, 40000},
       53000,
       {61000, 51000, 41000}},
      {"gamma within 10..999", {}, false, kUpdateGamma, {990, 100, 100}, 600, {999, 401, 401}},
      {"highlights keep above their shadows",
       {},
       false,
       kUpdateOutputHighlight,
       {3000, 3000, 3000},
       0,
       {1542 + 10, 1542 + 10, 1542 + 10}},
  };
  for (const DistributionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetGray(c.gray);
    host.Answer(kParamRGBRatio, c.weights);
    UILevelAdjData& levels = Data().LevelAdj();
    UILevelChannel* channels[] = {&levels.Red, &levels.Green, &levels.Blue};
    for (int i = 0; i < 3; ++i) {
      *channels[i] = {60000, 100, 60000, 10, 100};
      // The tested field alone is replaced. The rest of the channel keeps ordinary values, which
      // the distribution needs as neighbours: the last case ends 1542 above an output shadow of
      // 10.
      Value(*channels[i], c.type) = c.before[i];
    }
    // The order mimics an edit: the master is first derived from the channels, then overwritten,
    // then pushed back onto them.
    Data().CalculateMasterHistogram(c.type);
    Value(levels.Master, c.type) = c.master;
    Data().CalculateRGBHistogram(c.type);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Value(*channels[i], c.type), c.after[i]) << "channel " << i;
  }
}

// The mean of 1, 2 and 2 is 1.67 and must come out as 2, where truncation would give 1.
TEST_F(Arithmetic, TheMasterValueIsTheRoundedUpWeightedMean) {
  UILevelAdjData& levels = Data().LevelAdj();
  levels.Red.lInHighlight = 1;
  levels.Green.lInHighlight = 2;
  levels.Blue.lInHighlight = 2;
  Data().CalculateMasterHistogram(kUpdateInputHighlight);
  EXPECT_EQ(levels.Master.lInHighlight, 2);

  SetGray(true);
  // The fourth member is the divisor, and it is taken as given: the three weights add up to 3, yet
  // a total of 0 makes the master 0 instead of dividing.
  host.Answer(kParamRGBRatio, tag_RGBRatio{1, 1, 1, 0});
  Data().CalculateMasterHistogram(kUpdateAll);
  EXPECT_EQ(levels.Master.lInHighlight, 0);
  EXPECT_EQ(levels.Master.lGamma, 0);
  levels.Master.lInHighlight = 30000;
  // Copied after the master is set to 30000, so the byte comparison also shows that the master
  // itself is left alone.
  const UILevelAdjData before = levels;
  Data().CalculateRGBHistogram(kUpdateAll);
  EXPECT_EQ(std::memcmp(&before, &levels, sizeof levels), 0) << "a divisor of 0 distributes nothing";
}

// Mode 0 scales by 257, since 255 * 257 = 65535. The input 256 tells this from a shift by eight
// bits: 256 / 257 is 0, while the shift would give 1. Mode 1 passes values through unchanged.
TEST_F(Arithmetic, LevelsConvertBetweenSixteenAndEightBits) {
  EXPECT_EQ(CPlugInData::ConvBittypeValue_IntoPut(0, 65535), 255);
  EXPECT_EQ(CPlugInData::ConvBittypeValue_IntoPut(0, 256), 0);
  EXPECT_EQ(CPlugInData::ConvBittypeValue_PuttoIn(0, 255), 65535);
  EXPECT_EQ(CPlugInData::ConvBittypeValue_IntoPut(1, 256), 256);
  EXPECT_EQ(CPlugInData::ConvBittypeValue_PuttoIn(1, 255), 255);
}

// Levels are held in 16 bits, so the 8-bit levels 245 and 16 appear multiplied by 257. Gray
// balance is switched by its own value: 100 counts as on and -1 as off.
TEST_F(Arithmetic, StartsFromAnOrdinaryFilm) {
  const UILevelAdjData& levels = Data().LevelAdj();
  EXPECT_EQ(levels.wCurveSelect1, 1);
  EXPECT_EQ(levels.wCurveSelect2, 4);
  EXPECT_EQ(levels.Green.lInHighlight, 245 * 257);
  EXPECT_EQ(levels.Green.lOutShadow, 16 * 257);
  EXPECT_EQ(levels.lGrayBalance, 100);
  EXPECT_TRUE(Data().IsGrayBalance());
  Data().LevelAdj().lGrayBalance = -1;
  EXPECT_FALSE(Data().IsGrayBalance());
}

// A host that writes over the block it was handed and then says it failed.
class ScribblingHost : public RecordingHost {
 public:
  // The nonzero result means failure to the callers. A getter that let the host write straight
  // into its live block would be left with 0xA5 bytes.
  std::int32_t GetParameter(std::uint32_t id, void* data) override {
    calls.push_back({"GetParameter", id, {}});
    if (data) std::memset(data, 0xA5, BlockSize(id));
    return 1;
  }
};

TEST_F(Arithmetic, ABlockTheHostFailedToFillStaysAsItWas) {
  ScribblingHost scribbler;
  g_lpPlugInControler->SetHostInterface(&scribbler);
  // These settings are markers that the later checks look for, and the copies hold the larger
  // blocks for a byte comparison.
  Data().ImageCtl().lValue[0] = 7;
  const UILevelAdjData levels = Data().LevelAdj();
  const tab_UIToneCurve curves = Data().ToneCurveData();
  const UIColorPaletteData palette = Data().PaletteData();
  const UIColorPaletteParameter parameter = Data().PaletteParameter();
  Data().SetRGBRatio({1, 2, 3, 6});
  FSSpec spec{};
  spec.name.Assign("x");

  EXPECT_FALSE(Data().GetUIImageCtlData());
  EXPECT_FALSE(Data().GetUILevelAdjData());
  EXPECT_FALSE(Data().GetUILevelAdjDataGamma());
  EXPECT_FALSE(Data().GetUIToneCurveData());
  EXPECT_FALSE(Data().GetUIColorPaletteData());
  EXPECT_FALSE(Data().GetUIColorPaletteParameter());
  EXPECT_FALSE(Data().GetRGBRatioData());
  EXPECT_FALSE(Data().GetUserPath(&spec));
  // These two return a value and not a success flag, so even after a failed call they must answer
  // with a usable number and not with the scribbled bytes.
  EXPECT_EQ(Data().GetScreenGamma(), 40);
  EXPECT_EQ(Data().GetFilmType(), 2);

  EXPECT_EQ(Data().ImageCtl().lValue[0], 7);
  EXPECT_EQ(std::memcmp(&levels, &Data().LevelAdj(), sizeof levels), 0);
  EXPECT_EQ(std::memcmp(&curves, &Data().ToneCurveData(), sizeof curves), 0);
  EXPECT_EQ(std::memcmp(&palette, &Data().PaletteData(), sizeof palette), 0);
  EXPECT_EQ(std::memcmp(&parameter, &Data().PaletteParameter(), sizeof parameter), 0);
  EXPECT_EQ(Data().GetRGBRatio().wTotal, 6);
  EXPECT_EQ(spec.name, std::string_view("x"));
  // Without this check the test would also pass if the getters never reached the host.
  EXPECT_FALSE(scribbler.calls.empty());
}

// The second argument is the opposite end of the range: the highlight for a shadow clamp, the
// shadow for a highlight clamp. The two ends stay 1542 apart, which is 6 * 257 or six 8-bit
// levels, so a highlight of 65535 holds the shadow at 63993. The out-of-range partners 70000 and
// -10000 push the gap limit aside, so that the fixed limits 65535 and 2 show.
TEST(LevelScale, KeepsTheGapAndTheRanges) {
  struct Case {
    std::int32_t (*clamp)(std::int32_t, std::int32_t);
    std::int32_t value, other, expected;
  } const cases[] = {
      {ClampInputShadow, 255 * 257, 65535, 63993},  // the gap binds before the upper clamp
      {ClampInputShadow, 9 * 257, 10 * 257, 4 * 257},
      {ClampInputShadow, -5, 65535, 0},
      {ClampInputHighlight, 100, 4112, 4112 + 1542},
      {ClampInputHighlight, 70000, 0, 65535},
      {ClampInputHighlight, 0, -10000, 2},
      {ClampOutputShadow, 65535, 70000, 65535},
      {ClampOutputHighlight, 0, 0, 1542},
  };
  for (const Case& c : cases) EXPECT_EQ(c.clamp(c.value, c.other), c.expected) << c.value << " " << c.other;
  EXPECT_EQ(63993 / 257, 249);
  EXPECT_EQ(ClampGamma(9), 10);
  EXPECT_EQ(ClampGamma(1200), 999);
}

TEST(LevelScale, PlacesArrowsAndGammas) {
  EXPECT_EQ(ArrowPosOfLevel(255), 235);
  EXPECT_EQ(ArrowPosOfLevel(254), 235);
  // The 256 levels share 236 positions, so the way from level to position and back can lose a
  // step, as 254 and 255 show. Starting from a position, the round trip must be exact, or an arrow
  // would move when its own level is written back.
  for (std::int32_t p = 0; p <= 235; ++p) ASSERT_EQ(ArrowPosOfLevel(LevelOfArrowPos(p)), p);
  // Mode 1 turns a gamma into an arrow position and mode 0 a position into a gamma; larger gammas
  // lie further left. Gamma 100 sits at the middle, 117.5 rounded to 118. The trip is not exact:
  // 150 gives position 84, which reads back as 151. With the outer arrows eight apart,
  // neighbouring positions already jump from 999 to 10.
  const struct {
    int mode;
    std::int32_t value, left, right, expected;
  } cases[] = {
      {1, 100, 0, 235, 118}, {1, 999, 0, 235, 4},     {1, 10, 0, 235, 216},   {1, 150, 0, 235, 84},
      {0, 84, 0, 235, 151},  {0, 4, 0, 235, 999},     {0, 0, 0, 235, 999},    {0, 231, 0, 235, 10},
      {0, 240, 0, 235, 10},  {0, 104, 100, 108, 999}, {0, 105, 100, 108, 10}, {1, 100, 100, 108, 104},
  };
  for (const auto& c : cases) {
    const std::int32_t gamma = CalculateGamma(c.mode, c.value, c.left, c.right);
    // Gammas are clamped to 10..999 before the comparison, while arrow positions are compared as
    // they come.
    EXPECT_EQ(c.mode == 0 ? ClampGamma(gamma) : gamma, c.expected)
        << "mode " << c.mode << " value " << c.value << " arrows " << c.left << ", " << c.right;
  }
}

// Gammas are whole hundredths. Parsing and clamping are separate steps, so "12" reads as 1200 and
// is then kept as 999. A text needs a digit before the point: ".5" reads as 0, like an empty text,
// and ends at 10. "1.15" guards against truncation, because 1.15 * 100 falls just below 115 in
// binary floating point.
TEST(LevelScale, WritesAndReadsGammaTexts) {
  EXPECT_EQ(GammaText(100), "1.00");
  EXPECT_EQ(GammaText(10), "0.10");
  EXPECT_EQ(GammaText(999), "9.99");
  EXPECT_EQ(GammaText(151), "1.51");
  const struct {
    const char* text;
    std::int32_t typed, kept;
  } cases[] = {
      {"2", 200, 200}, {"2.", 200, 200}, {"2.5", 250, 250},  {"1.15", 115, 115}, {"12", 1200, 999},
      {"0.05", 5, 10}, {"0.1", 10, 10},  {"9.99", 999, 999}, {"", 0, 10},        {".5", 0, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GammaOfText(c.text), c.typed) << c.text;
    EXPECT_EQ(ClampGamma(GammaOfText(c.text)), c.kept) << c.text;
  }
  for (std::int32_t gamma = 10; gamma <= 999; ++gamma) ASSERT_EQ(GammaOfText(GammaText(gamma)), gamma);
}

// A screen gamma of 18 is neutral. Otherwise x becomes 255 * (x / 255) ^ (18 / gamma), and film
// types 0 and 3 mirror the result, so at 22 the values 145.0887 and 109.9113 add up to 255. The y
// value is divided by the slope of that curve: at 128 the slope is about 0.9274, which turns 100
// into 107.83. At x = 0 the slope is infinite for gamma 22, hence the 0.
TEST(DisplayAxis, FollowsTheScreenGamma) {
  for (std::int32_t x = 0; x <= 255; ++x) {
    ASSERT_DOUBLE_EQ(ConvertedXAxis(x, 18, 2), x);
    ASSERT_DOUBLE_EQ(ConvertedYAxis(x, 37.0, 18), 37.0);
  }
  EXPECT_DOUBLE_EQ(ConvertedXAxis(0, 18, 0), 255.0);
  EXPECT_DOUBLE_EQ(ConvertedXAxis(255, 18, 3), 0.0);
  EXPECT_NEAR(ConvertedXAxis(128, 22, 2), 145.0887, 0.00005);
  EXPECT_NEAR(ConvertedXAxis(128, 22, 0), 109.9113, 0.00005);
  EXPECT_NEAR(ConvertedYAxis(128, 100.0, 22), 107.8267, 0.00005);
  EXPECT_EQ(ConvertedYAxis(0, 100.0, 22), 0.0);
  const double at40 = ConvertedXAxis(128, 40, 2);
  EXPECT_NEAR(at40, 186.99999, 0.000005);
  // The result lies a hair under 187, so a conversion to an integer gives 186. The strict
  // comparison pins that side down.
  EXPECT_LT(at40, 187.0);
  // A host that reports no screen gamma gets the neutral axis, not an infinite one.
  for (const std::int32_t broken : {0, -4}) {
    EXPECT_DOUBLE_EQ(ConvertedXAxis(128, broken, 2), 128.0);
    EXPECT_DOUBLE_EQ(ConvertedYAxis(128, 50.0, broken), 50.0);
  }
}

TEST_F(Arithmetic, DisplayAxisAsksTheHostEachTime) {
  SetScreen(22);
  EXPECT_NEAR(GetConvertedXAxis(128), 145.0887, 0.00005);
  SetScreen(18, 3);
  EXPECT_DOUBLE_EQ(GetConvertedXAxis(0), 255.0);
  // With film type 2 this position would be 0, so 255 shows that type 3 is still in use after the
  // refusal.
  host.refused.insert(kParamFilm);
  EXPECT_DOUBLE_EQ(GetConvertedXAxis(0), 255.0) << "the last film data stays";
}

// Cells 0 and 1 both hold the chosen colour itself. Cell 2 is a lighter grey and cell 7 a darker
// one, while the others lean towards a hue.
TEST(ColorWheel, SurroundsTheChosenColour) {
  const std::array<RGB, kHexagonCells> grey = WheelColors({128, 128, 128}, 18);
  const struct {
    int cell;
    RGB colour;
  } cases[] = {
      {0, {128, 128, 128}}, {1, {128, 128, 128}}, {8, {136, 136, 98}},   {14, {158, 121, 121}}, {20, {105, 143, 105}},
      {2, {137, 137, 137}}, {7, {119, 119, 119}}, {26, {143, 131, 105}}, {43, {124, 134, 115}},
  };
  for (const auto& c : cases) EXPECT_EQ(grey[c.cell], c.colour) << "cell " << c.cell;

  const std::array<RGB, kHexagonCells> black = WheelColors({0, 0, 0}, 18);
  // Black has no darker neighbours, so these cells stop at 0 while cell 2 still gets lighter.
  for (const int cell : {5, 6, 7}) EXPECT_EQ(black[cell], (RGB{0, 0, 0})) << "cell " << cell;
  EXPECT_EQ(black[2], (RGB{3, 3, 3}));
  // Lightness is raised to 67 for black, so the directions still spread: towards red, d = 6.
  EXPECT_EQ(black[14], (RGB{16, 0, 0}));
}

// Mode 0 limits each component by itself. Mode 1 scales all three by the largest, which keeps
// their proportions: 510 becomes 255 and 255 becomes 127, with the half cut off. A colour already
// within 255 is not stretched.
TEST(ColorWheel, ClampsOrScalesColours) {
  EXPECT_EQ(CheckColor({-3, 128, 300}, 0), (RGB{0, 128, 255}));
  EXPECT_EQ(CheckColor({510, 255, 0}, 1), (RGB{255, 127, 0}));
  EXPECT_EQ(CheckColor({200, 100, 0}, 1), (RGB{200, 100, 0}));
}

// The point 220, 131 lies inside the bounding rectangle but outside the hexagon, so a test against
// the bounds alone would hit the wrong cell. The bottom edge, 165, is exclusive.
TEST(ColorWheel, HitsCellsByTheirShapes) {
  const platform::Region centre = CreatePolygonRgn(HexagonCorners(m_astColorBoxVertex[0]));
  EXPECT_TRUE(centre.Contains({231, 147}));
  EXPECT_TRUE(centre.Contains({231, 130}));
  EXPECT_FALSE(centre.Contains({220, 131})) << "outside the slanted edge";
  EXPECT_FALSE(centre.Contains({231, 165}));
  EXPECT_EQ(centre.Bounds(), (Rect{218, 129, 244, 165}));
}

}  // namespace
}  // namespace tone::test

namespace tone::test {
namespace {

// One saved file is kept, not a stack. The second switch must not save the current file again, as
// that is by then the plug-in's own and the restore would lead back to it. A restore with no
// switch pending changes nothing.
TEST_F(Arithmetic, TheResourceSwitchDoesNotNest) {
  const ::test::OwnHome home;  // The resource file that it makes is new each run.
  const std::string path = (::test::Home() / "host.rsrc").string();
  ASSERT_EQ(platform::CreateResFile(path, 'Host', 'rsrc'), platform::kNoErr);
  const platform::ResFileRef host = platform::OpenResFile(path, ::test::kFileMostBytes).value;
  // Were the two references equal, the later comparisons could not tell a switch from no switch.
  ASSERT_NE(host, g_lpPlugInControler->GetResourceHandle());
  ASSERT_EQ(platform::CurResFile(), host);
  g_lpPlugInControler->UsePlugInResource();
  EXPECT_EQ(platform::CurResFile(), g_lpPlugInControler->GetResourceHandle());
  g_lpPlugInControler->UsePlugInResource();
  g_lpPlugInControler->RestoreResource();
  EXPECT_EQ(platform::CurResFile(), host) << "the first restore ends the switch";
  g_lpPlugInControler->RestoreResource();
  EXPECT_EQ(platform::CurResFile(), host);
  platform::CloseResFile(host);
}

}  // namespace
}  // namespace tone::test
