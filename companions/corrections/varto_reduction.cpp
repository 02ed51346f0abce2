// Colour smoothing: the colours that fill much of the preview take the place of all that come close to them.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

#include "platform/core/api/export.h"
#include "scan/imageproc/api/libraries/varto.h"

namespace {

// Analyze picks the colours from the preview, and Reduce then applies them band by band. Both sort
// pixels into cells 16 levels wide in each channel. Until Analyze has run no cell has a colour,
// and Reduce changes nothing.
class ColorReduction final : public IColReduction {
 public:
  std::int16_t Analyze(const ColR_Image* preview, std::int32_t, const std::array<std::int32_t, 8>&) override {
    if (!IsRgb(preview)) return varto::kReductionBadImage;
    cells_ = {};
    ForEachPixel(*preview, [this](const std::uint8_t* pixel) {
      Cell& cell = cells_[CellOf(pixel)];
      ++cell.pixels;
      for (int c = 0; c < 3; ++c) cell.sum[c] += pixel[c];
    });

    // The commonest colour claims its own cell and those around it; then the commonest of the rest, and so on.
    const std::int64_t fewest = std::max<std::int64_t>(std::int64_t{preview->width} * preview->lines / kRarestShare, 1);
    const auto unclaimedPixels = [](const Cell& cell) { return cell.color ? 0 : cell.pixels; };
    for (;;) {
      const auto commonest = std::ranges::max_element(cells_, {}, unclaimedPixels);
      // fewest is at least 1, so running out of unclaimed pixels ends the loop and the division
      // below does not meet a count of 0. Each pass claims at least the commonest cell itself, so
      // the loop cannot stall.
      if (unclaimedPixels(*commonest) < fewest) return varto::kReductionDone;
      Color color;
      // The mean of this cell's own pixels; the neighbours that take the colour have no say in it.
      for (int c = 0; c < 3; ++c) color[c] = static_cast<std::uint8_t>(commonest->sum[c] / commonest->pixels);
      for (int i = 0; i < kCells; ++i) {
        if (!cells_[i].color && AreNeighbors(i, static_cast<int>(commonest - cells_.begin()))) cells_[i].color = color;
      }
    }
  }

  std::int16_t Reduce(const ColR_Image* band, std::uint16_t) override {
    if (!IsRgb(band)) return varto::kReductionBadImage;
    ForEachPixel(*band, [this](std::uint8_t* pixel) {
      if (const auto& color = cells_[CellOf(pixel)].color) std::ranges::copy(*color, pixel);
    });
    return varto::kReductionDone;
  }

 private:
  static constexpr int kCells = 16 * 16 * 16;
  // A colour needs one pixel in this many: 4000 in a preview of 1000 by 800.
  static constexpr int kRarestShare = 200;

  using Color = std::array<std::uint8_t, 3>;
  struct Cell {
    std::int64_t pixels = 0;
    std::array<std::int64_t, 3> sum{};
    std::optional<Color> color;
  };

  // The pixel 200, 100, 30 gives the levels 12, 6 and 1, and so the cell 12 * 256 + 6 * 16 + 1 =
  // 3169.
  static int CellOf(const std::uint8_t* pixel) { return pixel[0] / 16 << 8 | pixel[1] / 16 << 4 | pixel[2] / 16; }

  static bool AreNeighbors(int a, int b) {
    // Compares one channel's level. Diagonal cells count as neighbours, and so does the cell
    // itself.
    const auto near = [&](int shift) { return std::abs((a >> shift & 15) - (b >> shift & 15)) <= 1; };
    return near(0) && near(4) && near(8);
  }

  static bool IsRgb(const ColR_Image* image) {
    return image && image->data && image->bitsPerPixel == 24 && image->bytesPerLine / 3 >= image->width;
  }

  template <class Visit>
  static void ForEachPixel(const ColR_Image& image, Visit visit) {
    for (std::int64_t y = 0; y < image.lines; ++y) {
      for (std::int64_t x = 0; x < image.width; ++x) visit(image.data + y * image.bytesPerLine + 3 * x);
    }
  }

  std::array<Cell, kCells> cells_;
};

}  // namespace

std::int32_t IPC_CRInit(std::int32_t, std::int32_t, std::int32_t, double, double, IColReduction** reducer) {
  return platform::ExportGuard(varto::kReductionNoMemory, [&]() -> std::int32_t {
    if (!reducer) return kSkBadParameter;
    *reducer = new (std::nothrow) ColorReduction;
    return *reducer ? kSkDone : kSkNoMemory;
  });
}

std::int32_t IPC_CRClose(IColReduction* reducer) {
  return platform::ExportGuard(varto::kReductionNoMemory, [&]() -> std::int32_t {
    // Takes what IPC_CRInit handed out; null is accepted and does nothing.
    delete static_cast<ColorReduction*>(reducer);
    return kSkDone;
  });
}
