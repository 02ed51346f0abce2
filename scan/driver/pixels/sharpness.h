// A D1 scanner's lens softens towards both ends of its 216 mm line. A three-tap filter that grows stronger with the
// distance from a central zone makes up for it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PMDD {

// Whether the line reaches outside the zone that extends `halfWidth` millimetres to each side of the centre.
bool CheckSharpness(std::int64_t left, std::int64_t width, std::int64_t resolution, double halfWidth);

// One filter strength for each pixel of the line.
std::vector<double> MakeSharpnessTable(std::int64_t left, std::int64_t width, std::int64_t resolution,
                                       std::int64_t opticalResolution, double halfWidth, float strength);

// Sharpen as many 8-bit or 16-bit pixels as `line`, `out` and `table` all hold. The two lines must not overlap.
void DoSharpness(std::span<const std::uint8_t> line, std::span<std::uint8_t> out, std::span<const double> table,
                 std::size_t channels);
void DoHifiSharpness(std::span<const std::uint8_t> line, std::span<std::uint8_t> out, std::span<const double> table,
                     std::size_t channels);

}  // namespace PMDD
