// The enumerations and records that cross IPmdd. All are plain memory in host
// byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class OptionType : std::uint32_t {
  kFlatbed = 0,
  kFeeder = 1,
  kFeederDuplex = 2,
  kFilm = 3,
  kFilmInfrared = 4,
  kFilmVisiblePass = 5,
  kFilmLoader = 6,
  kFilmLidArea = 7,
  kFilmInfraredLevel1 = 8,
};

constexpr bool IsFeeder(OptionType option) {
  return option == OptionType::kFeeder || option == OptionType::kFeederDuplex;
}

enum class FilmType : std::uint32_t { kPositive, kColorNegative, kReflective, kMonoNegative };
enum class ScanSpeedType : std::uint32_t { kNormal, kDraft };
enum class QueryHwInfo : std::uint32_t { kProductName, kInterfaceType, kOptionFlags };
enum class EMaintenanceCount : std::uint32_t { kTotal, kPickRoller, kSeparationPad };
enum class EScannerMaintenanceMode : std::uint32_t {};
enum class DescreeningLevel : std::uint32_t { kGeneral, kNewspaper, kMagazine, kFinePrint };
enum class USMLevel : std::uint32_t { kLow, kMedium, kHigh };
enum class BLCLevel : std::uint32_t { kOff, kLow, kMedium, kHigh };
enum class DustRemoveLevel : std::uint32_t { kLow, kMedium, kHigh };
enum class GrainReductionLevel : std::uint32_t { kLow, kMedium, kHigh };

// What the progress callback is being told. The driver never sends 2 or 3.
enum class DialogType : std::uint32_t {
  kProgress = 0,  // the value is a percentage
  kWarmUp = 1,
  kProcessing = 2,
  kFocusing = 3,
  kWaiting = 4,
  kStoppingAfterCancel = 5,
  kStoppingAtPageEnd = 6,
  kStoppingAfterError = 7,
};

// Answers true to cancel the scan.
using PMProgressProc = bool (*)(DialogType kind, std::int32_t value);

// PMScanParameter::dwBitDepth. The last three all deliver 16-bit samples.
inline constexpr std::uint32_t kPMDepth1 = 1;
inline constexpr std::uint32_t kPMDepth8 = 2;
inline constexpr std::uint32_t kPMDepth12 = 4;
inline constexpr std::uint32_t kPMDepth14 = 8;
inline constexpr std::uint32_t kPMDepth16 = 16;

inline constexpr std::size_t kPMGammaTableBytes = 768;

// A scan request. The driver copies it together with the two blocks that it
// points to.
struct PMScanParameter {
  // The area, in pixels at the scan resolution.
  std::int32_t lOffsetX = 0, lOffsetY = 0;
  std::int32_t lWidth = 0, lHeight = 0;
  std::int32_t lResolutionX = 0, lResolutionY = 0;
  std::int32_t lScaleX = 0, lScaleY = 0;  // percent
  std::uint32_t dwMonochrome = 0;         // 0 colour, 1 gray or line art
  std::uint32_t dwReserved1 = 0;          // line layout: 1, 3 pad to four bytes; 2, 3 bottom-up
  ScanSpeedType eScanSpeed{};
  std::uint32_t dwGammaMode = 0;         // 0 to 6; 2 and 3 send lpGammaTable
  std::uint8_t* lpGammaTable = nullptr;  // 256 bytes each of red, green and blue
  std::uint32_t dwBitDepth = 0;
  std::int32_t lSharpness = 0;
  std::int32_t lBrightness = 0;
  bool bMirror = false;
  std::uint32_t dwReserved2 = 0;
  std::uint32_t dwReserved3 = 0;        // non-zero: blue, green, red
  std::uint32_t dwColorCorrection = 0;  // 0 to 5; 1 applies lpColorMatrix
  double* lpColorMatrix = nullptr;      // 3 x 3, row by row
  FilmType eFilmType{};
  OptionType eOptionType{};
  std::uint32_t dwReserved4 = 0;   // the document table's lamp: 0 normal, 1 first, 2 second
  std::uint32_t dwMonoOption = 0;  // 1 text enhancement, 2 area segmentation
  std::uint32_t dwHalftone = 0;    // 0 to 9
  std::uint32_t dwDropOut = 0;     // 0 none, 1 red, 2 green, 3 blue
  std::uint32_t dwReserved5 = 0;   // non-zero inverts line art
  std::uint32_t dwThreshold = 0;
  std::uint32_t dwQuietMode = 0;  // 0 off, 1 on, otherwise as set on the scanner
  std::uint32_t dwADFType = 0;    // 2, 3 page-fed; 1, 5 sheet-fed
  std::uint16_t wFrameCount = 0;
  std::uint16_t wCurrentFrame = 0;
  bool bUserInterface = false;
  bool bIndicator = false;
};

// What one IPMAcquireImage wrote.
struct PMImageInfo {
  std::uint32_t dwLines = 0;
  std::uint32_t dwBytes = 0;
};

// The area on which the scanner focuses, in pixels at dwResolution.
struct PMAFParameter {
  std::uint32_t dwResolution = 0;
  std::uint32_t dwLeft = 0, dwTop = 0, dwWidth = 0, dwHeight = 0;
};

inline constexpr std::uint32_t kPaperCodeUnknown = 16;

struct DETECTED_PAPER_SIZE {
  std::uint32_t dwPaperCode = 0;  // 0 to 13 a standard size, or kPaperCodeUnknown
  std::uint32_t dwWidth = 0, dwHeight = 0;
};

struct PM_ResoInfo {
  std::uint32_t dwReserved = 0;
  OptionType eOptionType{};
  std::uint32_t dwBitDepth = 0;  // chooses the tables by pixel type: 2 colour, 1 gray, 0 line art
  FilmType eFilmType{};
  std::uint32_t dwResolutionX = 0, dwResolutionY = 0;
};

struct PM_DICEResolution {
  std::uint32_t dwKind = 0;  // 1 or 2
  std::uint32_t dwReserved = 0;
  std::uint32_t dwResolutionX = 0, dwResolutionY = 0;
};

struct PM_MoireParam {
  std::array<std::uint32_t, 5> dwValues{};  // the first is the resolution to scan at
};

struct PM_USMParam {
  std::uint32_t dwAmount = 0;  // 0 to 500
  std::uint32_t dwValueA = 0, dwValueB = 0;
};

struct PM_ReviseBaseParam {
  std::array<std::uint16_t, 4> wNoise{};      // the film type's row of the noise table
  std::array<std::uint16_t, 4> wBaseNoise{};  // its fourth row
  std::uint16_t wBlur = 0;
};

struct PM_ClrSmoothParam {
  std::array<std::uint32_t, 3> dwValues{};
  std::array<double, 2> dValues{};
};

struct PM_DustRemoveParam {
  std::array<std::uint32_t, 8> dwValues{};
};

struct PM_GrainReductionParam {
  std::uint32_t dwStrength = 0;
};

struct PM_ClipCtlParm {
  std::uint32_t dwClipCtl = 0, dwClipRev = 0;
  std::array<std::array<std::uint32_t, 2>, 3> dwRevParms{};  // a longer table is cut
};

struct PM_RGBCompositeRatio {
  std::uint16_t wRed = 0, wGreen = 0, wBlue = 0;
};
