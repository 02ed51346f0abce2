/*
 * Gives the tests their libraries, engine resources and synthetic images. Noise and TextPage use
 * fixed seeds, so an image with the same arguments is the same in every run, and TextPage draws
 * through Image::Fill, which clips to the image.
 */
#include "scan/imageproc/tests/support.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "scan/imageproc/api/bound_library.h"
#include "scan/imageproc/api/flippers.h"
#include "tests/support/api/folders.h"

platform::BundlePtr OpenLibraryBundle(const char* name) {
  // A library without a replacement is entered under its own name, so the map also gathers the
  // names asked for. A replacement has to be set before the library is opened.
  const std::string& actual = test::replacedLibraries.try_emplace(name, name).first->second;
  return actual.empty() ? platform::BundlePtr() : platform::OpenBundle(test::Component(actual));
}

namespace test {

std::map<std::string, std::string> replacedLibraries;

void OpenEngineResources() {
  g_MyRefNum = platform::OpenBundle(TestBundle("ImageProcFixture.bundle"))->OpenResourceMap();
  InstallOLCommonFlippers();
  InstallOLScnClFlippers();
}

void Image::Fill(int left, int top, int columns, int rows, std::uint8_t value) {
  for (int y = std::max(top, 0); y < std::min(top + rows, height); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + columns, width); ++x) {
      const int mask = 0x80 >> x % 8;
      if (bits == 1) *At(x, y) = value ? *At(x, y) | mask : *At(x, y) & ~mask;
      // For one bit, bits / 8 is 0 and this writes nothing; the line above has done the work.
      std::memset(At(x, y), value, bits / 8);
    }
  }
}

IMGSIZE Image::To(const Image& out) const {
  return {width, height, RowBytes(), out.width, out.height, out.RowBytes(), static_cast<std::uint16_t>(bits)};
}

Image Noise(int width, int height, int bits, int low, int high) {
  Image image(width, height, bits);
  std::minstd_rand random(7);
  // Both ends are included: 10 and 20 give eleven values. `high` must not be below `low`.
  for (std::uint8_t& byte : image.bytes) byte = static_cast<std::uint8_t>(low + (random() >> 8) % (high - low + 1));
  return image;
}

Image TextPage(int width, int height, int bits, double degrees) {
  Image page(width, height, bits, bits == 1 ? 0xFF : 235);
  const double sin = std::sin(degrees * std::numbers::pi / 180), cos = std::cos(degrees * std::numbers::pi / 180);
  std::minstd_rand random(3);
  for (int y = -height * 3 / 10; y < height * 3 / 10; y += 22) {
    for (int x = -width * 3 / 8; x < width * 3 / 8; x += 10 + static_cast<int>(random() % 7)) {
      // Only a letter's position is turned about the page's centre; the 7 by 9 block itself stays
      // upright.
      page.Fill(width / 2 + std::lround(x * cos - y * sin), height / 2 + std::lround(x * sin + y * cos), 7, 9,
                bits == 1 ? 0 : 30);
    }
  }
  return page;
}

}  // namespace test
