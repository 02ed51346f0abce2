// The libraries of the corrections that run through work files: infrared cleaning with its look-up tables and mask,
// fringe correction and MBC.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/api/fsspec.h"
#include "scan/imageproc/api/bound_library.h"
#include "scan/imageproc/api/libraries/dice.h"
#include "scan/imageproc/api/libraries/fringe.h"
#include "tests/support/api/folders.h"

namespace {

template <class Function>
Function* Entry(const char* bundle, const char* name) {
  // Bundles stay open until the program ends, so the returned pointers remain callable and what a
  // Begin call set up is there for Process. The map belongs to one Function type; a bundle whose
  // entries differ in type is therefore held in several maps. A bundle that failed to open is
  // tried again.
  static std::map<std::string, platform::BundlePtr> open;
  platform::BundlePtr& held = open[bundle];
  if (!held) held = OpenLibraryBundle(bundle);
  Function* entry = nullptr;
  if (held) held->Bind(name, entry);
  EXPECT_NE(entry, nullptr) << bundle << " " << name;
  return entry;
}

// The type comes from the declared prototype and the text from the same name, so the two cannot
// disagree.
#define ENTRY(bundle, name) Entry<std::remove_pointer_t<decltype(&::name)>>(bundle, #name)

std::string WorkFile(const std::string& name) { return test::Home() / name; }

template <class Sample>
void Save(const std::string& path, const std::vector<Sample>& samples) {
  // The stream is a temporary that closes at the end of the statement, so the samples are flushed
  // before a library opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(Sample)));
}

template <class Sample>
std::vector<Sample> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<Sample> samples(bytes.size() / sizeof(Sample));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
  return samples;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A colour frame of 40 x 30 that brightens to the right, with a 3 x 3 speck at (20, 15).
constexpr int kWidth = 40, kHeight = 30, kSpeckX = 20, kSpeckY = 15;

// 255 * 257 = 65535, so 8-bit levels spread over the full range of 16 bits.
template <class Sample>
constexpr Sample kScale = sizeof(Sample) == 1 ? 1 : 257;

template <class Sample>
std::vector<Sample> Frame(bool speck) {
  std::vector<Sample> frame;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each channel rises by 2 a pixel, red from 100 to 100 + 2 * 39 = 178, so a speck filled
      // with one flat colour would not match the ramp. Dirt is 5 in all three channels.
      const bool dirt = speck && std::abs(x - kSpeckX) <= 1 && std::abs(y - kSpeckY) <= 1;
      for (const int base : {100, 60, 20})
        frame.push_back(static_cast<Sample>((dirt ? 5 : base + 2 * x) * kScale<Sample>));
    }
  }
  return frame;
}

template <class Sample>
std::vector<Sample> Infrared() {
  // One sample a pixel: 230 where light passes, 30 where the speck blocks it.
  std::vector<Sample> frame(kWidth * kHeight, 230 * kScale<Sample>);
  for (int y = kSpeckY - 1; y <= kSpeckY + 1; ++y) {
    for (int x = kSpeckX - 1; x <= kSpeckX + 1; ++x) frame[y * kWidth + x] = 30 * kScale<Sample>;
  }
  return frame;
}

// The progress callback is a plain function, so its state is global. No percentage reaches 101,
// which means never stop; a test that lowers stopAt has to restore it. percentSeen must go back to
// -1 before a run that reports from the start, since Watch accepts only rising numbers.
int percentSeen = -1, stopAt = 101;
int Watch(int percent) {
  EXPECT_GT(percent, percentSeen);
  percentSeen = percent;
  return percent >= stopAt;
}

