// Fitting the frame that the user chose to the scanner and to the paper in it.

#include <cmath>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/scanner.h"

namespace {

// Cuts one axis of a frame at the edge of the area.
void ClipAxis(double& offset, double& size, double limit) {
  offset = std::max(offset, 0.0);
  // An offset of 6 and a size of 4 within a limit of 8.5 leave a size of 2.5. An offset beyond the
  // limit would make the size negative; StartsInside or Overlaps rules that out before ClipFrame
  // gets here.
  if (offset + size > limit) size = limit - offset;
}

void ClipPixelAxis(std::int32_t& offset, std::int32_t& size, double limit) {
  offset = std::max(offset, 0);
  // The sum is taken in double, so a large offset and size can't overflow 32 bits. The limit is
  // cut to whole pixels first: a limit of 2549.9 with an offset of 100 leaves 2449.
  if (limit < static_cast<double>(offset) + size) size = TruncateToInt32(std::trunc(limit) - offset);
}

void ClipFrame(PhysicalFrame& frame, double maxX, double maxY) {
  ClipAxis(frame.offsetX, frame.width, maxX);
  ClipAxis(frame.offsetY, frame.height, maxY);
  if (frame.pixelValid != 1) return;
  ClipPixelAxis(frame.offsetXPixel, frame.widthPixel, frame.doubleResolutionX * maxX);
  ClipPixelAxis(frame.offsetYPixel, frame.heightPixel, frame.doubleResolutionY * maxY);
  // A frame with less than one pixel left keeps only its measurements in inches.
  if (frame.widthPixel < 1 || frame.heightPixel < 1) frame.ClearPixelFields();
}

// Checks where the frame starts, not where it ends, since ClipFrame cuts the far edge afterwards.
// A pixel offset may equal the limit; the pixel size then shrinks to nothing and ClipFrame drops
// the pixel fields.
bool StartsInside(const PhysicalFrame& frame, double maxX, double maxY) {
  const auto inside = [](double offset, double size, double limit) {
    return offset >= 0 && offset < limit && size > 0;
  };
  const auto pixelInside = [](std::int32_t offset, double limit) { return offset >= 0 && offset <= limit; };
  return inside(frame.offsetX, frame.width, maxX) && inside(frame.offsetY, frame.height, maxY) &&
         (frame.pixelValid != 1 || (pixelInside(frame.offsetXPixel, frame.doubleResolutionX * maxX) &&
                                    pixelInside(frame.offsetYPixel, frame.doubleResolutionY * maxY)));
}

// Looser than StartsInside: a frame with offset -1 and size 3 overlaps the area, though it starts
// outside it.
bool Overlaps(const PhysicalFrame& frame, double maxX, double maxY) {
  const auto overlaps = [](double offset, double size, double limit) {
    return size > 0 && offset + size > 0 && offset < limit;
  };
  return overlaps(frame.offsetX, frame.width, maxX) && overlaps(frame.offsetY, frame.height, maxY);
}

}  // namespace

// Paper sizes count pixels at the optical resolution, while frames are computed at the maximum
// one. With 600 optical and 1200 maximum, a width of 5100 becomes 10200. The cast keeps the ratio
// from being cut to a whole number.
PixelSize CScanner::AtMaxResolution(const DETECTED_PAPER_SIZE& size) const {
  const double ratio = static_cast<double>(GetMaxResolution()) / GetOpticalResolutionX();
  return {TruncateToUint32(size.dwWidth * ratio), TruncateToUint32(size.dwHeight * ratio)};
}

double CScanner::ToInches(std::uint32_t pixels) const { return static_cast<double>(pixels) / GetMaxResolution(); }

