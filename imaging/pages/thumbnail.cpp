#include "imaging/pages/thumbnail.h"

#include <algorithm>

#include "imaging/pages/u_rect.h"

namespace pages {

Rect FitCentred(std::int32_t width, std::int32_t height, const Rect& outer) {
  width = std::max(1, width);
  height = std::max(1, height);
  // A page's record may be wider than a rectangle's coordinates go: only its shape matters here.
  while (width > 0x7FFF || height > 0x7FFF) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  Rect shown{0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
  URect::ZudToRectInside(shown, outer);
  URect::FixEmptyRect(shown);
  return shown;
}

}  // namespace pages
