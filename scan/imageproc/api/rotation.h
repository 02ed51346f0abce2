// Turns a buffered page by quarters, a band of the result at a time.
#pragma once

#include <cstdint>

#include "scan/core/api/records.h"

class CFileMapping;

using RotationType = RotateType;

// The whole source page, or one band of the turned page.
struct ROTIMAGEINFO {
  std::uint8_t* image = nullptr;  // Null for a source that lies in a work file.
  std::int32_t firstRow = 0;      // Of a band: where it starts in the turned page.
  std::int32_t width = 0, height = 0, rowBytes = 0;
  std::uint16_t bitsPerPixel = 0;  // 1, 8, 12, 14, 16, 24, 36, 42 or 48. A one-bit source must be in memory.
  CFileMapping* store = nullptr;   // Of the source.
};

class CRotation {
 public:
  // The numbers 0 and 1 are those of DoRotation's callers; a failure of the work file is told apart from the rest.
  static constexpr std::int32_t kDone = 0, kNothingDone = 1, kReadFailed = 2;

  // Bands may have any height and come in any order. Nothing is done for no turn, another depth, a band outside the
  // page, or without memory for a window onto the work file.
  static std::int32_t DoRotation(const ROTIMAGEINFO* source, const ROTIMAGEINFO* target, RotationType type);
};
