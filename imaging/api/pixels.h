// The pixel vocabulary of the suite: how a pixel is stored, how long a row of them is, and a band of rows in memory.
// Every stage that handles image rows, from the driver to the filters and the programs, describes them with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

enum class RowAlignment : std::uint8_t { kByte, kFourBytes };

// The row-size rule: a row of `width` pixels holds width × bitsPerPixel bits, rounded up to whole bytes, or to whole
// 32-bit words where rows are word-aligned. Signed, as the image records count; a width below zero gives no bytes.
constexpr std::int64_t RowBytes(std::int64_t width, std::int64_t bitsPerPixel,
                                RowAlignment alignment = RowAlignment::kByte) {
  const std::int64_t bits = width * bitsPerPixel;
  if (bits <= 0) return 0;
  return alignment == RowAlignment::kFourBytes ? (bits + 31) / 32 * 4 : (bits + 7) / 8;
}

// The order of a colour pixel's channels in memory.
enum class ChannelOrder : std::uint8_t { kRgb, kBgr };

// One pixel: `channels` samples of `bits` significant bits each. Line art packs eight pixels into a byte, first pixel
// in the high bit; a sample of 8 bits takes a byte, a deeper one two in the host's order.
struct PixelFormat {
  std::uint8_t bits = 8;      // 1 (line art), 8, 12, 14 or 16; 0 for a format that is not known
  std::uint8_t channels = 1;  // 1 for grey and line art, 3 for colour
  ChannelOrder order = ChannelOrder::kRgb;

  // From a depth in bits per pixel as the image records count it: 1 is line art, 8, 12, 14 and 16 are grey, three
  // times those colour. Any other depth gives a format that is not known.
  static constexpr PixelFormat FromBitsPerPixel(int bitsPerPixel) {
    if (bitsPerPixel == 1) return {.bits = 1, .channels = 1};
    for (const int bits : {8, 12, 14, 16}) {
      if (bitsPerPixel == bits) return {.bits = std::uint8_t(bits), .channels = 1};
      if (bitsPerPixel == 3 * bits) return {.bits = std::uint8_t(bits), .channels = 3};
    }
    return {.bits = 0, .channels = 0};
  }

  bool operator==(const PixelFormat&) const = default;

  constexpr bool Known() const { return bits != 0; }
  constexpr bool IsLineArt() const { return bits == 1; }
  constexpr bool IsColor() const { return channels == 3; }
  constexpr bool Deep() const { return bits > 8; }

  // Bytes of one sample; line art, whose samples are bits, counts as one byte of eight pixels.
  constexpr std::uint32_t SampleBytes() const { return Deep() ? 2 : 1; }
  // A unit is a pixel, or a byte of line art.
  constexpr std::uint32_t PixelsPerUnit() const { return IsLineArt() ? 8 : 1; }
  constexpr std::uint32_t BytesPerUnit() const { return channels * SampleBytes(); }
  constexpr std::uint32_t PixelBytes() const { return BytesPerUnit(); }
  // As stored, not as measured: 48 for colour of 12 bits a sample.
  constexpr std::uint32_t StoredBitsPerPixel() const { return IsLineArt() ? 1 : 8 * BytesPerUnit(); }

  constexpr std::uint64_t RowBytes(std::uint64_t width, RowAlignment alignment = RowAlignment::kByte) const {
    return static_cast<std::uint64_t>(
        imaging::RowBytes(static_cast<std::int64_t>(width), StoredBitsPerPixel(), alignment));
  }

  // Whether a row of `bytes` has room for `width` pixels, which must be at least one. Any width may be asked about.
  constexpr bool Fits(std::int64_t width, std::uint64_t bytes) const {
    if (width <= 0 || BytesPerUnit() == 0) return false;
    const auto pixels = static_cast<std::uint64_t>(width);
    return IsLineArt() ? (pixels - 1) / 8 < bytes : pixels <= bytes / BytesPerUnit();
  }

  // Calls `visit.operator()<Sample, kChannels>()` for a format of whole-byte samples: Sample is std::uint8_t or
  // std::uint16_t, kChannels 1 or 3.
  template <class Visitor>
  void Visit(Visitor&& visit) const {
    if (Deep()) {
      channels == 1 ? visit.template operator()<std::uint16_t, 1>() : visit.template operator()<std::uint16_t, 3>();
    } else {
      channels == 1 ? visit.template operator()<std::uint8_t, 1>() : visit.template operator()<std::uint8_t, 3>();
    }
  }
};

// Rows of pixels in memory, one after another `stride` bytes apart.
template <class Byte>
struct BasicBand {
  Byte* data = nullptr;
  std::ptrdiff_t stride = 0;
  std::uint32_t rows = 0;
  std::uint32_t width = 0;  // pixels in a row

  Byte* Row(std::uint32_t row) const { return data + static_cast<std::ptrdiff_t>(row) * stride; }
  std::span<Byte> RowSpan(std::uint32_t row, PixelFormat format) const {
    return {Row(row), static_cast<std::size_t>(format.RowBytes(width))};
  }
  // Whether each row has room for `width` pixels of `format`.
  bool Holds(PixelFormat format) const {
    return data && stride >= 0 && format.Known() && format.RowBytes(width) <= static_cast<std::uint64_t>(stride);
  }
};

using Band = BasicBand<std::uint8_t>;
using ConstBand = BasicBand<const std::uint8_t>;

}  // namespace imaging
