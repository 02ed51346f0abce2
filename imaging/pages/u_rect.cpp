/*
 * Fits, centres and turns rectangles whose edges are 16-bit, doing the sums in 32 bits or in
 * doubles and narrowing when a result is stored. No state is kept; the rectangle that is passed in
 * is rewritten. ZudToRectInside chains the main steps: ZudToRect finds the size around the origin,
 * and CenteringRect then shifts it onto the frame.
 */
#include "imaging/pages/u_rect.h"

#include <utility>

namespace pages {
namespace {

constexpr double kLargest = 65534.0;

std::int16_t Short(std::int32_t value) { return static_cast<std::int16_t>(value); }

}  // namespace

// The centre here is left + width / 2; SetCenter's is (left + right) / 2. They differ by one for some negative
// coordinates, and each keeps its own.
void URect::CenteringRect(Rect& r, const Rect& frame, std::int16_t type) {
  const auto centreH = [](const Rect& a) { return a.left + (a.right - a.left) / 2; };
  const auto centreV = [](const Rect& a) { return a.top + (a.bottom - a.top) / 2; };
  const std::int32_t dh = type == kCenterHorizontally || type == kCenterBoth ? centreH(frame) - centreH(r) : 0;
  const std::int32_t dv = type == kCenterVertically || type == kCenterBoth ? centreV(frame) - centreV(r) : 0;
  r = {Short(r.top + dv), Short(r.left + dh), Short(r.bottom + dv), Short(r.right + dh)};
}

bool URect::ZudToRect(Rect& r, std::int32_t width, std::int32_t height) {
  const double aspect = static_cast<double>(r.right - r.left) / static_cast<double>(r.bottom - r.top);
  double newWidth = 0, newHeight = 0;
  // A box relatively narrower than `r` limits the width, any other box the height. A shape of 200
  // x 100 in a box of 100 x 100 has aspect 2, so it becomes 100 x 50, stored as top -25, left -50,
  // bottom 25, right 50.
  if (static_cast<double>(width) / static_cast<double>(height) < aspect) {
    newWidth = width;
    newHeight = width / aspect;
  } else {
    newHeight = height;
    newWidth = height * aspect;
  }
  if (newWidth > kLargest || newHeight > kLargest) return false;
  const auto left = static_cast<std::int32_t>(-(newWidth / 2 + 0.5));
  const auto top = static_cast<std::int32_t>(-(newHeight / 2 + 0.5));
  r = {Short(top), Short(left), Short(static_cast<std::int32_t>(top + newHeight + 0.5)),
       Short(static_cast<std::int32_t>(left + newWidth + 0.5))};
  return true;
}

void URect::ZudToRectInside(Rect& r, const Rect& frame) {
  const std::int32_t width = std::int32_t{frame.right} - frame.left;
  const std::int32_t height = std::int32_t{frame.bottom} - frame.top;
  if (ZudToRect(r, width, height)) CenteringRect(r, frame, kCenterBoth);
}

void URect::RotateRect(Rect& r) {
  // Each edge's distance from the centre is carried to the other axis. A rectangle 100 wide and 50
  // high at the origin has its centre at h 50, v 25 and becomes top -25, left 25, bottom 75, right
  // 75.
  const std::int32_t cy = r.top + Height(r) / 2, cx = r.left + Width(r) / 2;
  r = {Short(cy + (r.left - cx)), Short(cx + (r.top - cy)), Short(cy + (r.right - cx)), Short(cx + (r.bottom - cy))};
}

void URect::SetCenter(Rect& r, Point centre) {
  const std::int32_t dh = centre.h - (r.left + r.right) / 2, dv = centre.v - (r.top + r.bottom) / 2;
  r = {Short(r.top + dv), Short(r.left + dh), Short(r.bottom + dv), Short(r.right + dh)};
}

void URect::FixRect(Rect& r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

void URect::FixEmptyRect(Rect& r) {
  // Once the edges are in order, only a side of exactly 0 is left to widen.
  FixRect(r);
  if (r.right == r.left) r.right = Short(r.left + 1);
  if (r.bottom == r.top) r.bottom = Short(r.top + 1);
}

}  // namespace pages
