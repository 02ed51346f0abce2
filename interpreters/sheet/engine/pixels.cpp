/*
 * Turns raw sensor lines into usable samples, in place. The two reorder functions first copy the
 * colour planes, since interleaving overwrites samples that are still to be read, and then
 * optionally apply the matrix; the 8-bit one takes its products from a table, the 16-bit one
 * computes them. The edge filling works apart from them, on a single row of a white measurement,
 * and replaces the dark ends by a local mean.
 */
#include "interpreters/sheet/engine/pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sheet {
namespace {

// Rows red, green and blue out; columns red, green and blue in.
constexpr float kMatrix[3][3] = {{1.0037f, 0.0023f, 0.006f}, {0.006f, 1.0364f, -0.0424f}, {0.0107f, -0.1399f, 1.1292f}};

// The added 0.5 makes the callers' truncation round to nearest.
float Corrected(int c, float r, float g, float b) {
  return kMatrix[c][0] * r + kMatrix[c][1] * g + kMatrix[c][2] * b + 0.5f;
}

// Every product of an 8-bit sample with a matrix entry, so that a pixel costs lookups and additions in the same order
// and precision as the direct sum.
struct Products {
  std::array<std::array<std::array<float, 256>, 3>, 3> table;
  Products() {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) {
        for (int v = 0; v < 256; ++v) table[c][k][v] = kMatrix[c][k] * static_cast<float>(v);
      }
    }
  }
};

// Clamps before the cast, since converting an out-of-range float to an integer type is undefined.
std::uint8_t Clamp8(float value) {
  value = std::trunc(value);
  return static_cast<std::uint8_t>(value <= 0.f ? 0.f : value >= 255.f ? 255.f : value);
}

}  // namespace

void ReorderColour8(std::span<std::uint8_t> line, std::int64_t pixels, bool correct) {
  // Built once, on the first call, and read-only from then on.
  static const Products products;
  const auto n = static_cast<std::size_t>(pixels);
  // A line too short for three full planes is left untouched.
  if (line.size() < 3 * n) return;
  // A scratch copy of the line's own: storage kept per thread would pin the interpreter in memory after its host
  // unloads it, and a reload would find the old state.
  const std::vector<std::uint8_t> planes(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(3 * n));
  const std::uint8_t* red = planes.data();
  const std::uint8_t* green = red + n;
  const std::uint8_t* blue = green + n;
  std::uint8_t* out = line.data();
  if (!correct) {
    for (std::size_t x = 0; x < n; ++x) {
      out[3 * x] = red[x];
      out[3 * x + 1] = green[x];
      out[3 * x + 2] = blue[x];
    }
    return;
  }
  const auto& t = products.table;
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t r = red[x], g = green[x], b = blue[x];
    // Negative entries can push a sum below zero: green 200 alone gives -27.5 for blue, which
    // becomes 0.
    for (int c = 0; c < 3; ++c) out[3 * x + c] = Clamp8(t[c][0][r] + t[c][1][g] + t[c][2][b] + 0.5f);
  }
}

void ReorderColour16(std::span<std::uint8_t> line, std::int64_t pixels, bool correct) {
  const auto n = static_cast<std::size_t>(pixels);
  if (line.size() < 6 * n) return;
  std::vector<std::uint16_t> planes(3 * n);
  // Samples are put together byte by byte, so the host's byte order and the line's alignment do
  // not matter.
  for (std::size_t i = 0; i < 3 * n; ++i) planes[i] = static_cast<std::uint16_t>(line[2 * i] | line[2 * i + 1] << 8);
  std::uint8_t* out = line.data();
  for (std::size_t x = 0; x < n; ++x) {
    const float r = planes[x], g = planes[n + x], b = planes[2 * n + x];
    const std::array<float, 3> in = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      // A 16-bit sample fits a float exactly, so without correction it comes out unchanged.
      float value = in[c];
      if (correct) value = std::clamp(std::trunc(Corrected(c, r, g, b)), 0.f, 65535.f);
      const auto sample = static_cast<std::uint32_t>(value);
      out[6 * x + 2 * c] = static_cast<std::uint8_t>(sample);
      out[6 * x + 2 * c + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
  }
}

}  // namespace sheet

namespace sheet {
namespace {

constexpr std::uint16_t kUncovered = 7680;

// The range is cut to the row, and an empty one gives 0.
std::uint16_t Mean(std::span<const std::uint16_t> row, std::int64_t first, std::int64_t count) {
  first = std::clamp<std::int64_t>(first, 0, static_cast<std::int64_t>(row.size()));
  count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(row.size()) - first);
  if (count == 0) return 0;
  std::int64_t sum = 0;
  for (std::int64_t i = first; i < first + count; ++i) sum += row[i];
  return static_cast<std::uint16_t>(sum / count);
}

}  // namespace

void FillUncoveredEdges(std::span<std::uint16_t> row, int resolution) {
  const bool high = resolution > 300;
  const std::int64_t scale = high ? 2 : 1, run = 3 * scale, inset = 3 * scale, width = 10 * scale;
  const auto size = static_cast<std::int64_t>(row.size());
  // Leftwards from inside the sheet.
  std::int64_t left = -1, count = 0;
  // An empty row starts at -1, so neither search runs and nothing is filled.
  const std::int64_t leftStart = std::min<std::int64_t>(high ? 530 : 315, size - 1);
  for (std::int64_t i = leftStart; i >= 0 && i > leftStart - (high ? 405 : 203); --i) {
    if (row[i] > kUncovered) {
      count = 0;
      continue;
    }
    // Follows every dark sample, so the edge counts as found even if the full run is never
    // reached; a bright sample resets the count but not left.
    left = i;
    if (++count == run) break;
  }
  // Rightwards.
  std::int64_t right = -1;
  count = 0;
  for (std::int64_t i = high ? 4908 : 2504; i < std::min<std::int64_t>(size, high ? 5400 : 2700); ++i) {
    if (row[i] > kUncovered) {
      count = 0;
      continue;
    }
    right = i;
    if (++count == run) break;
  }
  if (left >= 0) {
    // With a run of 3 ending at 98, the mean covers 101 to 110 and replaces 0 to 103, so the
    // samples next to the edge go too.
    const std::uint16_t mean = Mean(row, left + inset, width);
    for (std::int64_t i = 0; i < std::min(size, left + 2 * run); ++i) row[i] = mean;
  }
  if (right >= 0) {
    // The mirror image: right at 2602 averages 2590 to 2599 and fills from 2596 on.
    const std::uint16_t mean = Mean(row, right - inset - width + 1, width);
    for (std::int64_t i = std::max<std::int64_t>(0, right - 2 * run); i < size; ++i) row[i] = mean;
  }
}

}  // namespace sheet
