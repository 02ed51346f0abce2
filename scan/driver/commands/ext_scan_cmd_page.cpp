// ExtScanCmd: setting a page up, starting it and reading it on the caller's thread.
#include <algorithm>
#include <limits>

#include "scan/driver/commands/ext_scan_cmd.h"

namespace PMDD {
namespace {

// The index is the numeric value of OptionType, so the entries must stay in the order of that
// enumeration. Several options share a unit: entries 1 and 3 both give unit 1. SetupScanParameter
// refuses options past kFilmInfraredLevel1 before it has the table read.
constexpr std::uint8_t kUnitOfOption[] = {0, 1, 2, 1, 3, 4, 5, 5, 6};

// Scanners of this command type have no colour matrix of their own.
constexpr std::uint16_t kHostColorCorrection = 3;
// This model uses the stop-key bit of a block's status for something else.
constexpr std::uint16_t kModelWithoutStopKey = 26;

// kFilmVisiblePass does not count here; ModeBlock adds it by hand where negative film matters,
// while PlanArea lets it have the larger blocks.
bool IsFilmUnit(OptionType option) {
  return option == OptionType::kFilm || option == OptionType::kFilmLoader || option == OptionType::kFilmLidArea;
}

// All of the block that does not depend on the unit's size.
SCANPARAMSTRUCT ModeBlock(const ScanRequest& request, bool hasQuietMode) {
  const PixelFormat format = request.Format();
  const OptionType option = request.eOptionType;
  SCANPARAMSTRUCT block;
  // Members that no branch below touches keep the defaults of SCANPARAMSTRUCT. BGR is asked for
  // only when the format is colour as well; otherwise dwReserved3 has no effect.
  block.colorMode = format.IsColor() && request.dwReserved3 != 0 ? kColorModeBgr : request.ColorModeCode();
  block.bitsPerSample = format.bits;
  block.unit = kUnitOfOption[static_cast<std::size_t>(option)];
  block.speed = request.IsDraft();
  block.gammaMode = request.GammaModeCode();
  if (!request.UsesGammaTables()) block.brightness = static_cast<std::uint8_t>(request.lBrightness);
  if (format.IsColor()) block.colorCorrection = request.ColorCorrectionCode();
  if (format.IsLineArt()) {
    block.halftone = request.HalftoneCode();
    block.threshold = static_cast<std::uint8_t>(request.dwThreshold);
    block.segmentation = request.UsesSegmentation();
  }
  block.sharpness = static_cast<std::uint8_t>(request.lSharpness);
  block.mirror = request.bMirror;
  block.negativeFilm = (IsFilmUnit(option) || option == OptionType::kFilmVisiblePass) && request.IsNegativeFilm();
  if (option == OptionType::kFlatbed) block.lampMode = static_cast<std::uint8_t>(request.dwReserved4);
  // The block counts quiet modes from 1: a request of 0 is sent as 1 and a request of 1 as 2.
  // Larger values leave the default.
  if (hasQuietMode && request.dwQuietMode <= 1) block.quietMode = static_cast<std::uint8_t>(request.dwQuietMode + 1);
  return block;
}

// Why a scanner on the network did not start: a unit in trouble, or a fatal error.
std::uint32_t NetworkStartRefusal(const FsStatus& status) {
  const bool unitCondition =
      status.feeder & kUnitConditions || status.film & kUnitCoverOpen || status.main2 & kUnitConditions;
  // A unit in trouble outranks the scanner's own fatal bit, so with both set the answer is
  // kPMErrFatal and not kPMStatusFatal.
  if (unitCondition) return kPMErrFatal;
  return status.main & kMainFatal ? kPMStatusFatal : kPMNoError;
}

// Why a scanner did not start, as an error word; kPMNoError when it is worth asking again.
std::uint32_t StartRefusal(const FsStatus& status) {
  const bool unitCondition = status.feeder & kUnitConditions || status.main2 & kUnitConditions ||
                             status.film & (kUnitError | kUnitCoverOpen) || status.secondFilm & kUnitError;
  if (!unitCondition) return status.main & kMainFatal ? kPMStatusFatal : kPMNoError;
  // The lamp is looked at only once some unit condition is known, and it comes before the feeder's
  // state.
  if ((status.film | status.secondFilm) & kUnitLampError) return kPMStatusFilmLampError;
  constexpr std::uint8_t kBroken = kUnitEnabled | kUnitError;
  // The mask makes this an exact match: a feeder that is enabled and in error, with neither cover
  // open nor jam, gives kPMStatusFatal. Add the jam bit and the comparison fails, which gives
  // kPMErrFatal.
  return (status.feeder & (kBroken | kUnitCoverOpen | kUnitJam)) == kBroken ? kPMStatusFatal : kPMErrFatal;
}

}  // namespace

bool ExtScanCmd::SendScanParameter(const SCANPARAMSTRUCT& block) {
  return SendParameters(command::kExtSetParameters, block.Encode());
}

bool ExtScanCmd::SendFocusArea(const PMAFParameter& area) {
  // Built apart from request_, so the page's own settings play no part: 8-bit RGB, one line per
  // block, and the one resolution for both axes.
  return SendScanParameter({.resolutionX = area.dwResolution,
                            .resolutionY = area.dwResolution,
                            .left = area.dwLeft,
                            .top = area.dwTop,
                            .width = area.dwWidth,
                            .height = area.dwHeight,
                            .colorMode = kColorModeRgb,
                            .bitsPerSample = 8,
                            .unit = kUnitOfOption[static_cast<std::size_t>(currentOption_)],
                            .blockLines = 1,
                            .gammaMode = 1});
}

bool ExtScanCmd::SetupScanParameter() {
  // This must come before ModeBlock, which uses the option as a table index.
  if (request_.eOptionType > OptionType::kFilmInfraredLevel1 || !request_.HasValidCodes()) {
    return error_.Fail(kPMErrRefused);
  }
  SCANPARAMSTRUCT block = ModeBlock(request_, info_->bQuietMode);
  // PlanArea comes first because it completes the block and can refuse the page before any
  // correction data or parameters are sent.
  return PlanArea(block) && SendCorrectionData() && SendScanParameter(block);
}

bool ExtScanCmd::PlanArea(SCANPARAMSTRUCT& block) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t resolutionX = std::clamp<std::int64_t>(request_.ScaledResolutionX(), 0, kLargest);
  const std::int64_t resolutionY = std::clamp<std::int64_t>(request_.ScaledResolutionY(), 0, kLargest);
  // The feeder and the film unit share optionArea_, but the next line replaces it with the second
  // film area for options numbered above kFilm.
  Area unit = currentOption_ == OptionType::kFlatbed ? identity_.flatbed : optionArea_;
  if (currentOption_ > OptionType::kFilm) unit = identity_.secondFilm;
  // Areas are in units of the base resolution. A width of 2550 at base 300, scanned at 600, allows
  // 2550 * 600 / 300 = 5100 pixels; fractions are dropped.
  const std::int64_t widthLimit = std::min(unit.width * resolutionX / identity_.baseResolution, kLargest);
  const std::int64_t heightLimit = unit.height * resolutionY / identity_.baseResolution;