template <class Sample>
void CleansAFilmFrame() {
  const std::string first = WorkFile("TPU.raw"), second = WorkFile("IR.raw"), cleaned = WorkFile("DICE.raw");
  Save(first, Frame<Sample>(true));
  Save(second, Infrared<Sample>());
  const DICEInfo info{.lines = kHeight, .pixels = kWidth, .resolution = 2400, .bitsPerSample = 8 * sizeof(Sample)};
  percentSeen = -1;
  ASSERT_EQ(ENTRY("DICE.bundle", DICEBegin)(&info, Watch), dice::kDone);
  ASSERT_EQ(ENTRY("DICE.bundle", DICEProcess)(cleaned.c_str(), first.c_str(), second.c_str(), nullptr), dice::kDone);
  EXPECT_EQ(ENTRY("DICE.bundle", DICEEnd)(), dice::kDone);
  EXPECT_EQ(percentSeen, 100);

  // The speck is gone into the ramp around it, and what lies further off is as it was scanned.
  const std::vector<Sample> result = Load<Sample>(cleaned), clean = Frame<Sample>(false), dirty = Frame<Sample>(true);
  ASSERT_EQ(result.size(), clean.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (y * kWidth + x) * 3 + c;
        // The repair may reach one pixel beyond the 3 x 3 speck, and its result may miss the clean
        // ramp by one 8-bit step.
        if (std::abs(x - kSpeckX) <= 2 && std::abs(y - kSpeckY) <= 2) {
          EXPECT_NEAR(result[i], clean[i], kScale<Sample>) << x << "," << y;
        } else {
          EXPECT_EQ(result[i], dirty[i]) << x << "," << y;
        }
      }
    }
  }
}

TEST(InfraredCleaning, FillsWhatTheInfraredPassMarksAndKeepsTheRest) {
  CleansAFilmFrame<std::uint8_t>();
  CleansAFilmFrame<std::uint16_t>();
}

TEST(InfraredCleaning, ComparesAPrintsLampsAndHeedsTheMask) {
  const std::string first = WorkFile("Lamp1.raw"), second = WorkFile("Lamp2.raw"), cleaned = WorkFile("DICE.raw");
  const std::string mask = WorkFile("Mask.raw");
  Save(first, Frame<std::uint8_t>(true));
  Save(second, Frame<std::uint8_t>(false));
  // Both files are colour frames here, three samples a pixel, and a spot seen in one but not in
  // the other is what gets repaired.
  const DICEInfo info{.lines = kHeight, .pixels = kWidth, .scanType = dice::kReflective, .filmType = 2};
  ASSERT_EQ(ENTRY("DICE.bundle", DICEBegin)(&info, nullptr), dice::kDone);
  ASSERT_EQ(ENTRY("DICE.bundle", DICEProcess)(cleaned.c_str(), first.c_str(), second.c_str(), nullptr), dice::kDone);
  const std::vector<std::uint8_t> clean = Frame<std::uint8_t>(false);
  const std::size_t speck = (kSpeckY * kWidth + kSpeckX) * 3;
  EXPECT_NEAR(Load<std::uint8_t>(cleaned)[speck], clean[speck], 1);

  // A mask that leaves the speck outside the picture.
  std::vector<std::uint8_t> bits(kHeight * (kWidth / 8), 0xFF);
  // One bit a pixel makes 5 bytes a row. Byte 20 / 8 = 2 covers columns 16 to 23, so clearing it
  // in every row puts the speck, columns 19 to 21, outside the picture.
  for (int y = 0; y < kHeight; ++y) bits[y * kWidth / 8 + kSpeckX / 8] = 0;
  Save(mask, bits);
  ASSERT_EQ(ENTRY("DICE.bundle", DICEProcess)(cleaned.c_str(), first.c_str(), second.c_str(), mask.c_str()),
            dice::kDone);
  EXPECT_TRUE(Load<std::uint8_t>(cleaned) == Load<std::uint8_t>(first));
  // Ends the session, since the refusals tested next count on a library that has not begun.
  ENTRY("DICE.bundle", DICEEnd)();
}

