/*
 * Feeds the line reorderer synthetic raw lines in which every sample carries the number of the
 * image line it belongs to, so a correctly assembled line holds one value throughout. Both tests
 * follow the same order of calls: configure, Split until the fill is complete, then Split, Combine
 * and Shift for each line that comes out. The second test interleaves two streams, as a dual-light
 * scan does.
 */
#include "interpreters/film/reorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace film {
namespace {

// Raw line n as the sensor sees image lines: each colour row and staggered row behind the first by its distance.
std::vector<std::uint8_t> RawLine(int mode, std::uint32_t n, std::uint32_t gap, std::uint32_t pair, std::uint32_t quad,
                                  std::uint32_t start, std::uint32_t pixels) {
  std::vector<std::uint8_t> line(pixels * 3);
  for (std::uint32_t i = 0; i < pixels; ++i) {
    std::uint32_t rowOffset = 0;
    // The sensor row follows from the element's absolute position, start + i, so an odd start
    // swaps the two rows along the line.
    if (mode == 1) rowOffset = (start + i) % 2 == 0 ? 0 : pair;
    if (mode == 0) {
      constexpr std::uint32_t kRowOf[4] = {1, 3, 0, 2};  // elements 2, 0, 3, 1 on rows A, B, C, D
      const std::uint32_t offsets[4] = {0, pair, quad, pair + quad};
      rowOffset = offsets[kRowOf[(start + i) % 4]];
    }
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
      // Slot 2 is the leading colour row and slot 0 trails it by two gaps.
      const std::uint32_t behind = (2 - slot) * gap + rowOffset;
      // Numbers start at 1, leaving 0 for rows that have not reached the image yet. The comparison
      // also keeps the unsigned subtraction from wrapping.
      line[i * 3 + slot] = static_cast<std::uint8_t>(n >= behind ? n - behind + 1 : 0);
    }
  }
  return line;
}

TEST(LineReorder, AssemblesEveryImageLineWhole) {
  struct Case {
    int mode;
    std::uint32_t gap, pair, quad, start;
  };
  // The starts cover both parities for two rows (843 and 842) and remainders 0 and 3 for four rows
  // (1684 and 1687).
  for (const Case c : {Case{2, 10, 0, 0, 431}, Case{1, 80, 8, 0, 843}, Case{1, 80, 8, 0, 842},
                       Case{0, 160, 16, 80, 1684}, Case{0, 160, 16, 80, 1687}}) {
    LineReorder reorder;
    // 13 is no multiple of 2 or 4, so the line ends inside a group of staggered elements.
    constexpr std::uint32_t kPixels = 13;
    reorder.Configure(c.mode, c.gap, c.pair, c.quad, c.start, kPixels, 1);
    std::uint32_t n = 0;
    for (; reorder.RawLines() < reorder.FillLines(); ++n)
      reorder.Split(RawLine(c.mode, n, c.gap, c.pair, c.quad, c.start, kPixels));
    for (std::uint32_t m = 0; m < 20; ++m, ++n) {
      reorder.Split(RawLine(c.mode, n, c.gap, c.pair, c.quad, c.start, kPixels));
      std::vector<std::uint8_t> out(kPixels * 3);
      reorder.Combine(out);
      reorder.Shift();
      EXPECT_EQ(out, std::vector<std::uint8_t>(kPixels * 3, static_cast<std::uint8_t>(m + 1)))
          << "mode " << c.mode << " start " << c.start << " line " << m;
    }
  }
}

}  // namespace
}  // namespace film

namespace film {
namespace {

TEST(LineReorder, AssemblesBothStreamsOfADualLightScanInTurn) {
  constexpr std::uint32_t kGap = 3, kPixels = 5;
  // Raw line n belongs to the main stream when even, to the second when odd; each colour row lags by the gap in
  // lines of its own stream.
  const auto raw = [](std::uint32_t n) {
    std::vector<std::uint8_t> line(kPixels * 3);
    // The streams number their lines from 1 and from 101, far enough apart that a sample from the
    // wrong one shows.
    const std::uint32_t t = n / 2, base = n % 2 == 0 ? 1 : 101;
    for (std::uint32_t i = 0; i < kPixels; ++i)
      for (std::uint32_t slot = 0; slot < 3; ++slot) {
        const std::uint32_t behind = (2 - slot) * kGap;
        line[i * 3 + slot] = static_cast<std::uint8_t>(t >= behind ? base + t - behind : 0);
      }
    return line;
  };
  LineReorder reorder;
  reorder.ConfigureDualLight(kGap, kPixels, 1);
  ASSERT_EQ(reorder.FillLines(), 4 * kGap + 1);
  std::uint32_t n = 0;
  for (; reorder.RawLines() < reorder.FillLines(); ++n) reorder.Split(raw(n));
  std::uint32_t mainLines = 0, secondLines = 0;
  for (int k = 0; k < 12; ++k, ++n) {
    reorder.Split(raw(n));
    // Asked before Combine and Shift, so that it refers to the line about to be assembled.
    const bool second = reorder.SecondStreamDue();
    std::vector<std::uint8_t> out(kPixels * 3);
    reorder.Combine(out);
    reorder.Shift();
    const std::uint8_t expected = second ? 101 + secondLines++ : 1 + mainLines++;
    EXPECT_EQ(out, std::vector<std::uint8_t>(kPixels * 3, expected)) << k;
  }
  EXPECT_EQ(mainLines, 6u);
}

}  // namespace
}  // namespace film