  const LineSpan span =
      FitExtendedSpan(WantedSpan(), widthLimit, format_, request_.bMirror, description_.wUsePixelConverters);
  // Only what lies below the offset can be scanned: with a limit of 7000 and an offset of 500, a
  // request for 7000 lines becomes 6500. An offset beyond the area gives zero or less, which is
  // passed on to ExpectLines.
  const std::int64_t lines = std::min<std::int64_t>(request_.lHeight, heightLimit - request_.lOffsetY);
  if (!ExpectLines(span, lines, request_.bMirror)) return false;

  const std::size_t units = deviceLineBytes_ / format_.BytesPerUnit();
  // Lines are counted as if padded to a multiple of 8 units. With 2550 units of 3 bytes, a line
  // takes 2552 * 3 = 7656 bytes, so a buffer of 65536 holds 8 lines.
  const std::size_t fitting = link_->GetSizeOfBuffer() / ((units + 7) / 8 * 8 * format_.BytesPerUnit());
  if (fitting == 0) return error_.Fail(kPMErrSize);
  // Both caps also keep the count within the single byte that blockLines has.
  std::size_t blockLines = std::min<std::size_t>(fitting, IsFilmUnit(currentOption_) ? 32 : 254);
  // Line art goes in even numbers of lines, so 9 becomes 8; a single line stays as it is, since
  // rounding it would leave none.
  if (format_.IsLineArt() && blockLines > 1) blockLines -= blockLines % 2;

