/*
 * Holds a whole page so that its tilt can be measured and taken out before the caller sees a row.
 * The calls go Begin, Fill, Straighten, then ReadBand until the page is used up, and Free.
 * `bytesLeft_` links filling and reading: Fill sets it to the size of the bitmap, and ReadBand
 * counts it down from the end, where the first scanned rows lie. To straighten, the page is copied
 * to `canvas_` and turned from there back into `page_`, so its size does not change.
 */
#include "scan/core/scanner/page_deskew.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/api/pixels.h"
#include "platform/core/api/tasks.h"
#include "scan/core/api/units.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/rows.h"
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

std::uint32_t RowBytesOf(std::uint32_t width, std::uint32_t bits,
                         imaging::RowAlignment alignment = imaging::RowAlignment::kByte) {
  return static_cast<std::uint32_t>(imaging::RowBytes(width, bits, alignment));
}

std::uint32_t StrideOf(std::uint32_t width, std::uint32_t bits) {
  return RowBytesOf(width, bits, imaging::RowAlignment::kFourBytes);
}

// What lies on either side of a page in the middle of its canvas, rounded up to a multiple of `unit`.
std::uint32_t Margin(std::uint32_t turned, std::uint32_t page, std::uint32_t unit) {
  // Adding 1 rounds an odd difference up. With 1010 turned, 1001 for the page and a unit of 8,
  // half the difference becomes 5, and the margin 8.
  const std::uint32_t margin = turned > page ? (turned - page + 1) / 2 : 0;
  return (margin + unit - 1) / unit * unit;
}

}  // namespace

TurnedBounds CalculateSize(double angle, std::uint32_t width, std::uint32_t height) {
  const double c = std::cos(angle), s = std::abs(std::sin(angle));
  return {TruncateToUint32(height * s + width * c), TruncateToUint32(height * c + width * s),
          angle > 0 ? TruncateToUint32(height * s) : 0, angle > 0 ? 0 : TruncateToUint32(width * s)};
}

PageDeskew::PageDeskew() : deskewer_(HandleProgressEvents) {}

bool PageDeskew::Wanted(const CExScanPara& para) {
  return para.GetAutoDeskew() && !para.IsPreview() && !para.IsSKSkew() &&
         para.GetOptionType() <= OptionType::kFeederDuplex;
}

// 600 dpi at 100 % gives 60000 and passes, as does 1200 dpi at 50 %; 601 dpi at 100 % reaches the
// limit of 60100 and is refused. The products are taken in 64 bits so that they cannot wrap below
// the limit.
ScErrCode PageDeskew::Validate(const CExScanPara& para) {
  if (std::uint64_t{para.GetResolutionX()} * para.GetScaleX() >= kDeskewResolutionLimit ||
      std::uint64_t{para.GetResolutionY()} * para.GetScaleY() >= kDeskewResolutionLimit)
    return kScResolutionTooHighForDeskew;
  using enum PixelDepthType;
  const PixelDepthType depth = para.GetPixelDepth();
  return depth == kBilevel || depth == kGray8 || depth == kColor24 ? kScOk : kScDepthUnsupportedForDeskew;
}

std::uint32_t PageDeskew::RowBytes() const { return RowBytesOf(raw_.ImageWidth, raw_.BitsPerPixel); }

std::uint32_t PageDeskew::Stride() const { return StrideOf(raw_.ImageWidth, raw_.BitsPerPixel); }

ScErrCode PageDeskew::Begin(const TW_IMAGEINFO& raw, Format format) {
  raw_ = raw;
  format_ = format;
  return page_.CreateMemory(raw_, format.depth, format.flavor) ? kScOk : kScNoMemory;
}

ScErrCode PageDeskew::Fill(const BandIo& io) {
  // A band must hold at least one padded row. With less, ScanRawData would get zero rows each time
  // and the loop would not end.
  const std::uint32_t bandBytes = std::max(kBandBytes, Stride());
  const BandIo::Memory band = io.allocate(bandBytes);
  if (!band) return kScNoMemory;

  rowsRead_ = 0;
  bytesLeft_ = page_.GetImageSize();
  // Starts just past the bitmap and moves down by each band. Of ten rows read in bands of four,
  // the first band fills rows 6 to 9 of the bitmap, the next 2 to 5, and the last 0 and 1.
  std::uint8_t* place = page_.LockImage() + bytesLeft_;
  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_DSOWNS | TWMF_POINTER, bandBytes, band.get()}};
  for (bool done = false; !done;) {
    if (io.aborted()) return kScCancelled;
    if (const ScErrCode code = ScanRawData(xfer, done, io)) return code;
    // Flipping the rows within the band completes the reversal that placing the bands from the end
    // begins.
    SwitchBitmapOrder(band.get(), xfer.BytesPerRow, xfer.Rows);
    place -= xfer.BytesWritten;
    std::copy_n(band.get(), xfer.BytesWritten, place);
  }
  return kScOk;
}

