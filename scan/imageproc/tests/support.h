#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scan/imageproc/api/img_process.h"

namespace test {

// Libraries come from the installation's components. One named here is replaced by another, or by none for "".
extern std::map<std::string, std::string> replacedLibraries;

// Does what loading ScanCore does: opens the resources and installs the flippers.
void OpenEngineResources();

// Rows from the top without padding.
struct Image {
  Image(int width, int height, int bits, std::uint8_t fill = 0)
      : width(width), height(height), bits(bits), bytes(static_cast<std::size_t>(RowBytes()) * height, fill) {}

  int RowBytes() const { return (width * bits + 7) / 8; }
  std::uint8_t* At(int x, int y) { return &bytes[y * RowBytes() + x * bits / 8]; }
  const std::uint8_t* At(int x, int y) const { return &bytes[y * RowBytes() + x * bits / 8]; }
  bool Bit(int x, int y) const { return *At(x, y) >> (7 - x % 8) & 1; }
  // One bit: any `value` but 0 sets it. Otherwise every byte of the pixels takes it.
  void Fill(int left, int top, int columns, int rows, std::uint8_t value);
  IMGSIZE To(const Image& out) const;
  IMGSIZE Same() const { return To(*this); }

  bool operator==(const Image&) const = default;

  int width, height, bits;
  std::vector<std::uint8_t> bytes;
};

Image Noise(int width, int height, int bits, int low = 0, int high = 255);

// Dark letters on light paper at 100 dpi, in lines that descend to the right by that many degrees.
Image TextPage(int width, int height, int bits, double degrees);

}  // namespace test
