// ExtScanCmdThread: the caller's side.
#include "scan/driver/commands/ext_scan_cmd_thread.h"

#include <cstring>

namespace PMDD {
namespace {

// How long a cancelled page may take to end in good order.
constexpr std::chrono::milliseconds kCancelPatience(1000);

bool IsFailure(std::uint32_t threadStatus) {
  return threadStatus != kPMStatusReady && threadStatus != kPMStatusPaperEmpty;
}

std::optional<DialogType> StoppingDialog(std::uint32_t error) {
  switch (error) {
    case kPMErrFatal: return std::nullopt;
    case kPMErrCancelled: return DialogType::kStoppingAfterCancel;
    case kPMEndOfPage: return DialogType::kStoppingAtPageEnd;
    default: return DialogType::kStoppingAfterError;
  }
}

}  // namespace

ExtScanCmdThread::~ExtScanCmdThread() { StopTasks(); }

void ExtScanCmdThread::StopTasks() {
  // Asked to stop, the release task could give up on the scanner's answer, which the next exchange would then take
  // for its own. It is over in a moment anyway.
  releaseTask_.WaitForEnd();
  releaseTask_.Stop();
  ThreadAbortScan(false);
}

platform::Task ExtScanCmdThread::StartDeviceTask(std::atomic<platform::TaskId>& owner, std::function<void()> work) {
  return platform::Task::Start([&owner, work = std::move(work)] {
    owner = platform::CurrentTaskId();
    work();
    owner = 0;
    return OSStatus{platform::kNoErr};
  });
}

bool ExtScanCmdThread::IsHeldBack() {
  // The scan task's and the release task's own exchanges are never held back.
  const platform::TaskId me = platform::CurrentTaskId();
  if (me == scanTaskId_ || me == releaseTaskId_) return false;
  if (releaseTask_) releaseTask_.WaitForEnd();
  WaitSendingCommand();
  return IsMoreData();
}

void ExtScanCmdThread::WaitSendingCommand(std::optional<std::int32_t> percent) {
  if (!scanTask_) return;
  queue_.LiftLimit();
  while (scanTask_.IsRunning()) {
    if (percent && progress_) progress_(DialogType::kWaiting, *percent);
    scanTask_.WaitForEnd(kPollInterval);
  }
  scanTask_.Stop();
}

bool ExtScanCmdThread::IsPageADF() const {
  return IsFeeder(currentOption_) && (request_.dwADFType == 2 || request_.dwADFType == 3);
}

bool ExtScanCmdThread::IsSheetFeedADF() const {
  return IsFeeder(currentOption_) && (request_.dwADFType == 1 || request_.dwADFType == 5);
}

// After a flatbed scan the scanner answers nothing until its carriage is home. Usually the scan task sits that out by
// asking for the status. After the last frame of a job that the user is watching, the release task does so instead,
// and the caller can go on at once.
bool ExtScanCmdThread::IsImproveSendCommand() const {
  return request_.HasArea() && !singleThread_ && currentOption_ == OptionType::kFlatbed;
}

bool ExtScanCmdThread::IsImproveScanThread(bool failed) const {
  if (!request_.bUserInterface || !request_.bIndicator) return true;
  return !cancelRequest_ && !failed && request_.wFrameCount != 0 && request_.wCurrentFrame != request_.wFrameCount;
}

bool ExtScanCmdThread::IsGetScannerStatusAtScanThread(bool failed) const {
  return IsImproveSendCommand() && IsImproveScanThread(failed);
}

bool ExtScanCmdThread::IsReleaseScannerSendThread() const {
  return IsImproveSendCommand() && captured_ && !IsImproveScanThread(false);
}

bool ExtScanCmdThread::OpenScanner(HardwareInfo* info) {
  threadStatus_ = kPMStatusReady;
  ownerTask_ = platform::CurrentTaskId();
  return ExtScanCmd::OpenScanner(info);
}

void ExtScanCmdThread::CloseScanner() {
  StopTasks();
  ExtScanCmd::CloseScanner();
}

bool ExtScanCmdThread::ResetScanner() {
  if (!IsHeldBack()) sheetFed_ = false;
  return ExtScanCmd::ResetScanner();
}

bool ExtScanCmdThread::CheckSendingCommand() { return !IsReleasing() || error_.Fail(kPMErrSending); }

bool ExtScanCmdThread::CaptureScanner() {
  captured_ = ExtScanCmd::CaptureScanner();
  return captured_;
}

bool ExtScanCmdThread::ReleaseScanner() {
  const bool inBackground = !IsHeldBack() && IsReleaseScannerSendThread();
  captured_ = false;
  if (!inBackground) return ExtScanCmd::ReleaseScanner();
  releaseTask_ = StartDeviceTask(releaseTaskId_, [this] { ExtScanCmd::ReleaseScanner(); });
  return releaseTask_ || error_.Fail(kPMErrMemory);
}

bool ExtScanCmdThread::GetScannerStatus(OptionType option, std::uint32_t* status) {
  if (singleThread_) return ExtScanCmd::GetScannerStatus(option, status);
  *status = kPMStatusReady;
  // A page that is coming in is all the status there is.
  while (queue_.IsOnScan() && !IsFailure(threadStatus_)) {
    if (queue_.HasData() || HasUnreadLine()) return true;
    queue_.WaitForData(kPollInterval);
  }
  WaitSendingCommand();
  if (IsFailure(threadStatus_)) DropScanData();
  if (IsHeldBack()) return true;
  *status = threadStatus_.exchange(kPMStatusReady);
  return *status != kPMStatusReady || ExtScanCmd::GetScannerStatus(option, status);
}

bool ExtScanCmdThread::GetEventStatus(std::uint16_t kind, void* event) {
  if (!IsReleasing()) return ExtScanCmd::GetEventStatus(kind, event);
  if (event) *static_cast<std::uint32_t*>(event) = kPMEventNone;
  return true;
}

bool ExtScanCmdThread::EjectPage() {
  if (!singleThread_) return true;
  sheetFed_ = false;
  return ExtScanCmd::EjectPage();
}

bool ExtScanCmdThread::FeedPaper() {
  feedPending_ = !singleThread_;
  if (feedPending_) return true;
  sheetFed_ = ExtScanCmd::FeedPaper();
  return sheetFed_;
}

bool ExtScanCmdThread::SetWorkArea(const char* path, const char* folder) {
  return IsMoreData() || ExtScanCmd::SetWorkArea(path, folder);
}

bool ExtScanCmdThread::InitAcquire(PMScanParameter* param, PMProgressProc progress) {
  // What is left of an earlier page must not turn up in this one.
  StopTasks();
  threadStatus_ = kPMStatusReady;
  return ExtScanCmd::InitAcquire(param, progress);
}

bool ExtScanCmdThread::InitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) {
  StopTasks();
  return ExtScanCmd::InitAcquire2(param, detect, progress);
}

