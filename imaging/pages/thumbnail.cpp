#include "imaging/pages/thumbnail.h"

#include <algorithm>

namespace pages {

Rect FitCentred(std::int32_t width, std::int32_t height, const Rect& outer) {
  const std::int32_t outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
  width = std::max(1, width);
  height = std::max(1, height);
  std::int32_t w = outerWidth, h = static_cast<std::int32_t>(std::int64_t{height} * outerWidth / width);
  if (h > outerHeight) {
    h = outerHeight;
    w = static_cast<std::int32_t>(std::int64_t{width} * outerHeight / height);
  }
  w = std::max(1, w);
  h = std::max(1, h);
  const auto left = static_cast<std::int16_t>(outer.left + (outerWidth - w) / 2);
  const auto top = static_cast<std::int16_t>(outer.top + (outerHeight - h) / 2);
  return {top, left, static_cast<std::int16_t>(top + h), static_cast<std::int16_t>(left + w)};
}

}  // namespace pages
