#include "scan/driver/commands/std_scan_cmd.h"

#include <algorithm>
#include <limits>

#include "scan/driver/protocol/paper_size.h"

namespace PMDD {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kModelsWithShortLines[] = {0, 10, 17, 19, 44};

std::uint32_t UnitCondition(OptionType option, const EscStatus& status) {
  if (option == OptionType::kFlatbed) return LidCondition(status.main2);
  if (IsFeeder(option)) return DocumentFeederCondition(status.feeder);
  if (option != OptionType::kFilm || !(status.film & kUnitEnabled)) return kPMStatusReady;
  if (status.main2 & kMain2LidOpen) return kPMStatusLidOpen;
  return status.film & kUnitCoverOpen ? kPMStatusFilmCoverOpen : kPMStatusReady;
}

std::uint32_t OrFatal(std::uint32_t condition, const EscStatus& status) {
  return condition == kPMStatusReady && status.main & kMainFatal ? kPMStatusFatal : condition;
}

}  // namespace

bool StdScanCmd::GetScannerInquiry() {
  const auto inquiry = AskFor<EscInquiry>(command::kInquiry);
  if (inquiry) StoreFirmwareVersion(inquiry->firmware);
  return inquiry.has_value();
}

bool StdScanCmd::BuildScannerInfo() {
  if (!ResetScanner() || !GetScannerInquiry()) return false;
  if (!FillScannerCapability()) return error_.Fail(kPMErrGeneral);

  const auto identity = AskFor<EscIdentity>(command::kIdentity);
  if (!identity) return false;
  baseResolution_ = identity->baseResolution;
  flatbedArea_ = identity->flatbed;
  StoreArea(flatbedArea_, baseResolution_, info_->dwFlatbedWidth, info_->dwFlatbedHeight);

  const auto status = GetStatusBuffer();
  if (!status) return false;
  if (status->main & kMainFatal) return error_.Fail(kPMStatusFatal);
  if (status->feeder & kUnitInstalled) {
    info_->wOptionFlags = FeederFlags(status->main);
    info_->wFeederType = kFeederTypeDocument;
    optionArea_ = status->feederArea;
    StoreArea(optionArea_, baseResolution_, info_->dwADFWidth, info_->dwADFHeight);
    if (description_.wADFAreaFlag) {
      info_->dwADFWidth = description_.dwADFWidth;
      info_->dwADFHeight = description_.dwADFHeight;
    }
  } else if (status->film & kUnitInstalled) {
    // In this status the infrared bit means that the lamp is warming up.
    info_->wOptionFlags = FilmUnitFlags(status->main & ~kMainWarmingUp);
    info_->wTPUKind = kTPUKindPlain;
    optionArea_ = status->filmArea;
    StoreArea(optionArea_, baseResolution_, info_->dwTPUWidth, info_->dwTPUHeight);
  }
  info_->bFlatbedSizeSensors = status->flatbedSize != 0;
  info_->bPushButtons = status->main & kHasPushButtons;
  return true;
}

bool StdScanCmd::GetScannerStatus(OptionType option, std::uint32_t* condition) {
  *condition = kPMStatusReady;
  const auto status = GetStatusBuffer();
  if (!status) return false;
  if (status->header & kMainNotReady) return error_.Fail(NotReadyError(status->main2));
  *condition = OrFatal(UnitCondition(option, *status), *status);
  return true;
}

bool StdScanCmd::GetPaperStatus(OptionType option, std::uint32_t* condition) {
  constexpr int kRetries = 30;
  *condition = kPMStatusReady;
  auto status = GetStatusBuffer();
  for (int retry = 0; status && status->header & kMainNotReady; ++retry) {
    if (retry == kRetries) return error_.Fail(NotReadyError(status->main2));
    platform::SleepFor(1s);
    status = GetStatusBuffer();
  }
  if (!status) return false;
  *condition = OrFatal(IsFeeder(option) ? DocumentFeederCondition(status->feeder) : kPMStatusReady, *status);
  return true;
}

bool StdScanCmd::GetHolderType(std::uint16_t* type) {
  *type = 0;
  return true;
}

Area StdScanCmd::AtResolution(Area area, std::uint32_t resolution) const {
  const auto scale = [&](std::uint64_t pixels) {
    return static_cast<std::uint32_t>(pixels * resolution / std::max(baseResolution_, 1u));
  };
  return {scale(area.width), scale(area.height)};
}

