// Whole pictures in memory, and their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "imaging/api/pixels.h"
namespace picture {

// Rows run from the top and are packed to whole bytes. Zero is black at every depth; 1-bit pixels
// start at the high bit of a byte, and 16-bit samples are in the host's byte order.
class Picture {
 public:
  Picture() = default;
  // A black picture. `channels` is 1 or 3 (red, green, blue); `depth` is 8, 16 or, with one
  // channel, 1. Throws Error for any other format.
  Picture(std::uint32_t width, std::uint32_t height, int channels, int depth);

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  int Channels() const { return channels_; }
  int Depth() const { return depth_; }
  std::size_t RowBytes() const { return rowBytes_; }

  std::span<std::uint8_t> Bytes() { return bytes_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::span<std::uint8_t> Row(std::uint32_t y) { return Bytes().subspan(y * rowBytes_, rowBytes_); }
  std::span<const std::uint8_t> Row(std::uint32_t y) const { return Bytes().subspan(y * rowBytes_, rowBytes_); }

  // Samples at the picture's own depth.
  std::uint16_t At(std::uint32_t x, std::uint32_t y, int channel = 0) const;
  void Set(std::uint32_t x, std::uint32_t y, int channel, std::uint16_t value);

  // The area must lie within the picture.
  Picture Crop(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) const;

  // Same format and same pixels; the spare bits at the end of a 1-bit row do not count.
  bool operator==(const Picture& other) const;

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  int channels_ = 1;
  int depth_ = 8;
  std::size_t rowBytes_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Size, format and a checksum: enough to tell two pictures apart in a message.
std::ostream& operator<<(std::ostream& out, const Picture& picture);

// Its text is fit to show to the user.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why a picture's file could not be written, as the writers here say it: "cannot write FILE: " and the cause, from the
// file system's error word (a draft that could not be begun or committed) or from the errno of a failed write. A
// writer of another format that keeps its files the same way says the same.
Error CannotWrite(const std::filesystem::path& file, std::int16_t error);
Error CannotWriteErrno(const std::filesystem::path& file, int cause);

// Reads a PNG or binary PNM file, whatever its name. Throws Error.
Picture Load(const std::filesystem::path& file);

// Whether the extension is one of .png, .tif, .tiff, .pnm, .ppm, .pgm and .pbm.
bool CanSave(const std::filesystem::path& file);

struct Format {
  std::uint32_t width = 0, height = 0;
  int channels = 1, depth = 8;
  double dpiX = 0, dpiY = 0;  // 0 when not known

  std::size_t RowBytes() const {
    return static_cast<std::size_t>(imaging::RowBytes(width, std::int64_t{channels} * depth));
  }
};

// Writes a picture row by row, in the format that the extension names. The file appears with Finish(); until then,
// and if the writer ends without, an older file of that name stays as it was. Every operation throws Error.
class Writer {
 public:
  Writer(const std::filesystem::path& file, const Format& format);
  ~Writer();

  // The next row, laid out as in a Picture. Bytes beyond its end are ignored.
  void WriteRow(std::span<const std::uint8_t> row);
  std::uint32_t RowsLeft() const;
  // With `stopped`, asked once the picture is on the disk and before it takes its name: true leaves an older file of
  // that name as it was, and throws.
  void Finish(bool (*stopped)() = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the format that the extension names, with the resolution where the format has room for it
// and `dpi` is not 0. Throws Error, and then leaves an older file of that name as it was.
void Save(const Picture& picture, const std::filesystem::path& file, double dpi = 0);

}  // namespace picture
