#include "imaging/filters/focus/unsharp_curves.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace imgflt {
namespace {

constexpr int kLevels = 256;
constexpr int kTop = kLevels - 1;

using ToneCurve = std::span<const std::uint8_t, kLevels>;
using Curve = std::array<double, kLevels>;

std::uint32_t Round(double value) { return static_cast<std::uint32_t>(std::min(value + 0.5, double{UINT32_MAX})); }

// A moving mean whose window shrinks towards both ends.
Curve SmoothCurve(const Curve& in, int radius) {
  Curve out;
  for (int i = 0; i < kLevels; ++i) {
    const int reach = std::min({radius, i, kTop - i});
    out[i] = std::accumulate(in.begin() + i - reach, in.begin() + i + reach + 1, 0.0) / (2 * reach + 1);
  }
  return out;
}

// The limit at each input level: the curve's slope against that of a gamma of 1.8, scaled.
Curve MakeLevelLimits(ToneCurve curve, double scale) {
  Curve raw;
  std::ranges::copy(curve, raw.begin());
  // Takes out the steps of rounding to whole levels, and no more than that.
  Curve smooth = SmoothCurve(raw, 2);
  for (int i = 1; i < kTop; ++i) smooth[i] = std::clamp(smooth[i], raw[i] - 0.5, raw[i] + 0.5);

  const auto reference = [](int level) { return 255 * std::pow(level / 255.0, 1.8); };
  Curve slope;
  for (int i = 1; i < kTop; ++i) {
    slope[i] = std::abs((smooth[i + 1] - smooth[i - 1]) / (reference(i + 1) - reference(i - 1)));
  }
  slope[0] = std::max(0.0, 2 * slope[1] - slope[2]);
  slope[kTop] = std::max(0.0, 2 * slope[kTop - 1] - slope[kTop - 2]);

  for (double& limit : slope) limit = std::clamp(limit * scale, 1.0, 2040.0);
  return slope;
}

// The limit of each output level that the curve reaches anywhere but on a flat stretch.
std::map<int, double> MarkFlatLevels(ToneCurve curve, const Curve& limits) {
  std::map<int, double> named;
  for (int i = 0; i < kLevels; ++i) {
    const bool flat = curve[std::max(i - 1, 0)] == curve[i] && curve[i] == curve[std::min(i + 1, kTop)];
    if (!flat) named.emplace(curve[i], limits[i]);
  }
  return named;
}

// Fills in the output levels between and beyond the named ones.
ClipTable MapToOutputLevels(const std::map<int, double>& named) {
  ClipTable levels;
  for (int level = 0; level < kLevels; ++level) {
    const auto above = named.upper_bound(level);
    if (above == named.begin() || above == named.end()) {
      levels[level] = Round(above == named.end() ? named.rbegin()->second : above->second);
      continue;
    }
    const auto [from, low] = *std::prev(above);
    const auto [to, high] = *above;
    levels[level] = Round(low + (high - low) * (level - from) / (to - from));
  }
  return levels;
}

// A level takes the largest limit that reaches it, but at most twice its own.
Curve SpreadLimits(const ClipTable& levels) {
  ClipTable peak{};
  for (int i = 0; i < kLevels; ++i) {
    const int reach = Round(levels[i] * 0.5);
    for (int j = std::max(i - reach, 0); j <= std::min(i + reach, kTop); ++j) peak[j] = std::max(peak[j], levels[i]);
  }
  Curve spread;
  for (int i = 0; i < kLevels; ++i) {
    const double own = levels[i];
    const double ratio = peak[i] / own;
    spread[i] = ratio <= 2 ? own * ratio : own * (ratio + 2) / ratio;
  }
  return spread;
}

}  // namespace

ClipTable MakeClipTable(ToneCurve curve, double scale) {
  ClipTable table;
  const std::map<int, double> named = MarkFlatLevels(curve, MakeLevelLimits(curve, scale));
  if (named.empty()) {
    table.fill(std::max(Round(scale), 1u));
  } else {
    std::ranges::transform(SmoothCurve(SpreadLimits(MapToOutputLevels(named)), 4), table.begin(), Round);
  }
  return table;
}

std::uint32_t ClipLevel(const ClipTable& table, std::uint32_t level) {
  const std::uint32_t i = level / 257;
  if (i >= 255) return table[255];
  const std::uint64_t fraction = level % 257;
  return (table[i] * (257 - fraction) + table[i + 1] * fraction) / 257;
}

double LimitFactor(const LimitPoints& points, std::uint32_t value) {
  if (value > points.highValue) return std::min(points.aboveFactor / 10000.0, 1.0);
  if (value < points.lowValue || points.lowValue == points.highValue) return 1.0;
  const double low = points.lowFactor / 10000.0;
  const double high = points.highFactor / 10000.0;
  return std::clamp(low + (high - low) * (value - points.lowValue) / (points.highValue - points.lowValue), 0.0, 1.0);
}

}  // namespace imgflt
