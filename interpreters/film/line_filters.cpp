/*
 * Filters that rework one scan line inside the caller's buffer. Each checks that the buffer holds
 * the samples it will read and otherwise leaves the line as it was. Those that shrink a line write
 * from its start and never overtake their reading, while plane splitting, zooming and sharpening
 * need a second buffer because they would overwrite samples still to be read. Both sharpenings
 * share one driver that walks each colour channel separately and takes its weights from two
 * callbacks, one for the interior and one for the ends.
 */
#include "interpreters/film/line_filters.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace film {

namespace {

// Puts the sample together byte by byte, so the result does not depend on the byte order of the
// machine.
std::uint32_t Get16(Line line, std::size_t i) { return line[2 * i] | line[2 * i + 1] << 8; }
void Put16(Line line, std::size_t i, std::uint32_t v) {
  line[2 * i] = static_cast<std::uint8_t>(v);
  line[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Sample i of a line of 8- or 16-bit samples.
struct Samples {
  Line line;
  bool wide;
  std::uint32_t operator[](std::size_t i) const { return wide ? Get16(line, i) : line[i]; }
  // The method can be const because it changes the bytes that the span points to, not the span.
  // Bits above the sample's width are cut off, so callers must bring the value into range first.
  void Set(std::size_t i, std::uint32_t v) const {
    if (wide)
      Put16(line, i, v);
    else
      line[i] = static_cast<std::uint8_t>(v);
  }
  std::uint32_t Max() const { return wide ? 65535 : 255; }
};

// Counts in bytes, with a 1-bit depth taken as one byte a sample; 5100 pixels of 3 channels at 16
// bits need 30600. The first factor is widened so that the product is formed in std::size_t.
std::size_t Needed(std::uint32_t pixels, std::uint32_t channels, std::uint8_t bits) {
  return std::size_t{pixels} * channels * (bits > 8 ? 2 : 1);
}

// The interior of a line through `Interior` (on plain samples, fast), its ends through `Edge`.
template <class T, class Interior, class Edge>
void SharpenSamples(Line line, std::uint32_t pixels, int shift, std::uint32_t margin, std::vector<T>& in,
                    std::vector<T>& out, Interior interior, Edge edge) {
  const std::size_t count = std::size_t{pixels} * 3;
  // Once the vectors have grown to the longest line, later lines reuse their memory. Reading from
  // one copy and writing to the other keeps sharpened pixels out of their neighbours' sums.
  in.resize(count), out.resize(count);
  std::memcpy(in.data(), line.data(), count * sizeof(T));  // little-endian samples, as the host has them
  constexpr std::int64_t kMax = sizeof(T) == 1 ? 255 : 65535;
  const auto finish = [&](std::int64_t positive, std::int64_t negative) -> T {
    // A sum of zero or less ends here, so the shift sees positive values. With a shift of 3, 2500
    // against 200 gives 2300 >> 3 = 287, which is cut to 255 for 8-bit samples.
    if (negative >= positive) return 0;
    return static_cast<T>(std::min<std::int64_t>((positive - negative) >> shift, kMax));
  };
  for (std::size_t c = 0; c < 3; ++c) {
    // Starting at sample c and stepping by 3 stays within one colour, so channels do not mix.
    const T* x = in.data() + c;
    T* y = out.data() + c;
    const auto at = [&](std::int64_t j) -> std::int64_t { return x[static_cast<std::size_t>(j) * 3]; };
    for (std::int64_t j = 0; j < pixels; ++j) {
      // The interior callback reads up to pixel j + 2 and back by `margin` pixels, so it may run
      // only where both exist. With 10 pixels and a margin of 1 it covers 1 to 7, and the edge
      // callback takes 0, 8 and 9.
      if (j >= margin && j + 3 <= static_cast<std::int64_t>(pixels)) {
        // The interior: one stretch without tests.
        const std::int64_t last = static_cast<std::int64_t>(pixels) - 3;
        for (; j <= last; ++j) {
          std::int64_t positive = 0, negative = 0;
          interior(x + static_cast<std::size_t>(j) * 3, positive, negative);
          y[static_cast<std::size_t>(j) * 3] = finish(positive, negative);
        }
        // The inner loop stops one past its last pixel and the outer loop adds one again; without
        // this step back, pixel n - 2 would be skipped.
        --j;
        continue;
      }
      std::int64_t positive = 0, negative = 0;
      edge(j, static_cast<std::int64_t>(pixels), at, positive, negative);
      y[static_cast<std::size_t>(j) * 3] = finish(positive, negative);
    }
  }
  std::memcpy(line.data(), out.data(), count * sizeof(T));
}

// Picks the sample type and the matching scratch vectors from the depth. A line with fewer than
// `minimum` pixels is left alone, since the edge formulas would read beyond its end.
template <class Interior, class Edge>
void Sharpen(Line line, std::uint32_t pixels, std::uint8_t bits, SharpenScratch& scratch, int shift,
             std::uint32_t minimum, std::uint32_t margin, Interior interior, Edge edge) {
  if (pixels < minimum || line.size() < Needed(pixels, 3, bits)) return;
  if (bits > 8)
    SharpenSamples(line, pixels, shift, margin, scratch.in16, scratch.out16, interior, edge);
  else
    SharpenSamples(line, pixels, shift, margin, scratch.in8, scratch.out8, interior, edge);
}

}  // namespace

void Mono_Extract_Fr_Color(Line line, std::uint32_t pixels, std::uint8_t colour, std::uint8_t bits) {
  const std::uint32_t channel = colour == 0x10 ? 0 : colour == 0x30 ? 2 : 1;
  if (bits == 1) {
    const std::uint32_t groups = pixels / 8;
    if (line.size() < std::size_t{groups} * 3) return;
    for (std::uint32_t g = 0; g < groups; ++g) {
      // Eight pixels of three bits fill 24 bits, the first pixel's first channel on top. Channel 1
      // of pixel 0 is bit 22 and channel 2 of pixel 7 is bit 0. The group is loaded before line[g]
      // is written, because the two overlap in group 0.
      const std::uint32_t packed = line[3 * g] << 16 | line[3 * g + 1] << 8 | line[3 * g + 2];
      std::uint8_t out = 0;
      for (std::uint32_t p = 0; p < 8; ++p) {
        const std::uint32_t bit = 23 - (3 * p + channel);
        out = static_cast<std::uint8_t>(out << 1 | (packed >> bit & 1));
      }
      line[g] = out;
    }
    return;
  }
  const std::size_t width = bits > 8 ? 2 : 1;
  if (line.size() < pixels * 3 * width) return;
  for (std::size_t p = 0; p < pixels; ++p)
    std::copy_n(line.begin() + (p * 3 + channel) * width, width, line.begin() + p * width);
}

void MergeToGrey(Line line, std::uint32_t pixels, std::uint8_t bits) {
  const bool wide = bits > 8;
  if (line.size() < Needed(pixels, 3, bits)) return;
  const Samples s{line, wide};
  // The three samples are read before the grey one is stored, as pixel 0 overwrites its own first
  // sample. Division rounds down: 10, 20 and 31 give (10 + 60 + 31) / 5 = 20.
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint32_t c0 = s[3 * p], c1 = s[3 * p + 1], c2 = s[3 * p + 2];
    s.Set(p, wide ? (20 * c0 + 60 * c1 + 20 * c2) / 100 : (c0 + 3 * c1 + c2) / 5);
  }
}

// A sample equal to the threshold becomes 1. With a threshold of 128, the samples 200, 10, 128,
// 127, 0, 0, 0, 255 become 10100001, or 0xA1.
void Binarize(Line line, std::uint32_t pixels, std::uint8_t threshold) {
  if (line.size() < pixels) return;
  for (std::size_t g = 0; g < pixels / 8; ++g) {
    std::uint8_t out = 0;
    for (std::size_t j = 0; j < 8; ++j) out = static_cast<std::uint8_t>(out << 1 | (line[g * 8 + j] >= threshold));
    line[g] = out;
  }
}

void SplitPlanes(Line line, std::uint32_t pixels, std::uint8_t bits) {
  const std::size_t width = bits > 8 ? 2 : 1;
  if (line.size() < Needed(pixels, 3, bits)) return;
  // Sample p * 3 + c moves to c * pixels + p: with 4 pixels, sample 5 (pixel 1, channel 2) goes to
  // place 9. That place still holds unread input, hence the separate buffer.
  std::vector<std::uint8_t> planes(Needed(pixels, 3, bits));
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t p = 0; p < pixels; ++p)
      std::copy_n(line.begin() + (p * 3 + c) * width, width, planes.begin() + (c * pixels + p) * width);
  std::copy(planes.begin(), planes.end(), line.begin());
}

