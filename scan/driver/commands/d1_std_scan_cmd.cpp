#include "scan/driver/commands/d1_std_scan_cmd.h"

#include <algorithm>

#include "scan/driver/pixels/sharpness.h"
#include "scan/shared/api/file_io_hrd.h"

namespace PMDD {
namespace {

constexpr std::uint16_t kModelWithSwappedGamma = 6;
constexpr std::uint16_t kModelWithOneSpeed = 48;

// No real sensor's line gap comes near this.
constexpr std::int64_t kMostHistoryBytes = 128 << 20;

}  // namespace

bool D1StdScanCmd::BuildScannerInfo() {
  if (!StdScanCmd::BuildScannerInfo()) return false;
  const auto identity = AskFor<D1Identity>(command::kD1Identity);
  if (!identity) return false;
  d1_ = *identity;

  // The last colour row must still reach the last line that is offered.
  const auto shorten = [&](Area& area) {
    return std::exchange(area.height, area.height - std::min(area.height, 2u * d1_.lineGap));
  };
  fullFlatbedHeight_ = shorten(flatbedArea_);
  fullOptionHeight_ = shorten(optionArea_);
  std::uint32_t sameWidth = 0;
  StoreArea(flatbedArea_, baseResolution_, sameWidth, info_->dwFlatbedHeight);
  if (info_->wOptionFlags & (kOptionFeeder | kOptionFilmUnit)) {
    StoreArea(optionArea_, baseResolution_, sameWidth,
              info_->wOptionFlags & kOptionFeeder ? info_->dwADFHeight : info_->dwTPUHeight);
  }
  return true;
}

bool D1StdScanCmd::SetupScanParameter() {
  if (!request_.HasValidCodes()) return error_.Fail(kPMErrRefused);
  if (!SendModeSettings()) return false;

  const auto atScanResolution = [&](std::int64_t lines) { return lines * request_.lResolutionY / d1_.resolution; };
  const std::int64_t lineGap = format_.IsColor() ? atScanResolution(d1_.lineGap) : 0;
  const std::int64_t heightLimit =
      atScanResolution(currentOption_ == OptionType::kFlatbed ? fullFlatbedHeight_ : fullOptionHeight_);
  const std::int64_t lines = std::min(request_.lHeight + 2 * lineGap, heightLimit - request_.lOffsetY);
  if (!SendArea(FitSpan(), lines, false)) return false;
  layout_.mirror = request_.bMirror;

  // The scanner needs some room of its own for each line and each block.
  std::size_t blockLines = (link_->GetSizeOfBuffer() - 10) / (deviceLineBytes_ + (format_.IsColor() ? 60 : 30));
  if (format_.IsLineArt() && blockLines > 1) blockLines -= blockLines % 2;
  return SendBlockLines(std::min<std::size_t>(blockLines, 254)) && SetupImageProcessParameter(lineGap);
}

bool D1StdScanCmd::SendModeSettings() {
  const std::uint16_t model = description_.wModelCode;
  return SendFilmType() && SendESCParam(command::kColorMode, request_.ColorModeCode()) &&
         (!format_.IsLineArt() || SendESCParam(command::kThreshold, static_cast<std::uint8_t>(request_.dwThreshold))) &&
         SendESCParam(command::kDepth, format_.bits) && SendESCParam(command::kGammaMode, request_.GammaModeCode()) &&
         (!request_.UsesGammaTables() || SendGammaTables(model == kModelWithSwappedGamma ? "RBG" : "RGB")) &&
         (model == kModelWithOneSpeed || SendESCParam(command::kSpeed, request_.IsDraft())) &&
         SendESCParamW(command::kResolution, {request_.lResolutionX, request_.lResolutionY});
}

bool D1StdScanCmd::SetupImageProcessParameter(std::int64_t lineGap) {
  reconstruction_.reset();
  if (lineGap > 0) {
    if (2 * lineGap >= scannedLines_) return error_.Fail(kPMErrSize);
    if (2 * lineGap * static_cast<std::int64_t>(deviceLineBytes_) > kMostHistoryBytes) return error_.Fail(kPMErrMemory);
    reconstruction_.emplace(tagIMAGECONSTRUCTINFO{
        .dwPixels = static_cast<std::uint32_t>(deviceLineBytes_ / format_.BytesPerUnit()),
        .wBitsPerPixel = static_cast<std::uint16_t>(8 * format_.BytesPerUnit()),
        .wLineGap = static_cast<std::uint16_t>(lineGap),
        .dwLevel = d1_.level,
    });
  }
  matrix_.reset();
  if (request_.UsesColorMatrix()) matrix_ = RoundCCT(kMatrixScale, request_.matrix);
  PrepareSharpness(lineGap > 0);
  pixels_.resize(deviceLineBytes_);
  return true;
}

void D1StdScanCmd::PrepareSharpness(bool hasLineGap) {
  sharpnessTable_.clear();
  const auto* table = tables_.GetSharpness(SharpnessType::kDefault);
  if (!table || table->rows.empty() || format_.IsLineArt() || currentOption_ == OptionType::kFilm) return;
  if (request_.bMirror && !hasLineGap) return;
  const SharpnessRow& lens = table->rows[0];
  const std::int64_t resolution = request_.ScaledResolutionX();
  if (!CheckSharpness(request_.lOffsetX, request_.lWidth, resolution, lens.halfWidth)) return;
  sharpnessTable_ = MakeSharpnessTable(request_.lOffsetX, request_.lWidth, resolution,
                                       description_.dwOpticalResolutionX, lens.halfWidth, lens.strength);
}

// Puts the next line of the document into pixels_.
bool D1StdScanCmd::DoImageProcess() {
  if (!reconstruction_) {
    if (!GetScanData()) return false;
    std::ranges::copy(line_, pixels_.begin());
    return true;
  }
  do {
    if (!GetScanData()) return false;
  } while (!reconstruction_->SetDataByte(line_));
  return reconstruction_->GetData(pixels_);
}

bool D1StdScanCmd::DeliverLine(std::span<std::uint8_t> out) {
  if (!DoImageProcess()) return false;
  if (matrix_) (format_.Deep() ? HifiColorCorrect : ColorCorrect)(pixels_, *matrix_, ColorOrderType::kAsReceived);
  if (!sharpnessTable_.empty()) {
    sharpened_ = pixels_;
    const std::size_t start = layout_.skip * format_.BytesPerUnit();
    (format_.Deep() ? DoHifiSharpness : DoSharpness)(
        ByteSpan(pixels_).subspan(start), std::span(sharpened_).subspan(start), sharpnessTable_, format_.channels);
    pixels_.swap(sharpened_);
  }
  ConvertLine(format_, pixels_, out, layout_);
  return true;
}

}  // namespace PMDD
