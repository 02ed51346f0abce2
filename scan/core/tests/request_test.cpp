// The parts of the engine that need no scanner.

#include <gtest/gtest.h>

#include <cstring>

#include "scan/core/api/units.h"
#include "scan/core/scanner/ext_scanner.h"

namespace {

// A request whose parts exist and hold their defaults, as the tests need before they reach through
// the pointers to its groups.
struct Request : CExScanPara {
  Request() {
    CreateInstance();
    Initialize();
  }
};

TEST(ScanPara, AssignmentCopiesContentsButNotTheChain) {
  Request from, to;
  from.Mirror = from.ExecFC = true;
  from.SizePara->ResolutionX = 600;
  from.IPPara->AASPara->AASMode = 3;
  from.NextFrame = std::make_unique<Request>();
  // The base's operator is named outright because the one generated for Request hides it and would
  // take a Request, not a CScanPara.
  to.CExScanPara::operator=(static_cast<const CScanPara&>(from));
  EXPECT_TRUE(to.IsMirror() && to.GetExecFC());
  EXPECT_EQ(to.GetResolutionX(), 600u);
  EXPECT_EQ(to.GetAASMode(), 3u);
  // The chain is owned through unique_ptr, so the copy stands for a single frame and its NextFrame
  // stays empty.
  EXPECT_FALSE(to.NextFrame);
}

// Initialize can be called again on a request in use: it clears the preview switch, colour
// matching and the source profile, yet leaves ExecFC and the target profile as they were. After
// Release it returns false, since the parts it would fill are gone until they are created again.
TEST(ScanPara, InitializeKeepsOnlyTheFringeSwitchAndTheTargetProfile) {
  Request para;
  para.ExecFC = para.Preview = true;
  *para.IPPara->CMMPara = {true, {"source"}, {"target"}};
  ASSERT_TRUE(para.Initialize());
  EXPECT_TRUE(para.GetExecFC());
  EXPECT_FALSE(para.IsPreview() || para.IsCMM());
  EXPECT_STREQ(para.IPPara->CMMPara->CMMSource.data(), "");
  EXPECT_STREQ(para.IPPara->CMMPara->CMMTarget.data(), "target");
  para.Release();
  EXPECT_FALSE(para.Initialize());
}

// 63 characters and a terminator just fit in 64. The target is filled to its last byte and has no
// terminator, so it is refused, and the output is emptied so that the source name read before it
// does not remain there.
TEST(ScanPara, NamesAreWholeAndTerminatedOrRefused) {
  Request para;
  std::array<char, 64> name;
  std::memset(para.IPPara->CMMPara->CMMSource.data(), 'a', 63);
  para.IPPara->CMMPara->CMMTarget.fill('b');
  EXPECT_TRUE(para.GetCMMSource(name));
  EXPECT_EQ(std::string(name.data()), std::string(63, 'a'));
  EXPECT_FALSE(para.GetCMMTarget(name));
  EXPECT_STREQ(name.data(), "");
}

// Lengths are cut, not rounded: 0.999 inch at 300 dpi is 299.7 and gives 299. A limit is cut in
// the same way, 299.5 to 299. With an offset, only what is left of the full width counts: 8.5 -
// 8.0 inches at 100 dpi give 50 pixels, although one inch was asked for.
TEST(Units, TruncateAndClampAsTheTwainLayerExpects) {
  EXPECT_EQ(InchesToPixels(0.999, 300, 100, 0.0), 299);
  EXPECT_EQ(InchesToPixels(1.0, 300, 100, 299.5), 299);
  EXPECT_EQ(InchesToPixels(8.0, 1.0, 8.5, 100, 100), 50);
  // The same limit with the full width in pixels: 10200 at 1200 dpi are 8.5 inches, of which half
  // an inch remains. At 100 dpi and a scale of 200 percent that makes 100.
  EXPECT_EQ(InchesToPixels(8.0, 1.0, 10200, 1200, 100, 200, 0.0), 100);
  // Too large a length is held at a bound that can still be multiplied by 100 without overflowing
  // 32 bits.
  EXPECT_EQ(InchesToPixels(1e30, 300, 100.0), INT32_MAX / 100);
  EXPECT_EQ(MatchPixelSize(800, 99, 10200, 0, 100, 100, 0.0), 99);
  EXPECT_EQ(PixelsToInches(600, 300, 100), 2.0);
  // Mode 0 rounds halves upwards, so -2.5 becomes -2. Mode 1 goes up at any fraction, as 2.01 to
  // 3, and mode 2 cuts it off, as 2.9 to 2.
  for (const auto& [value, mode, rounded] :
       {std::tuple(2.0, 1, 2), {2.01, 1, 3}, {2.5, 0, 3}, {-2.5, 0, -2}, {2.9, 2, 2}})
    EXPECT_EQ(Round10(value, mode), rounded) << value;
}

// Sets the protected state directly, so the decisions that depend on it can be tested without
// opening a device.
struct Device : CScannerDev {
  Device(OptionType option, std::uint16_t feederType, std::uint16_t flags = 0) {
    optionType_ = option;
    hardwareInfo_.wFeederType = feederType;
    hardwareInfo_.wOptionFlags = flags;
  }
};

// The same driver word gives different codes according to the selected option and, for a feeder,
// its type: a write error is 58 with type 1 and 57 with type 2. The row with the flatbed and
// feeder type 1 shows that the option decides, not the feeder that is fitted.
TEST(ScannerDev, BlamesFailuresOnTheUnitInUse) {
  using enum OptionType;
  for (const auto& [word, option, feeder, code] : {std::tuple(kPMErrWrite, kFeeder, 1, 58),
                                                   {kPMErrWrite, kFeeder, 2, 57},
                                                   {kPMErrRead, kFilmLoader, 0, 60},
                                                   {kPMErrWrite, kFilmLidArea, 0, 59},
                                                   {kPMStatusFatal, kFilmLoader, 0, 67},
                                                   {kPMStatusFatal, kFlatbed, 1, 54},
                                                   {kPMErrFile, kFlatbed, 0, 51},
                                                   {PMErrorCode{0x2001A}, kFlatbed, 0, 0}})  // a word of no meaning
    EXPECT_EQ(Device(option, feeder).ConvertErrCode(word), static_cast<ScErrCode>(code)) << word;
}

// The bit 0x4000 has to be set for there to be a feeder at all: flag 1 alone gives kind 0. The low
// bits are read together, so 3 is a kind of its own and not the kind of 1 or 2. Without low bits
// the feeder type settles it, as in the two rows with 0x4000.
TEST(ScannerDev, TellsTheKindsOfFeederApart) {
  for (const auto& [flags, feeder, kind] : {std::tuple(0x4003, 1, 3),
                                            {0x4001, 1, 2},
                                            {0x4002, 1, 5},
                                            {0x4004, 1, 4},
                                            {0x4000, 1, 1},
                                            {0x4000, 2, 2},
                                            {1, 1, 0}})
    EXPECT_EQ(Device({}, feeder, flags).GetADFType(), static_cast<ADFType>(kind)) << flags;
}

TEST(Gamma, FollowsBrightnessContrastAndGamma) {
  CExtScanner scanner;
  // Gamma is given in hundredths, so 100 changes nothing. Brightness and contrast are neutral at
  // 0.
  const auto entry = [&](int brightness, int contrast, int gamma, int level) {
    GammaStruct table;
    scanner.BuildGammaTable(false, brightness, contrast, gamma, &table);
    return table.channel[2][level];
  };
  // All three values lie one step outside their ranges, and the level comes back unchanged.
  EXPECT_EQ(entry(1001, -1001, 301, 77), 77);
  // Full contrast turns the curve into a step between 127 and 128.
  EXPECT_EQ(entry(0, 1000, 100, 127), 0);
  EXPECT_EQ(entry(0, 1000, 100, 128), 255);
  EXPECT_EQ(entry(500, 0, 100, 100), 163);
  // A gamma of 2.00 takes the square root on a scale of 0 to 1: 255 * sqrt(64 / 255) is 127.7,
  // rounded to 128.
  EXPECT_EQ(entry(0, 0, 200, 64), 128);
}

// Neutral settings keep the level. More brightness or contrast lightens 100, while negative
// contrast darkens even full white, from 255 to 180.
TEST(Gamma, AreaSegmentationAdjustsDensity) {
  CExtScanner scanner;
  const auto entry = [&](int brightness, int contrast, int level) {
    GammaStruct table;
    scanner.BuildAASGammaTable(brightness, contrast, &table);
    return table.channel[1][level];
  };
  EXPECT_EQ(entry(0, 0, 100), 100);
  EXPECT_EQ(entry(1000, 0, 100), 147);  // 0.3 less density
  EXPECT_EQ(entry(0, 500, 100), 139);
  EXPECT_EQ(entry(0, -500, 255), 180);
  // Contrast is held at a bound, so an absurd value gives the same entry as 990.
  EXPECT_EQ(entry(0, 5000, 126), entry(0, 990, 126));
}

// The marks are counted from the limit and not from the last reminder: 50010 to 50500 is only 490
// sheets, but it reaches the mark at 50500. Going from 50010 to 50400 passes none. When the
// counter has fallen below the stored value, the new value is stored without a message, even if it
// is still above the limit.
TEST(Maintenance, RemindsAtTheLimitAndEvery500SheetsAfter) {
  for (const auto& [stored, current, show, store] : {std::tuple(0, 49999, false, false),
                                                     {49990, 50010, true, true},
                                                     {50010, 50400, false, false},
                                                     {50010, 50500, true, true},
                                                     {50500, 120, false, true},
                                                     {60000, 50600, false, true}}) {
    // Both start as false, so each expected true has to be set by the call.
    bool shown = false, kept = false;
    EXPECT_EQ(CScanner::IsShowMaintenanceMsg(stored, current, 50000, shown, kept), kScOk);
    EXPECT_EQ(std::pair(shown, kept), std::pair(show, store)) << stored << " to " << current;
  }
}

}  // namespace