// At the optical resolution.
std::optional<Area> StdScanCmd::UnitArea(OptionType option, const EscStatus& status) {
  if (option == OptionType::kFlatbed) return AtResolution(flatbedArea_, description_.dwOpticalResolutionX);
  if (option > OptionType::kFilm) {
    error_.SetError(kPMErrRefused);
    return std::nullopt;
  }
  if (!RequireCurrentUnit(option)) return std::nullopt;
  return IsFeeder(option) ? AtResolution(status.feederArea, description_.dwOpticalResolutionX)
                          : AtResolution(status.filmArea, description_.dwOpticalResolutionY);
}

bool StdScanCmd::GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) {
  const auto status = GetStatusBuffer();
  const auto area = status ? UnitArea(option, *status) : std::nullopt;
  if (!area) return false;
  *width = area->width;
  *height = area->height;
  return true;
}

bool StdScanCmd::GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool*, DETECTED_PAPER_SIZE*) {
  const auto status = GetStatusBuffer();
  const auto maximum = status ? UnitArea(option, *status) : std::nullopt;
  if (!maximum || !RequireCurrentUnit(option)) return false;
  SizeSensors sensors = 0;
  if (option != OptionType::kFilm) {
    sensors = IsFeeder(option) ? status->feederSize : status->flatbedSize;
    info_->bOCRPaper = IsOCRPaper(sensors);
  }
  *size = DetectedSize(sensors, description_.dwOpticalResolutionX, *maximum);
  return true;
}

// These scanners do not say how long a line may be.
void StdScanCmd::SetPixelType() {
  if (std::ranges::count(kModelsWithShortLines, description_.wModelCode) > 0) {
    info_->dwMaxBufferSize = 16368;
  } else if (format_.IsColor()) {
    info_->dwMaxBufferSize = format_.Deep() ? 10920 : 21840;
  } else {
    info_->dwMaxBufferSize = 32752;
  }
}

bool StdScanCmd::SetupScanParameter() {
  if (!request_.HasValidCodes()) return error_.Fail(kPMErrRefused);
  const std::uint8_t zoom[] = {static_cast<std::uint8_t>(request_.lScaleX),
                               static_cast<std::uint8_t>(request_.lScaleY)};
  const std::size_t mostLines = currentOption_ == OptionType::kFilm ? 32 : 254;
  return SendESCParam(command::kDepth, format_.bits) &&
         (format_.IsColor() ? SendColorSettings() : SendMonochromeSettings()) && SendToneSettings() &&
         SendESCParam(command::kMirror, request_.bMirror) &&
         SendESCParam(command::kSharpness, static_cast<std::uint8_t>(request_.lSharpness)) &&
         SendESCParam(command::kSpeed, request_.IsDraft()) &&
         SendESCParamW(command::kResolution, {request_.lResolutionX, request_.lResolutionY}) &&
         SendParameters(command::kZoom, zoom) && SendArea(FitSpan(), request_.lHeight, request_.bMirror) &&
         SendBlockLines(std::min(link_->GetSizeOfBuffer() / deviceLineBytes_, mostLines));
}

bool StdScanCmd::SendFilmType() {
  return currentOption_ != OptionType::kFilm || SendESCParam(command::kFilmType, request_.IsNegativeFilm());
}

bool StdScanCmd::SendColorSettings() {
  return SendFilmType() && SendESCParam(command::kColorMode, request_.ColorModeCode()) &&
         SendESCParam(command::kColorCorrection, request_.ColorCorrectionCode()) &&
         (!request_.UsesColorMatrix() || SendColorMatrix());
}

bool StdScanCmd::SendMonochromeSettings() {
  if (!SendESCParam(command::kColorMode, request_.ColorModeCode())) return false;
  return !format_.IsLineArt() || (SendESCParam(command::kSegmentation, request_.UsesSegmentation()) &&
                                  SendESCParam(command::kHalftone, request_.HalftoneCode()) &&
                                  SendESCParam(command::kThreshold, static_cast<std::uint8_t>(request_.dwThreshold)));
}

bool StdScanCmd::SendToneSettings() {
  if (!SendESCParam(command::kGammaMode, request_.GammaModeCode())) return false;
  return request_.UsesGammaTables()
             ? SendGammaTables()
             : SendESCParam(command::kBrightness, static_cast<std::uint8_t>(request_.lBrightness));
}

