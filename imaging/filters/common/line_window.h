#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/filters/common/base.h"

namespace imgflt {

// The 2 * margin + 1 lines around the line that is being filtered. Each is padded with `margin` copies of its end
// pixels, and the image's first line stands in for those above it, so a kernel never tests for an edge.
class LineWindow {
 public:
  LineWindow(std::size_t width, PixelFormat format, int margin);

  // Moves down by one line.
  void Push(const std::uint8_t* line);
  // Moves down past the image's foot, where the last line repeats.
  void PushLastAgain() { Push(Line<std::uint8_t>(margin_)); }

  std::int64_t LinesPushed() const { return pushed_; }
  // Whether the centre has reached the image's first line.
  bool Ready() const { return pushed_ > margin_; }

  // The first pixel of the line `dy` below the centre.
  template <class Sample>
  const Sample* Line(int dy) const {
    return reinterpret_cast<const Sample*>(lines_[margin_ + dy].data() + margin_ * format_.PixelBytes());
  }

  std::size_t Width() const { return width_; }
  std::size_t Samples() const { return width_ * format_.channels; }
  std::size_t LineBytes() const { return width_ * format_.PixelBytes(); }
  PixelFormat Format() const { return format_; }
  int Margin() const { return margin_; }

 private:
  std::size_t width_;
  PixelFormat format_;
  int margin_;
  std::vector<std::vector<std::uint8_t>> lines_;  // Top to bottom.
  std::int64_t pushed_ = 0;
};

}  // namespace imgflt
