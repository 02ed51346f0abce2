/*
 * Implements the in-memory picture: one zero-filled byte buffer whose row length follows from
 * width, channels and depth. The constructor fixes the format and size, and the sample access,
 * cropping and comparison all rely on that layout. Comparison goes through Crop at 1 bit, because
 * only a fresh copy has known spare bits.
 */
#include "companions/picture/api/picture.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string_view>

#include "imaging/api/pixels.h"
namespace picture {
namespace {

// Keeps a file's header from asking for more memory than any scan needs.
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 34;

}  // namespace

Picture::Picture(std::uint32_t width, std::uint32_t height, int channels, int depth)
    : width_(width), height_(height), channels_(channels), depth_(depth) {
  const bool bilevel = channels == 1 && depth == 1;
  // One bit is allowed with a single channel only, so 3 channels of 1 bit are refused here.
  if (!bilevel && ((channels != 1 && channels != 3) || (depth != 8 && depth != 16))) {
    throw Error("the pixel format is not supported");
  }
  // A row of 13 pixels takes 2 bytes at 1 bit, and 78 bytes with three 16-bit channels.
  rowBytes_ = static_cast<std::uint64_t>(imaging::RowBytes(width, std::int64_t{channels} * depth));
  // Dividing the limit avoids a product that could overflow, and the test for height avoids
  // division by zero. It must stand before the resize, which would ask for the memory.
  if (height > 0 && rowBytes_ > kMaxBytes / height) throw Error("the picture is too large");
  bytes_.resize(rowBytes_ * height);
}

std::uint16_t Picture::At(std::uint32_t x, std::uint32_t y, int channel) const {
  const auto row = Row(y);
  // Pixel 10 is in byte 1, shifted right by 5. The channel is ignored, as there is only one.
  if (depth_ == 1) return row[x / 8] >> (7 - x % 8) & 1;
  const std::size_t index = std::size_t{x} * channels_ + channel;
  if (depth_ == 8) return row[index];
  std::uint16_t sample;
  // Copied bytewise, since a byte buffer may not be read through a 16-bit pointer.
  std::memcpy(&sample, &row[2 * index], sizeof sample);
  return sample;
}

void Picture::Set(std::uint32_t x, std::uint32_t y, int channel, std::uint16_t value) {
  const auto row = Row(y);
  const std::size_t index = std::size_t{x} * channels_ + channel;
  if (depth_ == 1) {
    const int bit = 0x80 >> x % 8;
    row[x / 8] = value ? row[x / 8] | bit : row[x / 8] & ~bit;
  } else if (depth_ == 8) {
    row[index] = static_cast<std::uint8_t>(value);
  } else {
    std::memcpy(&row[2 * index], &value, sizeof value);
  }
}

Picture Picture::Crop(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) const {
  // The sums are made in 64 bits; in 32 bits, 4294967295 + 1 would wrap to 0 and pass.
  if (std::uint64_t{left} + width > width_ || std::uint64_t{top} + height > height_) {
    throw Error("the area lies outside the picture");
  }
  Picture part(width, height, channels_, depth_);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (depth_ == 1) {
      // The left edge may fall inside a byte, so bits move one by one. The spare bits of the new
      // rows stay zero.
      for (std::uint32_t x = 0; x < width; ++x) part.Set(x, y, 0, At(left + x, top + y));
    } else {
      // With left 2, three channels and 16 bits, the copy starts at byte 12.
      const std::size_t start = std::size_t{left} * channels_ * depth_ / 8;
      std::ranges::copy(Row(top + y).subspan(start, part.rowBytes_), part.Row(y).begin());
    }
  }
  return part;
}

bool Picture::operator==(const Picture& other) const {
  if (width_ != other.width_ || height_ != other.height_ || channels_ != other.channels_ || depth_ != other.depth_) {
    return false;
  }
  return depth_ == 1 ? Crop(0, 0, width_, height_).bytes_ == other.Crop(0, 0, width_, height_).bytes_
                     : bytes_ == other.bytes_;
}

std::ostream& operator<<(std::ostream& out, const Picture& picture) {
  const std::string_view bytes(reinterpret_cast<const char*>(picture.Bytes().data()), picture.Bytes().size());
  return out << picture.Width() << " x " << picture.Height() << ", " << picture.Channels() << " x " << picture.Depth()
             << " bits, checksum " << std::hash<std::string_view>{}(bytes) % 1'000'000;
}

}  // namespace picture
