/*
 * Cuts the wanted pixels out of a received line, mirrors them, swaps their colours and fills up
 * the end. ConvertLine picks a converter by format. Gray and colour share one template that moves
 * whole pixels, while line art is handled bit by bit or by shifting bytes. Measure sets the limits
 * for both, and they leave `out` untouched when no real pixel remains after the skip.
 */
#include "scan/driver/pixels/convert.h"
#include "imaging/api/pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace PMDD {
namespace {

static_assert(std::endian::native == std::endian::little, "16-bit samples are passed on in the scanner's byte order");

struct Extent {
  std::size_t wanted;  // pixels to write
  std::size_t real;    // how many of them the scanner sent
};

// Works in pixels, not bytes. With 100 received, a skip of 10 and 95 wanted, 90 are real and 5
// must be made up.
Extent Measure(std::size_t received, std::size_t room, const LineLayout& layout) {
  const std::size_t wanted = std::min<std::size_t>(layout.pixels, room);
  return {wanted, received > layout.skip ? std::min(wanted, received - layout.skip) : 0};
}

template <std::size_t kSampleBytes, std::size_t kChannels>
void ConvertPixels(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  constexpr std::size_t kPixel = kSampleBytes * kChannels;
  const auto [wanted, real] = Measure(line.size() / kPixel, out.size() / kPixel, layout);
  if (real == 0) return;
  const std::uint8_t* from = line.data() + layout.skip * kPixel;
  std::uint8_t* to = out.data();

  if (layout.mirror) {
    // Only the real pixels are mirrored, so the made-up ones still end up at the end of the line.
    for (std::size_t x = 0; x < real; ++x) std::memcpy(to + x * kPixel, from + (real - 1 - x) * kPixel, kPixel);
  } else {
    std::memcpy(to, from, real * kPixel);
  }
  if (kChannels == 3 && layout.order == ColorOrderType::kSwapRedAndBlue) {
    for (std::uint8_t* pixel = to; pixel != to + real * kPixel; pixel += kPixel) {
      std::swap_ranges(pixel, pixel + kSampleBytes, pixel + kPixel - kSampleBytes);
    }
  }
  // Comes after the swap, which covers real pixels only; the copies then already have the right
  // colour order.
  for (std::size_t x = real; x < wanted; ++x) std::memcpy(to + x * kPixel, to + (real - 1) * kPixel, kPixel);
}

bool GetBit(ScanLineType bits, std::size_t x) { return bits[x / 8] & (0x80 >> x % 8); }

void SetBit(std::span<std::uint8_t> bits, std::size_t x, bool value) {
  const unsigned mask = 0x80 >> x % 8;
  bits[x / 8] = value ? bits[x / 8] | mask : bits[x / 8] & ~mask;
}

}  // namespace

void Pix2Mono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  const auto [wanted, real] = Measure(line.size() * 8, out.size() * 8, layout);
  if (real == 0) return;
  // Inverting and clearing below must stop at this line's last byte, even when the caller's buffer
  // is longer.
  out = out.first(static_cast<std::size_t>(imaging::RowBytes(static_cast<std::int64_t>(wanted), 1)));

  if (layout.mirror) {
    for (std::size_t x = 0; x < real; ++x) SetBit(out, x, GetBit(line, layout.skip + real - 1 - x));
  } else {
    const ScanLineType from = line.subspan(layout.skip / 8);
    // A skip of 10 starts at byte 1 with a shift of 2. With a shift of 0, `next >> 8` is 0 and the
    // bytes pass unchanged.
    const unsigned shift = layout.skip % 8;
    const auto bytes = static_cast<std::size_t>(imaging::RowBytes(static_cast<std::int64_t>(real), 1));
    for (std::size_t i = 0; i < bytes; ++i) {
      const unsigned next = i + 1 < from.size() ? from[i + 1] : 0;
      out[i] = static_cast<std::uint8_t>(from[i] << shift | next >> (8 - shift));
    }
  }
  // Also overwrites stray bits that the byte-wise copy left behind the last real pixel.
  for (std::size_t x = real; x < wanted; ++x) SetBit(out, x, GetBit(out, real - 1));
  if (layout.invert) {
    for (std::uint8_t& byte : out) byte = ~byte;
  }
  // Must follow the inversion, which would set the spare bits again. For 13 pixels in 2 bytes the
  // shift is 3, and the mask keeps the upper 5 bits.
  out.back() &= 0xFF << (out.size() * 8 - wanted);
}

void Pix1ByteMono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  ConvertPixels<1, 1>(line, out, layout);
}

void Pix2ByteMono(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  ConvertPixels<2, 1>(line, out, layout);
}

void PixTrueColor(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  ConvertPixels<1, 3>(line, out, layout);
}

void PixSuperColor(ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  ConvertPixels<2, 3>(line, out, layout);
}

void ConvertLine(PixelFormat format, ScanLineType line, std::span<std::uint8_t> out, const LineLayout& layout) {
  if (format.IsLineArt()) return Pix2Mono(line, out, layout);
  if (format.IsColor()) return (format.Deep() ? PixSuperColor : PixTrueColor)(line, out, layout);
  (format.Deep() ? Pix2ByteMono : Pix1ByteMono)(line, out, layout);
}

}  // namespace PMDD
