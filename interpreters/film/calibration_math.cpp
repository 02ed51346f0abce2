/*
 * Reduces lines of calibration samples to sums, extremes and averages, and smooths a black-shading
 * line. Input of 16-bit samples held as bytes goes through Words, which decodes each one and hands
 * it to a lambda, while the other routines loop directly. Counts are cut to what the spans hold,
 * so a short buffer shortens the work instead of failing. Accumulators belong to the caller and
 * carry over between calls, so they need a starting value before the first line.
 */
#include "interpreters/film/calibration_math.h"

#include <algorithm>
#include <vector>

namespace film::calibration {

namespace {

// No routine reads past its data, whatever count it is given.
std::uint32_t Bounded(std::size_t available, std::uint32_t n) {
  // Compared as size_t, so a very large size is not truncated first; the result is at most n and
  // fits 32 bits.
  return static_cast<std::uint32_t>(std::min<std::size_t>(available, n));
}

std::uint32_t Word(Bytes8 data, std::size_t i) { return data[2 * i] | data[2 * i + 1] << 8; }

// Halving the size drops an unpaired last byte: 5 bytes give two words.
template <class Step>
void Words(Bytes8 data, std::uint32_t n, Step step) {
  n = Bounded(data.size() / 2, n);
  for (std::uint32_t i = 0; i < n; ++i) step(i, Word(data, i));
}

}  // namespace

std::uint32_t Sum_8_data(Bytes8 data, std::uint32_t n) {
  n = Bounded(data.size(), n);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}

std::uint32_t Sum_16_data(Bytes8 data, std::uint32_t n) {
  std::uint32_t sum = 0;
  Words(data, n, [&](std::uint32_t, std::uint32_t v) { sum += v; });
  return sum;
}

std::uint32_t Sum_16_data_Odd(Bytes8 data, std::uint32_t n) {
  std::uint32_t sum = 0;
  // An odd n loses its last value, so n = 5 adds positions 0 and 2 only.
  Words(data, n / 2 * 2, [&](std::uint32_t i, std::uint32_t v) { sum += i % 2 == 0 ? v : 0; });
  return sum;
}

std::uint32_t Sum_16_data_Even(Bytes8 data, std::uint32_t n) {
  std::uint32_t sum = 0;
  Words(data, n / 2 * 2, [&](std::uint32_t i, std::uint32_t v) { sum += i % 2 == 1 ? v : 0; });
  return sum;
}

std::uint32_t Max_8_data(Bytes8 data, std::uint32_t n) {
  n = Bounded(data.size(), n);
  // The test for 0 is needed because max_element on an empty range returns its end, which must not
  // be dereferenced.
  return n == 0 ? 0 : *std::max_element(data.begin(), data.begin() + n);
}

std::uint32_t Min_8_data(Bytes8 data, std::uint32_t n) {
  n = Bounded(data.size(), n);
  return n == 0 ? 255 : *std::min_element(data.begin(), data.begin() + n);
}

std::uint32_t Max_16_data(Bytes8 data, std::uint32_t n) {
  std::uint32_t best = 0;
  Words(data, n, [&](std::uint32_t, std::uint32_t v) { best = std::max(best, v); });
  return best;
}

std::uint32_t Min_16_data(Bytes8 data, std::uint32_t n) {
  std::uint32_t best = 65535;
  Words(data, n, [&](std::uint32_t, std::uint32_t v) { best = std::min(best, v); });
  return best;
}

void Sum_8_to_16(std::span<std::uint16_t> acc, Bytes8 data, std::uint32_t n) {
  n = Bounded(std::min(acc.size(), data.size()), n);
  // From zero, 257 additions of 255 reach exactly 65535; one more wraps.
  for (std::uint32_t i = 0; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + data[i]);
}

void Sum_16_to_32(std::span<std::uint32_t> acc, Bytes8 data, std::uint32_t n) {
  Words(data, Bounded(acc.size(), n), [&](std::uint32_t i, std::uint32_t v) { acc[i] += v; });
}

void Ave_16_to_8(std::span<std::uint8_t> out, std::span<const std::uint16_t> acc, std::uint32_t n,
                 std::uint16_t count) {
  // With a zero count `out` keeps its old content. Otherwise the quotient is truncated, so 1023
  // over 4 gives 255.
  if (count == 0) return;
  n = Bounded(std::min(out.size(), acc.size()), n);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(acc[i] / count);
}

void Ave_32_to_16(std::span<std::uint16_t> out, std::span<const std::uint32_t> acc, std::uint32_t n,
                  std::uint32_t count) {
  if (count == 0) return;
  n = Bounded(std::min(out.size(), acc.size()), n);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(acc[i] / count);
}

void Max_16_to_16(std::span<std::uint16_t> acc, std::span<const std::uint16_t> data, std::uint32_t n) {
  n = Bounded(std::min(acc.size(), data.size()), n);
  for (std::uint32_t i = 0; i < n; ++i) acc[i] = std::max(acc[i], data[i]);
}

void Max_8_to_8(std::span<std::uint8_t> acc, Bytes8 data, std::uint32_t n) {
  n = Bounded(std::min(acc.size(), data.size()), n);
  for (std::uint32_t i = 0; i < n; ++i) acc[i] = std::max(acc[i], data[i]);
}

void Black_Shading_average(std::uint32_t pixels, std::span<std::uint16_t> black, std::uint8_t mode) {
  pixels = Bounded(black.size() / 3, pixels);
  // Neighbours are read from this copy, since `black` is overwritten as the loop advances and
  // later means would otherwise include smoothed values.
  const std::vector<std::uint16_t> copy(black.begin(), black.begin() + std::size_t{pixels} * 3);
  const std::uint32_t c = mode == 0 ? 4 : mode == 1 ? 2 : 1;
  constexpr std::uint32_t kExcluded = 12800;
  for (std::uint32_t colour = 0; colour < 3; ++colour) {
    // One last result per sensor row, started afresh for each colour. The first limit is therefore
    // 1536 + 12800, and a sample of 14336 is already left out.
    std::vector<std::uint32_t> running(c, 1536);
    for (std::uint32_t j = 0; j < pixels; ++j) {
      // The window is 25 samples before, the pixel itself and 24 after, cut at the ends of the
      // line. With c = 4 and j = 10, left is 2, so k starts at 2 and stays on the same row.
      const std::uint32_t left = j < 25 * c ? j / c : 25;
      const std::uint32_t right = j + 25 * c < pixels ? 24 : (pixels - 1 - j) / c;
      std::uint32_t& row = running[j % c];
      std::uint64_t sum = 0;
      std::uint32_t count = 0;
      for (std::uint32_t k = j - c * left; k <= j + c * right; k += c) {
        const std::uint32_t v = copy[std::size_t{k} * 3 + colour];
        if (v < row + kExcluded) sum += v, ++count;
      }
      // If no sample passes, the result is 0 and the row's next limit drops to 12800.
      row = count == 0 ? 0 : static_cast<std::uint32_t>(sum / count);
      black[std::size_t{j} * 3 + colour] = static_cast<std::uint16_t>(row);
    }
  }
}

}  // namespace film::calibration