// Sets the fields in inches only; each caller then has to clear or replace the pixel fields, which
// would otherwise still describe the old frame.
void CScanner::CoverArea(PixelSize area, PhysicalFrame& frame) const {
  const auto inches = [this](std::int32_t pixels) {
    return PixelsToInches(pixels, static_cast<std::int32_t>(GetMaxResolution()), 100);
  };
  frame.offsetX = frame.offsetY = 0;
  frame.width = inches(area.width);
  frame.height = inches(area.height);
}

// Finding no paper counts as success and leaves `pixels` unset, which is how callers tell the two
// outcomes apart.
ScErrCode CScanner::MeasurePaper(OptionType option, DETECTED_PAPER_SIZE& size, MeasuredPixels& pixels) {
  SetOnScanning(true);
  bool detected = false;
  DETECTED_PAPER_SIZE pixelSize;
  // The qualifier is needed because this class has a GetPaperSize of its own, which hides the
  // inherited one.
  if (!CScannerDev::GetPaperSize(option, &size, &detected, &pixelSize)) return GetRefusal();
  if (!detected) return kScOk;
  pixels = pixelSize;
  if (g_pProgress) g_pProgress->HideProgress();
  return kScOk;
}

ScErrCode CScanner::GetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                             bool autoSize, bool feed, ScanAlignment align, CScanPara* para) {
  if (!in || !out || !para) return kScInternal;
  g_pErrMsg->SetSuppressDeviceError(para->SuppressDeviceError);
  ControlStartButton(false);
  if (!Reset()) return GetRefusal();
  // Feeders leave before the option is selected here, because ModifyFrameForADF selects it and
  // checks the paper by its own rules.
  if (IsFeeder(option)) return ModifyFrameForADF(in, out, option, autoSize, feed, align, para);

  optionType_ = option;
  if (!SelectOption(option)) return GetRefusal();
  if (const ScErrCode code = CheckStatus(option)) return code;

  PixelSize area{GetPhysicalScanArea(option, false), GetPhysicalScanArea(option, true)};
  // Only the flatbed measures the paper. Other options that are not feeders take the whole scan
  // area when `autoSize` is set.
  if (option == OptionType::kFlatbed && autoSize) {
    detectedPaperSize_ = {};
    MeasuredPixels unused;
    if (const ScErrCode code = MeasurePaper(option, detectedPaperSize_, unused)) return code;
    area = AtMaxResolution(detectedPaperSize_);
  }

  *out = *in;
  if (autoSize) {
    CoverArea(area, *out);
    out->ClearPixelFields();
    return kScOk;
  }
  const double maxX = ToInches(area.width), maxY = ToInches(area.height);
  // On this refusal `out` already holds an unclipped copy of the request.
  if (!StartsInside(*in, maxX, maxY)) return kScFrameOutside;
  ClipFrame(*out, maxX, maxY);
  return kScOk;
}

// Prepares the first sheet of a feeder job: select, check the tray, adopt the request, feed where
// the sheet must lie on the glass, then measure and fit the frame. The order matters, as a bad
// request has to be refused before any paper moves.
ScErrCode CScanner::ModifyFrameForADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                      bool feed, ScanAlignment align, CScanPara* para) {
  if (!in || !out || !para || !IsFeeder(option)) return kScInternal;
  g_pErrMsg->SetSuppressDeviceError(para->SuppressDeviceError);
  optionType_ = option;
  const ADFType feeder = GetADFType();
  if (!SelectOption(option)) return GetRefusal();
  if (feed) {
    ScErrCode status = kScReady;
    if (!GetPaperStatus(option, &status)) return GetRefusal();
    // An empty tray passes only when the size is given; with `autoSize` there must be a sheet to
    // measure.
    const bool mayBeEmpty = feeder != ADFType::kNone && !autoSize;
    if (status != kScReady && !(status == kScFeederEmpty && mayBeEmpty)) return status;
  }
  // Resets the side before the first feed, so that a job broken off on a back does not shift the
  // sides of this one.
  feeder_.Restart();
  if (const ScErrCode code = DetectIsValidSizeADF(para)) return code;

  // A page-fed sheet can be measured only once it lies on the glass.
  const bool pageFed =
      feeder == ADFType::kPageFed || feeder == ADFType::kPageFedDuplex || feeder == ADFType::kFirstPageFirst;
  if (pageFed && feed && (feeder == ADFType::kFirstPageFirst || GetFeederType() == kFeederTypePhoto || autoSize)) {
    if (!Feed()) return GetRefusal();
    // Feeding the last sheet empties the tray, so both empty codes are accepted here.
    if (const ScErrCode code = CheckStatus(option, {kScFeederEmpty, kScPhotoFeederEmpty})) return code;
  }
  MeasuredPixels pixels;
  // A page-fed sheet that was not fed can't be measured, so the feeder's current maximum stands in
  // for it, even with `autoSize`.
  if (const ScErrCode code = ReadFeederArea(option, autoSize && (feed || !pageFed), para, pixels)) return code;
  return CompleteFeederFrame(*in, *out, autoSize, align, para, pixels);
}

