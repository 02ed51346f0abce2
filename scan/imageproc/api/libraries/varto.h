// Varto, the library that straightens a tilted picture and reduces its colours.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/export.h"

namespace varto {

inline constexpr char kBundleName[] = "Varto.bundle";

// Results of the colour-reduction object.
inline constexpr std::int16_t kReductionDone = 0, kReductionBadImage = 1, kReductionNoMemory = 2;

}  // namespace varto

enum SKErrorCode : std::int32_t { kSkDone = 0, kSkNoMemory = 1, kSkBadParameter = 2, kSkEntryMissing = 5 };

enum class SKDataType : std::uint32_t { kPacked = 0, kPadded32 = 1 };

// A picture of actualWidth x actualHeight that lies tilted in the middle of a frame. Its rows rise in row number to
// the right by the angle `theta`.
struct LOCATION_DATA {
  double theta = 0;  // Radians.
  std::uint32_t reserved = 0;
  std::int32_t topPoint = 0, leftPoint = 0;
  std::int32_t frameWidth = 0, frameHeight = 0;
  std::int32_t actualWidth = 0, actualHeight = 0;
  std::int32_t tangentX = 0, tangentY = 0;
  std::uint32_t reserved2 = 0;
};
static_assert(sizeof(LOCATION_DATA) == 48);

struct tagIMAGE_SKEW_INFO {
  std::uint8_t* data = nullptr;
  std::int32_t width = 0, lines = 0, bytesPerLine = 0;
};

// Takes the frame and gives the picture, both from the top in bands of any height.
class ISkew {
 public:
  // The frame's lines to hand in next for `wanted` more lines of the picture.
  virtual std::int32_t GetSendInLine(std::int32_t wanted) = 0;
  virtual SKErrorCode Correct(const tagIMAGE_SKEW_INFO* in, const tagIMAGE_SKEW_INFO* out) = 0;

 protected:
  ~ISkew() = default;
};

struct ColR_Image {
  std::uint8_t* data = nullptr;
  std::int32_t width = 0, lines = 0, bytesPerLine = 0;
  std::uint16_t bitsPerPixel = 0;
};

class IColReduction {
 public:
  // Learns the colours of a page from its 24-bit preview.
  virtual std::int16_t Analyze(const ColR_Image* preview, std::int32_t mode,
                               const std::array<std::int32_t, 8>& parameters) = 0;
  // Works in place.
  virtual std::int16_t Reduce(const ColR_Image* band, std::uint16_t option) = 0;

 protected:
  ~IColReduction() = default;
};

// The Init and Close functions answer 0 for success.
OLVEX_EXPORT std::int32_t IPC_GetVersion();
OLVEX_EXPORT std::int32_t IPC_SKInit(SKDataType type, std::uint8_t bitsPerPixel, const LOCATION_DATA* location,
                                     ISkew** skew);
OLVEX_EXPORT std::int32_t IPC_SKClose(ISkew* skew);
OLVEX_EXPORT std::int32_t IPC_CRInit(std::int32_t, std::int32_t, std::int32_t, double, double, IColReduction** reducer);
OLVEX_EXPORT std::int32_t IPC_CRClose(IColReduction* reducer);
