// The pointer's shape over the program's windows, one for the whole program.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

namespace platform {

enum class CursorKind : std::uint8_t {
  kArrow,     // the desktop's own
  kCross,     // crossed hairs, for placing something
  kWatch,     // busy
  kResource,  // a 'CURS' of the program's resources
};

struct CursorShape {
  CursorKind kind = CursorKind::kArrow;
  std::int16_t id = 0;  // of a kResource
  bool operator==(const CursorShape&) const = default;
};

void SetCursor(CursorKind kind);
// 'CURS' `id` of the current resource chain: the hot spot, as two big-endian 16-bit numbers (down, then across),
// and then a picture file (SVG, PNG or XPM). -192 when it is missing, -199 when it is damaged; the shape stays.
OSErr SetCursor(std::int16_t id);
// What was set last, with a display or without.
CursorShape CurrentCursor();

}  // namespace platform
