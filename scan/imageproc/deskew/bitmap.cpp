/*
 * Reads and builds device-independent bitmaps that lie in one block of header, palette and rows.
 * The readers take sizes and offsets from the block itself, so a block from outside has to pass
 * IsWhole before anything else looks at it. The run-length decoders copy header and palette into a
 * fresh bitmap through CreateDIB, then replay the codes into the rows that DibLayout locates;
 * pixels that no code reaches stay zero.
 */
#include "scan/imageproc/deskew/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/api/bytes.h"

namespace deskew {
namespace {

template <int kBits>
Dib Decompress(DibView dib) {
  // What follows a count of zero; a larger number is that many literal pixels.
  enum Escape { kEndOfLine, kEndOfBitmap, kMove };

  tagBITMAPINFOHEADER header = InfoHeader(dib);
  header.biCompression = header.biSizeImage = 0;
  std::vector<tagRGBQUAD> palette(std::min(DIBNumColors(dib.data()), 1u << kBits));
  for (std::uint32_t i = 0; i < palette.size(); ++i) palette[i] = PaletteEntry(dib, i);
  Dib plain = CreateDIB(header, palette);

  const DibLayout layout(plain);
  std::int64_t x = 0, y = 0;
  const auto put = [&](unsigned value) {
    if (x < layout.width && y < layout.height) SetPixel<kBits>(&plain[layout.Row(y)], x, value);
    ++x;
  };
  for (platform::ByteReader in(dib.subspan(DIBBitsOffset(dib.data()))); in.Remaining() >= 2;) {
    const std::uint8_t count = in.U8(), value = in.U8();
    if (count != 0) {
      // A run repeats the pixels packed in one byte: with 4 bits its high and low halves
      // alternate, with 8 bits the index stays 0.
      for (int i = 0; i < count; ++i) put(PixelAt<kBits>(&value, i % (8 / kBits)));
    } else if (value == kEndOfLine) {
      x = 0;
      ++y;
    } else if (value == kEndOfBitmap) {
      break;
    } else if (value == kMove) {
      x += in.U8();
      y += in.U8();
    } else if (const DibView literal = in.Take((value * kBits + 15) / 16 * 2); !literal.empty()) {
      // Literals are padded to 16 bits: five pixels of 4 bits take (20 + 15) / 16 * 2 = 4 bytes,
      // of which five halves are drawn.
      for (int i = 0; i < value; ++i) put(PixelAt<kBits>(literal.data(), i));
    }
  }
  return plain;
}

}  // namespace

DibLayout::DibLayout(DibView dib)
    : width(DIBWidth(dib.data())),
      height(std::abs(DIBHeight(dib.data()))),
      bitCount(DIBBitCount(dib.data())),
      stride(WidthBytes(std::int64_t{width} * bitCount)),
      bitsOffset(DIBBitsOffset(dib.data())) {}

bool IsWhole(DibView dib) {
  if (dib.size() < sizeof(tagBITMAPINFOHEADER) || DIBWidth(dib.data()) < 1 || DIBHeight(dib.data()) == 0) return false;
  return dib.size() >= (DIBCompression(dib.data()) != 0 ? DIBBitsOffset(dib.data()) : DIBSize(dib.data()));
}

tagBITMAPINFOHEADER InfoHeader(DibView dib) {
  tagBITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  if (header.biSize >= sizeof header) return header;
  return {.biWidth = DIBWidth(dib.data()), .biHeight = DIBHeight(dib.data()), .biBitCount = DIBBitCount(dib.data())};
}

tagRGBQUAD PaletteEntry(DibView dib, std::uint32_t index) {
  const std::uint64_t colors = DIBNumColors(dib.data()), size = PaletteSize(dib.data());
  // This also catches a bitmap without a palette, for which the division below would be by zero.
  if (index >= colors) return {};
  const DibView entry = dib.subspan(DIBBitsOffset(dib.data()) - size + index * (size / colors));
  return {entry[0], entry[1], entry[2]};
}

Dib CreateDIB(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  constexpr std::uint16_t kBitCounts[] = {1, 4, 8, 16, 24};
  const auto* bits = std::ranges::lower_bound(kBitCounts, bitCount);
  // A count of 5 becomes 8. Above 24 `bits` points past the array, and the condition keeps it from
  // being read.
  return CreateDIB({.biWidth = width, .biHeight = height, .biBitCount = bitCount > 24 ? kBitCounts[1] : *bits}, {});
}

Dib CreateDIB(const tagBITMAPINFOHEADER& header, std::span<const tagRGBQUAD> palette) {
  tagBITMAPINFOHEADER own = header;
  own.biSize = sizeof own;
  own.biClrUsed = static_cast<std::uint32_t>(palette.size());
  // The block is sized from this header, so the header size and palette count must be set before.
  Dib dib(DIBSize(&own));
  std::memcpy(dib.data(), &own, sizeof own);
  if (!palette.empty()) std::memcpy(&dib[sizeof own], palette.data(), palette.size_bytes());
  return dib;
}

Dib ColorDecompress8to1(DibView dib) { return Decompress<8>(dib); }

Dib ColorDecompress4to1(DibView dib) { return Decompress<4>(dib); }

}  // namespace deskew