void ExtScanCmdThread::UseSingleThread() {
  singleThread_ = true;
  threadStatus_ = kPMStatusReady;
  if (feedPending_ && IsPageADF()) FeedPaper();
  feedPending_ = sheetFed_ = false;
}

// Only ExtScanCmd's own reading stops at the end of the document.
bool ExtScanCmdThread::PrepareMeasuring() {
  UseSingleThread();
  return true;
}

bool ExtScanCmdThread::AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!scanStarted_ && !IsServingMeasuredPage()) {
    StopTasks();
    singleThread_ = false;
    if (platform::CurrentTaskId() != ownerTask_) UseSingleThread();
  }
  if (singleThread_) return ExtScanCmd::AcquireImage(buffer, size, info);

  if (HasPageFailed()) return FailPage();
  const auto band = PlanBand(buffer, size, Height());
  if (!band) return false;
  if (!scanStarted_ && !(StartScanTask() && WaitForFirstData())) return FailPage();
  return DeliverBand(*band, *info) && (linesDelivered_ < Height() || FinishThreadedPage());
}

bool ExtScanCmdThread::StartScanTask() {
  scanStarted_ = true;
  cancelRequest_ = warmUpRequest_ = feederErrorLatched_ = feedPending_ = false;
  link_->SetPreBufferReadFunc(nullptr);  // it would reach the progress callback on the wrong thread
  queue_.SetOnScan(true);
  scanTask_ = StartDeviceTask(scanTaskId_, [this] {
    try {
      AcquireImageProcess();
    } catch (const std::bad_alloc&) {
      error_.SetError(kPMErrMemory);
    }
    inPage_ = false;
    queue_.SetOnScan(false);
  });
  if (!scanTask_) queue_.SetOnScan(false);
  return scanTask_ || error_.Fail(kPMErrMemory);
}

bool ExtScanCmdThread::WaitForFirstData() {
  while (!queue_.HasData() && !queue_.IsExhausted() && !HasPageFailed()) {
    warmUpShown_ = warmUpRequest_.load();
    if (ReportProgress(warmUpShown_ ? DialogType::kWarmUp : DialogType::kWaiting, 0)) queue_.WaitForData(kPollInterval);
  }
  warmUpShown_ = false;
  return queue_.HasData() && !HasPageFailed();
}

