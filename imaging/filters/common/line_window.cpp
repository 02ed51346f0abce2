/*
 * Slides a fixed set of padded line buffers down the image, reusing the top buffer for each new
 * bottom line.
 */
#include "imaging/filters/common/line_window.h"

#include <algorithm>
#include <cstring>

namespace imgflt {

LineWindow::LineWindow(std::size_t width, PixelFormat format, int margin)
    : width_(width),
      format_(format),
      margin_(margin),
      lines_(2 * margin + 1, std::vector<std::uint8_t>((width + 2 * margin) * format.PixelBytes())) {}

void LineWindow::Push(const std::uint8_t* line) {
  // Rotation swaps buffers without moving their pixels, so the pointer from PushLastAgain still
  // reads the last line, now second from the bottom.
  std::rotate(lines_.begin(), lines_.begin() + 1, lines_.end());

  const std::size_t pixel = format_.PixelBytes();
  std::uint8_t* const first = lines_.back().data() + margin_ * pixel;
  std::uint8_t* const last = first + LineBytes() - pixel;
  std::memcpy(first, line, LineBytes());
  for (int i = 1; i <= margin_; ++i) {
    std::memcpy(first - i * pixel, first, pixel);
    std::memcpy(last + i * pixel, last, pixel);
  }

  // With margin 2 this fills rows 2 and 3, and two more pushes carry the copies up to rows 0 and
  // 1.
  if (pushed_++ == 0) std::fill(lines_.begin() + margin_, lines_.end() - 1, lines_.back());
}

}  // namespace imgflt
