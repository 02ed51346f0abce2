// ExtScanCmd: finding a document's size. Sensors give it, or only its width; then the page is scanned into a work
// file until the scanner reports its end, and afterwards handed out from there.
#include <algorithm>
#include <limits>

#include "scan/driver/commands/ext_scan_cmd.h"
#include "scan/driver/protocol/paper_size.h"

namespace PMDD {
namespace {

std::int32_t ToCoordinate(double pixels) {
  return static_cast<std::int32_t>(std::clamp<double>(pixels, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t MilsToPixels(std::uint32_t mils, std::int64_t resolution) {
  return ToCoordinate(static_cast<double>(resolution) * mils / 1000);
}

}  // namespace

bool ExtScanCmd::SetWorkArea(const char* path, const char* folder) {
  // A change would take the measured page away before it has been read.
  return IsServingMeasuredPage() || ProtocolCmd::SetWorkArea(path, folder);
}

bool ExtScanCmd::InitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) {
  error_.ResetError();
  if (!info_->bDetectsDocumentEnd) return true;
  detectByEnd_ = detect;
  if (!detect) return true;
  if (!param) return error_.Fail(kPMErrRefused);
  if (IsServingMeasuredPage()) return true;
  CopyScanParameter(*param);
  progress_ = progress;
  hostLineBytes_ = 0;  // the area is not known yet
  return true;
}

bool ExtScanCmd::GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd,
                              DETECTED_PAPER_SIZE* scanSize) {
  if (!byEnd || !scanSize) return false;
  *byEnd = false;
  if (IsFeeder(option) && info_->bDetectsDocumentEnd && detectByEnd_ && !IsHeldBack()) {
    const bool statusKnown = std::exchange(possibleSizeRead_, false) || IsServingMeasuredPage();
    // A scan server may have changed the feeder's areas as well.
    const bool read = statusKnown || (GetStatusBuffer() && (!IsOnNetwork() || ReadIdentity()));
    if (!read || !DetectSizebyEOT(*size)) {
      detectByEnd_ = false;  // the size is then only what the sensors tell
      return false;
    }
    *byEnd = true;
    *scanSize = {size->dwPaperCode, static_cast<std::uint32_t>(request_.lWidth),
                 measured_ ? measured_->linesToServe : 0};
    return true;
  }

  if (!GetStatusBuffer() || !RefreshAreas()) return false;
  const auto maximum = CurrentUnitArea(option);
  if (!maximum) return false;
  SizeSensors sensors = 0;
  if (option <= OptionType::kFeederDuplex) {
    sensors = IsFeeder(option) ? status_.feederSize : status_.flatbedSize;
    info_->bOCRPaper = IsOCRPaper(sensors);
  }
  *size = DetectedSize(sensors, identity_.baseResolution, *maximum);
  return true;
}

bool ExtScanCmd::GetPossibleMaxPaperSize(OptionType option, DETECTED_PAPER_SIZE* size) {
  if (!info_->bDetectsDocumentEnd || !IsFeeder(option)) return false;
  // Once read for this page, the sizes are what they were; over the network not even the areas are asked again.
  const bool fresh = !IsHeldBack() && !possibleSizeRead_;
  if (fresh && !(SelectOption(option) && GetStatusBuffer())) return false;
  if ((fresh || !IsOnNetwork()) && !RefreshAreas()) return false;
  if (status_.feeder & (kUnitPhotoFeeder | kUnitEnabled) && status_.feeder & kUnitConditions) return false;
  possibleSizeRead_ = true;
  *size = DetectedSize(status_.feederSize, identity_.baseResolution, identity_.feeder);
  return true;
}

bool ExtScanCmd::DetectSizebyEOT(DETECTED_PAPER_SIZE& size) {
  if (!workArea_.IsSet()) return error_.Fail(kPMErrFile);
  if (measured_) {
    size = measured_->size;
    return true;
  }
  const std::uint32_t base = identity_.baseResolution;
  const auto sensed = SensedPaper(status_.feederSize);
  if (!sensed) {
    size = DetectedSize(0, base, identity_.feeder);
    detectByEnd_ = false;
    return true;
  }

  // The sheet runs through the middle of the feeder.
  const std::int64_t resolutionX = request_.ScaledResolutionX();
  const std::int64_t resolutionY = request_.ScaledResolutionY();
  request_.lWidth = MilsToPixels(sensed->width, resolutionX);
  request_.lHeight = MilsToPixels(sensed->height, resolutionY);
  const double feederWidth = resolutionX * (static_cast<double>(identity_.feeder.width) / base);
  request_.lOffsetX = ToCoordinate((feederWidth - request_.lWidth) / 2 + 0.5);
  request_.lOffsetY = 0;
  if (!ArmPage()) return false;

  if (CFile::CrearteFolder(workArea_.Folder()) != kPMNoError) return error_.Fail(kPMErrFile);
  if (CFile::GetDriveFreeSpace(workArea_.Folder()) < std::uint64_t{hostLineBytes_} * Height()) {
    return error_.Fail(kPMErrDiskFull);
  }
  std::uint32_t storedLines = 0;
  if (!PrepareMeasuring() || !AcquireImageForGetPaperSize(storedLines)) return false;
  std::uint32_t pageLines = Height();
  if (documentEnded_) {
    if (progress_) progress_(DialogType::kProgress, 100);
    if (!GetSubScanSize(pageLines)) return false;
  }

  // The page has whichever of the two sizes is nearer to its length.
  PaperSize paper = *sensed;
  if (const auto shorter = ShorterPaper(paper)) {
    const std::uint64_t middle = (std::uint64_t{paper.InPixels(base).dwHeight} + shorter->InPixels(base).dwHeight) / 2;
    const double length = 100.0 * base * pageLines / (static_cast<double>(request_.lResolutionY) * request_.lScaleY);
    if (length + 0.5 < middle + 1) paper = *shorter;
  }
  size = paper.InPixels(base);
  measured_ = {.size = size,
               .linesInFile = std::min(storedLines, pageLines),
               .linesToServe = static_cast<std::uint32_t>(MilsToPixels(paper.height, resolutionY))};
  scanStarted_ = false;
  linesDelivered_ = 0;
  return true;
}

bool ExtScanCmd::AcquireImageForGetPaperSize(std::uint32_t& storedLines) {
  CFile& file = workArea_.PageFile();
  const FileInformation shape{static_cast<std::uint32_t>(hostLineBytes_), Height()};
  const auto succeeded = [&](std::uint32_t result) { return result == kPMNoError || error_.Fail(result); };
  Bytes band(link_->GetSizeOfBuffer());

  bool ok = succeeded(file.FileStart(workArea_.PagePath(), &shape));
  documentEnded_ = false;
  measuring_ = true;
  while (ok && linesDelivered_ < Height() && !(documentEnded_ && !HasUnreadLine())) {
    PMImageInfo read;
    ok = ProtocolCmd::AcquireImage(band.data(), static_cast<std::uint32_t>(band.size()), &read);
    const ImageInformation block{read.dwLines, read.dwBytes};
    ok = ok && succeeded(file.FileProcess(band.data(), &block));
  }
  measuring_ = false;
  file.FileEnd();
  storedLines = linesDelivered_;
  return ok;
}

bool ExtScanCmd::GetSubScanSize(std::uint32_t& lines) {
  std::array<std::uint8_t, SCANPARAMSTRUCT::kBytes> reply{};
  if (!SendControl(kEot) || !Ask(command::kExtGetParameters, reply)) return false;
  lines = SCANPARAMSTRUCT::ParseHeight(reply);
  return true;
}

bool ExtScanCmd::AcquireImageFromFile(void* buffer, std::uint32_t size, PMImageInfo* info) {
  auto band = PlanBand(buffer, size, measured_->linesToServe);
  if (!band) return false;
  band->bottomUp = false;  // the file has the lines in the order in which they were delivered

  CFile& file = workArea_.PageFile();
  const FileInformation shape{static_cast<std::uint32_t>(hostLineBytes_), measured_->linesInFile};
  std::uint32_t result = scanStarted_ ? kPMNoError : file.FileOpen(workArea_.PagePath(), &shape);
  scanStarted_ = true;
  for (std::uint32_t i = 0; i < band->Lines() && result == kPMNoError; ++i, ++linesDelivered_) {
    if (linesDelivered_ < shape.dwRows) {
      result = file.FileGetRowData(band->Line(i).data(), shape.dwRowBytes);
    } else {
      std::ranges::fill(band->Line(i), 0xFF);
    }
  }
  if (result != kPMNoError || linesDelivered_ >= measured_->linesToServe) {
    ForgetMeasuredPage();
    hostLineBytes_ = 0;  // the page is over; the next needs a set-up
  }
  if (result != kPMNoError) return error_.Fail(result);
  *info = band->Info();
  return true;
}

void ExtScanCmd::ForgetMeasuredPage() {
  measured_.reset();
  detectByEnd_ = possibleSizeRead_ = false;
  workArea_.DiscardPage();
}

}  // namespace PMDD