// Works on the feeder as it stands: unlike ModifyFrameForADF it does not select, feed or restart
// the side count. The request is adopted only when the paper is to be measured.
ScErrCode CScanner::GetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                                bool autoSize, ScanAlignment align, CScanPara* para) {
  if (!in || !out || !para || !IsFeeder(option)) return kScInternal;
  g_pErrMsg->SetSuppressDeviceError(para->SuppressDeviceError);
  if (autoSize)
    if (const ScErrCode code = DetectIsValidSizeADF(para)) return code;
  MeasuredPixels pixels;
  if (const ScErrCode code = ReadFeederArea(option, autoSize, para, pixels)) return code;
  return CompleteFeederFrame(*in, *out, autoSize, align, para, pixels);
}

// Either way the area ends up in detectedPaperSize_, from where CompleteFeederFrame takes it.
// `pixels` is filled only by a measurement that found paper.
ScErrCode CScanner::ReadFeederArea(OptionType option, bool measure, CScanPara* para, MeasuredPixels& pixels) {
  detectedPaperSize_ = {};
  if (!measure)
    return GetCurrentMaxSize(option, &detectedPaperSize_.dwWidth, &detectedPaperSize_.dwHeight) ? kScOk : GetRefusal();
  if (const ScErrCode code = BuildScanParameterForGetPaperSize(para, true)) return code;
  return MeasurePaper(option, detectedPaperSize_, pixels);
}

ScErrCode CScanner::CompleteFeederFrame(const PhysicalFrame& in, PhysicalFrame& out, bool autoSize, ScanAlignment align,
                                        CScanPara* para, const MeasuredPixels& pixels) {
  out = in;
  if (align != ScanAlignment::kNone) {
    out.ClearPixelFields();
    return SetAutoOffsetOutputFrameInfo(autoSize, align, &in, &out, para);
  }
  const PixelSize area = AtMaxResolution(detectedPaperSize_);
  const double maxX = ToInches(area.width), maxY = ToInches(area.height);
  // A given frame that misses the paper altogether is replaced by the whole area below, where
  // GetScanningPhysicalFrame would refuse it with kScFrameOutside.
  if (!autoSize && Overlaps(in, maxX, maxY)) {
    ClipFrame(out, maxX, maxY);
    return kScOk;
  }
  CoverArea(area, out);
  if (pixels) return SetScanAreaInPixel(&*pixels, &out);
  out.ClearPixelFields();
  return kScOk;
}