bool ExtScanCmdThread::DeliverBand(Band band, PMImageInfo& info) {
  constexpr std::uint32_t kLinesPerReport = 100;
  // Without a first line the scan task has set nothing up that DeliverLine could go by.
  if (linesReceived_ == 0 && !queue_.HasData()) return FailPage();
  std::uint32_t written = 0;
  for (; written < band.Lines(); ++written, ++linesDelivered_) {
    if (linesDelivered_ % kLinesPerReport == 0 && !InterpreterReportsProgress() && !ReportLines()) return false;
    if (!DeliverLine(band.Line(written))) break;
  }
  if (written < band.Lines()) {
    // The lines that came before a fatal block are good. The next call reports the failure.
    if (written == 0 || error_.GetError() != kPMErrFatal || HasPageFailed()) return FailPage();
    const std::size_t bytes = written * band.lineBytes;
    if (band.bottomUp) std::memmove(band.bytes.data(), band.bytes.last(bytes).data(), bytes);
    band.bytes = band.bytes.first(bytes);
  }
  info = band.Info();
  return true;
}

bool ExtScanCmdThread::ReadBlock() {
  if (singleThread_) return ExtScanCmd::ReadBlock();
  while (!HasPageFailed() && !queue_.IsExhausted()) {
    if (SScanData next = queue_.RemoveScanData()) {
      queue_.Recycle(std::exchange(node_, std::move(next)));
      unread_ = {node_.pData.get(), node_.ulUsed};
      return true;
    }
    queue_.WaitForData(kPollInterval);
    if (!queue_.HasData() && !InterpreterReportsProgress() && !ReportLines()) break;
  }
  return false;
}

bool ExtScanCmdThread::FinishThreadedPage() {
  if (IsGetScannerStatusAtScanThread(false)) WaitSendingCommand(99);
  if (!ReportProgress(DialogType::kProgress, 100)) return false;
  WaitAfterScan(currentOption_, false);
  WaitSendingCommand(100);
  DropScanData();  // lines that the scanner sent in excess would hold back every later command
  return true;
}

// A fatal block alone is not yet a failure: the lines before it are still handed out.
bool ExtScanCmdThread::HasPageFailed() const {
  const std::uint32_t error = error_.GetError();
  return IsFailure(threadStatus_) || (error != kPMNoError && error != kPMErrFatal);
}

bool ExtScanCmdThread::FailPage() {
  // The reason is final only once the task has ended. A task that is past its page is about to end, and so is one
  // whose page has failed: it may still be in the page for a moment, and clearing up after it may fail too, which
  // stands in the word until the first reason is put back. Only a task that still reads its page without a fault,
  // or one that the user cancelled, is not waited for.
  const std::uint32_t error = error_.GetError();
  if (error != kPMErrCancelled && (!inPage_ || error != kPMNoError)) WaitSendingCommand();
  DropScanData();
  if (error_.GetError() != kPMNoError) return false;
  // kPMErrFatal makes the caller ask for the status. Without one, the scanner has simply sent too little.
  return IsFailure(threadStatus_) ? error_.Fail(kPMErrFatal) : FailMalformed();
}

bool ExtScanCmdThread::AbortScan() {
  if (singleThread_) return ExtScanCmd::AbortScan();
  NoteAbort();
  ThreadAbortScan(true);
  ForgetMeasuredPage();
  return true;
}

void ExtScanCmdThread::ThreadAbortScan(bool report) {
  const auto dialog = report ? StoppingDialog(error_.GetError()) : std::nullopt;
  // A scanner that is stalled, busy or silent would hold a cancel up for as long as its own time-out. The user waits
  // only a moment: then the exchange is broken off, and the scanner has to be opened again.
  const platform::Deadline patience(kCancelPatience);
  bool interrupted = false;
  while (scanTask_.IsRunning()) {
    if (queue_.IsOnScan()) cancelRequest_ = true;
    queue_.LiftLimit();
    if (dialog && progress_) progress_(*dialog, 0);
    if (report && !interrupted && patience.Passed()) {
      interrupted = true;
      link_->Interrupt();
    }
    scanTask_.WaitForEnd(kPollInterval);
  }
  if (interrupted) {
    // The broken-off link refuses every transfer, and the scanner is still somewhere in its page: open the link
    // afresh and reset the scanner, so that the next scan finds it ready.
    link_->Close();
    if (link_->Open() && link_->Send(command::kReset)) link_->CheckAck();
    // The failed transfer is no fault of the scanner's, and the next status must not blame it.
    threadStatus_ = kPMStatusReady;
    error_.SetError(kPMErrCancelled);
  }
  scanTask_.Stop();
  if (!singleThread_) DropScanData();
}

void ExtScanCmdThread::DropScanData() {
  queue_.RemoveAllScanData();
  unread_ = {};
}

}  // namespace PMDD
