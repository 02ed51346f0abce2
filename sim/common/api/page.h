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
