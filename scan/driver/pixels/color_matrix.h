// Colour matrices in whole numbers, for the scanner or for correction on the host.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scan/driver/api/hardware_info.h"
#include "scan/driver/pixels/convert.h"

namespace PMDD {

using RoundedMatrix = std::array<std::int32_t, 9>;  // row by row

inline constexpr std::int32_t kMatrixScale = 32;  // stands for 1.0
inline constexpr RoundedMatrix kIdentityMatrix = {kMatrixScale, 0, 0, 0, kMatrixScale, 0, 0, 0, kMatrixScale};

// Rounds so that each row keeps summing to `scale` where it can: gray must stay gray.
RoundedMatrix RoundCCT(std::int32_t scale, const ColorMatrix& matrix);

// Sign and magnitude, limited to -127 to 127.
std::uint8_t IntToCPT(std::int32_t value);

// The parameter of ESC m: column by column, in the order green, red, blue.
std::array<std::uint8_t, 9> GetColorCoeffFromProfileMatrix(const ColorMatrix& matrix);

// Correct 24-bit and 48-bit pixels in place. `order` says whether they start with blue.
void ColorCorrect(std::span<std::uint8_t> pixels, const RoundedMatrix& matrix, ColorOrderType order);
void HifiColorCorrect(std::span<std::uint8_t> pixels, const RoundedMatrix& matrix, ColorOrderType order);

}  // namespace PMDD