  block.resolutionX = static_cast<std::uint32_t>(resolutionX);
  block.resolutionY = static_cast<std::uint32_t>(resolutionY);
  block.left = static_cast<std::uint32_t>(span.left);
  block.top = static_cast<std::uint32_t>(request_.lOffsetY);
  block.width = static_cast<std::uint32_t>(span.width);
  block.height = scannedLines_;
  block.blockLines = static_cast<std::uint8_t>(blockLines);
  return true;
}

bool ExtScanCmd::SendCorrectionData() {
  // Models without the converters send their pixels in the wanted order already, and only they are corrected here.
  const bool takenAsSent = description_.wUsePixelConverters == 0;
  if (takenAsSent) layout_.order = ColorOrderType::kAsReceived;
  // A matrix left from an earlier page would otherwise be applied by DeliverLine to this one.
  hostMatrix_.reset();
  if (request_.UsesColorMatrix()) {
    if (description_.wCommandType != kHostColorCorrection) {
      if (!SendColorMatrix()) return false;
    } else if (const auto matrix = RoundCCT(kMatrixScale, request_.matrix); takenAsSent && matrix != kIdentityMatrix) {
      hostMatrix_ = matrix;
    }
  }
  return !request_.UsesGammaTables() || SendGammaTables();
}

std::optional<std::uint8_t> ExtScanCmd::ReadLampStatus() {
  return GetStatusBuffer() ? std::optional(status_.main) : std::nullopt;
}

bool ExtScanCmd::WaitForLamp() {
  if (PauseForLamp(0)) return true;
  // Whether the scanner accepts this makes no difference: the caller is told of the cancel either
  // way.
  CancelWarmUp();
  return error_.Fail(kPMErrCancelled);
}

// False means either that the scanner does not allow it or that the command failed.
bool ExtScanCmd::CancelWarmUp() { return warmUpCancellable_ && SendCommand(command::kCancelWarmUp); }

bool ExtScanCmd::StartScanningProcess() {
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<std::uint8_t, FsInfoBlock::kBytes> reply{};
    // Repeated for each attempt, since a refused start may have been followed by a wait.
    if (!PrepareStart()) return false;
    if (!link_->Send(command::kExtStart) || !ReadImage(reply)) return FailedStart();
    const auto header = FsInfoBlock::Parse(reply);
    if (!header) return FailBadImageHeader();
    header_ = *header;
    if (header_.status & kStartFatal) return error_.Fail(kPMErrFatal);
    if (!(header_.status & kStartAttention)) return AcceptHeader();

    // The header says only that something needs attention; the status tells what. Warming up is
    // waited out, a refusal ends the start, and anything else is asked again after a pause. Each
    // of these rounds uses up one of the 20 attempts.
    if (!GetStatusBuffer()) return false;
    if (status_.main & kMainWarmingUp) {
      if (!CheckWramUp()) return false;
    } else if (const std::uint32_t refusal = IsOnNetwork() ? NetworkStartRefusal(status_) : StartRefusal(status_);
               refusal != kPMNoError) {
      return error_.Fail(refusal);
    } else {
      platform::SleepFor(kPollInterval);
    }
  }
  return error_.Fail(kPMErrNotReady);
}