TEST(InfraredCleaning, RefusesWhatItCannotCleanAndLeavesNoHalfFile) {
  const auto begin = ENTRY("DICE.bundle", DICEBegin);
  const auto process = ENTRY("DICE.bundle", DICEProcess);
  const std::string first = WorkFile("TPU.raw"), second = WorkFile("IR.raw"), cleaned = WorkFile("DICE.raw");
  std::remove(cleaned.c_str());
  EXPECT_EQ(process(cleaned.c_str(), first.c_str(), second.c_str(), nullptr), dice::kBadParameter);  // Not begun.
  EXPECT_EQ(begin(nullptr, nullptr), dice::kBadParameter);
  const DICEInfo twelveBits{.lines = kHeight, .pixels = kWidth, .bitsPerSample = 12};
  EXPECT_EQ(begin(&twelveBits, nullptr), dice::kBadParameter);

  Save(first, Frame<std::uint8_t>(true));
  Save(second, Infrared<std::uint8_t>());
  const DICEInfo info{.lines = kHeight, .pixels = kWidth};
  ASSERT_EQ(begin(&info, Watch), dice::kDone);
  percentSeen = -1;
  // Watch cancels at the first report of 50 or more. A later report would raise percentSeen, so
  // its staying at 50 shows that the library stops at once.
  stopAt = 50;
  EXPECT_EQ(process(cleaned.c_str(), first.c_str(), second.c_str(), nullptr), dice::kCancelled);
  stopAt = 101;
  EXPECT_EQ(percentSeen, 50);
  EXPECT_FALSE(Exists(cleaned));

  // percentSeen is still 50, so a report at or below it would fail in Watch: the short file has to
  // be noticed before any such report.
  Save(second, std::vector<std::uint8_t>(kWidth));  // One row of the infrared pass.
  EXPECT_EQ(process(cleaned.c_str(), first.c_str(), second.c_str(), nullptr), dice::kFileFailed);
  EXPECT_EQ(process(cleaned.c_str(), first.c_str(), WorkFile("none").c_str(), nullptr), dice::kFileFailed);
  EXPECT_FALSE(Exists(cleaned));
  ENTRY("DICE.bundle", DICEEnd)();
}

// The holder around a tilted frame stops infrared light as dust does; the mask keeps it from being taken for damage.
TEST(InfraredCleaning, TakesTheMaskOfATiltedFrameFromTheMaskLibrary) {
  const std::string first = WorkFile("TPU.raw"), second = WorkFile("IR.raw"), cleaned = WorkFile("DICE.raw");
  const std::string mask = WorkFile("Mask.raw");
  const DICELOCATION_DATA location{
      .theta = 0.1, .frameWidth = kWidth, .frameHeight = kHeight, .actualWidth = 30, .actualHeight = 20};
  // This library takes a colon path, unlike the cleaning library, which is given the POSIX one.
  ASSERT_EQ(ENTRY("ICEMaskFile.bundle", DICEMakeMaskfile)(
                &location, platform::ColonPath(*platform::FSSpecFromPosixPath(mask))->c_str()),
            dice::kDone);
  const std::vector<std::uint8_t> bits = Load<std::uint8_t>(mask);
  // The leftmost pixel is the top bit. Pixel (20, 15) is in byte 15 * 5 + 2 = 77, shifted down by
  // 7 - 4 = 3.
  const auto inside = [&](int x, int y) { return (bits[y * (kWidth / 8) + x / 8] >> (7 - x % 8) & 1) != 0; };

  std::vector<std::uint8_t> infrared = Infrared<std::uint8_t>();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Darker than the speck itself, so without the mask the whole surround would look like
      // damage.
      if (!inside(x, y)) infrared[y * kWidth + x] = 10;
    }
  }
  Save(first, Frame<std::uint8_t>(true));
  Save(second, infrared);
  const DICEInfo info{.lines = kHeight, .pixels = kWidth};
  ASSERT_EQ(ENTRY("DICE.bundle", DICEBegin)(&info, nullptr), dice::kDone);
  ASSERT_EQ(ENTRY("DICE.bundle", DICEProcess)(cleaned.c_str(), first.c_str(), second.c_str(), mask.c_str()),
            dice::kDone);
  ENTRY("DICE.bundle", DICEEnd)();

  const std::vector<std::uint8_t> result = Load<std::uint8_t>(cleaned), clean = Frame<std::uint8_t>(false);
  const std::vector<std::uint8_t> dirty = Frame<std::uint8_t>(true);
  const std::size_t speck = (kSpeckY * kWidth + kSpeckX) * 3;
  EXPECT_NEAR(result[speck], clean[speck], 1);
  // Makes sure that the corner is outside the picture; otherwise the next check would say nothing
  // about the holder.
  ASSERT_FALSE(inside(0, 0));
  EXPECT_EQ(result[0], dirty[0]);
  EXPECT_EQ(result[(kHeight * kWidth - 1) * 3], dirty[(kHeight * kWidth - 1) * 3]);
}

