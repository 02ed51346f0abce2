// ProtocolCmd: reading a page on the caller's thread.
#include <algorithm>

#include "scan/driver/commands/protocol_cmd.h"

namespace PMDD {
namespace {

// The command set whose page an interpreter is reading; its callback carries no user data.
std::atomic<ProtocolCmd*> g_lpScan = nullptr;

}  // namespace

ProtocolCmd::~ProtocolCmd() {
  ProtocolCmd* self = this;
  g_lpScan.compare_exchange_strong(self, nullptr);
}

bool ProtocolCmd::InitAcquire(PMScanParameter* param, PMProgressProc progress) {
  error_.ResetError();
  if (!param) return error_.Fail(kPMErrRefused);
  CopyScanParameter(*param);
  progress_ = progress;
  return ArmPage();
}

void ProtocolCmd::CopyScanParameter(const PMScanParameter& param) {
  request_ = ScanRequest(param);
  format_ = request_.Format();
  SetPixelType();
}

bool ProtocolCmd::ArmPage() {
  linesReceived_ = linesDelivered_ = 0;
  abortRequested_ = dataEnded_ = scanStarted_ = false;
  unread_ = line_ = {};
  const bool fits = opened_ && request_.HasArea() && std::int64_t{request_.lWidth} <= info_->dwMaxBufferSize &&
                    request_.HostLineBytes() <= link_->GetSizeOfBuffer();
  hostLineBytes_ = fits ? request_.HostLineBytes() : 0;
  return fits || error_.Fail(kPMErrSize);
}

bool ProtocolCmd::ExpectLines(LineSpan span, std::int64_t lines, bool mirroredByScanner) {
  if (span.IsEmpty() || lines <= 0 || span.width > info_->dwMaxBufferSize) return error_.Fail(kPMErrSize);
  deviceLineBytes_ = format_.RowBytes(span.width);
  scannedLines_ = static_cast<std::uint32_t>(lines);
  layout_ = {.pixels = static_cast<std::uint32_t>(request_.lWidth),
             .skip = LeadingExcess(WantedSpan(), span, mirroredByScanner),
             .invert = request_.dwReserved5 != 0,
             .order = request_.ColorOrder()};
  return layout_.skip < span.width || error_.Fail(kPMErrSize);
}

std::optional<ProtocolCmd::Band> ProtocolCmd::PlanBand(void* buffer, std::uint32_t size, std::uint32_t pageLines) {
  if (!buffer || hostLineBytes_ == 0 || size < hostLineBytes_) {
    error_.SetError(buffer ? kPMErrSize : kPMErrRefused);
    return std::nullopt;
  }
  const std::size_t lines = std::min<std::size_t>(size / hostLineBytes_, pageLines - linesDelivered_);
  return Band{{static_cast<std::uint8_t*>(buffer), lines * hostLineBytes_}, hostLineBytes_, request_.IsBottomUp()};
}

bool ProtocolCmd::AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) {
  const auto band = PlanBand(buffer, size, Height());
  if (!band || (!scanStarted_ && !StartPage())) return false;
  for (std::uint32_t i = 0; i < band->Lines(); ++i) {
    if (!InterpreterReportsProgress() && i % LinesPerProgressReport() == 0 && !ReportLines()) return false;
    if (!DeliverLine(band->Line(i))) return false;
    ++linesDelivered_;
  }
  *info = band->Info();
  return linesDelivered_ < Height() || (ReportProgress(DialogType::kProgress, 100) && FinishPage());
}

bool ProtocolCmd::StartPage() {
  if (!SetupScanParameter()) return false;
  if (InterpreterReportsProgress()) {
    if (!ReportLines()) return false;
    linesReadAhead_ = 0;
    nextReadAheadReport_ = {};
    g_lpScan = this;
    link_->SetPreBufferReadFunc(MyPrePreviewBufferRead);
  }
  scanStarted_ = StartScanningProcess();
  return scanStarted_;
}

bool ProtocolCmd::DeliverLine(std::span<std::uint8_t> out) {
  if (!GetScanData()) return false;
  ConvertLine(format_, line_, out, layout_);
  return true;
}

bool ProtocolCmd::GetScanData() {
  // Lines beyond the scanner's edge were not asked for. Like the pixels beyond it, they repeat the last.
  if (linesReceived_ >= scannedLines_) return true;
  if (!HasUnreadLine()) {
    if (!ReadBlock()) return false;
    if (!HasUnreadLine()) return FailMalformed();
  }
  line_ = unread_.first(deviceLineBytes_);
  unread_ = unread_.subspan(deviceLineBytes_);
  ++linesReceived_;
  return true;
}

bool ProtocolCmd::ReadImage(std::span<std::uint8_t> bytes) {
  if (link_->Read(bytes)) return true;
  if (description_.wInterpreter != 0) {
    // An interpreter has given the page up, and after a cancel waits to be told so.
    dataEnded_ = true;
    if (error_.GetError() == kPMErrCancelled) link_->SendAck(kCan);
  }
  return false;
}

bool ProtocolCmd::AnswerBlock() {
  const bool cancel = abortRequested_;
  const bool answered = link_->SendAck(cancel ? kCan : kAck);
  if (answered ? cancel : description_.wInterpreter != 0) dataEnded_ = true;
  return answered;
}

void ProtocolCmd::NoteAbort() {
  abortRequested_ = true;
  linesDelivered_ = 0;
  if (scanStarted_) hostLineBytes_ = 0;  // no more lines without a new set-up
}

bool ProtocolCmd::AbortScan() {
  NoteAbort();
  bool drained = true;
  while (scanStarted_ && !dataEnded_ && drained) drained = ReadBlock();
  unread_ = {};
  return drained;
}

std::int32_t ProtocolCmd::Percent(std::int64_t lines) const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(lines * 100 / std::max(Height(), 1u), 0, 100));
}

bool ProtocolCmd::ReportLines() { return ReportProgress(DialogType::kProgress, Percent(linesDelivered_)); }

bool ProtocolCmd::MyPrePreviewBufferRead(std::int32_t lines) {
  ProtocolCmd* scan = g_lpScan;
  return !scan || scan->UpdateProgress(lines);
}

bool ProtocolCmd::UpdateProgress(std::int32_t lines) {
  linesReadAhead_ += lines;
  if (platform::Now() <= nextReadAheadReport_) return true;
  if (!ReportProgress(DialogType::kProgress, Percent(linesReadAhead_))) return false;
  nextReadAheadReport_ = platform::Now() + kPollInterval;
  return true;
}

}  // namespace PMDD
