/*
 * Runs the document filters through their exported functions and compares pixels and result codes
 * with values worked out here. FileWith and ToneBlock lay out a parameter file as 16-bit words,
 * Install writes it to disk, and Bin, Aas, Enhance and Color each go through Apply, which creates
 * a filter, runs it over the bands and closes it. The file on disk is the state these steps share,
 * so a test must install its file before it creates a filter. One test hands the bytes straight to
 * the reader classes instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "imaging/filters/document/parameters.h"
#include "imaging/filters/tests/kit.h"
#include "tests/support/api/folders.h"

namespace {

using namespace imgflt;
using kit::Image;
using Words = std::vector<std::int16_t>;

// Set 9, behind another, with `block` as each of its blocks.
Words FileWith(const Words& block) {
  // Each heading takes 12 words. The first one's 24 is the byte offset of the second, which starts
  // at word 12 with number 9 and ends the chain with -1. The nine offsets of 48 all point just
  // behind the 24 heading words, so the nine blocks share one copy.
  Words file = {1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, -1, 0};
  file.insert(file.end(), 9, 48);
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

// A block is 15 words: five for the curve, five keys from 100 to 600, and the strength for each
// key. Equal strengths make the result independent of the key that a filter looks up, such as the
// 300 used below.
Words ToneBlock(std::int16_t strength, Words curve = {0, 0, 255, 255, 100}) {
  curve.insert(curve.end(), {100, 200, 300, 400, 600});
  curve.insert(curve.end(), 5, strength);
  return curve;
}

platform::Bytes BytesOf(const Words& words) {
  platform::ByteWriter out(std::endian::little);
  for (const std::int16_t word : words) out.I16(word);
  return out.Take();
}

// The temporary stream closes at the end of the statement, so the file is complete before the next
// filter reads it.
void Install(const Words& file) { std::ofstream(kit::ParameterFile()) << platform::AsText(BytesOf(file)); }

// Info is deduced from the init function alone, which is why callers can pass the settings as a
// plain braced list.
template <class Info, class Interface>
std::int32_t Apply(std::int32_t (*init)(const tagIMAGE_SETTING*, const Info*, Interface**),
                   std::int32_t (*close)(Interface*), const Info& info, const Image& in, Image& out,
                   const kit::Bands& bands) {
  const tagIMAGE_SETTING setting = kit::Setting(in, out);
  Interface* filter = nullptr;
  EXPECT_EQ(init(&setting, &info, &filter), 0);
  // Both calls are bound to the raw pointer, so the filter may be closed only after the run has
  // ended.
  const std::int32_t result =
      kit::Run({std::bind_front(&Interface::Filter, filter), std::bind_front(&Interface::GetSendInLine, filter)}, in,
               out, bands);
  close(filter);
  return result;
}

std::int32_t Bin(const Image& in, Image& out, const kit::Bands& bands = kit::kWhole, std::uint32_t set = 9) {
  return Apply(KIT(IMGFLT_InitDDEBin), KIT(IMGFLT_CloseDDEBin), {set, 300, 0}, in, out, bands);
}

std::int32_t Aas(const Image& in, Image& out, const kit::Bands& bands = kit::kWhole, std::uint32_t set = 9) {
  return Apply(KIT(IMGFLT_InitDDEAas), KIT(IMGFLT_CloseDDEAas), {set, 300}, in, out, bands);
}

std::int32_t Enhance(const Image& in, Image& out, const kit::Bands& bands = kit::kWhole, std::uint32_t set = 9) {
  return Apply(KIT(IMGFLT_InitDDEEnhance), KIT(IMGFLT_CloseDDEEnhance), {set, 300, 1}, in, out, bands);
}

std::int32_t Color(const Image& in, Image& out, const tagCOLOR_SETTING& color) {
  return Apply(KIT(IMGFLT_InitDDEColor), KIT(IMGFLT_CloseDDEColor), color, in, out, {2, 1});
}

// Each test starts from the shipped parameter file.
class DocumentFilters : public testing::Test {
  void SetUp() override {
    // Tests replace or delete this file, so it is restored before each one. Without
    // overwrite_existing the copy would fail wherever an earlier test left a file.
    copy_file(test::Component("WxDDE.bundle") / "Contents/Linux/WxDDE.prm", kit::ParameterFile(),
              std::filesystem::copy_options::overwrite_existing);
  }
};
using ColorFilter = DocumentFilters;

// Each row of weights adds up to 1024 over the 25 taps, so an even area keeps its toned level
// after the shift by 10. For strength 14 that is 304 + 4 * 128 + 4 * 52 = 1024. The 1 x 1 and 3 x
// 2 images are smaller than the window, which then reaches past their edges on both sides.
TEST_F(DocumentFilters, SmoothTheTonedImageHoweverItIsBanded) {
  const struct {
    std::int16_t strength;
    int weights[3][3];  // By distance across and down.
  } kCases[] = {{1, {{1024}}},
                {2, {{1016, 2}, {2}}},
                {14, {{304, 128}, {128, 52}}},
                {15, {{272, 128, 4}, {128, 56}, {4}}},
                {40, {{32, 38, 46}, {38, 30, 44}, {46, 44, 46}}}};
  // Halves the shadows, flattens the middle (gamma 0) and doubles the highlights.
  const Words curve = {64, 32, 205, 155, 0};
  // The pieces follow from the two curve points: 64 becomes 32, and 205 becomes 2 * 205 - 255 =
  // 155, which meets the flat middle.
  const auto tone = [](int level) { return level <= 64 ? level / 2 : level <= 205 ? 155 : 2 * level - 255; };

  for (const auto& c : kCases) {
    Install(FileWith(ToneBlock(c.strength, curve)));
    for (const auto& [filter, bits] : {std::pair{&Bin, 8}, {&Aas, 8}, {&Enhance, 8}, {&Enhance, 24}}) {
      for (const auto& [width, lines] : {std::pair{33, 40}, {1, 1}, {3, 2}}) {
        const Image in = kit::Speckled({width, lines, bits, 3}), blank(width, lines, bits, 1);
        const Image expected = kit::Painted(blank, [&](int x, int y, int channel) {
          int sum = 0;
          for (int i = 0; i < 25; ++i) {
            const int dx = i % 5 - 2, dy = i / 5 - 2;
            sum += c.weights[std::abs(dx)][std::abs(dy)] * tone(in.At(x + dx, y + dy, channel));
          }
          return sum >> 10;
        });
        for (const kit::Bands& bands : kit::kBandings) {
          // A fresh output for each banding keeps pixels from the previous run from passing as new
          // ones.
          Image out = blank;
          EXPECT_EQ(filter(in, out, bands, 9), 0);
          EXPECT_TRUE(out == expected) << c.strength << ", " << bits << " bits, width " << width;
        }
      }
    }
  }
}

// Strength 1 weighs only the pixel itself, so the output shows the curve alone. Gamma 200 acts as
// an exponent of 1/2: level 16 gives the root of 16 * 255, about 63.9, and 128 gives about 180.7,
// both cut down to whole numbers.
TEST_F(DocumentFilters, GammaBendsTheMiddleOfTheCurve) {
  Install(FileWith(ToneBlock(1, {0, 0, 255, 255, 200})));
  const Image in = kit::Painted({256, 1, 8}, [](int x, int, int) { return x; });
  Image out = in;
  ASSERT_EQ(Bin(in, out), 0);
  EXPECT_EQ((std::array{out.At(0, 0), out.At(16, 0), out.At(128, 0), out.At(255, 0)}), (std::array{0, 63, 180, 255}));
}

TEST_F(DocumentFilters, ReadersInterpolateAndAdjustTheStrength) {
  const platform::Bytes file = BytesOf(FileWith({1, 2, 3, 4, 125, 100, 200, 300, 400, 600, 10, 15, 30, 40, 45}));
  // Keys outside the table take the nearest end, and those between two entries are interpolated:
  // 500 lies halfway between 40 and 45, and 42.5 rounds to 43.
  for (const auto& [key, strength] : {std::pair{50u, 10}, {200u, 15}, {500u, 43}, {900u, 45}}) {
    EXPECT_EQ(CDDE_ParamAAS(file).LoadFilterParam({9, key}).value().strength, strength);
  }
  EXPECT_EQ(CDDE_ParamKemri(file).LoadFilterParam({9, 100, 0}).value().strength, 13);
  EXPECT_FALSE(CDDE_ParamKemri(file).LoadFilterParam({9, 100, 2}));
  // With 1 as its last key this reader halves the strength, 15 to 8 after rounding, and gives
  // gamma 1.0 although the block holds 125.
  const tagDDEFILTERPARAM gentle = CDDE_ParamHDbin(file).LoadFilterParam({9, 200, 1}).value();
  EXPECT_EQ(gentle.strength, 8);
  EXPECT_EQ(gentle.gamma, 1.0);
}

TEST_F(DocumentFilters, RefuseDamagedParameterFiles) {
  Words truncated = FileWith(ToneBlock(5)), looping = FileWith(ToneBlock(5));
  truncated.pop_back();
  // Set 9 becomes set 8 and points back to offset 0, so a search for 9 would go round the two
  // headings for ever unless the reader notices.
  looping[12] = 8;
  looping[13] = 0;
  // An empty entry stands for a missing file. Strengths 0 and 41 lie just outside the 1 to 40 that
  // the smoothing test uses, and the curve with 90 twice has two points at the same input level,
  // which leaves no span to interpolate over.
  const Words kFiles[] = {{},
                          truncated,
                          looping,
                          FileWith(ToneBlock(0)),
                          FileWith(ToneBlock(41)),
                          FileWith(ToneBlock(5, {-9, 0, 255, 255, 100})),
                          FileWith(ToneBlock(5, {0, 0, 999, 255, 100})),
                          FileWith(ToneBlock(5, {90, 0, 90, 255, 100})),
                          FileWith(ToneBlock(5, {0, 0, 255, 255, -100}))};
  Image gray(8, 8, 8), color(8, 8, 24);
  for (const Words& file : kFiles) {
    SCOPED_TRACE(&file - kFiles);
    file.empty() ? void(remove(kit::ParameterFile())) : Install(file);
    EXPECT_EQ(Bin(gray, gray), 4);
    EXPECT_EQ(Aas(gray, gray), 4);
    EXPECT_EQ(Enhance(gray, gray), 3);
    EXPECT_EQ(Color(color, gray, {.paramId = 9, .outputMode = 1}), 4);
  }
  Install(FileWith(Words(95, 0)));  // Grey weights that add up to 0.
  EXPECT_EQ(Color(color, gray, {.paramId = 9, .outputMode = 1}), 4);
}

TEST_F(DocumentFilters, RefuseImagesAndBandsThatDoNotSuit) {
  Image gray(16, 8, 8), color(16, 8, 24), deep(16, 8, 16), shorter(16, 7, 8), bilevel(16, 8, 1);
  // Set 1 comes from the shipped file, so the parameters are good and the refusals concern the
  // images or the settings passed along.
  EXPECT_EQ(Bin(color, color, kit::kWhole, 1), 2);
  EXPECT_EQ(Bin(gray, shorter, kit::kWhole, 1), 4);
  {
    // A band whose lines are longer than the image's.
    const tagIMAGE_SETTING setting = kit::Setting(gray, gray);
    const tagDDEBININFO bin{1, 300, 0};
    const tagTXTENHSINFO enhance{1, 300, 0};
    vDDEBin* binFilter = nullptr;
    vDDEEnhance* enhanceFilter = nullptr;
    KIT(IMGFLT_InitDDEBin)(&setting, &bin, &binFilter);
    KIT(IMGFLT_InitDDEEnhance)(&setting, &enhance, &enhanceFilter);
    Image wide(16, 8, 8, 8), out = gray;
    for (const auto& [filter, result] : {std::pair<vDocumentFilter*, int>{binFilter, 4}, {enhanceFilter, 3}}) {
      // The line count is the one the filter asked for, which leaves the line length as the only
      // thing wrong with the band.
      tagIMAGE_INFO from{wide.bytes.data(), 16, filter->GetSendInLine(8), wide.bytesPerLine, 8};
      tagIMAGE_INFO to{out.bytes.data(), 16, 8, out.bytesPerLine, 8};
      EXPECT_EQ(filter->Filter(&from, &to), result);
    }
    KIT(IMGFLT_CloseDDEBin)(binFilter);
    KIT(IMGFLT_CloseDDEEnhance)(enhanceFilter);
  }
  EXPECT_EQ(Aas(gray, bilevel, kit::kWhole, 1), 2);
  EXPECT_EQ(Enhance(deep, deep, kit::kWhole, 1), 4);
  EXPECT_EQ(Enhance(color, gray, kit::kWhole, 1), 3);
  EXPECT_EQ(Color(gray, gray, {.paramId = 1, .outputMode = 1}), 2);
  EXPECT_EQ(Color(color, bilevel, {.paramId = 1, .outputMode = 1}), 2);
  EXPECT_EQ(Color(color, gray, {.paramId = 1, .outputMode = 2}), 4);
  EXPECT_EQ(Color(color, gray, {.paramId = 1, .colorMode = 2, .outputMode = 1}), 4);
  EXPECT_EQ(Color(color, gray, {.paramId = 1, .grayWeightSet = 2, .outputMode = 1}), 4);
}

TEST_F(DocumentFilters, TheShippedSetsWhitenPaperAndDarkenInk) {
  // Columns 2 and 17 are more than two columns away from the step at column 10, so a window of
  // five never mixes paper and ink there.
  const Image page = kit::Painted({20, 5, 8}, [](int x, int, int) { return x < 10 ? 235 : 30; });
  for (std::uint32_t set = 0; set <= 4; ++set) {
    for (const auto filter : {Bin, Aas, Enhance}) {
      Image out = page;
      ASSERT_EQ(filter(page, out, kit::kWhole, set), 0);
      EXPECT_GT(out.At(2, 2), 235);
      EXPECT_LT(out.At(17, 2), 30);
    }
  }
}

TEST_F(ColorFilter, DropsOutOrEnhancesTheSelectedHueOnly) {
  // In the order of the hue classes, and then grey.
  constexpr int kInks[7][3] = {{40, 240, 40},  {40, 240, 240}, {40, 40, 240},  {240, 40, 240},
                               {240, 240, 40}, {240, 40, 40},  {150, 150, 150}};
  const Image page = kit::Painted({7, 3, 24}, [&](int x, int, int c) { return kInks[x][c]; });
  for (int hue = 0; hue < 6; ++hue) {
    for (const std::uint8_t mode : {0, 1}) {
      // Bit n of a mask selects hue class n. Mode 0 passes the bit in the first mask and expects
      // 240, the ink's highest channel; mode 1 passes it in the second and expects 40, the lowest.
      // Unselected inks stay plain grey, for green (30 * 40 + 59 * 240 + 11 * 40) / 100 = 158.
      const std::uint8_t mask = 1 << hue, none = 0;
      Image out(7, 3, 8);
      ASSERT_EQ(Color(page, out, {0x101, mode, 0, mode ? none : mask, mode ? mask : none, 0, 0, 1}), 0);
      for (int x = 0; x < 7; ++x) {
        const int plain = (30 * kInks[x][0] + 59 * kInks[x][1] + 11 * kInks[x][2]) / 100;
        EXPECT_EQ(out.At(x, 2), x != hue ? plain : mode == 0 ? 240 : 40) << "hue " << hue << ", ink " << x;
      }
    }
  }
}

TEST_F(ColorFilter, PacksBitsAboveTheConvertedThreshold) {
  // A threshold of 128 becomes 173.
  const Image page = kit::Painted({9, 1, 24}, [](int x, int, int) { return x % 2 ? 173 : 174; });
  Image out(9, 1, 1);
  ASSERT_EQ(Color(page, out, {.paramId = 1, .threshold = 128}), 0);
  // The leftmost pixel is the highest bit. Even columns hold 174 and set their bit, while 173 only
  // equals the threshold and does not; the ninth pixel opens a second byte.
  EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{0xAA, 0x80}));
}

TEST_F(ColorFilter, ClampsTheRecolouredChannelsAsSixteenBitNumbers) {
  // Every hue in the first range, whose matrix multiplies red by 3000; grey is red alone.
  Words block = {0, 359};
  block.resize(16, 0);
  block.push_back(0);
  // Matrix entries count tenths, so 30000 is a factor of 3000 and 10 leaves a channel as it is.
  for (const std::int16_t word : {30000, 0, 0, 0, 10, 0, 0, 0, 10}) block.push_back(word);
  block.resize(89, 0);
  block.insert(block.end(), {1, 0, 0, 1, 0, 0});
  Install(FileWith(block));

  const Image page = kit::Painted({2, 1, 24}, [](int x, int, int c) { return c == 0 ? (x ? 240 : 10) : 100; });
  Image out(2, 1, 8);
  ASSERT_EQ(Color(page, out, {.paramId = 9, .hueMask0 = 1, .outputMode = 1}), 0);
  EXPECT_EQ(out.At(0, 0), 255);  // 30000
  // 720000 - 10 * 65536 is 64640, which reads as -896 in a signed 16-bit number and is then
  // clamped to 0.
  EXPECT_EQ(out.At(1, 0), 0);    // 720000, whose low 16 bits are negative
}

}  // namespace
