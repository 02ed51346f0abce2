// Varto2, the library that finds film frames and prints in a preview. Hosts hand its requests through the TWAIN layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/api/export.h"
#include "platform/core/api/handle.h"
#include "scan/core/api/records.h"

namespace varto2 {

inline constexpr char kBundleName[] = "Varto2.bundle";

// Every operation answers 0, or 1 and a condition.
inline constexpr std::uint16_t kSuccess = 0, kFailure = 1;
inline constexpr std::uint16_t kNoCondition = 0, kLowMemory = 2, kBadValue = 10, kLibraryMissing = 18;

// The lists of resolutions at which a preview can be analysed.
inline constexpr std::uint16_t kReflectiveList = 0x8041, kFilmList = 0x8042;

// Rows of 24-bit RGB.
struct Preview {
  const std::uint8_t* pixels;
  std::uint32_t width, height, rowBytes, resolution;
};

// In pixels.
struct Area {
  std::int32_t left, top, width, height;

  bool operator==(const Area&) const = default;
};

}  // namespace varto2

struct TWOL_DETECTFILMHOLDER {
  varto2::Preview preview;
  std::uint32_t reserved;
  std::uint16_t holderKind;  // The holder to look for.
  std::uint16_t result;      // That kind when the holder is there, else 0.
};
static_assert(offsetof(TWOL_DETECTFILMHOLDER, holderKind) == 28);

struct TWOL_DETECTIMAGEINFO {
  varto2::Preview preview;
  std::uint32_t reserved[6];
  Handle detections;  // Made by the engine for the host: a 32-bit count and that many TWOL_DETECTIONINFO.
};
static_assert(offsetof(TWOL_DETECTIMAGEINFO, detections) == 48);

struct TWOL_DETECTIONINFO {
  std::int32_t left, top;  // Of the bounding frame in the preview.
  TWOL_LOCATIONDATA location;
  std::uint32_t reserved;
};
static_assert(sizeof(TWOL_DETECTIONINFO) == 52);

struct TWOL_CALCMARGIN {
  varto2::Area frame;
  std::int32_t margin;  // Added on every side; a negative one trims.
  varto2::Area result;  // Kept inside the scan area.
};

struct TWOL_AUTOLOCATE {
  varto2::Preview preview;
  varto2::Area result;  // What holds everything found; the whole preview when nothing is.
};

OLVEX_EXPORT std::uint16_t VARTO_Initialize(std::uint16_t* condition, std::uint32_t modelId);
OLVEX_EXPORT std::uint16_t VARTO_GetResolutionListNum(std::uint16_t* condition, std::uint32_t modelId,
                                                      std::uint16_t kind, std::uint32_t* count);
OLVEX_EXPORT std::uint16_t VARTO_GetResolutionList(std::uint16_t* condition, std::uint16_t kind, std::uint32_t count,
                                                   TW_FIX32* list);
OLVEX_EXPORT std::uint16_t VARTO_DetectFilmHolder(std::uint16_t* condition, TWOL_DETECTFILMHOLDER* request);
OLVEX_EXPORT std::uint16_t VARTO_DetectImageInfo(std::uint16_t* condition, TWOL_DETECTIMAGEINFO* request,
                                                 const double* matrix, std::int32_t* count);
// The pictures that the last VARTO_DetectImageInfo found.
OLVEX_EXPORT std::uint16_t VARTO_GetImageLocation(std::uint16_t* condition, std::int32_t count,
                                                  TWOL_DETECTIONINFO* records);
OLVEX_EXPORT std::uint16_t VARTO_CalcMargin(std::uint16_t* condition, TWOL_CALCMARGIN* request, std::uint32_t areaWidth,
                                            std::uint32_t areaHeight);
OLVEX_EXPORT std::uint16_t VARTO_AutoLocate(std::uint16_t* condition, TWOL_AUTOLOCATE* request);
