#pragma once

#include <atomic>

#include "platform/core/api/tasks.h"
#include "scan/driver/commands/ext_scan_cmd.h"
#include "scan/driver/commands/scan_data_queue.h"

namespace PMDD {

// The extended command set with each page read by a task of its own, so that the scanner never waits for the host's
// image processing. A page that is asked for by another thread than the one that opened the scanner is read on that
// thread instead, as ExtScanCmd does it.
//
// While the scan task runs, the scanner and the paper state are its own. The caller's thread then only takes lines
// from the queue; any command of its own first waits for the task to end (IsHeldBack). The progress callback is only
// ever called on the caller's thread.
class ExtScanCmdThread : public ExtScanCmd {
 public:
  using ExtScanCmd::ExtScanCmd;
  ~ExtScanCmdThread() override;

  bool OpenScanner(HardwareInfo* info) override;
  void CloseScanner() override;
  bool ResetScanner() override;
  bool CheckSendingCommand() override;
  bool CaptureScanner() override;
  bool ReleaseScanner() override;
  bool GetScannerStatus(OptionType option, std::uint32_t* status) override;
  bool GetEventStatus(std::uint16_t kind, void* event) override;
  bool EjectPage() override;
  bool FeedPaper() override;

  bool SetWorkArea(const char* path, const char* folder) override;
  bool InitAcquire(PMScanParameter* param, PMProgressProc progress) override;
  bool InitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) override;
  bool AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  bool AbortScan() override;
  bool IsMoreData() override { return !singleThread_ && (!queue_.IsExhausted() || HasUnreadLine()); }
  bool IsSingleThreadScan() override { return singleThread_; }

 protected:
  bool IsHeldBack() override;
  // The scan task takes the interpreter's read-ahead reports away from it, since they would reach the progress
  // callback on the wrong thread: the caller's thread then reports the lines as they come.
  bool InterpreterReportsProgress() const override { return singleThread_ && ExtScanCmd::InterpreterReportsProgress(); }
  bool ReadBlock() override;
  bool WaitForLamp() override;
  bool PrepareStart() override;
  bool PrepareMeasuring() override;

  // On the scan task: whether the error word says that the scanner cannot be reached, and the last attempt to stop
  // a page after that.
  virtual bool IsCommunicationErr();
  virtual bool AbandonPage() { return link_->SendAck(kCan); }

  // Ends both tasks without a word to the progress callback. A derived destructor must call it first.
  void StopTasks();
  bool IsReleasing() const { return releaseTask_.IsRunning(); }

 private:
  // What became of a page on the scan task.
  struct PageOutcome {
    bool succeeded = true;
    bool stoppedByScanner = false;
    bool cancelSent = false;
    bool outOfStep = false;  // the scanner cannot be reached, or is in the middle of something unreadable
  };

  bool IsPageADF() const;
  bool IsSheetFeedADF() const;
  bool IsImproveSendCommand() const;
  bool IsImproveScanThread(bool failed) const;
  bool IsGetScannerStatusAtScanThread(bool failed) const;
  bool IsReleaseScannerSendThread() const;
  // Starts a task whose exchanges nothing holds back; owner names it while it runs.
  platform::Task StartDeviceTask(std::atomic<platform::TaskId>& owner, std::function<void()> work);

  // The caller's side.
  void UseSingleThread();
  bool StartScanTask();
  bool WaitForFirstData();
  bool DeliverBand(Band band, PMImageInfo& info);
  bool FinishThreadedPage();
  bool HasPageFailed() const;
  bool FailPage();
  void WaitSendingCommand(std::optional<std::int32_t> percent = std::nullopt);
  void ThreadAbortScan(bool report);
  void DropScanData();

  // The scan task.
  void AcquireImageProcess();
  void ScanOnePage(PageOutcome& page);
  bool AnswerQueuedBlock(std::uint8_t status, bool last, bool unwanted, PageOutcome& page);
  void CancelPage(PageOutcome& page);
  void StopAtScanner(PageOutcome& page);
  void FinishSheet(PageOutcome& page);
  // A failure before the page: a scanner that cannot be reached is noted as failed.
  void NoteTaskFailure();
  void EjectAfterPage(PageOutcome& page);
  bool ThreadGetScannerStatus();
  bool IsCancelled() const { return cancelRequest_ || error_.GetError() == kPMErrCancelled; }

  std::atomic<platform::TaskId> scanTaskId_{0}, releaseTaskId_{0};
  ScanDataQueue queue_;
  SScanData node_;  // the one that unread_ lies in

  // What the scan task found out about the scanner, until GetScannerStatus has reported it: a kPMStatus code.
  std::atomic<std::uint32_t> threadStatus_ = kPMStatusReady;
  std::atomic<bool> inPage_ = false;
  std::atomic<bool> cancelRequest_ = false;
  std::atomic<bool> warmUpRequest_ = false;  // the task asks for the warm-up to be shown
  std::atomic<bool> warmUpShown_ = false;

  platform::TaskId ownerTask_ = 0;
  bool singleThread_ = false;
  bool feedPending_ = false;  // asked for while it was the scan task's business
  bool sheetFed_ = false;     // and the reverse: done already when the scan task comes to it
  bool captured_ = false;

  platform::Task scanTask_;
  platform::Task releaseTask_;
};

}  // namespace PMDD