void Moving_Sharpening(Line line, std::uint32_t pixels, std::uint8_t bits, SharpenScratch& scratch) {
  const auto interior = [](const auto* x, std::int64_t& pos, std::int64_t& neg) {
    // Neighbouring pixels of one channel lie 3 samples apart, so x[-3], x[3] and x[6] are pixels j
    // - 1, j + 1 and j + 2. The weights add up to 8, which the shift of 3 divides out, so an even
    // area keeps its value.
    pos = 5 * (std::int64_t{x[0]} + x[3]), neg = std::int64_t{x[-3]} + x[6];
  };
  Sharpen(line, pixels, bits, scratch, 3, 3, 1, interior,
          [](std::int64_t j, std::int64_t n, auto x, std::int64_t& pos, std::int64_t& neg) {
            if (j == 0) {
              // A neighbour beyond the line is replaced by the end pixel. On the left its -1 turns
              // the 5 into 4; on the last pixel 5 + 5 - 1 makes the 9.
              pos = 4 * x(0) + 5 * x(1), neg = x(2);
            } else if (j <= n - 3) {
              pos = 5 * (x(j) + x(j + 1)), neg = x(j - 1) + x(j + 2);
            } else if (j == n - 2) {
              pos = 5 * x(j) + 4 * x(j + 1), neg = x(j - 1);
            } else {
              pos = 9 * x(j), neg = x(j - 1);
            }
          });
}

