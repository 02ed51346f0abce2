// Automatic deskew. The page is read into a bitmap, measured, straightened there, and then handed out as if it came
// from the scanner. The bitmap has its last row first, rows padded to four bytes, and blue before red.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/api/tasks.h"
#include "scan/core/api/units.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/rows.h"
#include "scan/core/scanner/scanner.h"
#include "scan/core/scanner/skew.h"

namespace {

using namespace std::chrono_literals;

// Resolution times scale, so 600 dpi and its fractions are still allowed.
constexpr std::uint64_t kDeskewResolutionLimit = 601 * 100;

// Degrees. A larger angle is taken to be meant, and a feeder's guides allow only a small one.
constexpr double kSmallestAngle = 0.1, kLargestFeederAngle = 1.0, kLargestAngle = 10.0;

constexpr auto kEventInterval = 20ms;

void HandleProgressEvents() {
  if (g_pProgress) g_pProgress->NotifyDeskewing(false);
}

// What lies on either side of a page in the middle of its canvas, rounded up to a multiple of `unit`.
std::uint32_t Margin(std::uint32_t turned, std::uint32_t page, std::uint32_t unit) {
  const std::uint32_t margin = turned > page ? (turned - page + 1) / 2 : 0;
  return (margin + unit - 1) / unit * unit;
}

}  // namespace

TurnedBounds CalculateSize(double angle, std::uint32_t width, std::uint32_t height) {
  const double c = std::cos(angle), s = std::abs(std::sin(angle));
  return {TruncateToUint32(height * s + width * c), TruncateToUint32(height * c + width * s),
          angle > 0 ? TruncateToUint32(height * s) : 0, angle > 0 ? 0 : TruncateToUint32(width * s)};
}

bool CScanner::NeedDeSkew() const {
  const CExScanPara& para = *exScanPara_;
  return para.GetAutoDeskew() && !para.IsPreview() && !para.IsSKSkew() &&
         para.GetOptionType() <= OptionType::kFeederDuplex;
}

ScErrCode CScanner::IsDeskewParaValid() const {
  const CExScanPara& para = *exScanPara_;
  if (std::uint64_t{para.GetResolutionX()} * para.GetScaleX() >= kDeskewResolutionLimit ||
      std::uint64_t{para.GetResolutionY()} * para.GetScaleY() >= kDeskewResolutionLimit)
    return kScResolutionTooHighForDeskew;
  using enum PixelDepthType;
  const PixelDepthType depth = para.GetPixelDepth();
  return depth == kBilevel || depth == kGray8 || depth == kColor24 ? kScOk : kScDepthUnsupportedForDeskew;
}

PixelDepthType CScanner::BufferedDepth() const {
  if (GetBitsPerPixel() == imageInfo_.BitsPerPixel) return exScanPara_->GetPixelDepth();
  return GetBitsPerPixel() == 24 ? PixelDepthType::kColor24 : PixelDepthType::kGray8;
}

ScErrCode CScanner::LoadImageToBuffer() {
  rawImageInfo_ = imageInfo_;
  rawImageInfo_.ImageWidth = static_cast<std::int32_t>(StoredSize().width);
  rawImageInfo_.ImageLength = static_cast<std::int32_t>(StoredSize().height);
  if (GetBitsPerPixel() != imageInfo_.BitsPerPixel) {
    rawImageInfo_.BitsPerPixel = static_cast<std::int16_t>(GetBitsPerPixel());
    rawImageInfo_.PixelType = static_cast<std::int16_t>(GetPixelType());
    rawImageInfo_.SamplesPerPixel = static_cast<std::int16_t>(GetBitsPerPixel() / 8);
    std::fill_n(rawImageInfo_.BitsPerSample, rawImageInfo_.SamplesPerPixel, 8);
  }
  if (!nativeImage_.CreateMemory(rawImageInfo_, BufferedDepth(), exScanPara_->GetPixelFlavorType())) return kScNoMemory;

  // The chain is split: the stages that scale run before the page is straightened, all others after.
  IMGPROCESSINFO after = imgProcessInfo_;
  imgProcessInfo_ = {.moireOn = std::exchange(after.moireOn, false),
                     .resizeOn = std::exchange(after.resizeOn, false),
                     .moire = after.moire,
                     .resize = after.resize};
  const ScErrCode code = imgProcessMgr_->Initialize(&imgProcessInfo_, false) ? FillNativeImage() : kScLibraryMissing;
  imgProcessInfo_ = after;
  if (code != kScOk) return code;
  return imgProcessMgr_->Initialize(&imgProcessInfo_, false) ? kScOk : kScLibraryMissing;
}

