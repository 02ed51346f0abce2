// The three libraries of infrared cleaning: DICE merges a frame's two passes into a cleaned one, ICELut makes and
// applies the look-up tables of a cleaned frame, and ICEMaskFile marks which pixels of a tilted frame are picture.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

namespace dice {

inline constexpr char kBundleName[] = "DICE.bundle";
inline constexpr char kLutBundleName[] = "ICELut.bundle";
inline constexpr char kMaskBundleName[] = "ICEMaskFile.bundle";
inline constexpr char kIdentifier[] = "com.olvex.scan.dice";
inline constexpr char kLutIdentifier[] = "com.olvex.scan.icelut";
inline constexpr char kMaskIdentifier[] = "com.olvex.scan.icemaskfile";

inline constexpr std::int32_t kVersion = 0x100;

// Results of the cleaning library.
inline constexpr std::int32_t kDone = 0, kNoMemory = -1, kFileFailed = -2, kBadParameter = -5, kCancelled = -8;

inline constexpr std::int32_t kFilm = 5, kReflective = 6;

}  // namespace dice

// One frame, as both passes were scanned. A film's second pass is infrared, one sample per pixel; a print's second
// pass is in colour under the other lamp.
struct DICEInfo {
  std::int32_t size = sizeof(DICEInfo);
  std::int32_t lines = 0, pixels = 0, resolution = 0;
  std::int32_t bitsPerSample = 8;  // 8 or 16.
  std::int32_t scanType = dice::kFilm;
  std::int32_t filmType = 1;  // 1 or 2.
  std::int32_t level = 3;     // 3 or 9: how much of the frame may count as damage.
  std::int32_t last = 3;
};
static_assert(sizeof(DICEInfo) == 36);

struct DICEGammaStruct8 {
  std::uint8_t red[256], green[256], blue[256];
};

// Indexed by the upper 12 bits of a 16-bit sample.
struct DICEGammaStruct12 {
  std::uint16_t red[4096], green[4096], blue[4096];
};

// By how much each channel of a film pass was exposed more than the user's table asks.
struct Ratio_OE_Struct {
  double red = 1, green = 1, blue = 1;
};

// One row of three samples per pixel. Order 1 is blue, green, red.
struct DICEImageStruct8 {
  std::uint16_t filmCode = 0, order = 0;
  std::int32_t pixels = 0;
  const std::uint8_t* row = nullptr;
};

struct DICEImageStruct16 {
  std::uint16_t filmCode = 0, order = 0;
  std::int32_t pixels = 0;
  const std::uint16_t* row = nullptr;
};

struct DICERGBRatioStruct {
  std::uint16_t red = 0, green = 0, blue = 0, sum = 0;
};

// A picture of actualWidth x actualHeight pixels, turned by theta radians about the middle of a frame of frameWidth x
// frameHeight pixels.
struct DICELOCATION_DATA {
  double theta = 0;
  std::int32_t reserved = 0;
  std::int32_t topPoint = 0, leftPoint = 0;
  std::int32_t frameWidth = 0, frameHeight = 0;
  std::int32_t actualWidth = 0, actualHeight = 0;
  std::int32_t tangentX = 0, tangentY = 0;
  std::int32_t reserved2 = 0;
};
static_assert(sizeof(DICELOCATION_DATA) == 48);

// The callback is given a percentage and answers non-zero to stop.
using DICEProgressProc = int (*)(int percent);

// Paths are slash-separated. The files are headerless rows of whole bytes; the cleaned file is in colour, of the first
// pass's depth. A mask, when given, limits the cleaning to the pixels that it marks.
OLVEX_EXPORT std::int32_t DICEVersion();
OLVEX_EXPORT std::int32_t DICEBegin(const DICEInfo* info, DICEProgressProc progress);
OLVEX_EXPORT std::int32_t DICEProcess(const char* cleaned, const char* first, const char* second, const char* mask);
OLVEX_EXPORT std::int32_t DICEEnd();

// The look-ups answer 0, or -5 for a missing record.
OLVEX_EXPORT std::int32_t DICEMakeOvLUT(const DICEGammaStruct8* in, DICEGammaStruct8* out, std::uint16_t* value,
                                        Ratio_OE_Struct* ratio);
OLVEX_EXPORT std::int32_t DICEMakeLUT8(const DICEGammaStruct8* in, DICEGammaStruct8* out, const Ratio_OE_Struct* ratio);
OLVEX_EXPORT std::int32_t DICEMakeLUT12(const DICEGammaStruct8* in, DICEGammaStruct12* out,
                                        const Ratio_OE_Struct* ratio);
OLVEX_EXPORT std::int32_t DICELookUp8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table);
OLVEX_EXPORT std::int32_t DICELookUp16(const DICEImageStruct16* image, std::uint16_t* out,
                                       const DICEGammaStruct12* table);
OLVEX_EXPORT std::int32_t DICELookUp16_8(const DICEImageStruct16* image, std::uint8_t* out,
                                         const DICEGammaStruct12* table);
OLVEX_EXPORT std::int32_t DICEColorToMono8(const DICEImageStruct8* image, std::uint8_t* out,
                                           const DICEGammaStruct8* table, const DICERGBRatioStruct* ratio);
OLVEX_EXPORT std::int32_t DICEColorToMono16(const DICEImageStruct16* image, std::uint16_t* out,
                                            const DICEGammaStruct12* table, const DICERGBRatioStruct* ratio);
OLVEX_EXPORT std::int32_t DICEColorToMono16_8(const DICEImageStruct16* image, std::uint8_t* out,
                                              const DICEGammaStruct12* table, const DICERGBRatioStruct* ratio);

// Writes a mask of one bit per pixel of the frame, a set bit for the picture; the path is colon-separated. 0 or -5.
OLVEX_EXPORT std::int32_t DICEMakeMaskfile(const DICELOCATION_DATA* location, const char* path);