LineSpan StdScanCmd::FitSpan() const {
  const std::uint32_t optical = description_.dwOpticalResolutionX;
  const Area unit = AtResolution(currentOption_ == OptionType::kFlatbed ? flatbedArea_ : optionArea_, optical);
  const std::int64_t resolution =
      std::clamp<std::int64_t>(request_.ScaledResolutionX(), 0, std::numeric_limits<std::int32_t>::max());
  return FitStandardSpan(WantedSpan(), unit.width * resolution / optical, format_, request_.bMirror);
}

bool StdScanCmd::SendArea(LineSpan span, std::int64_t lines, bool mirroredByScanner) {
  if (!ExpectLines(span, lines, mirroredByScanner)) return false;
  if (SendESCParamW(command::kArea, {span.left, request_.lOffsetY, span.width, lines})) return true;
  if (error_.GetError() == kPMErrRefused) error_.SetError(kPMErrAreaRefused);
  return false;
}

bool StdScanCmd::SendBlockLines(std::size_t lines) {
  return lines == 0 ? error_.Fail(kPMErrSize) : SendESCParam(command::kBlockLines, static_cast<std::uint8_t>(lines));
}

bool StdScanCmd::SendFocusArea(const PMAFParameter& area) {
  const auto coordinate = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
  const ScanRequest armed = request_;
  CopyScanParameter({.lOffsetX = coordinate(area.dwLeft),
                     .lOffsetY = coordinate(area.dwTop),
                     .lWidth = coordinate(area.dwWidth),
                     .lHeight = coordinate(area.dwHeight),
                     .lResolutionX = coordinate(area.dwResolution),
                     .lResolutionY = coordinate(area.dwResolution),
                     .lScaleX = 100,
                     .lScaleY = 100,
                     .dwBitDepth = kPMDepth8,
                     .eFilmType = FilmType::kReflective});
  const bool sent = request_.HasArea() ? SetupScanParameter() : error_.Fail(kPMErrSize);
  request_ = armed;
  format_ = request_.Format();
  SetPixelType();
  // The scanner has lost the settings of a page that was under way.
  if (scanStarted_) hostLineBytes_ = 0;
  return sent;
}

std::optional<std::uint8_t> StdScanCmd::ReadLampStatus() {
  const auto status = GetStatusBuffer();
  if (!status) return std::nullopt;
  return (status->header & (kMainFatal | kMainNotReady)) | (status->main & kMainWarmingUp);
}

std::optional<EscBlockHeader> StdScanCmd::ReadBlockHeader() {
  std::array<std::uint8_t, EscBlockHeader::kBytes> reply{};
  if (!ReadImage(reply)) return std::nullopt;
  const auto header = EscBlockHeader::Parse(reply);
  if (header && header->lineBytes * header->lines <= link_->GetSizeOfBuffer()) return header;
  dataEnded_ = true;  // there is no telling where the next block begins
  FailBadImageHeader();
  return std::nullopt;
}

bool StdScanCmd::StartScanningProcess() {
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!CheckWramUp() || !link_->Send(command::kStart)) return false;
    firstHeader_ = ReadBlockHeader();
    if (!firstHeader_) return false;
    if (firstHeader_->status & kStartFatal) return error_.Fail(kPMErrFatal);
    if (!(firstHeader_->status & kStartAttention)) return true;

    const auto status = GetStatusBuffer();
    if (!status) return false;
    if (!(status->main & kMainWarmingUp)) return error_.Fail(kPMErrFatal);
  }
  return error_.Fail(kPMErrNotReady);
}

bool StdScanCmd::ReadBlock() {
  if (dataEnded_) return FailMalformed();
  unread_ = {};
  const auto header = firstHeader_ ? std::exchange(firstHeader_, std::nullopt) : ReadBlockHeader();
  if (!header) return false;
  if (header->status & kBlockFatal || header->lineBytes == 0) {
    dataEnded_ = true;
    return error_.Fail(kPMErrFatal);
  }
  const std::span data = std::span(block_).first(header->lineBytes * header->lines);
  if (!data.empty() && !ReadImage(data)) return false;
  unread_ = data;
  dataEnded_ = header->status & kBlockEnd;
  return dataEnded_ || AnswerBlock();
}

bool StdScanCmd::FinishPage() {
  if (!InterpreterReportsProgress()) WaitAfterScan(currentOption_, false);
  return true;
}

}  // namespace PMDD