// The next band of the page, in padded rows.
ScErrCode PageDeskew::ScanRawData(TW_IMAGEMEMXFER& xfer, bool& done, const BandIo& io) {
  auto* const band = static_cast<std::uint8_t*>(xfer.Memory.TheMem);
  const std::uint32_t width = raw_.ImageWidth, length = raw_.ImageLength;
  const std::uint32_t rowBytes = RowBytes(), stride = Stride();
  if (stride == 0) return kScBadLength;

  std::uint32_t rows = std::min(xfer.Memory.Length / stride, length - rowsRead_);
  if (const ScErrCode code = io.read(band, rowBytes, rows)) return code;
  // Fills in the band just read but keeps the same Memory, in which the next call finds the buffer
  // and its length.
  xfer = {TWCP_NONE, stride, width, rows, 0, rowsRead_, rows * stride, xfer.Memory};
  rowsRead_ += rows;
  done = rowsRead_ == length;
  return AlignImageData(band, rows, rowBytes, stride);
}

// The bitmap's palette follows the caller's flavour, so vanilla grey is inverted on its way in and out.
void PageDeskew::SwitchBitmapOrder(std::uint8_t* band, std::uint32_t rowBytes, std::uint32_t rows) const {
  // Swapping red and blue, inverting and flipping each undo themselves when repeated, which is why
  // one method serves both directions.
  if (format_.rgb)
    CNativeImageEx::RGBToBGR(band, rowBytes, rows);
  else if (format_.flavor == PixelFlavorType::kVanilla)
    for (std::uint8_t& byte : std::span(band, std::size_t{rowBytes} * rows)) byte ^= 0xFF;
  CNativeImageEx::UpsideDown(band, rowBytes, rows);
}

// Hands out packed rows, though the bitmap holds padded ones. Colour of 10 pixels has 30 bytes a
// row and a stride of 32: a buffer of 100 bytes gets 3 rows, and `bytesLeft_` falls by 96. At the
// end of the page, or with a buffer smaller than a row, the result is kScOk with zero rows.
ScErrCode PageDeskew::ReadBand(void* buffer, std::uint32_t size, PMImageInfo* info) {
  const std::uint32_t rowBytes = RowBytes(), stride = Stride();
  if (stride == 0 || size == 0) return kScBadLength;
  if (!buffer || !info || !page_.LockImage()) return kScInternal;
  HandleProgressEvents();

  // Each row is handed out once, so it is put in order where it lies.
  const auto rows = static_cast<std::uint32_t>(std::min<std::int64_t>(size / rowBytes, bytesLeft_ / stride));
  bytesLeft_ -= std::int64_t{rows} * stride;
  std::uint8_t* const band = page_.LockImage() + bytesLeft_;
  SwitchBitmapOrder(band, stride, rows);
  if (const ScErrCode code = UnAlignImageData(band, rows, rowBytes, stride)) return code;
  *info = {rows, rows * rowBytes};
  std::copy_n(band, info->dwBytes, static_cast<std::uint8_t*>(buffer));
  return kScOk;
}

ScErrCode PageDeskew::Straighten(bool feeder) {
  if (g_pProgress) g_pProgress->NotifyDeskewing(true);
  double degrees = 0;
  const ScErrCode measured = deskewer_.CalculateSkewAngle(page_, degrees);
  // Short memory is the one failed measurement that stops the page. After another failure it is
  // delivered as it was scanned.
  if (measured == kScNoMemory) return measured;
  const double largest = feeder ? kLargestFeederAngle : kLargestAngle;
  // The limits themselves still count as a tilt to correct. At 1.5 degrees a page from the feeder
  // is left, while one from the glass is turned.
  if (measured != kScOk || std::abs(degrees) < kSmallestAngle || std::abs(degrees) > largest) return kScOk;

  // The bitmap is upside down, and so is its tilt.
  TWOL_EXTRACTIMAGE request;
  ScErrCode code = Prepare(request, -degrees * std::numbers::pi / 180);
  if (code == kScOk) code = Turn(request);
  canvas_.FreeImage();
  // The turn writes straight into `page_`, so after a failure its pixels may be half replaced and
  // the bitmap is given up.
  if (code != kScOk) page_.FreeImage();
  return code;
}

