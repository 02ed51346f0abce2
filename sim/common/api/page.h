// The documents that simulated scanners scan.
#pragma once

#include <cstdint>
#include <memory>

#include "companions/picture/api/picture.h"

namespace sim {

// A picture with a physical size. Copies share the pixels.
class Page {
 public:
  // A blank page without extent.
  Page();
  Page(picture::Picture image, std::uint32_t dpi);

  const picture::Picture& Image() const { return *image_; }
  std::uint32_t Dpi() const { return dpi_; }

  // The size in pixels at another resolution.
  std::uint32_t WidthAt(std::uint32_t dpi) const;
  std::uint32_t HeightAt(std::uint32_t dpi) const;

  // A channel of a pixel, widened to 16 bits. Outside the page is white.
  std::uint16_t Sample(std::int64_t x, std::int64_t y, int channel) const {
    const picture::Picture& image = *image_;
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return 0xFFFF;
    const auto column = static_cast<std::uint32_t>(x), row = static_cast<std::uint32_t>(y);
    if (image.Channels() == 1) channel = 0;
    if (image.Depth() == 8) return image.Row(row)[column * image.Channels() + channel] * 0x101;
    return image.At(column, row, channel) * (image.Depth() == 1 ? 0xFFFF : 1);
  }

  // The column or row under the middle of pixel `index` of a scan at another resolution.
  std::int64_t Under(std::int64_t index, std::uint32_t dpi) const {
    return index < 0 ? -1 : (2 * index + 1) * dpi_ / (2 * std::int64_t{dpi});
  }

 private:
  std::shared_ptr<const picture::Picture> image_;
  std::uint32_t dpi_;
};

// An A4 colour chart with a heading, colour patches, ramps, line gratings and lines of print. The
// number appears in the heading, so that the pages of a job differ.
Page TestChart(std::uint32_t dpi = 300, int number = 1);

// Reproducible random pixels, in which no shift, swap or repeat goes unnoticed.
Page NoisePage(std::uint32_t width, std::uint32_t height, std::uint32_t dpi, std::uint32_t seed = 1, int channels = 3,
               int depth = 8);

}  // namespace sim
