// Dust removal: a speck is a small spot that stands out from an even surround, and it is filled from that surround.
#include "scan/imageproc/api/libraries/dust.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/core/api/export.h"

namespace {

// Removes specks in the caller's own pixel buffer. DustCorrection checks its input through
// DustCorrectionInit, CleanerFor picks the code for the pixel's depth, and Clean goes down the
// chosen rows. CleanRow tries each pixel as a point on a speck: it must differ from the pixel
// size_ to its left, IsEnclosed must find an even square around it, and FillIfSmall then measures
// and fills the speck. Since filling happens in place, later pixels see what earlier ones have
// changed.
constexpr std::uint64_t kSizeStepsPerInch = 12700;
// Bounds the work for a pixel: the square that is searched has sides of 2 * size_ + 1, so at most
// 257 pixels.
constexpr int kLargestSpeck = 128;

template <class Sample, int kChannels>
class Cleaner {
 public:
  // A speckSize of 127 at a resolution of 1200 gives 12 pixels, to which the margin is added. A
  // contrast of 10 at 8 bits becomes a tolerance of 25, so a difference of 26 stands out.
  Cleaner(const DDC_IMAGE_INFO& image, const DDC_PARM_INFO& parm)
      : image_(image),
        size_(static_cast<int>(std::clamp<std::uint64_t>(
            std::uint64_t{parm.speckSize} * image.resolution / kSizeStepsPerInch + parm.extraMargin, 2,
            kLargestSpeck))),
        contrast_(std::clamp<int>(parm.contrast, 1, 100) * Sample(~0) / 100) {}

  void CleanRow(std::int64_t y) {
    // The square around a pixel reaches size_ rows up and down, so rows closer than that to the
    // top or bottom are left as they are. The column limits below do the same for the sides.
    if (y < size_ || y + size_ >= image_.height) return;
    const std::int64_t right = std::min<std::int64_t>(image_.right, std::int64_t{image_.width} - size_ - 1);
    for (std::int64_t x = std::max<std::int64_t>(image_.left, size_); x <= right; ++x) {
      const Pixel surround = At(x - size_, y);
      // The tests run from cheapest to dearest, so in even areas most of the work ends at the
      // first one.
      if (Differ(At(x, y), surround) && IsEnclosed(x, y, surround)) FillIfSmall(x, y, surround);
    }
  }

 private:
  using Pixel = std::array<Sample, kChannels>;

  std::uint8_t* Address(std::int64_t x, std::int64_t y) const {
    return image_.pixels + y * image_.rowBytes + x * std::int64_t{sizeof(Pixel)};
  }

  Pixel At(std::int64_t x, std::int64_t y) const {
    Pixel pixel;
    std::memcpy(&pixel, Address(x, y), sizeof pixel);
    return pixel;
  }

  // One channel beyond the tolerance is enough to make two pixels differ.
  bool Differ(const Pixel& a, const Pixel& b) const {
    return !std::ranges::equal(a, b, [this](int p, int q) { return std::abs(p - q) <= contrast_; });
  }

  // Whether the square at a speck's distance around the pixel is all of one colour.
  bool IsEnclosed(std::int64_t x, std::int64_t y, const Pixel& surround) const {
    for (int i = -size_; i <= size_; ++i) {
      if (Differ(At(x + i, y - size_), surround) || Differ(At(x + i, y + size_), surround) ||
          Differ(At(x - size_, y + i), surround) || Differ(At(x + size_, y + i), surround)) {
        return false;
      }
    }
    return true;
  }

  // The offsets can start at zero because CleanRow has already found that the pixel itself
  // differs.
  void FillIfSmall(std::int64_t x, std::int64_t y, const Pixel& surround) {
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int j = -size_; j <= size_; ++j) {
      for (int i = -size_; i <= size_; ++i) {
        // Everything in the square that stands out widens the same box, so two specks close
        // together are measured as one.
        if (!Differ(At(x + i, y + j), surround)) continue;
        left = std::min(left, i);
        right = std::max(right, i);
        top = std::min(top, j);
        bottom = std::max(bottom, j);
      }
    }
    // With a size of 12, offsets from -5 to 6 are filled and from -5 to 7 are not. This also keeps
    // the wider fill below inside the square, and so inside the image.
    if (right - left >= size_ || bottom - top >= size_) return;
    // One pixel more on each side takes the speck's soft edge along.
    for (int j = top - 1; j <= bottom + 1; ++j) {
      for (int i = left - 1; i <= right + 1; ++i) std::memcpy(Address(x + i, y + j), &surround, sizeof surround);
    }
  }

  const DDC_IMAGE_INFO& image_;
  const int size_, contrast_;
};

template <class Sample, int kChannels>
void Clean(const DDC_IMAGE_INFO& image, const DDC_PARM_INFO& parm, DDCProgressProc progress,
           DDC_PROGRESS_INFO* context) {
  Cleaner<Sample, kChannels> cleaner(image, parm);
  for (std::int64_t y = image.top; y <= image.bottom; ++y) {
    cleaner.CleanRow(y);
    // The bottom row belongs to the area, hence the + 1, and the last row gives 100.
    const auto percent = static_cast<std::uint32_t>((y - image.top + 1) * 100 / (image.bottom - image.top + 1));
    // Progress is reported only when the whole percentage has changed from the one in the caller's
    // context, and only if both callback and context are given.
    if (!progress || !context || percent == context->percent) continue;
    context->percent = percent;
    // A nonzero answer stops the work, and the rows already cleaned stay so.
    if (progress(context)) return;
  }
}

// Goes by bits per pixel, with all channels together. A null result also tells DustCorrectionInit
// that the depth is not supported.
auto CleanerFor(int bitsPerPixel) -> decltype(&Clean<std::uint8_t, 1>) {
  switch (bitsPerPixel) {
    case 8: return Clean<std::uint8_t, 1>;
    case 16: return Clean<std::uint16_t, 1>;
    case 24: return Clean<std::uint8_t, 3>;
    case 48: return Clean<std::uint16_t, 3>;
    default: return nullptr;
  }
}

}  // namespace

std::int16_t DustCorrectionInit(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm) {
  return platform::ExportGuard(ddc::kNoMemory, [&]() -> std::int16_t {
    // The depth is checked before the division by bytes per pixel, which would otherwise divide by
    // zero for depths below 8. Right and bottom are the last column and row themselves, so they
    // must be less than the width and height.
    const bool usable = image && parm && CleanerFor(image->bitsPerPixel) && image->right < image->width &&
                        image->bottom < image->height && image->rowBytes / (image->bitsPerPixel / 8) >= image->width;
    return usable ? ddc::kDone : ddc::kBadParameter;
  });
}

std::int16_t DustCorrection(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm, DDCProgressProc progress,
                            DDC_PROGRESS_INFO* context) {
  return platform::ExportGuard(ddc::kNoMemory, [&]() -> std::int16_t {
    // The buffer is checked only here, so DustCorrectionInit can approve a layout that has no
    // pixels yet.
    if (DustCorrectionInit(image, parm) != ddc::kDone || !image->pixels) return ddc::kBadParameter;
    CleanerFor(image->bitsPerPixel)(*image, *parm, progress, context);
    return ddc::kDone;
  });
}

// Nothing is kept from one call to the next.
std::int16_t DustCorrectionEnd() {
  return platform::ExportGuard(ddc::kNoMemory, [&]() -> std::int16_t { return ddc::kDone; });
}
