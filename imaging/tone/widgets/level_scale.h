// The scales of the level indicators: 16-bit stored levels, 8-bit shown numbers, arrow positions on a strip of 235
// pixels, and gammas * 100 with their two-decimal texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tone {

inline constexpr std::int32_t kStripWidth = 235;
inline constexpr std::int32_t kLowestGamma = 10;
inline constexpr std::int32_t kHighestGamma = 999;

// The arrow position of a shown number 0..255, and the number of a position.
std::int32_t ArrowPosOfLevel(std::int32_t level);
std::int32_t LevelOfArrowPos(std::int32_t position);

// Mode 0: the gamma * 100 of a gamma arrow position between the outer arrows at left and right. Any other mode: the
// position of a gamma * 100.
std::int32_t CalculateGamma(int mode, std::int32_t value, std::int32_t left, std::int32_t right);

// The stored input shadow for a wanted one, below its highlight by the gap; and the others likewise.
std::int32_t ClampInputShadow(std::int32_t value, std::int32_t highlight);
std::int32_t ClampInputHighlight(std::int32_t value, std::int32_t shadow);
std::int32_t ClampOutputShadow(std::int32_t value, std::int32_t highlight);
std::int32_t ClampOutputHighlight(std::int32_t value, std::int32_t shadow);
std::int32_t ClampGamma(std::int32_t gamma);

// "1.00" for 100, whatever the locale.
std::string GammaText(std::int32_t gamma);
// The gamma * 100 of a typed text: by its digits when it lies within 0.10..9.99, so that no hundredth is lost.
std::int32_t GammaOfText(std::string_view text);
std::int32_t StringDoubleToLong(std::string_view text);

}  // namespace tone
