// Pixel work on the sensor's lines: its three colour planes become interleaved pixels, corrected by a fixed matrix.
#pragma once

#include <cstdint>
#include <span>

namespace sheet {

// `line` holds the red, green and blue planes of `pixels` samples each; afterwards it holds red, green, blue per
// pixel. With `correct` each pixel goes through the colour matrix, rounded and clamped.
void ReorderColour8(std::span<std::uint8_t> line, std::int64_t pixels, bool correct);
// The same with 16-bit little-endian samples.
void ReorderColour16(std::span<std::uint8_t> line, std::int64_t pixels, bool correct);

}  // namespace sheet

namespace sheet {

// One row of 16-bit samples of a white measurement over the whole sensor: the elements beyond the calibration sheet's
// edges, where it reads dark, take the mean of the sheet just inside the edge. An edge where nothing dark is seen is
// left as it is.
void FillUncoveredEdges(std::span<std::uint16_t> row, int resolution);

}  // namespace sheet
