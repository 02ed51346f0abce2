/*
 * Runs the filters that work on one scan line in place and compares the bytes they leave with
 * values worked out by hand or by a slower reference. Lines hold interleaved colour samples,
 * 16-bit ones low byte first, and filters that shrink the data leave their result at the front of
 * the same buffer. The sharpening tests also pass a scratch object, which may be reused for lines
 * of another length or depth.
 */
#include "interpreters/film/line_filters.h"

#include <gtest/gtest.h>

#include <vector>

namespace film {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LineFilters, SharpeningKeepsFlatLinesAndNeverGoesNegative) {
  for (const std::uint8_t bits : {8, 16}) {
    const std::size_t width = bits / 8;
    // A flat line must come through unchanged because the kernel weights add up to the divisor: 5
    // + 5 - 1 - 1 = 8 for two rows, 5 + 4 + 4 + 5 - 1 - 1 = 16 for four.
    Bytes flat(10 * 3 * width, 0x40);
    const Bytes before = flat;
    SharpenScratch scratch;
    Moving_Sharpening(flat, 10, bits, scratch);
    EXPECT_EQ(flat, before) << int(bits);
    Moving_Sharpening_4L(flat, 10, bits, scratch);
    EXPECT_EQ(flat, before) << int(bits);
  }
  // Dark pixels beside bright ones give 0, not a negative value; a bright edge saturates.
  const auto sharpened = [](std::initializer_list<std::uint8_t> samples) {
    // Each sample is written to all three channels and the first channel is read back, so the
    // lists describe a single colour.
    Bytes line;
    for (const std::uint8_t s : samples) line.insert(line.end(), {s, s, s});
    SharpenScratch scratch;
    Moving_Sharpening(line, static_cast<std::uint32_t>(samples.size()), 8, scratch);
    Bytes first;
    for (std::size_t i = 0; i < line.size(); i += 3) first.push_back(line[i]);
    return first;
  };
  EXPECT_EQ(sharpened({255, 255, 0, 0, 255, 255})[2], 0);
  // Pixel 2 gives (5 x (0 + 255) - (0 + 255)) / 8 = 127. Pixel 3 would give 2295 / 8 = 286 and is
  // held at 255.
  EXPECT_EQ(sharpened({0, 0, 0, 255, 255, 255}), (Bytes{0, 0, 127, 255, 255, 255}));
}

TEST(LineFilters, SpikeClampTakesOnlyTheFirstOfTwoSpikes) {
  const auto clamp = [](std::initializer_list<std::uint8_t> samples) {
    Bytes line;
    for (const std::uint8_t s : samples) line.insert(line.end(), {s, s, s});
    Main_Sub_Ave(line, static_cast<std::uint32_t>(samples.size()), 8);
    Bytes first;
    for (std::size_t i = 0; i < line.size(); i += 3) first.push_back(line[i]);
    return first;
  };
  // The spike comes down to 8 above the pixel before it: 80 + 8 = 88.
  EXPECT_EQ(clamp({80, 100, 90}), (Bytes{80, 88, 90}));
  // 100 stands just 5 above the 95 before it, so it stays despite the steep fall after it.
  EXPECT_EQ(clamp({95, 100, 20}), (Bytes{95, 100, 20}));
  EXPECT_EQ(clamp({10, 100, 100, 10}), (Bytes{10, 100, 100, 10}));
  // 100 becomes 10 + 8 = 18, while 50 stays although it now stands 32 above its neighbour.
  EXPECT_EQ(clamp({10, 100, 50, 10}), (Bytes{10, 18, 50, 10}));
  EXPECT_EQ(clamp({10, 100}), (Bytes{10, 100}));
}

TEST(LineFilters, ConvertsToGreyOneBitAndPlanes) {
  Bytes grey = {10, 20, 30, 0, 255, 0};
  MergeToGrey(grey, 2, 8);
  // Green counts three times, and the divisor is the sum of the weights 1 + 3 + 1.
  EXPECT_EQ(grey[0], (10 + 60 + 30) / 5);
  EXPECT_EQ(grey[1], 765 / 5);

  Bytes samples = {200, 0, 200, 0, 200, 0, 200, 127, 255, 255, 255, 255};
  Binarize(samples, 12, 128);
  // The first pixel lands in the top bit, and 127 falls just below the threshold of 128.
  EXPECT_EQ(samples[0], 0b10101010);
  EXPECT_EQ(samples[1], 0);  // the last four pixels give nothing

  Bytes pixels = {1, 2, 3, 4, 5, 6};
  SplitPlanes(pixels, 2, 8);
  EXPECT_EQ(pixels, (Bytes{1, 4, 2, 5, 3, 6}));

  Bytes wide = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  // Colour 0x30 keeps the third channel, here 3 and 6, packed into the first four bytes.
  Mono_Extract_Fr_Color(wide, 2, 0x30, 16);
  EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 4), (Bytes{3, 0, 6, 0}));
}

