// The reductions that the calibrations apply to their lines: sums, extremes, accumulation, averages, and the
// smoothing of the black-shading line along each staggered sensor row. 16-bit samples in byte arrays are little-endian.
#pragma once

#include <cstdint>
#include <span>

namespace film::calibration {

using Bytes8 = std::span<const std::uint8_t>;

std::uint32_t Sum_8_data(Bytes8 data, std::uint32_t n);
std::uint32_t Sum_16_data(Bytes8 data, std::uint32_t n);
// The values at even positions (0, 2, 4 ...) and at odd ones, n / 2 of each.
std::uint32_t Sum_16_data_Odd(Bytes8 data, std::uint32_t n);
std::uint32_t Sum_16_data_Even(Bytes8 data, std::uint32_t n);
std::uint32_t Max_8_data(Bytes8 data, std::uint32_t n);   // 0 for no data
std::uint32_t Min_8_data(Bytes8 data, std::uint32_t n);   // 255 for no data
std::uint32_t Max_16_data(Bytes8 data, std::uint32_t n);  // 0 for no data
std::uint32_t Min_16_data(Bytes8 data, std::uint32_t n);  // 65535 for no data

void Sum_8_to_16(std::span<std::uint16_t> acc, Bytes8 data, std::uint32_t n);  // wraps at 16 bits
void Sum_16_to_32(std::span<std::uint32_t> acc, Bytes8 data, std::uint32_t n);
void Ave_16_to_8(std::span<std::uint8_t> out, std::span<const std::uint16_t> acc, std::uint32_t n, std::uint16_t count);
void Ave_32_to_16(std::span<std::uint16_t> out, std::span<const std::uint32_t> acc, std::uint32_t n,
                  std::uint32_t count);
void Max_16_to_16(std::span<std::uint16_t> acc, std::span<const std::uint16_t> data, std::uint32_t n);
void Max_8_to_8(std::span<std::uint8_t> acc, Bytes8 data, std::uint32_t n);

// Each sample becomes the mean of up to 50 neighbours on its own sensor row (every fourth pixel in sensor mode 0,
// every second in mode 1), leaving out those 12800 or more above the row's last result: specks and hot elements.
// `black` holds pixels x 3 values.
void Black_Shading_average(std::uint32_t pixels, std::span<std::uint16_t> black, std::uint8_t mode);

}  // namespace film::calibration