void Moving_Sharpening_4L(Line line, std::uint32_t pixels, std::uint8_t bits, SharpenScratch& scratch) {
  const auto interior = [](const auto* x, std::int64_t& pos, std::int64_t& neg) {
    pos = 5 * std::int64_t{x[-6]} + 4 * std::int64_t{x[-3]} + 4 * std::int64_t{x[0]} + 5 * std::int64_t{x[3]};
    neg = std::int64_t{x[-9]} + x[6];
  };
  // The arguments are a shift of 4 for weights that add up to 16, at least 5 pixels because the
  // formula for j = 2 reads x(4), and a margin of 3 because the interior reads back to pixel j -
  // 3.
  Sharpen(line, pixels, bits, scratch, 4, 5, 3, interior,
          [](std::int64_t j, std::int64_t n, auto x, std::int64_t& pos, std::int64_t& neg) {
            if (j == 0) {
              // The weights add up to 16 at the ends as well, here 12 + 5 - 1, so the borders are
              // neither lighter nor darker than the middle of an even line.
              pos = 12 * x(0) + 5 * x(1), neg = x(2);
            } else if (j == 1) {
              pos = 4 * x(0) + 8 * x(1) + 5 * x(2), neg = x(3);
            } else if (j == 2) {
              pos = 4 * x(0) + 4 * x(1) + 4 * x(2) + 5 * x(3), neg = x(4);
            } else if (j <= n - 3) {
              pos = 5 * x(j - 2) + 4 * x(j - 1) + 4 * x(j) + 5 * x(j + 1), neg = x(j - 3) + x(j + 2);
            } else if (j == n - 2) {
              pos = 5 * x(j - 2) + 4 * x(j - 1) + 4 * x(j) + 4 * x(j + 1), neg = x(j - 3);
            } else {
              pos = 5 * x(j - 2) + 4 * x(j - 1) + 8 * x(j), neg = x(j - 3);
            }
          });
}

