/*
 * Holds a scan request independently of the caller's memory and turns its option numbers into the
 * protocol's codes by table lookup. HasValidCodes must succeed before the code functions are used,
 * since they index the tables unchecked. Format supplies the pixel layout on which the line size
 * and the colour mode depend.
 */
#include "scan/driver/protocol/scan_request.h"

#include <algorithm>
#include <numeric>

namespace PMDD {
namespace {

// In these tables the position is the option number in PMScanParameter and the value is the byte
// sent; gamma mode 4, for example, is sent as 0.
constexpr std::uint8_t kColorCorrectionCodes[] = {0, 1, 16, 32, 64, 128};
constexpr std::uint8_t kGammaModeCodes[] = {1, 2, 3, 4, 0, 16, 32};
constexpr std::uint8_t kHalftoneCodes[] = {1, 0, 16, 32, 128, 144, 160, 176, 192, 208};
constexpr std::uint8_t kDropOutCodes[] = {0x00, 0x10, 0x20, 0x30};

constexpr std::uint32_t kTextEnhancement = 1;  // as dwMonoOption
constexpr std::uint8_t kTextEnhancementHalftone = 3;

// 0 for an unknown code.
std::uint8_t BitsPerSample(std::uint32_t depthCode) {
  switch (depthCode) {
    case kPMDepth1: return 1;
    case kPMDepth8: return 8;
    case kPMDepth12: return 12;
    case kPMDepth14: return 14;
    case kPMDepth16: return 16;
    default: return 0;
  }
}

}  // namespace

ScanRequest::ScanRequest(const PMScanParameter& parameter) : PMScanParameter(parameter) {
  if (lpGammaTable) {
    std::copy_n(lpGammaTable, gamma.size(), gamma.begin());
  } else {
    std::iota(gamma.begin(), gamma.end(), std::uint8_t{0});  // wraps into three ramps
  }
  // Without a caller's matrix the identity from the member's initializer stays in place.
  if (lpColorMatrix) std::copy_n(lpColorMatrix, matrix.size(), matrix.begin());
  // The data now lives in gamma and matrix, so a later use cannot reach memory that the caller has
  // released.
  lpGammaTable = nullptr;
  lpColorMatrix = nullptr;
}

bool ScanRequest::HasValidCodes() const {
  if (dwMonochrome > 1 || BitsPerSample(dwBitDepth) == 0 || dwGammaMode >= std::size(kGammaModeCodes)) return false;
  if (dwMonochrome == 0) return dwBitDepth != kPMDepth1 && dwColorCorrection < std::size(kColorCorrectionCodes);
  // Only options that the scan uses are checked, so an 8-bit grey request passes with any
  // dwHalftone, and HalftoneCode must not be called for it.
  const bool usesHalftone = dwBitDepth == kPMDepth1 && dwMonoOption != kTextEnhancement;
  return dwDropOut < std::size(kDropOutCodes) && (!usesHalftone || dwHalftone < std::size(kHalftoneCodes));
}

PixelFormat ScanRequest::Format() const {
  const std::uint8_t bits = BitsPerSample(dwBitDepth);
  // Colour has at least 8 bits per sample, and an unknown depth becomes 8, so bits is never the 0
  // by which FitExtendedSpan would divide.
  if (dwMonochrome == 0) return {.bits = std::max<std::uint8_t>(bits, 8), .channels = 3};
  return {.bits = bits == 0 ? std::uint8_t{8} : bits, .channels = 1};
}

std::uint64_t ScanRequest::HostLineBytes() const {
  const std::uint64_t bytes = Format().RowBytes(std::max(lWidth, 0));
  // 1 and 3 pad lines to four bytes, so 303 becomes 304. As IsBottomUp is true above 1, 3 means
  // both padded and bottom-up.
  const bool padded = dwReserved1 == 1 || dwReserved1 == 3;
  return padded ? (bytes + 3) / 4 * 4 : bytes;
}

ColorOrderType ScanRequest::ColorOrder() const {
  return dwReserved3 == 0 ? ColorOrderType::kAsReceived : ColorOrderType::kSwapRedAndBlue;
}

std::uint8_t ScanRequest::ColorModeCode() const {
  return Format().IsColor() ? kColorModeRgb : kDropOutCodes[dwDropOut];
}

std::uint8_t ScanRequest::ColorCorrectionCode() const { return kColorCorrectionCodes[dwColorCorrection]; }

std::uint8_t ScanRequest::GammaModeCode() const { return kGammaModeCodes[dwGammaMode]; }

std::uint8_t ScanRequest::HalftoneCode() const {
  return dwMonoOption == kTextEnhancement ? kTextEnhancementHalftone : kHalftoneCodes[dwHalftone];
}

}  // namespace PMDD
