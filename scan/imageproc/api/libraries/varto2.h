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

// The `result` of a request that was taken.
inline constexpr std::uint32_t kFound = 0, kNothingFound = 1, kNotAnalysed = 2;

// In pixels.
struct Area {
  std::int32_t left, top, width, height;

  bool operator==(const Area&) const = default;
};

}  // namespace varto2

// The requests are laid out as hosts fill them. This library makes no use of the fields that have no comment, other
// than the previews, which are RGB, and the results.

struct TWOL_DETECTFILMHOLDER {
  TWOL_DETECTIONDATA preview;
  std::uint32_t parameter;
  std::uint16_t holderKind;  // The holder to look for.
  std::uint16_t detected;    // That kind when the holder is there, else 0.
  std::uint32_t result;
};

struct TWOL_DETECTIMAGEINFO {
  TWOL_DETECTIONDATA preview;
  std::uint32_t parameter;
  std::uint16_t options[3];
  std::uint16_t feedback;
  std::uint16_t selector;
  std::uint16_t moreOptions[4];
  std::uint16_t selected;
  Handle detections;  // Made by the engine for the host: a 32-bit count and that many TWOL_DETECTIONINFO.
  std::uint32_t result;
};

struct TWOL_DETECTIONINFO {
  TWOL_LOCATIONDATA location;  // The size and tilt of a picture.
  std::uint16_t left, top;     // Of its bounding frame in the preview.
  std::uint32_t value;
  std::uint32_t reserved;
};
static_assert(sizeof(TWOL_DETECTIONINFO) == 52);

struct TWOL_CALCMARGIN {
  std::uint32_t parameter;
  std::uint16_t options[2];
  std::uint16_t selector, selected;
  std::uint32_t position[3];  // The first two: left and top of the frame in the scan area.
  std::uint16_t mode;
  TW_FRAME wanted;             // Whole pixels to add on each side; a negative number trims.
  TW_FRAME margins;            // What the scan area leaves of those.
  TWOL_LOCATIONDATA location;  // The frame, which comes back with its margins.
  std::uint32_t result;
};
static_assert(sizeof(TWOL_CALCMARGIN) == 104 && offsetof(TWOL_CALCMARGIN, location) == 60);

struct TWOL_AUTOLOCATE {
  TWOL_DETECTIONDATA preview;
  std::uint32_t parameter;
  std::uint16_t switches[2];
  std::uint32_t options[9];
  std::uint16_t mode;
  varto2::Area area;  // What holds everything found.
  std::uint32_t result;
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