// Copies the page into the middle of a white canvas, from which it can be turned back into its own bitmap.
ScErrCode PageDeskew::Prepare(TWOL_EXTRACTIMAGE& request, double angle) {
  const std::uint32_t width = raw_.ImageWidth, height = raw_.ImageLength;
  const auto bits = static_cast<std::uint16_t>(raw_.BitsPerPixel);
  const TurnedBounds turned = CalculateSize(angle, width, height);
  // At one bit a pixel the left margin is a multiple of 8, so each page row starts on a whole byte
  // of the canvas and can be copied without shifting.
  const std::uint32_t left = Margin(turned.width, width, bits == 1 ? 8 : 1), top = Margin(turned.height, height, 1);
  const std::uint32_t canvasWidth = width + 2 * left, canvasHeight = height + 2 * top;

  TW_IMAGEINFO canvasInfo = raw_;
  canvasInfo.ImageWidth = static_cast<std::int32_t>(canvasWidth);
  canvasInfo.ImageLength = static_cast<std::int32_t>(canvasHeight);
  if (!canvas_.CreateMemory(canvasInfo, format_.depth, format_.flavor)) return kScNoMemory;

  const std::uint32_t pageStride = Stride(), canvasStride = StrideOf(canvasWidth, bits), rowBytes = RowBytes();
  const std::uint8_t white = !format_.rgb && format_.flavor == PixelFlavorType::kVanilla ? 0 : 0xFF;
  // Marks the unused low bits of a row's last byte. A one-bit row of 13 pixels uses 5 bits there,
  // so 0xFF >> 5 leaves 0x07; a row that ends on a full byte gives 0.
  const std::uint8_t padding = 0xFF >> (width * bits % 8 ? width * bits % 8 : 8);
  std::uint8_t* const page = page_.LockImage();
  std::uint8_t* const pixels = canvas_.LockImage();
  std::fill_n(pixels, canvas_.GetImageSize(), white);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* const row = pixels + (top + y) * canvasStride + RowBytesOf(left, bits);
    std::copy_n(page + y * pageStride, rowBytes, row);
    // The unused bits become canvas once the page lies in the middle, so they are made white;
    // otherwise they could show as specks along the right edge.
    row[rowBytes - 1] = (row[rowBytes - 1] & ~padding) | (white & padding);
  }

  const auto resolution = TruncateToUint32(Fix32ToFloat(&raw_.XResolution));
  // The request points into both bitmaps, with the canvas as source and the page as target, so
  // neither may be freed before Turn has returned.
  request = {.location = {.kind = bits,
                          .frameWidth = canvasInfo.ImageWidth,
                          .frameHeight = canvasInfo.ImageLength,
                          .actualWidth = raw_.ImageWidth,
                          .actualHeight = raw_.ImageLength,
                          .tangentX = static_cast<std::int32_t>(turned.offsetX),
                          .tangentY = static_cast<std::int32_t>(turned.offsetY)},
             .source = {pixels, 0, canvasWidth, canvasHeight, canvasStride, resolution},
             .targetRowBytes = pageStride,
             .targetSize = static_cast<std::uint32_t>(page_.GetImageSize()),
             .target = {page, 0, width, height, pageStride, resolution}};
  FloatToFix32(static_cast<float>(angle), &request.location.theta);
  return kScOk;
}

// The turn runs on a task of its own so that the progress window stays alive. Only that task touches the two bitmaps
// until it has ended.
ScErrCode PageDeskew::Turn(TWOL_EXTRACTIMAGE& request) {
  ScErrCode result = kScInternal;
  // The task writes to `result` and reads `request` by reference, so this method must not return
  // before the task has ended.
  const platform::Task task = platform::Task::Start([&] {
    result = ConvertVartoConditionToScnErr(DoSkew(&request, static_cast<std::uint8_t>(request.location.kind)));
    return platform::kNoErr;
  });
  if (!task) return kScInternal;
  while (!task.WaitForEnd(kEventInterval)) HandleProgressEvents();
  return result;
}

void PageDeskew::Free() {
  page_.FreeImage();
  canvas_.FreeImage();
}
