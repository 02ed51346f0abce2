// Placing one rectangle in another: fitted to a size with its shape kept, centred, turned by a quarter turn. Every
// picture of a page that the dialog draws is placed with these.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

namespace pages {

enum CenteringType : std::int16_t { kCenterHorizontally = 0, kCenterVertically = 1, kCenterBoth = 2 };

class URect {
 public:
  static std::int16_t Width(const Rect& r) { return static_cast<std::int16_t>(r.right - r.left); }
  static std::int16_t Height(const Rect& r) { return static_cast<std::int16_t>(r.bottom - r.top); }

  // Moves `r` so that its centre meets the frame's along the axes that `type` names; another value moves nothing.
  static void CenteringRect(Rect& r, const Rect& frame, std::int16_t type);
  // The largest rectangle of r's shape within width x height, centred on the origin. False, and `r` as it was,
  // when that would not fit a rectangle's coordinates.
  static bool ZudToRect(Rect& r, std::int32_t width, std::int32_t height);
  // Fitted to the frame's size and centred in it; unchanged when it cannot be fitted.
  static void ZudToRectInside(Rect& r, const Rect& frame);
  // A quarter turn about its centre: width and height change places.
  static void RotateRect(Rect& r);
  static void SetCenter(Rect& r, Point centre);
  // Right below left, or bottom above top, change places.
  static void FixRect(Rect& r);
  // FixRect, and no side shorter than 1.
  static void FixEmptyRect(Rect& r);
};

}  // namespace pages
