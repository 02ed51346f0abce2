/*
 * Sharpens scan lines with a strength that depends on the position across the document.
 * CheckSharpness tells whether a line leaves the central zone, MakeSharpnessTable works out one
 * strength per pixel, and the two filters apply that table to 8-bit or 16-bit samples. Positions
 * are pixels at the scan resolution, counted from the start of the 216 mm line.
 */
#include "scan/driver/pixels/sharpness.h"

#include <algorithm>
#include <limits>

#include "scan/driver/pixels/samples.h"

namespace PMDD {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kCentreMillimetres = 108;

double ToPixels(double millimetres, std::int64_t resolution) { return resolution * millimetres / kMillimetresPerInch; }

template <class Sample>
void Sharpen(std::span<const std::uint8_t> line, std::span<std::uint8_t> out, std::span<const double> table,
             std::size_t channels) {
  constexpr double kTop = std::numeric_limits<Sample>::max();
  const std::size_t pixels = std::min(std::min(line.size(), out.size()) / (channels * sizeof(Sample)), table.size());
  for (std::size_t x = 0; x < pixels; ++x) {
    const double k = table[x];
    const std::size_t before = x == 0 ? x : x - 1;
    // The first and last pixels stand in for their missing neighbours.
    const std::size_t after = x + 1 == pixels ? x : x + 1;
    for (std::size_t channel = 0; channel < channels; ++channel) {
      const auto at = [&](std::size_t pixel) { return LoadSample<Sample>(line.data(), pixel * channels + channel); };
      // The weights add up to 1, so even areas keep their value. With k = 0.5, the samples 100,
      // 120, 100 turn the middle one into 140. The 0.5 at the end rounds, and the clamp must come
      // before the cast because strong edges overshoot the sample's range.
      const double value = -k * at(before) + (1 + 2 * k) * at(x) - k * at(after) + 0.5;
      StoreSample(out.data(), x * channels + channel, static_cast<Sample>(std::clamp(value, 0.0, kTop)));
    }
  }
}

}  // namespace

bool CheckSharpness(std::int64_t left, std::int64_t width, std::int64_t resolution, double halfWidth) {
  return left <= ToPixels(kCentreMillimetres - halfWidth, resolution) ||
         left + width >= ToPixels(kCentreMillimetres + halfWidth, resolution);
}

std::vector<double> MakeSharpnessTable(std::int64_t left, std::int64_t width, std::int64_t resolution,
                                       std::int64_t opticalResolution, double halfWidth, float strength) {
  const double zoneStart = ToPixels(kCentreMillimetres - halfWidth, resolution);
  const double zoneEnd = ToPixels(kCentreMillimetres + halfWidth, resolution);
  const double lineEnd = ToPixels(2 * kCentreMillimetres, resolution);
  const double ratio = std::min(1.0, static_cast<double>(resolution) / opticalResolution);

  std::vector<double> table(width);
  for (std::int64_t i = 0; i < width; ++i) {
    const double x = left + i;
    double distance = 0;
    if (x <= zoneStart) {
      distance = zoneStart - x;
    } else if (x >= zoneEnd && x <= lineEnd) {
      distance = x - zoneEnd;
    }
    table[i] = strength * (distance * kMillimetresPerInch / resolution) * ratio;
  }
  return table;
}

void DoSharpness(std::span<const std::uint8_t> line, std::span<std::uint8_t> out, std::span<const double> table,
                 std::size_t channels) {
  Sharpen<std::uint8_t>(line, out, table, channels);
}

void DoHifiSharpness(std::span<const std::uint8_t> line, std::span<std::uint8_t> out, std::span<const double> table,
                     std::size_t channels) {
  Sharpen<std::uint16_t>(line, out, table, channels);
}

}  // namespace PMDD
