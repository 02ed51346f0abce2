// Making and measuring the pictures of the engine's tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "companions/picture/api/picture.h"
#include "scan/core/api/records.h"

namespace test {

using picture::Picture;

// `sample(x, y, channel)` gives each value.
template <typename Sample>
Picture Paint(std::uint32_t width, std::uint32_t height, int channels, int depth, Sample sample) {
  Picture result(width, height, channels, depth);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) result.Set(x, y, c, static_cast<std::uint16_t>(sample(x, y, c)));
  return result;
}

// Column x is read from column Width() - 1 - x: in a picture 203 wide, the new column 0 is the old
// column 202. Rows keep their places.
inline Picture Mirrored(const Picture& in) {
  return Paint(in.Width(), in.Height(), in.Channels(), in.Depth(),
               [&](unsigned x, unsigned y, int c) { return in.At(in.Width() - 1 - x, y, c); });
}

// The enum's value serves as the number of clockwise quarter turns. Each pass swaps width and
// height and brings the old bottom left corner to the top left. `in` is replaced only after Paint
// has returned, so the samples are read from the previous turn's picture.
inline Picture Turned(Picture in, RotateType turn) {
  for (auto quarters = static_cast<int>(turn); quarters > 0; --quarters)
    in = Paint(in.Height(), in.Width(), in.Channels(), in.Depth(),
               [&](unsigned x, unsigned y, int c) { return in.At(y, in.Height() - 1 - x, c); });
  return in;
}

inline Picture Thresholded(const Picture& gray) {
  return Paint(gray.Width(), gray.Height(), 1, 1, [&](unsigned x, unsigned y, int) { return gray.At(x, y) >= 128; });
}

// Both on a scale from 0 to 255, whatever the depth.
inline double Level(const Picture& in, std::uint32_t x, std::uint32_t y, int channel = 0) {
  return in.At(x, y, channel) * 255.0 / ((1 << in.Depth()) - 1);
}

// A mismatch in size, or an empty `a`, gives the largest difference there is, so a "less than"
// check fails on it. `a` sets the number of channels; those of `b` are reused in turn, so a gray
// `b` can be held against each channel of a colour `a`.
inline double MeanDifference(const Picture& a, const Picture& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Bytes().empty()) return 255;
  double sum = 0;
  for (std::uint32_t y = 0; y < a.Height(); ++y)
    for (std::uint32_t x = 0; x < a.Width(); ++x)
      for (int c = 0; c < a.Channels(); ++c) sum += std::abs(Level(a, x, y, c) - Level(b, x, y, c % b.Channels()));
  return sum / a.Width() / a.Height() / a.Channels();
}

}  // namespace test
