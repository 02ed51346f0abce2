// The mask of a tilted frame: which of the frame's pixels belong to the picture, so that the holder around it is not
// taken for damage.
#include <cmath>
#include <string>

#include "companions/corrections/raw_rows.h"
#include "imaging/api/pixels.h"
#include "platform/core/api/export.h"
#include "platform/core/api/fsspec.h"
#include "scan/imageproc/api/libraries/dice.h"

// Writes a file with one bit for each pixel of the frame, set where the pixel lies inside the
// tilted picture. The path comes in colon form and is converted before the file is opened. Rows
// are worked out and written one at a time.
std::int32_t DICEMakeMaskfile(const DICELOCATION_DATA* location, const char* path) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t {
    if (!location || !path || location->frameWidth <= 0 || location->frameHeight <= 0 || location->actualWidth <= 0 ||
        location->actualHeight <= 0 || !std::isfinite(location->theta)) {
      return dice::kBadParameter;
    }
    const platform::FileRef file = platform::FileRef::FromColonPath(path);
    if (file.Error() != platform::kNoErr) return dice::kBadParameter;

    const std::string posix = file.Path();
    corrections::RowFile mask(posix.c_str(), "wb", imaging::RowBytes(location->frameWidth, 1));
    if (!mask.IsOpen()) return dice::kFileFailed;
    const double sine = std::sin(location->theta), cosine = std::cos(location->theta);
    // The middle is taken between pixel centres: a frame 101 pixels wide has it at pixel 50.
    const double middleX = (location->frameWidth - 1) / 2.0, middleY = (location->frameHeight - 1) / 2.0;
    const double halfWidth = location->actualWidth / 2.0, halfHeight = location->actualHeight / 2.0;
    for (std::int32_t y = 0; y < location->frameHeight; ++y) {
      // The same buffer serves every row and bits are only ever added to it, so the last row's
      // bits must go first.
      std::fill_n(mask.Row(), mask.RowBytes(), 0);
      for (std::int32_t x = 0; x < location->frameWidth; ++x) {
        // The frame's pixel in the picture's own axes.
        const double dx = x - middleX, dy = y - middleY;
        const double u = dx * cosine + dy * sine, v = dy * cosine - dx * sine;
        // Pixel 13 sets 0x04 in byte 1, the bit order in which DICEProcess reads its mask.
        if (std::abs(u) <= halfWidth && std::abs(v) <= halfHeight) mask.Row()[x / 8] |= 0x80 >> (x % 8);
      }
      if (!mask.Write()) return dice::kFileFailed;
    }
    return mask.Close() ? dice::kDone : dice::kFileFailed;
  });
}
