// The parameter tables of a hardware description: their selectors and rows. CFileIoHRD reads them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The rows that a table holds for one selector. Where a row begins with a `bound`, the rows rise by it and each
// serves the resolutions up to its own.
template <class Selector, class Row>
struct HwTableEntry {
  Selector selector{};
  std::vector<Row> rows;
};

using ProfileMatrix = std::array<double, 9>;  // 3 x 3, row by row.
using ProfileMatrices = std::array<ProfileMatrix, 3>;

enum class UnSharpType : std::uint32_t { kReflective, kWideNegative, kWidePositive, kNegative, kPositive };
struct UnSharpRow {
  std::uint32_t bound;
  std::uint32_t strength;  // Times 10000.
  std::uint32_t valueA;
  std::uint32_t valueB;
};
using UnSharpEntry = HwTableEntry<UnSharpType, UnSharpRow>;

enum class ClipCtlType : std::uint32_t { kDefault };
enum class ClipRevType : std::uint32_t { kDefault };
enum class ClipRevParmType : std::uint32_t { kDefault };
using ClipRevParmRow = std::array<std::uint32_t, 2>;
using ClipCtlEntry = HwTableEntry<ClipCtlType, std::uint32_t>;
using ClipRevEntry = HwTableEntry<ClipRevType, std::uint32_t>;
using ClipRevParmEntry = HwTableEntry<ClipRevParmType, ClipRevParmRow>;

// Named by the descreening level that each table serves.
enum class DescreeningType : std::uint32_t { kLevel1, kLevel2, kLevel3, kLevel0 };
struct DescreeningRow {
  std::uint32_t bound;
  std::array<std::uint32_t, 5> values;
};
using DescreeningEntry = HwTableEntry<DescreeningType, DescreeningRow>;

enum class GrainReductionType : std::uint32_t { kLow, kMedium, kHigh };
struct GrainReductionRow {
  std::uint32_t bound;
  std::uint32_t strength;
};
using GrainReductionEntry = HwTableEntry<GrainReductionType, GrainReductionRow>;

enum class ColorSmoothingType : std::uint32_t { kDefault };
struct ColorSmoothingRow {
  std::array<std::uint32_t, 3> values;
  double valueA;  // A hundred times the file's value.
  double valueB;
};
using ColorSmoothingEntry = HwTableEntry<ColorSmoothingType, ColorSmoothingRow>;

enum class DustRemovalFilmType : std::uint32_t { kReflective, kNegative, kPositive };
using DustRemovalRow = std::array<std::uint32_t, 8>;  // One row for each level.
using DustRemovalEntry = HwTableEntry<DustRemovalFilmType, DustRemovalRow>;

// Pairs of a main-scan and a sub-scan table, from 0 to 25.
enum class ResolutionType : std::uint32_t {
  // clang-format off
  kFlatbedColorX, kFlatbedColorY, kFlatbedGrayX, kFlatbedGrayY, kFlatbedLineArtX, kFlatbedLineArtY,
  kFeederColorX,  kFeederColorY,  kFeederGrayX,  kFeederGrayY,  kFeederLineArtX,  kFeederLineArtY,
  kFeeder2ColorX, kFeeder2ColorY, kFeeder2GrayX, kFeeder2GrayY, kFeeder2LineArtX, kFeeder2LineArtY,
  kPositiveX,     kPositiveY,     kNegativeX,    kNegativeY,
  kPositive2X,    kPositive2Y,    kNegative2X,   kNegative2Y,
  // clang-format on
};
enum class DICEResolutionType : std::uint32_t { kKind1X, kKind1Y, kKind2X, kKind2Y };
struct ResolutionRow {
  std::uint32_t bound;
  std::uint32_t resolution;  // What the device scans at. Outside infrared cleaning, 0 means "as requested".
};
using ResolutionEntry = HwTableEntry<ResolutionType, ResolutionRow>;
using DICEResolutionEntry = HwTableEntry<DICEResolutionType, ResolutionRow>;

enum class OptionMaxResLabel : std::uint32_t {};  // A row number.

enum class FocusType : std::uint32_t { kDefault };
struct FocusRangeRow {
  std::uint16_t minimum;
  std::uint32_t value1;
  std::uint32_t value2;
};
using FocusRangeEntry = HwTableEntry<FocusType, FocusRangeRow>;

enum class SharpnessType : std::uint32_t { kDefault };
struct SharpnessRow {
  double halfWidth;  // Of the central zone that is left alone, in millimetres.
  float strength;
};
using SharpnessEntry = HwTableEntry<SharpnessType, SharpnessRow>;

enum class USMNoiseType : std::uint32_t { kReflective, kFilm };
enum class USMBlurType : std::uint32_t { kReflective, kFilm };
using USMNoiseRow = std::array<std::uint16_t, 4>;
using USMNoiseEntry = HwTableEntry<USMNoiseType, USMNoiseRow>;
using USMBlurEntry = HwTableEntry<USMBlurType, std::uint16_t>;

enum class WaitTimeLabel : std::uint32_t { kStart, kFinal, kAfterFlatbed, kAfterFeeder, kAfterFeeder2 };
struct WaitTimeRow {
  std::uint32_t value1;
  std::uint32_t value2;
  std::uint32_t tenths;  // Of a second.
};

enum class PreviewBWType : std::uint32_t { kNormal, kDraft };
struct PreviewBWRow {
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};

enum class GlimraType : std::uint32_t { kFirst, kSecond };
using GlimraRow = std::array<std::uint16_t, 7>;  // Auto-exposure parameters, three rows at most.
using GlimraEntry = HwTableEntry<GlimraType, GlimraRow>;
