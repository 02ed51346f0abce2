// Operations on bands of whole rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/core/api/errors.h"

// Turns each row left to right. False for a depth that the engine does not deliver.
bool MirrorProcess(std::uint8_t* band, std::size_t width, std::size_t rows, std::size_t rowBytes, int bitsPerPixel);
// The pixels start again at the top bit of the first byte.
bool MirrorProcessForMono(std::uint8_t* band, std::size_t width, std::size_t rows, std::size_t rowBytes);

// Widen rows in place to a multiple of four bytes, filled with zeros, and narrow them back.
ScErrCode AlignImageData(std::uint8_t* band, std::size_t rows, std::size_t rawRowBytes, std::size_t alignedRowBytes);
ScErrCode UnAlignImageData(std::uint8_t* band, std::size_t rows, std::size_t rawRowBytes, std::size_t alignedRowBytes);
