/*
 * Converts page sizes between resolutions and makes the page of random pixels. Rescale divides by
 * the page's own resolution, which is why the constructor raises 0 to 1.
 */
#include "sim/common/api/page.h"

#include <algorithm>
#include <random>
#include <utility>

namespace sim {
namespace {

std::uint32_t Rescale(std::uint64_t pixels, std::uint32_t from, std::uint32_t to) {
  // Half the divisor is added to round to the nearest: 2500 pixels from 300 to 200 dpi give 500150
  // / 300 = 1667. The product is taken in 64 bits.
  return static_cast<std::uint32_t>((pixels * to + from / 2) / from);
}

}  // namespace

Page::Page() : Page(picture::Picture(), 1) {}

Page::Page(picture::Picture image, std::uint32_t dpi)
    : image_(std::make_shared<const picture::Picture>(std::move(image))), dpi_(std::max(dpi, 1u)) {}

std::uint32_t Page::WidthAt(std::uint32_t dpi) const { return Rescale(image_->Width(), dpi_, dpi); }
std::uint32_t Page::HeightAt(std::uint32_t dpi) const { return Rescale(image_->Height(), dpi_, dpi); }

Page NoisePage(std::uint32_t width, std::uint32_t height, std::uint32_t dpi, std::uint32_t seed, int channels,
               int depth) {
  picture::Picture image(width, height, channels, depth);
  std::mt19937_64 random(seed);
  std::uint64_t bits = 0;
  std::size_t count = 0;
  for (auto& byte : image.Bytes()) {
    // Each draw serves eight bytes, the lowest first. Shifting rather than copying memory gives
    // the same pixels whatever the machine's byte order.
    bits = count++ % sizeof bits == 0 ? random() : bits >> 8;
    byte = static_cast<std::uint8_t>(bits);
  }
  return {std::move(image), dpi};
}

}  // namespace sim