DICEGammaStruct8 Curve(int (*level)(int)) {
  DICEGammaStruct8 curve;
  for (int i = 0; i < 256; ++i) curve.red[i] = curve.green[i] = curve.blue[i] = static_cast<std::uint8_t>(level(i));
  return curve;
}

TEST(InfraredLookUp, TakesTheUsersCurveAndUndoesTheExtraExposure) {
  const DICEGammaStruct8 inverse = Curve([](int i) { return 255 - i; });
  DICEGammaStruct8 straight{}, table{};
  Ratio_OE_Struct ratio{.red = 5};
  std::uint16_t value = 7;
  // The 5 and the 7 are there to be overwritten. Even with the inverse curve passed in, this call
  // gives back a red ratio of 1, a value of 0 and a straight table.
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEMakeOvLUT)(&inverse, &straight, &value, &ratio), 0);
  EXPECT_TRUE(ratio.red == 1 && value == 0 && straight.blue[77] == 77);

  ratio = {.red = 2, .green = 1, .blue = 1};
  // The ratio is divided out before the curve is applied: red 200 / 2 = 100, and 255 - 100 = 155.
  // Green has ratio 1 and gets 255 - 200 = 55.
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEMakeLUT8)(&inverse, &table, &ratio), 0);
  EXPECT_TRUE(table.red[200] == 155 && table.green[200] == 55 && table.blue[0] == 255);

  // Blue, green, red.
  const std::uint8_t row[] = {0, 100, 200, 255, 255, 255};
  std::uint8_t out[6] = {};
  const DICEImageStruct8 image{.order = 1, .pixels = 2, .row = row};
  ASSERT_EQ(ENTRY("ICELut.bundle", DICELookUp8)(&image, out, &table), 0);
  // Output keeps the order blue, green, red. The second pixel's red is 255 / 2 = 127 and then 255
  // - 127 = 128.
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{255, 155, 155, 0, 0, 128}));

  const DICERGBRatioStruct weights{.red = 1, .green = 0, .blue = 3, .sum = 4};
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEColorToMono8)(&image, out, &table, &weights), 0);
  EXPECT_EQ(out[0], (155 + 3 * 255) / 4);

  DICEGammaStruct12 wide{};
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEMakeLUT12)(&inverse, &wide, nullptr), 0);
  EXPECT_TRUE(wide.red[0] == 65535 && wide.red[4095] == 0);
  const std::uint16_t deep[] = {0, 0x8000, 0xFFFF};
  std::uint16_t deepOut[3] = {};
  std::uint8_t narrowOut[3] = {};
  const DICEImageStruct16 image16{.pixels = 1, .row = deep};
  ASSERT_EQ(ENTRY("ICELut.bundle", DICELookUp16)(&image16, deepOut, &wide), 0);
  // The curve has only 256 levels, 257 apart in 16 bits, so the middle value may be off by a
  // little more than one level.
  EXPECT_TRUE(deepOut[0] == 65535 && deepOut[2] == 0 && std::abs(deepOut[1] - 32767) < 300);
  ASSERT_EQ(ENTRY("ICELut.bundle", DICELookUp16_8)(&image16, narrowOut, &wide), 0);
  EXPECT_TRUE(narrowOut[0] == 255 && narrowOut[2] == 0 && std::abs(narrowOut[1] - 127) <= 1);
  // Red comes first here: its 0 becomes 255 at weight 1, green has no weight and blue's 0xFFFF
  // becomes 0.
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEColorToMono16_8)(&image16, narrowOut, &wide, &weights), 0);
  EXPECT_EQ(narrowOut[0], 64);  // 255 / 4, rounded.
  ASSERT_EQ(ENTRY("ICELut.bundle", DICEColorToMono16)(&image16, deepOut, &wide, &weights), 0);
  EXPECT_NEAR(deepOut[0], 65535 / 4.0, 1);

  EXPECT_EQ(ENTRY("ICELut.bundle", DICELookUp8)(nullptr, out, &table), dice::kBadParameter);
}