TEST(LineFilters, AveragesPairsOfBitsWithAnd) {
  Bytes bits = {0xFF, 0x0F};
  // The count is that of the pixels that come out: 16 bits go in as pairs and 8 come out. The
  // pairs of 0x0F are 00 00 11 11, hence the low half 0011.
  SW_Averaging(bits, 8, 1, 1, 1);
  EXPECT_EQ(bits[0], 0xF3);
  Bytes colour = {10, 20, 30, 20, 40, 60};
  SW_Averaging(colour, 1, 3, 8, 3);
  EXPECT_EQ(Bytes(colour.begin(), colour.begin() + 3), (Bytes{15, 30, 45}));
}

}  // namespace
}  // namespace film

namespace film {
namespace {

TEST(LineFilters, ZoomShrinksByTheMagnification) {
  Bytes ramp;
  // Each pixel holds its own index, so an output value tells which input position it was read
  // from.
  for (int i = 0; i < 100; ++i) ramp.insert(ramp.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
  Bytes same = ramp;
  EXPECT_EQ(L2L_Zoom(same, 100, 8, 100000), 0u);  // no step beyond a pixel, which the pipeline never asks for
  EXPECT_EQ(L2L_Zoom(ramp, 100, 8, 99000), 656u);
  // Output pixel k reads the input at k - 1 + k x 656/65530: 49.5 for pixel 50, 98.99 for the last.
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[50 * 3], 49);
  EXPECT_EQ(ramp[99 * 3 + 2], 98);
}

}  // namespace
}  // namespace film

namespace film {
namespace {

// The kernels written out pixel by pixel, as a yardstick for the filters' faster loops.
std::int64_t Reference(const std::vector<std::int64_t>& x, std::int64_t j, bool fourRows) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  std::int64_t pos = 0, neg = 0;
  // Past either end of the line the edge pixel stands in for the missing ones: at j = 0, 5 x[0] -
  // x[0] leaves the weight 4.
  if (!fourRows) {
    if (j == 0)
      pos = 4 * x[0] + 5 * x[1], neg = x[2];
    else if (j <= n - 3)
      pos = 5 * (x[j] + x[j + 1]), neg = x[j - 1] + x[j + 2];
    else if (j == n - 2)
      pos = 5 * x[j] + 4 * x[j + 1], neg = x[j - 1];
    else
      pos = 9 * x[j], neg = x[j - 1];
  } else {
    // The weights add up to 16 in each branch, the edges included. The line needs at least five
    // pixels, since j = 2 reads x[4].
    if (j == 0)
      pos = 12 * x[0] + 5 * x[1], neg = x[2];
    else if (j == 1)
      pos = 4 * x[0] + 8 * x[1] + 5 * x[2], neg = x[3];
    else if (j == 2)
      pos = 4 * x[0] + 4 * x[1] + 4 * x[2] + 5 * x[3], neg = x[4];
    else if (j <= n - 3)
      pos = 5 * x[j - 2] + 4 * x[j - 1] + 4 * x[j] + 5 * x[j + 1], neg = x[j - 3] + x[j + 2];
    else if (j == n - 2)
      pos = 5 * x[j - 2] + 4 * x[j - 1] + 4 * x[j] + 4 * x[j + 1], neg = x[j - 3];
    else
      pos = 5 * x[j - 2] + 4 * x[j - 1] + 8 * x[j], neg = x[j - 3];
  }
  // The comparison comes before the shift so that a negative difference gives 0. The upper limit
  // depends on the depth and is left to the caller.
  return neg >= pos ? 0 : (pos - neg) >> (fourRows ? 4 : 3);
}

// One scratch for every line, as a scan has it, while the lines change in length and depth.
TEST(LineFilters, SharpeningMatchesItsKernelsOnNoise) {
  SharpenScratch scratch;
  std::uint32_t seed = 12345;
  // The fixed seed makes a failure repeatable. Unsigned arithmetic wraps, and the shift drops the
  // lowest bits, which vary least in such a generator.
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
  // Five pixels is the least the four-row kernel can take, and six the shortest line that reaches
  // its general branch, at j = 3.
  for (const bool fourRows : {false, true})
    for (const std::uint8_t bits : {8, 16})
      for (const std::uint32_t pixels : {5u, 6u, 37u}) {
        const std::size_t width = bits / 8;
        const std::int64_t max = bits == 8 ? 255 : 65535;
        Bytes line(pixels * 3 * width);
        for (auto& b : line) b = static_cast<std::uint8_t>(next());
        // The input is copied out by channel first, because the filter overwrites the line.
        std::vector<std::vector<std::int64_t>> colours(3);
        for (std::uint32_t p = 0; p < pixels; ++p)
          for (int c = 0; c < 3; ++c) {
            const std::size_t at = (p * 3 + c) * width;
            colours[c].push_back(width == 2 ? line[at] | line[at + 1] << 8 : line[at]);
          }
        if (fourRows)
          Moving_Sharpening_4L(line, pixels, bits, scratch);
        else
          Moving_Sharpening(line, pixels, bits, scratch);
        for (std::uint32_t p = 0; p < pixels; ++p)
          for (int c = 0; c < 3; ++c) {
            const std::size_t at = (p * 3 + c) * width;
            const std::int64_t got = width == 2 ? line[at] | line[at + 1] << 8 : line[at];
            ASSERT_EQ(got, std::min(max, Reference(colours[c], p, fourRows)))
                << fourRows << " " << int(bits) << " " << pixels << " pixel " << p;
          }
      }
}

}  // namespace
}  // namespace film