// A film unit whose window something blocks fails the start command itself, where a broken link would fail it too:
// the unit's status tells the two apart, and a unit that sees no light is told as such. Only a film scan asks, so that
// a scanner gone silent costs no second wait.
bool ExtScanCmd::FailedStart() {
  const bool filmScan = currentOption_ != OptionType::kFlatbed && !IsFeeder(currentOption_);  // its passes too
  if (abortRequested_ || IsOnNetwork() || !filmScan) return false;
  // Reading the status can replace the error word, so the first failure is kept here and put back
  // unless the lamp explains it.
  const std::uint32_t failure = error_.GetError();
  if (!GetStatusBuffer()) return error_.Fail(failure);
  const bool filmSelected = status_.film & kUnitEnabled;
  if (filmSelected && (status_.film | status_.secondFilm) & kUnitLampError) return error_.Fail(kPMStatusFilmLampError);
  return error_.Fail(failure);
}

bool ExtScanCmd::AcceptHeader() {
  if (header_.fullBlocks == 0) header_.blockBytes = 0;  // unused, and so no reason to refuse the page
  if (std::max(header_.blockBytes, header_.lastBlockBytes) > link_->GetSizeOfBuffer()) return FailBadImageHeader();
  // A full block must hold at least one whole line.
  if (header_.fullBlocks > 0 && header_.blockBytes < deviceLineBytes_) return FailBadImageHeader();
  blocksReceived_ = 0;
  stopKeyPending_ = documentEnded_ = false;
  return true;
}

bool ExtScanCmd::ReadBlock() {
  if (dataEnded_) return FailMalformed();
  // Must be asked before blocksReceived_ goes up. With fullBlocks at 3, reads 1 to 3 are full
  // blocks and read 4 is the last.
  const bool last = IsNextBlockLast();
  // One status byte follows the pixel data of each block; it is cut off again before the data
  // becomes unread_.
  const std::span received = std::span(block_).first(NextBlockBytes() + 1);
  unread_ = {};
  if (!ReadImage(received)) return false;
  const std::uint8_t status = received.back();
  ++blocksReceived_;

  // The key counts once per page. Before the last block it ends the reading here and the block's
  // lines are dropped; on the last block the lines are still handed out, with kPMEndOfPage
  // standing in the error word.
  if (status & kBlockStopKey && description_.wModelCode != kModelWithoutStopKey && !stopKeyPending_ &&
      !abortRequested_) {
    error_.SetError(kPMEndOfPage);
    stopKeyPending_ = true;
    if (!last) {
      AnswerBlock();
      return false;
    }
  }
  if (status & kBlockFatal) {
    feederErrorLatched_ = dataEnded_ = true;
    return error_.Fail(kPMErrFatal);
  }
  unread_ = received.first(received.size() - 1);
  if (!last && measuring_ && status & kBlockEnd) {
    // The scanner now waits for EOT. The page is as long as what has come.
    documentEnded_ = true;
    scannedLines_ = linesReceived_ + static_cast<std::uint32_t>(unread_.size() / deviceLineBytes_);
  }
  dataEnded_ = last || documentEnded_;
  // A block that ends the data is not answered. When the document ended early, GetSubScanSize
  // sends EOT in place of that answer.
  return dataEnded_ || AnswerBlock();
}

bool ExtScanCmd::DeliverLine(std::span<std::uint8_t> out) {
  if (!ProtocolCmd::DeliverLine(out)) return false;
  if (hostMatrix_) {
    // The correction works in place on the finished line and covers only its pixel bytes, not
    // whatever space out has beyond them.
    const std::span pixels = out.first(format_.RowBytes(layout_.pixels));
    (format_.Deep() ? HifiColorCorrect : ColorCorrect)(pixels, *hostMatrix_, request_.ColorOrder());
  }
  return true;
}

bool ExtScanCmd::InitAcquire(PMScanParameter* param, PMProgressProc progress) {
  // A measured page has been scanned already, so new parameters are ignored until it has been
  // handed out or dropped.
  if (!param || !IsServingMeasuredPage()) return ProtocolCmd::InitAcquire(param, progress);
  error_.ResetError();
  return true;
}

bool ExtScanCmd::AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) {
  return IsServingMeasuredPage() ? AcquireImageFromFile(buffer, size, info)
                                 : ProtocolCmd::AcquireImage(buffer, size, info);
}

bool ExtScanCmd::AbortScan() {
  ForgetMeasuredPage();
  return ProtocolCmd::AbortScan();
}

}  // namespace PMDD