ScErrCode CScanner::FillNativeImage() {
  const std::uint32_t stride =
      GetBytesPerRow(rawImageInfo_.ImageWidth, rawImageInfo_.BitsPerPixel, ImageAlignment::kFourBytes);
  const std::uint32_t bandBytes = std::max(kBandBytes, stride);
  const Memory band = CreateMemory(bandBytes);
  if (!band) return kScNoMemory;

  rawRowsRead_ = 0;
  rawBytesLeft_ = nativeImage_.GetImageSize();
  std::uint8_t* place = nativeImage_.LockImage() + rawBytesLeft_;
  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_DSOWNS | TWMF_POINTER, bandBytes, band.get()}};
  for (bool done = false; !done;) {
    if (GetAbort()) return kScCancelled;
    if (const ScErrCode code = ScanRawData(&xfer, done)) return code;
    SwitchBitmapOrder(band.get(), xfer.BytesPerRow, xfer.Rows);
    place -= xfer.BytesWritten;
    std::copy_n(band.get(), xfer.BytesWritten, place);
  }
  return kScOk;
}

// The next band of the page, in padded rows.
ScErrCode CScanner::ScanRawData(TW_IMAGEMEMXFER* xfer, bool& done) {
  auto* const band = static_cast<std::uint8_t*>(xfer->Memory.TheMem);
  const std::uint32_t width = rawImageInfo_.ImageWidth, length = rawImageInfo_.ImageLength;
  const std::uint32_t rowBytes = GetBytesPerRow(width, rawImageInfo_.BitsPerPixel);
  const std::uint32_t stride = GetBytesPerRow(width, rawImageInfo_.BitsPerPixel, ImageAlignment::kFourBytes);
  if (stride == 0) return kScBadLength;

  std::uint32_t rows = std::min(xfer->Memory.Length / stride, length - rawRowsRead_);
  if (const ScErrCode code = ReadBand(&CScanner::AcquireImageData, band, rowBytes, rows)) return code;
  *xfer = {TWCP_NONE, stride, width, rows, 0, rawRowsRead_, rows * stride, xfer->Memory};
  rawRowsRead_ += rows;
  done = rawRowsRead_ == length;
  return AlignImageData(band, rows, rowBytes, stride);
}

// Takes padded rows from the scanner's order to the bitmap's, whose palette follows the caller's flavour, or back.
void CScanner::SwitchBitmapOrder(std::uint8_t* band, std::uint32_t rowBytes, std::uint32_t rows) {
  if (GetPixelType() == TWPT_RGB)
    CNativeImageEx::RGBToBGR(band, rowBytes, rows);
  else if (exScanPara_->GetPixelFlavorType() == PixelFlavorType::kVanilla)
    InvertPixelData(band, rowBytes, rows);
  CNativeImageEx::UpsideDown(band, rowBytes, rows);
}

ScErrCode CScanner::AcquireDeskewedImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  const std::uint32_t width = rawImageInfo_.ImageWidth;
  const std::uint32_t rowBytes = GetBytesPerRow(width, rawImageInfo_.BitsPerPixel);
  const std::uint32_t stride = GetBytesPerRow(width, rawImageInfo_.BitsPerPixel, ImageAlignment::kFourBytes);
  if (stride == 0 || size == 0) return kScBadLength;
  if (!buffer || !info || !nativeImage_.LockImage()) return kScInternal;
  HandleProgressEvents();

  // Each row is handed out once, so it is put in order where it lies.
  const auto rows = static_cast<std::uint32_t>(std::min<std::int64_t>(size / rowBytes, rawBytesLeft_ / stride));
  rawBytesLeft_ -= std::int64_t{rows} * stride;
  std::uint8_t* const band = nativeImage_.LockImage() + rawBytesLeft_;
  SwitchBitmapOrder(band, stride, rows);
  if (const ScErrCode code = UnAlignImageData(band, rows, rowBytes, stride)) return code;
  *info = {rows, rows * rowBytes};
  std::copy_n(band, info->dwBytes, static_cast<std::uint8_t*>(buffer));
  return kScOk;
}

