/*
 * Holds the arithmetic behind the level panel: levels to arrow positions and back, gamma to the
 * centre arrow's place and back, the limits, and gamma as text. The functions keep no state and
 * touch no control, so the caller passes in the other end of a pair to clamp against. Gamma is a
 * whole number of hundredths.
 */
#include "imaging/tone/widgets/level_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "imaging/tone/core/plugin_data.h"

namespace tone {
namespace {

// This is 65021, which leaves 514, or two box levels, below 65535.
constexpr std::int32_t kHighestShadow = 253 * 257;

std::int32_t Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

std::int32_t ArrowPosOfLevel(std::int32_t level) {
  return static_cast<std::int32_t>(std::ceil(kStripWidth * static_cast<double>(level) / 255.0));
}

std::int32_t LevelOfArrowPos(std::int32_t position) {
  return static_cast<std::int32_t>(std::floor(255.0 * position / kStripWidth));
}

std::int32_t CalculateGamma(int mode, std::int32_t value, std::int32_t left, std::int32_t right) {
  const double a = left + 4;
  const double span = static_cast<double>(right - 4) - (left + 4);
  // Gamma 1.00 puts the arrow halfway. With left 0 and right 208, a is 4 and span is 200: a value
  // of 100 gives 104, and 200 gives 54.
  if (mode != 0) return static_cast<std::int32_t>(std::floor(0.5 + a + span / std::pow(2.0, value / 100.0)));
  if (value <= a) return kHighestGamma;
  // No finite logarithm: the lowest gamma. Checked first, since an infinite or undefined result has no integer.
  const double ratio = span / (value - a);
  // This happens when the outer arrows stand eight pixels apart or closer.
  if (!(ratio > 0.0)) return kLowestGamma;
  const double gamma = std::ceil(100.0 * std::log10(ratio) / std::log10(2.0));
  if (!std::isfinite(gamma) || gamma < -1e9 || gamma > 1e9) return kLowestGamma;
  return static_cast<std::int32_t>(gamma);
}

std::int32_t ClampInputShadow(std::int32_t value, std::int32_t highlight) {
  value = std::clamp(value, 0, kHighestShadow);
  // The gap is checked after the range, so the other end has the last word.
  return value > highlight - kLevelGap ? highlight - kLevelGap : value;
}

std::int32_t ClampInputHighlight(std::int32_t value, std::int32_t shadow) {
  value = std::clamp(value, 2, 65535);
  return value < shadow + kLevelGap ? shadow + kLevelGap : value;
}

std::int32_t ClampOutputShadow(std::int32_t value, std::int32_t highlight) {
  value = std::clamp(value, 0, 65535);
  return value > highlight - kLevelGap ? highlight - kLevelGap : value;
}

std::int32_t ClampOutputHighlight(std::int32_t value, std::int32_t shadow) {
  value = std::clamp(value, 0, 65535);
  return value < shadow + kLevelGap ? shadow + kLevelGap : value;
}

std::int32_t ClampGamma(std::int32_t gamma) {
  if (gamma <= 9) return kLowestGamma;
  return gamma > kHighestGamma ? kHighestGamma : gamma;
}

std::string GammaText(std::int32_t gamma) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, gamma / 100.0, std::chars_format::fixed, 2);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

std::int32_t StringDoubleToLong(std::string_view text) {
  if (text.empty()) return 0;
  // Reads fixed places of the form d.dd: "1.25" gives 100 + 20 + 5. The character at index 1 is
  // skipped unread.
  std::int32_t value = Digit(text[0]) * 100;
  if (text.size() > 2) value += Digit(text[2]) * 10;
  if (text.size() > 3) value += Digit(text[3]);
  return value;
}

std::int32_t GammaOfText(std::string_view text) {
  // Read as a decimal number the way a C library reads the leading part of a text, without its locale.
  double number = 0.0;
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  std::from_chars(text.data() + start, text.data() + text.size(), number, std::chars_format::fixed);
  const double product = number * 100.0;
  // The negated test also catches NaN, which has no integer form and becomes 0.
  if (!(product > -1e9 && product < 1e9)) return product > 0 ? kHighestGamma + 1 : 0;
  const auto truncated = static_cast<std::int32_t>(product);
  // The digits are read from the text because the product can fall just short: 1.15 * 100 comes to
  // 114.99999999999999 and truncates to 114, where the digits give 115.
  if (truncated >= kLowestGamma && truncated <= kHighestGamma) return StringDoubleToLong(text);
  return truncated;
}

}  // namespace tone