TEST(InfraredMask, MarksThePictureOfATiltedFrame) {
  const auto make = ENTRY("ICEMaskFile.bundle", DICEMakeMaskfile);
  const std::string posix = WorkFile("Mask.raw");
  std::remove(posix.c_str());
  const std::string colon = *platform::ColonPath(*platform::FSSpecFromPosixPath(posix));
  DICELOCATION_DATA location{.theta = 0.3, .frameWidth = 70, .frameHeight = 60, .actualWidth = 50, .actualHeight = 40};
  ASSERT_EQ(make(&location, colon.c_str()), dice::kDone);
  const std::vector<std::uint8_t> mask = Load<std::uint8_t>(posix);
  // 70 pixels need 9 bytes a row, which leaves 2 spare bits at the end.
  ASSERT_EQ(mask.size(), 60u * 9);
  const auto set = [&](int x, int y) { return (mask[y * 9 + x / 8] >> (7 - x % 8) & 1) != 0; };
  EXPECT_TRUE(set(35, 30) && set(14, 22) && set(55, 38));
  // (58, 12) lies inside the upright 50 x 40 picture, which spans 10 to 60 by 10 to 50. Only the
  // turn by 0.3 takes it out.
  EXPECT_FALSE(set(0, 0) || set(69, 0) || set(0, 59) || set(69, 59) || set(58, 12));

  location.frameWidth = 0;
  EXPECT_EQ(make(&location, colon.c_str()), dice::kBadParameter);
  EXPECT_EQ(make(&location, nullptr), dice::kBadParameter);
}

template <class Begin, class Process, class End, class Info>
void HandsTheFrameOn(Begin begin, Process process, End end, Info info) {
  const std::string input = WorkFile("in.raw"), output = WorkFile("out.raw");
  std::vector<std::uint16_t> frame(3 * kWidth * kHeight);
  // The product wraps at 65536, which gives a pattern that runs through the 16-bit range and makes
  // a shifted or repeated row show.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(i * 97);
  Save(input, frame);
  // Needs a library that has not begun, so this must come before begin, and a caller may not leave
  // a session open.
  EXPECT_EQ(process(output.c_str(), input.c_str()), fc::kNotBegun);
  info.lines = kHeight;
  info.pixels = kWidth;
  percentSeen = -1;
  ASSERT_EQ(begin(&info, Watch), fc::kDone);
  ASSERT_EQ(process(output.c_str(), input.c_str()), fc::kDone);
  EXPECT_EQ(percentSeen, 100);
  EXPECT_TRUE(Load<std::uint16_t>(output) == frame);

  percentSeen = -1;
  stopAt = 10;
  EXPECT_EQ(process(output.c_str(), input.c_str()), fc::kCancelled);
  stopAt = 101;
  EXPECT_FALSE(Exists(output));
  // The reset lets the run report from the start; the input now holds one row of thirty.
  percentSeen = -1;
  Save(input, std::vector<std::uint16_t>(3 * kWidth));
  EXPECT_EQ(process(output.c_str(), input.c_str()), fc::kFileFailed);
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(end(), fc::kDone);
  EXPECT_EQ(end(), fc::kNotBegun);
}

TEST(FringeAndMbc, HandTheFrameOnAndStopWhenAsked) {
  HandsTheFrameOn(ENTRY("WxFC.bundle", FCBegin), ENTRY("WxFC.bundle", FCProcess), ENTRY("WxFC.bundle", FCEnd),
                  FCInfo{.bits = 16});
  const auto mbcProcess = ENTRY("WxMBC.bundle", MBCProcess);
  // MBCProcess takes a third argument that FCProcess lacks. The lambda fills it with null, and
  // held is static so that it needs no capture.
  static decltype(mbcProcess) held = mbcProcess;
  const auto process = [](const char* output, const char* input) { return held(output, input, nullptr); };
  HandsTheFrameOn(ENTRY("WxMBC.bundle", MBCBegin), process, ENTRY("WxMBC.bundle", MBCEnd), MBCInfo{});

  // The size is valid in both structures below, so the refusal must come from the depth here and
  // from the film there.
  const MBCInfo eightBits{.lines = 1, .pixels = 1, .bits = 8};
  EXPECT_EQ(ENTRY("WxMBC.bundle", MBCBegin)(&eightBits, nullptr), fc::kBadParameter);
  const FCInfo noFilm{.lines = 1, .pixels = 1, .film = 0};
  EXPECT_EQ(ENTRY("WxFC.bundle", FCBegin)(&noFilm, nullptr), fc::kBadParameter);
}

}  // namespace
