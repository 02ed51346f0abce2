// Glimra, the auto-exposure library: it analyses a picture and makes the tone tables that expose it well.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/export.h"

namespace glimra {

inline constexpr char kBundleName[] = "Glimra.bundle";

inline constexpr std::uint16_t kColorNegative = 0, kPositiveFilm = 1, kReflective = 2, kMonoNegative = 3;
inline constexpr std::uint16_t kNoRestoration = 0, kRestoreColor = 2, kRemoveBackground = 3;
inline constexpr std::uint16_t kCmmOn = 1, kCmmOff = 2;
inline constexpr std::uint16_t kWholeImage = 0, kSampleArea = 2;

// The sizes of the two work areas that the caller lends.
inline constexpr std::size_t kAnalysisAreaBytes = 132, kTableAreaBytes = 396;

// What every field of the analysis holds until the library has filled it.
inline constexpr std::int32_t kNotAnalysed = -1;

}  // namespace glimra

// Rows of 24-bit RGB, and the area to analyse. Corners are inclusive.
struct Glimra3_BmpInfo {
  struct Corner {
    std::int32_t x = 0, y = 0;
  };

  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0, rowBytes = 0;
  std::int32_t bitsPerPixel = 24;
  Corner first, firstAgain, opposite, oppositeAgain;
  std::uint16_t areaMode = glimra::kWholeImage;
};

// The request and, after Glimra3, the analysis. A new record holds the fixed values that every request carries.
struct Glimra3_PARA {
  std::uint16_t filmCode = glimra::kReflective;
  std::uint16_t restorationCode = glimra::kNoRestoration;
  std::uint16_t cmmCode = glimra::kCmmOff;
  std::uint16_t commandTypeFlag = 0;  // 1 for scanners of command type 2 or 3.
  std::int32_t screenGamma10 = 0;

  // The analysis: the levels of red, green and blue that become black and white.
  std::array<std::int32_t, 3> shadow{-1, -1, -1}, highlight{-1, -1, -1};
  std::int32_t saturation = glimra::kNotAnalysed;  // The percentage that restored colours should gain.
  std::array<std::int32_t, 8> unusedAnalysis{-1, -1, -1, -1, -1, -1, -1, -1};

  std::array<std::uint16_t, 2> revision{6, 7};
  std::int32_t brightness = 0, contrast = 0;  // -1000 to 1000; background removal only.
  std::array<std::int32_t, 6> reserved{};
  std::int32_t tableFromAnalysis = 0;  // The library's answer: 1 asks for the table to be made from the analysis.
  std::int32_t exposureLevel = 0;
  std::int32_t blcLevel = 0;
  void* analysisArea = nullptr;
  void* tableArea = nullptr;
};

struct Glimra3_GrayBalance {
  std::int32_t red, green, blue, reserved;
};

// All but ValueOfScreenGammaConv answer 1 for success. A matrix is nine doubles, row by row; a table is 256 entries
// each for red, green and blue.
OLVEX_EXPORT std::int32_t Glimra3(const Glimra3_BmpInfo* image, Glimra3_PARA* para, const double* matrix);
// Changes the analysis so that the given colour comes out grey.
OLVEX_EXPORT std::int32_t GetGrayBalance(Glimra3_GrayBalance color, Glimra3_PARA* para);
OLVEX_EXPORT std::int32_t MakeGlimra3LUT(Glimra3_PARA* para, std::uint8_t* table);
// A linear level from 0 to 255 as the request's screen shows it.
OLVEX_EXPORT std::int32_t ValueOfScreenGammaConv(std::int32_t level, Glimra3_PARA* para);
OLVEX_EXPORT std::int32_t MakeGlimra3LUTEx(Glimra3_PARA* para, const double* matrix, std::uint8_t* table);
OLVEX_EXPORT std::int32_t ColorMatrixConv(Glimra3_PARA* para, const double* in, double* out);
OLVEX_EXPORT std::int32_t GetGlimra3Version(std::int32_t* major, std::int32_t* minor);