void Main_Sub_Ave(Line line, std::uint32_t pixels, std::uint8_t bits) {
  if (pixels < 3 || line.size() < Needed(pixels, 3, bits)) return;
  const Samples s{line, bits > 8};
  const std::uint32_t margin = bits > 8 ? 2048 : 8;
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t p = 1; p + 1 < pixels; ++p) {
      const std::uint32_t left = s[(p - 1) * 3 + c], centre = s[p * 3 + c], right = s[(p + 1) * 3 + c];
      if (centre > left + margin && centre > right + margin) {
        // The neighbours 10 and 12 around a 50 bring it down to 18. As the next pixel is then
        // skipped, the left neighbour of a tested pixel is an unaltered one, although the work is
        // done in place.
        s.Set(p * 3 + c, std::min(left, right) + margin);
        ++p;  // the pixel after a clamped one is not tested
      }
    }
  }
}

std::uint32_t L2L_Zoom(Line line, std::uint32_t pixels, std::uint8_t bits, std::uint32_t magnification) {
  constexpr std::uint64_t kUnit = 65530;
  const std::uint64_t comp = std::min<std::uint32_t>(magnification, 100000);
  // e is the part of the step beyond one whole pixel. For 95000 it is 65530 - 9500 * 65530 / 10000
  // = 3277, about a twentieth of a pixel. The limit of 100000 keeps the subtraction from wrapping,
  // and the last decimal digit of the magnification has no effect.
  const auto e = static_cast<std::uint32_t>(kUnit - (comp / 10) * kUnit / 10000);
  const bool wide = bits > 8;
  if (pixels == 0 || line.size() < Needed(pixels, 3, bits)) return e;
  const Samples in{line, wide};
  // Output k may still need input pixel k - 1, which writing in place would already have replaced.
  std::vector<std::uint8_t> result(Needed(pixels, 3, bits));
  const Samples out{result, wide};
  for (std::size_t c = 0; c < 3; ++c) out.Set(c, in[c]);
  // h is the input pixel to the left of the reading point and g the fraction beyond it in 1/65530,
  // which weights the right-hand pixel.
  std::uint64_t g = e;
  std::size_t h = 0;
  for (std::size_t k = 1; k < pixels; ++k) {
    const std::size_t next = std::min<std::size_t>(h + 1, pixels - 1);  // the input ends where the line does
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint64_t a = in[std::min<std::size_t>(h, pixels - 1) * 3 + c], b = in[next * 3 + c];
      out.Set(k * 3 + c, static_cast<std::uint32_t>((a * (kUnit - g) + b * g) / kUnit));
    }
    g += e;
    // A full unit collected in g means that one extra input pixel is passed over. With e = 3277
    // this first happens after output 19, when g reaches 65540 and goes on as 10.
    if (g >= kUnit) {
      g -= kUnit;
      h += 2;
    } else {
      h += 1;
    }
  }
  std::copy(result.begin(), result.end(), line.begin());
  return e;
}

// At 1 bit only `bytes` sets the amount of work; `pixels` and `channels` are not used.
void SW_Averaging(Line line, std::uint32_t pixels, std::uint32_t channels, std::uint8_t bits, std::uint32_t bytes) {
  if (bits == 1) {
    if (line.size() < std::size_t{bytes} * 2) return;
    for (std::size_t o = 0; o < bytes; ++o) {
      const std::uint32_t pair = line[2 * o] << 8 | line[2 * o + 1];
      std::uint8_t out = 0;
      for (int m = 0; m < 8; ++m) {
        // Two neighbouring bits give 1 only if both are 1. The bytes F0 6C hold the pairs 11 11 00
        // 00 01 10 11 00 and become 11000010, or 0xC2.
        const std::uint32_t a = pair >> (15 - 2 * m) & 1, b = pair >> (14 - 2 * m) & 1;
        out = static_cast<std::uint8_t>(out << 1 | (a & b));
      }
      line[o] = out;
    }
    return;
  }
  // The input is twice as long as the output, so the test covers `pixels` * 2. The means are
  // rounded down: 7 and 8 give 7.
  if (line.size() < Needed(pixels * 2, channels, bits)) return;
  const Samples s{line, bits > 8};
  for (std::size_t p = 0; p < pixels; ++p)
    for (std::size_t c = 0; c < channels; ++c)
      s.Set(p * channels + c, (s[2 * p * channels + c] + s[(2 * p + 1) * channels + c]) / 2);
}

}  // namespace film