ScErrCode CScanner::SetAutoOffsetOutputFrameInfo(bool autoSize, ScanAlignment align, const PhysicalFrame* in,
                                                 PhysicalFrame* out, CScanPara* para) {
  g_pErrMsg->SetSuppressDeviceError(para->SuppressDeviceError);
  DETECTED_PAPER_SIZE maximum, paper;
  if (!GetCurrentMaxSize(OptionType::kFeeder, &maximum.dwWidth, &maximum.dwHeight)) return GetRefusal();
  MeasuredPixels pixels;
  if (const ScErrCode code = MeasurePaper(OptionType::kFeeder, paper, pixels)) return code;
  if (pixels) SetScanAreaInPixel(&*pixels, out);

  const PixelSize full = AtMaxResolution(maximum), sheet = AtMaxResolution(paper);
  // The width that is aligned is the sheet's when it was measured for the frame or the offset
  // counts from the centred sheet, otherwise the frame's own.
  const double alignedWidth = autoSize || align == ScanAlignment::kCenterPlusOffset ? ToInches(sheet.width) : in->width;
  // With a full width of 8.5 inches and an aligned width of 5, the slack is 3.5: centring gives an
  // offset of 1.75 and right alignment 3.5. Plain centre and right apply only to a frame at the
  // origin, so an offset chosen by the user is kept.
  const double slack = ToInches(full.width) - alignedWidth;
  const bool atOrigin = in->offsetX == 0 && in->offsetY == 0;
  if (align == ScanAlignment::kCenterPlusOffset) out->offsetX = slack / 2 + in->offsetX;
  if (align == ScanAlignment::kCenter && atOrigin) out->offsetX = slack / 2;
  if (align == ScanAlignment::kRight && atOrigin) out->offsetX = slack;

  out->offsetY = in->offsetY;
  out->width = autoSize ? ToInches(sheet.width) : in->width;
  out->height = autoSize ? ToInches(sheet.height) : in->height;
  // A sheet wider than the feeder's maximum makes the slack negative; the clip brings the offset
  // back to 0 and cuts the width to the maximum.
  ClipAxis(out->offsetX, out->width, ToInches(full.width));
  ClipAxis(out->offsetY, out->height, ToInches(full.height));
  return kScOk;
}

// The measured pixels go to one of two places: detectedSize_ when the device determines the size,
// with the frame untouched, or the pixel fields of the frame.
ScErrCode CScanner::SetScanAreaInPixel(const DETECTED_PAPER_SIZE* detected, PhysicalFrame* frame) {
  if (!detected || !frame) return kScInternal;
  if (sizeFromDevice_) {
    // These are pixels before resizing: they size the chain's input, not the frame.
    detectedSize_ = {detected->dwWidth, detected->dwHeight};
    return kScOk;
  }
  frame->ClearPixelFields();
  frame->widthPixel = static_cast<std::int32_t>(detected->dwWidth);
  frame->heightPixel = static_cast<std::int32_t>(detected->dwHeight);
  frame->pixelValid = 1;
  return kScOk;
}

ScErrCode CScanner::DetectIsValidSizeADF(CScanPara* para) {
  if (const ScErrCode code = AdoptRequest(para)) return code;
  EnsureProgress();
  return RefuseInvalidDeskew();
}

ScErrCode CScanner::GetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame) {
  // Without the qualifier this would call itself.
  return CScannerDev::GetPossibleMaxPaperSize(option, frame) ? kScOk : kScInternal;
}

// Returns what the last frame calculation stored, which may be the feeder's maximum instead of a
// measured sheet.
ScErrCode CScanner::GetPaperSize(DETECTED_PAPER_SIZE* size) {
  if (!size) return kScInternal;
  *size = detectedPaperSize_;
  return kScOk;
}

ScErrCode CScanner::FeedInPageTypeADF(OptionType option) {
  if (!IsFeeder(option)) return kScInternal;
  if (!SelectOption(option)) return GetRefusal();
  if (const ScErrCode code = CheckStatus(option)) return code;
  // Other feeders, kFirstPageFirst among them, succeed here without moving any paper.
  if (GetADFType() != ADFType::kPageFed && GetADFType() != ADFType::kPageFedDuplex) return kScOk;
  if (!Feed()) return GetRefusal();
  return CheckStatus(option, {kScFeederEmpty});
}