ScErrCode CScanner::DeskewBufferImage() {
  if (g_pProgress) g_pProgress->NotifyDeskewing(true);
  double degrees = 0;
  const ScErrCode measured = deskewer_.CalculateSkewAngle(nativeImage_, degrees);
  if (measured == kScNoMemory) return measured;
  const double largest = IsFeeder(exScanPara_->GetOptionType()) ? kLargestFeederAngle : kLargestAngle;
  if (measured != kScOk || std::abs(degrees) < kSmallestAngle || std::abs(degrees) > largest) return kScOk;

  // The bitmap is upside down, and so is its tilt.
  TWOL_EXTRACTIMAGE request;
  ScErrCode code = PrepareDeskew(request, -degrees * std::numbers::pi / 180);
  if (code == kScOk) code = StartDeskew(request);
  nativeImage2_.FreeImage();
  if (code != kScOk) nativeImage_.FreeImage();
  return code;
}

// Copies the page into the middle of a white canvas, from which it can be turned back into its own bitmap.
ScErrCode CScanner::PrepareDeskew(TWOL_EXTRACTIMAGE& request, double angle) {
  const std::uint32_t width = rawImageInfo_.ImageWidth, height = rawImageInfo_.ImageLength;
  const auto bits = static_cast<std::uint16_t>(rawImageInfo_.BitsPerPixel);
  const TurnedBounds turned = CalculateSize(angle, width, height);
  const std::uint32_t left = Margin(turned.width, width, bits == 1 ? 8 : 1), top = Margin(turned.height, height, 1);
  const PixelSize canvas{width + 2 * left, height + 2 * top};

  TW_IMAGEINFO deskewImageInfo = rawImageInfo_;
  deskewImageInfo.ImageWidth = static_cast<std::int32_t>(canvas.width);
  deskewImageInfo.ImageLength = static_cast<std::int32_t>(canvas.height);
  const PixelFlavorType flavor = exScanPara_->GetPixelFlavorType();
  if (!nativeImage2_.CreateMemory(deskewImageInfo, BufferedDepth(), flavor)) return kScNoMemory;

  const std::uint32_t pageStride = GetBytesPerRow(width, bits, ImageAlignment::kFourBytes);
  const std::uint32_t canvasStride = GetBytesPerRow(canvas.width, bits, ImageAlignment::kFourBytes);
  const std::uint32_t rowBytes = GetBytesPerRow(width, bits);
  const std::uint8_t white = GetPixelType() != TWPT_RGB && flavor == PixelFlavorType::kVanilla ? 0 : 0xFF;
  const std::uint8_t padding = 0xFF >> (width * bits % 8 ? width * bits % 8 : 8);
  std::uint8_t* const page = nativeImage_.LockImage();
  std::uint8_t* const pixels = nativeImage2_.LockImage();
  std::fill_n(pixels, nativeImage2_.GetImageSize(), white);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* const row = pixels + (top + y) * canvasStride + GetBytesPerRow(left, bits);
    std::copy_n(page + y * pageStride, rowBytes, row);
    row[rowBytes - 1] = (row[rowBytes - 1] & ~padding) | (white & padding);
  }

  const auto resolution = TruncateToUint32(Fix32ToFloat(&rawImageInfo_.XResolution));
  request = {.location = {.kind = bits,
                          .frameWidth = deskewImageInfo.ImageWidth,
                          .frameHeight = deskewImageInfo.ImageLength,
                          .actualWidth = rawImageInfo_.ImageWidth,
                          .actualHeight = rawImageInfo_.ImageLength,
                          .tangentX = static_cast<std::int32_t>(turned.offsetX),
                          .tangentY = static_cast<std::int32_t>(turned.offsetY)},
             .source = {pixels, 0, canvas.width, canvas.height, canvasStride, resolution},
             .targetRowBytes = pageStride,
             .targetSize = static_cast<std::uint32_t>(nativeImage_.GetImageSize()),
             .target = {page, 0, width, height, pageStride, resolution}};
  FloatToFix32(static_cast<float>(angle), &request.location.theta);
  return kScOk;
}

// The turn runs on a task of its own so that the progress window stays alive. Only that task touches the two bitmaps
// until it has ended.
ScErrCode CScanner::StartDeskew(TWOL_EXTRACTIMAGE& request) {
  ScErrCode result = kScInternal;
  const platform::Task task = platform::Task::Start([&] {
    result = ConvertVartoConditionToScnErr(DoSkew(&request, static_cast<std::uint8_t>(request.location.kind)));
    return platform::kNoErr;
  });
  if (!task) return kScInternal;
  while (!task.WaitForEnd(kEventInterval)) HandleProgressEvents();
  return result;
}
