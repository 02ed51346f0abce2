// A host's picture in memory: how previews reach auto exposure and colour smoothing.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

struct PixMap {
  std::uint8_t* baseAddr;
  std::uint16_t rowBytes;  // The top bit is a flag of the host's.
  Rect bounds;
  std::int16_t pixelSize;

  std::int32_t Width() const { return bounds.right - bounds.left; }
  std::int32_t Height() const { return bounds.bottom - bounds.top; }
  std::int32_t RowBytes() const { return rowBytes & 0x7FFF; }
};

using PixMapHandle = PixMap**;
