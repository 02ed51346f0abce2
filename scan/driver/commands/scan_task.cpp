// ExtScanCmdThread: the scan task, which reads one page into the queue and then sees to the sheet.
#include <algorithm>

#include "scan/driver/commands/ext_scan_cmd_thread.h"

namespace PMDD {
namespace {

// Small blocks share a node, so that the queue's lock is taken once for about this many bytes.
constexpr std::uint64_t kNodeBytes = 65536;

// With room for the status byte, which the next block overwrites.
std::size_t NodeSize(const FsInfoBlock& header) {
  const std::uint64_t page = std::uint64_t{header.blockBytes} * header.fullBlocks + header.lastBlockBytes;
  return std::max<std::uint64_t>({std::min(page, kNodeBytes), header.blockBytes, header.lastBlockBytes}) + 1;
}

// Clearing up after a failure often fails too. The first reason is the one to tell.
class FirstErrorWins {
 public:
  explicit FirstErrorWins(CErrorHandler& error) : error_(error), first_(error.GetError()) {}
  ~FirstErrorWins() {
    if (first_ != kPMNoError) error_.SetError(first_);
  }

 private:
  CErrorHandler& error_;
  std::uint32_t first_;
};

}  // namespace

bool ExtScanCmdThread::IsCommunicationErr() {
  return error_.GetError() == kPMErrRead || error_.GetError() == kPMErrWrite;
}

// A failed feed or start still ends with the sheet handling and the status read: a scanner that no longer answers
// fails them at once, and one that does is left ready. Only a failed set-up ends the task at once.
void ExtScanCmdThread::AcquireImageProcess() {
  PageOutcome page;
  const bool fed = std::exchange(sheetFed_, false) || !IsPageADF() || ExtScanCmd::FeedPaper();
  if (fed && !SetupScanParameter()) {
    NoteTaskFailure();
    return;
  }
  inPage_ = fed && StartScanningProcess();
  const bool started = inPage_;
  if (started) ScanOnePage(page);
  inPage_ = false;

  const FirstErrorWins keep(error_);
  if (!started) {
    NoteTaskFailure();
    page.succeeded = false;
  } else {
    FinishSheet(page);
    // A page that broke off on a failed transfer is cancelled, in case the scanner still listens; so is one that a
    // network client found stopped at the scanner's panel in place of a block, as a stop key in a block's status would
    // be. A scanner that answered a CAN with something else has heard it, and is not sent another.
    if (page.outOfStep && (IsCommunicationErr() || error_.GetError() == kPMErrStoppedAtScanner)) {
      if (IsCommunicationErr()) threadStatus_ = kPMStatusFatal;
      page.cancelSent = AbandonPage();
    }
  }
  EjectAfterPage(page);
  if (IsGetScannerStatusAtScanThread(!page.succeeded)) page.succeeded &= GetStatusBuffer();
}

void ExtScanCmdThread::NoteTaskFailure() {
  if (IsCommunicationErr()) threadStatus_ = kPMStatusFatal;
}

bool ExtScanCmdThread::WaitForLamp() {
  if (singleThread_) return ExtScanCmd::WaitForLamp();
  warmUpRequest_ = true;
  for (int step = 0; step < 9; ++step) {
    if (IsCancelled()) {
      if (CancelWarmUp()) GetStatusBuffer();
      return error_.Fail(kPMErrCancelled);
    }
    platform::SleepFor(kPollInterval);
  }
  return true;
}

bool ExtScanCmdThread::PrepareStart() {
  if (!ExtScanCmd::PrepareStart()) return false;
  if (singleThread_) return true;
  // The user can still cancel for as long as the warm-up is on the screen.
  warmUpRequest_ = false;
  while (warmUpShown_) platform::SleepFor(kPollInterval / 10);
  return !IsCancelled() || error_.Fail(kPMErrCancelled);
}

void ExtScanCmdThread::ScanOnePage(PageOutcome& page) {
  const std::uint64_t wantedBytes = std::uint64_t{deviceLineBytes_} * scannedLines_;
  std::uint64_t receivedBytes = 0;
  SScanData node;
  for (bool more = true; more;) {
    const bool last = IsNextBlockLast();
    const std::size_t bytes = NextBlockBytes();
    if (node && node.ulUsed + bytes + 1 > node.ulSize) queue_.AddScanData(std::exchange(node, {}));
    if (!node) node = queue_.NewNode(NodeSize(header_));
    if (!node) error_.SetError(kPMErrMemory);

    // A block that is not wanted must still be read before the page can be cancelled.
    const bool unwanted = !node || receivedBytes >= wantedBytes;
    const std::span block(unwanted ? block_.data() : node.pData.get() + node.ulUsed, bytes + 1);
    if (!link_->Read(block)) {
      page = {.succeeded = false, .outOfStep = true};
      return;
    }
    ++blocksReceived_;
    more = AnswerQueuedBlock(block.back(), last, unwanted, page);
    if (unwanted || block.back() & kBlockFatal) continue;
    receivedBytes += bytes;
    node.ulUsed += bytes;
  }
  if (node.ulUsed > 0 && !cancelRequest_) queue_.AddScanData(std::move(node));
  // A page that was stopped for a reason of the host's own, such as the queue's memory, did not succeed, also when the
  // memory ran out only for the last block, which is never answered.
  const bool hostFailed = page.cancelSent || error_.GetError() == kPMErrMemory;
  if (hostFailed && !page.stoppedByScanner && error_.GetError() != kPMNoError) page.succeeded = false;
}

// True when another block follows.
bool ExtScanCmdThread::AnswerQueuedBlock(std::uint8_t status, bool last, bool unwanted, PageOutcome& page) {
  if (status & kBlockStopKey && !last) {
    StopAtScanner(page);
  } else if (status & kBlockFatal) {
    page.succeeded = false;
    feederErrorLatched_ = true;
    error_.SetError(kPMErrFatal);
  } else if (last) {
    page.stoppedByScanner = status & kBlockStopKey && !cancelRequest_;
  } else if (cancelRequest_ || unwanted) {
    CancelPage(page);
  } else if (link_->SendAck(kAck)) {
    return true;
  } else if (error_.GetError() == kPMErrStoppedAtScanner) {
    // Stopped at the panel, the page ends as the stop key ends it.
    StopAtScanner(page);
  } else {
    page = {.succeeded = false, .outOfStep = true};
  }
  return false;
}

void ExtScanCmdThread::StopAtScanner(PageOutcome& page) {
  page = {.succeeded = false, .stoppedByScanner = true};
  cancelRequest_ = true;
  error_.SetError(kPMEndOfPage);
  CancelPage(page);
}

void ExtScanCmdThread::CancelPage(PageOutcome& page) {
  page.cancelSent = link_->SendAck(kCan);
  if (!page.cancelSent) page = {.succeeded = false, .outOfStep = true};
}

void ExtScanCmdThread::FinishSheet(PageOutcome& page) {
  if (!page.stoppedByScanner && IsSheetFeedADF() && !identity_.ejectsByItself)
    page.succeeded &= ExtScanCmd::EjectPage();
  // Only a page that ended in order has a status to read.
  if (IsFeeder(currentOption_) && !page.outOfStep) page.succeeded &= ThreadGetScannerStatus();

  // The stop key on a page's last block keeps that page, and ends a job that had more to come.
  const bool moreToCome = IsFeeder(currentOption_) ? !paperEmptySeen_ : request_.wCurrentFrame < request_.wFrameCount;
  if (page.stoppedByScanner && (moreToCome || !page.succeeded)) error_.SetError(kPMEndOfPage);
}

bool ExtScanCmdThread::ThreadGetScannerStatus() {
  if (!GetStatusBuffer()) return false;
  if (status_.main & kMainNotReady) return error_.Fail(NotReadyError(status_.main2));
  paperError_ = false;  // the scanner is ours and ready
  std::uint32_t condition = kPMStatusReady;
  const bool decoded = DecodeScannerStatus(request_.eOptionType, condition);
  threadStatus_ = condition;
  return decoded && (condition == kPMStatusReady || condition == kPMStatusPaperEmpty);
}

// Clears the paper path at the end of a job.
void ExtScanCmdThread::EjectAfterPage(PageOutcome& page) {
  const bool jobEnded = threadStatus_ == kPMStatusPaperEmpty || page.cancelSent;
  if (IsPageADF() && (jobEnded || preview_)) {
    page.succeeded &= ExtScanCmd::EjectPage();
  } else if (identity_.ejectsByItself && jobEnded) {
    page.succeeded &= ExtScanCmd::EjectPage();
    if (!page.cancelSent || paperEmptySeen_) ejected_ = false;
  }
}

}  // namespace PMDD
