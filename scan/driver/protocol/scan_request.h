#pragma once

#include <array>
#include <cstdint>

#include "scan/driver/api/hardware_info.h"
#include "scan/driver/api/records.h"
#include "scan/driver/pixels/convert.h"
#include "scan/driver/protocol/protocol.h"

namespace PMDD {

// The driver's own copy of a PMScanParameter, and what its fields become on the wire.
struct ScanRequest : PMScanParameter {
  ScanRequest() = default;
  // Takes in the gamma tables and the matrix; the copy's two pointers are null. Missing ones change no pixel.
  explicit ScanRequest(const PMScanParameter& parameter);

  bool HasArea() const { return lOffsetX >= 0 && lOffsetY >= 0 && lWidth > 0 && lHeight > 0; }
  // Whether every code that this scan uses is a known one. The ...Code functions need that.
  bool HasValidCodes() const;

  PixelFormat Format() const;
  std::uint64_t HostLineBytes() const;
  bool IsBottomUp() const { return dwReserved1 > 1; }
  ColorOrderType ColorOrder() const;
  // The resolutions with the zoom applied.
  std::int64_t ScaledResolutionX() const { return std::int64_t{lResolutionX} * lScaleX / 100; }
  std::int64_t ScaledResolutionY() const { return std::int64_t{lResolutionY} * lScaleY / 100; }

  bool UsesGammaTables() const { return dwGammaMode == 2 || dwGammaMode == 3; }
  bool UsesColorMatrix() const { return Format().IsColor() && dwColorCorrection == 1; }
  bool IsNegativeFilm() const { return eFilmType == FilmType::kColorNegative; }
  bool IsDraft() const { return eScanSpeed != ScanSpeedType::kNormal; }
  bool UsesSegmentation() const { return dwMonoOption == 2; }

  std::uint8_t ColorModeCode() const;  // colour, or the drop-out colour
  std::uint8_t ColorCorrectionCode() const;
  std::uint8_t GammaModeCode() const;
  std::uint8_t HalftoneCode() const;

  std::array<std::uint8_t, kPMGammaTableBytes> gamma{};
  ColorMatrix matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline constexpr std::uint8_t kColorModeRgb = 0x13;
inline constexpr std::uint8_t kColorModeBgr = 0x23;

}  // namespace PMDD
