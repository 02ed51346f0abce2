/*
 * Checks DustRemover in three ways: on a hand-made streak, against a slow reference on random
 * pictures, and on calls it must refuse. Cleaned feeds a picture through ImageClean line by line,
 * while Reference filters the whole picture at once, and the two results must match sample for
 * sample.
 */
#include "interpreters/frame/api/dust_remover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace interpreter {
namespace {

using Line = std::vector<int>;
using Image = std::vector<Line>;

Image Cleaned(const Image& image, int bits, const DustSettings& settings) {
  DustRemover remover;
  Image result;
  const std::size_t samples = image[0].size();
  // Runs one step past the last line, because each call replaces the line it is given with the
  // cleaned line before it. The first call has no result to keep, and the extra one feeds zeros to
  // flush the last line.
  for (std::uint32_t y = 0; y <= image.size(); ++y) {
    std::vector<std::uint8_t> bytes;
    for (const int sample : y < image.size() ? image[y] : Line(samples)) {
      bytes.push_back(sample & 0xFF);
      if (bits == 16) bytes.push_back(sample >> 8);
    }
    EXPECT_TRUE(remover.ImageClean(bytes, samples / 3, bits, settings, y, image.size()));
    if (y == 0) continue;
    Line& line = result.emplace_back(samples);
    for (std::size_t s = 0; s < samples; ++s) line[s] = bits == 8 ? bytes[s] : bytes[2 * s] | bytes[2 * s + 1] << 8;
  }
  return result;
}

// The same filter, on a whole picture and with no thought for speed.
Image Reference(const Image& image, int bits, const DustSettings& settings) {
  const int height = image.size(), size = image[0].size();
  // Averages samples of one colour, which lie three apart, over the given rows. Neighbours outside
  // the row are left out of the count, so the edges use two columns.
  const auto mean = [&](const Image& from, int top, int bottom, int s) {
    int sum = 0, count = 0;
    for (int y = top; y <= bottom; ++y) {
      for (const int t : {s - 3, s, s + 3}) {
        if (t >= 0 && t < size) sum += from[y][t], ++count;
      }
    }
    return sum / count;
  };
  const auto detail = [&](int y, int s) { return image[y][s] - mean(image, y, y, s); };
  // A streak must stand out from its own colour two and four pixels away and from the other
  // colours of its pixel, with the same sign in three rows.
  const auto isStreak = [&](int y, int s) {
    const int here = detail(y, s);
    double product = 1;
    bool found = true;
    for (const int t : {s - 12, s - 6, s + 6, s + 12}) found &= std::abs(here) * 0.75 > std::abs(detail(y, t));
    for (int t = s - s % 3; t < s - s % 3 + 3; ++t) {
      if (t == s) continue;
      found &= std::abs(here) * (settings.irCleaning ? 5 : 7) > std::abs(detail(y, t)) * 10;
      for (const int row : {y - 1, y, y + 1}) {
        // Multiplies six differences, two colours in three rows. For 16 bits they are either
        // scaled down to 8-bit size here or, with irCleaning, the threshold is raised below.
        product *= std::abs(detail(row, s) - detail(row, t)) / (bits == 16 && !settings.irCleaning ? 256 : 1);
        // The factor 1.0 moves the product to double, since two 16-bit details could overflow an
        // int.
        found &= 1.0 * detail(row, s) * here > 0;
      }
    }
    return found && product > settings.thresholds[s % 3] * (bits == 16 && settings.irCleaning ? 256.0 : 1.0);
  };

  Image repaired = image;
  for (int y = 0; y < height && height > 2; ++y) {
    Line& x = repaired[y];
    for (int s = 12; s < size - 15; ++s) {
      // The row is repaired in place, so the left neighbour may already be a repaired value,
      // whereas isStreak reads the untouched picture.
      const int average = (x[s - 3] + x[s + 3]) / 2;
      const bool worse = std::abs(x[s + 3] - (x[s] + x[s + 6]) / 2) < std::abs(x[s] - average);
      // The test is centred one row up, but not above row 1, so that the rows on both sides of the
      // centre exist.
      if (worse && isStreak(std::max(y - 1, 1), s)) x[s] = average;
    }
  }
  Image result = repaired;
  for (int y = 1; y < height - 1 && settings.twoPass; ++y) {
    for (int s = 0; s < size; ++s) {
      int shared = 0;
      // Sums how far the three colours lie from their means; adding a third of it back keeps
      // detail they share and smooths what differs between them.
      for (int t = s - s % 3; t < s - s % 3 + 3; ++t) shared += repaired[y][t] - mean(repaired, y - 1, y + 1, t);
      result[y][s] = std::clamp(mean(repaired, y - 1, y + 1, s) + shared / 3, 0, (1 << bits) - 1);
    }
  }
  result.front() = image.front();
  result.back() = image.back();
  return result;
}

// By the reference's arithmetic the streak has a detail of 60 - 20 = 40 against 0 in the other
// colours, so the product is 40 to the sixth power, far above 30000. The grey line has equal
// detail in all colours and fails the test.
TEST(DustRemover, TakesOutAStreakOfOneColourAndKeepsAGreyLine) {
  Image image(6, Line(3 * 30, 100));
  for (Line& line : image) std::fill_n(line.begin() + 3 * 20, 3, 200);
  Image expected = image;
  for (Line& line : image) line[3 * 8 + 1] = 160;
  expected.front() = image.front();
  expected.back() = image.back();
  EXPECT_EQ(Cleaned(image, 8, {.thresholds = {30000, 30000, 30000}}), expected);
}

TEST(DustRemover, AgreesWithThePlainFilterOnNoise) {
  std::mt19937 random(1);
  for (const auto& [width, height] : {std::pair{5, 4}, {10, 1}, {11, 2}, {12, 3}, {131, 24}}) {
    for (int variant = 0; variant < 16; ++variant) {
      // The variant's bits pick the sample size, the two switches and the value range: with bit 3
      // clear, values stay below 16 or 4096.
      const int bits = variant & 1 ? 16 : 8;
      const DustSettings settings{{5, 30000, 16777215}, (variant & 2) != 0, (variant & 4) != 0};
      Image image(height, Line(3 * width));
      for (Line& line : image)
        std::ranges::generate(line, [&] { return random() % (1 << (variant & 8 ? bits : bits - 4)); });
      EXPECT_EQ(Cleaned(image, bits, settings), Reference(image, bits, settings)) << width << " " << variant;
    }
  }
}

TEST(DustRemover, RefusesLinesThatDoNotContinueAStream) {
  DustRemover remover;
  std::vector<std::uint8_t> line(60, 7);
  EXPECT_FALSE(remover.ImageClean(line, 20, 8, {}, 1, 9));
  EXPECT_FALSE(remover.ImageClean(line, 4, 8, {}, 0, 9));
  EXPECT_FALSE(remover.ImageClean(line, 20, 16, {}, 0, 9));
  EXPECT_TRUE(remover.ImageClean(line, 10, 8, {}, 0, 9));
  EXPECT_FALSE(remover.ImageClean(line, 20, 8, {}, 1, 9));
  EXPECT_EQ(line, std::vector<std::uint8_t>(60, 7));
}

}  // namespace
}  // namespace interpreter
