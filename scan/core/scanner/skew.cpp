/*
 * Straightens a whole picture in one call to the skew library and translates what the library
 * reports. DoSkew checks the request, binds the library, converts the location record and has the
 * correction written into the caller's target. Library errors first become conditions, which
 * ConvertVartoConditionToScnErr can then turn into engine errors. No state is kept between calls.
 */
#include "scan/core/scanner/skew.h"

#include <cstring>

#include "scan/imageproc/api/correction_libraries.h"
#include "scan/imageproc/api/resource_switch.h"

namespace {

constexpr std::uint16_t kOtherFailure = 1;
constexpr std::uint16_t kSourceKind32Bits = 2;

// Errors other than the two named here collapse into kOtherFailure, so their cause is lost.
std::uint16_t ConvertSkewErrToConditionCode(SKErrorCode result) {
  switch (result) {
    case kSkDone: return varto2::kNoCondition;
    case kSkNoMemory: return varto2::kLowMemory;
    case kSkBadParameter: return varto2::kBadValue;
    default: return kOtherFailure;
  }
}

LOCATION_DATA TWOL_LOCATIONDATA_To_LocationData(const TWOL_LOCATIONDATA& from) {
  return {.theta = Fix32ToFloat(&from.theta),
          .topPoint = from.topPoint,
          .leftPoint = from.leftPoint,
          .frameWidth = from.frameWidth,
          .frameHeight = from.frameHeight,
          .actualWidth = from.actualWidth,
          .actualHeight = from.actualHeight,
          .tangentX = from.tangentX,
          .tangentY = from.tangentY};
}

tagIMAGE_SKEW_INFO Band(void* pixels, std::uint32_t width, std::uint32_t lines, std::uint32_t rowBytes) {
  return {static_cast<std::uint8_t*>(pixels), static_cast<std::int32_t>(width), static_cast<std::int32_t>(lines),
          static_cast<std::int32_t>(rowBytes)};
}

}  // namespace

ScErrCode ConvertVartoConditionToScnErr(std::uint16_t condition) {
  switch (condition) {
    case varto2::kNoCondition: return kScOk;
    case varto2::kLowMemory: return kScNoMemory;
    case varto2::kBadValue: return kScBadValue;
    case varto2::kLibraryMissing: return kScLibraryMissing;
    default: return kScInternal;
  }
}

std::uint16_t DoSkew(TWOL_EXTRACTIMAGE* request, std::uint8_t bitsPerPixel) {
  if (!request || !request->source.pixels || !request->target.pixels) return varto2::kBadValue;
  const TWOL_EXTRACTIMAGE::Image& source = request->source;
  const auto width = static_cast<std::uint32_t>(request->location.actualWidth);
  const auto height = static_cast<std::uint32_t>(request->location.actualHeight);
  // Blanks the target before the library is bound, so later failures leave it zeroed. targetSize
  // must not exceed the real buffer.
  std::memset(request->target.pixels, 0, request->targetSize);

  CWxExtVarto library;
  if (!library.VARTO_Init(g_MyRefNum)) return varto2::kLibraryMissing;
  // The product is taken in 64 bits: 3500 lines of 7500 bytes need 26,250,000 bytes.
  if (source.kind > kSourceKind32Bits || std::uint64_t{height} * request->targetRowBytes > request->targetSize)
    return varto2::kBadValue;
  const bool padded = source.kind == kSourceKind32Bits;
  // A packed source with depth 0 counts as 24 bits, so other packed depths must be passed in.
  if (bitsPerPixel == 0) bitsPerPixel = padded ? 32 : 24;
  const LOCATION_DATA location = TWOL_LOCATIONDATA_To_LocationData(request->location);
  ISkew* skew = nullptr;
  if (library.IPC_SKInit(padded ? SKDataType::kPadded32 : SKDataType::kPacked, bitsPerPixel, &location, &skew) != 0)
    return varto2::kBadValue;

  const tagIMAGE_SKEW_INFO in = Band(source.pixels, source.width, source.height, source.rowBytes);
  const tagIMAGE_SKEW_INFO out = Band(request->target.pixels, width, height, request->targetRowBytes);
  skew->GetSendInLine(out.lines);
  const std::uint16_t condition = ConvertSkewErrToConditionCode(skew->Correct(&in, &out));
  // Closed before the condition is looked at, so that failures release it too.
  library.IPC_SKClose(skew);
  // Only success rewrites the target's description.
  if (condition == varto2::kNoCondition)
    request->target = {request->target.pixels, source.kind, width, height, request->targetRowBytes, source.resolution};
  return condition;
}
