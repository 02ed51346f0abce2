// WxDDC, the library that finds specks of dust in a page and fills them.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

namespace ddc {

inline constexpr char kBundleName[] = "WxDDC.bundle";

inline constexpr std::int16_t kDone = 0, kNoMemory = -1, kBadParameter = 1;
inline constexpr std::uint16_t kReflective = 0, kNegativeFilm = 1, kPositiveFilm = 2;
inline constexpr std::uint32_t kContinue = 1, kCancel = 2;

}  // namespace ddc

struct DDC_IMAGE_INFO {
  std::uint16_t filmKind = ddc::kReflective;
  std::uint8_t* pixels = nullptr;  // Not needed before the correction itself.
  std::uint32_t width = 0, height = 0, rowBytes = 0;
  std::uint32_t resolution = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // The area to clean, inclusive.
};

// The scanner's dust-removal values p0 to p5, then the one chosen by resolution.
struct DDC_PARM_INFO {
  std::uint16_t contrast = 0;  // By how many percent of full scale a speck differs from its surroundings.
  std::uint16_t p1 = 0;
  std::uint32_t speckSize = 0;  // The largest speck, in steps of two micrometres.
  std::uint16_t p3 = 0;
  std::uint32_t p4 = 0, p5 = 0;
  std::uint16_t extraMargin = 0;  // Pixels added to the largest speck at high resolutions.
};

struct DDC_PROGRESS_INFO {
  std::uint32_t reserved = 0;
  std::uint32_t percent = 0;
  std::uint32_t action = ddc::kContinue;  // Written by the callback.
};

// Answers true to cancel, which leaves the rest of the page as it is and is no failure.
using DDCProgressProc = bool (*)(DDC_PROGRESS_INFO*);

OLVEX_EXPORT std::int16_t DustCorrectionInit(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm);
OLVEX_EXPORT std::int16_t DustCorrection(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm,
                                         DDCProgressProc progress, DDC_PROGRESS_INFO* context);
OLVEX_EXPORT std::int16_t DustCorrectionEnd();
