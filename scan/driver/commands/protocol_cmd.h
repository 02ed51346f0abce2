#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/api/clock.h"
#include "scan/driver/commands/general_cmd.h"
#include "scan/driver/protocol/command_link.h"
#include "scan/driver/protocol/line_span.h"
#include "scan/driver/protocol/scan_request.h"

namespace PMDD {

// How often a waiting caller's progress callback is called.
inline constexpr std::chrono::milliseconds kPollInterval(100);

// What the standard and the extended commands have in common: the exchanges, the commands that both dialects share,
// and the reading of a page line by line on the caller's thread.
class ProtocolCmd : public GeneralCmd {
 public:
  ProtocolCmd(const Model& model, std::unique_ptr<CommandLink> link);
  ~ProtocolCmd() override;

  bool OpenScanner(HardwareInfo* info) override;
  void CloseScanner() override;
  bool ResetScanner() override;
  bool CaptureScanner() override;
  bool ReleaseScanner() override;
  bool SelectOption(OptionType option) override;
  bool EjectPage() override { return SendControl(kFormFeed); }
  bool FeedPaper() override { return SendControl(kLoadPaper); }

  bool InitAcquire(PMScanParameter* param, PMProgressProc progress) override;
  bool AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  bool AbortScan() override;

  bool SetFocus(std::int32_t position) override;
  bool SetAutoFocus(PMAFParameter* area) override;
  bool StartAutoFocus(std::int32_t* position) override;
  bool GetFocus(std::int32_t* position, PMAFParameter* area) override;
  bool GetEventStatus(std::uint16_t kind, void* event) override;
  bool ResetMaintenanceCount(EMaintenanceCount counter) override;
  bool GetMaintenanceCount(EMaintenanceCount counter, std::uint32_t* count) override;

 protected:
  // A part of the caller's buffer that takes whole lines.
  struct Band {
    std::span<std::uint8_t> bytes;
    std::size_t lineBytes;
    bool bottomUp;

    std::uint32_t Lines() const { return static_cast<std::uint32_t>(bytes.size() / lineBytes); }
    std::span<std::uint8_t> Line(std::uint32_t i) const {
      return bytes.subspan((bottomUp ? Lines() - 1 - i : i) * lineBytes, lineBytes);
    }
    PMImageInfo Info() const { return {Lines(), static_cast<std::uint32_t>(bytes.size())}; }
  };

  // What each dialect supplies.

  // Asks the scanner what it is, and fills *info_.
  virtual bool BuildScannerInfo() = 0;
  // Sends the settings of request_, and calls ExpectLines.
  virtual bool SetupScanParameter() = 0;
  virtual bool StartScanningProcess() = 0;
  // Receives the next block into unread_, and answers it.
  virtual bool ReadBlock() = 0;
  // Writes the next line of the page.
  virtual bool DeliverLine(std::span<std::uint8_t> out);
  // After the last line.
  virtual bool FinishPage() = 0;
  virtual std::uint32_t LinesPerProgressReport() const = 0;
  // Whether progress comes from an interpreter that reads ahead, and not from the lines delivered.
  virtual bool InterpreterReportsProgress() const { return description_.wInterpreter != 0; }
  // The main status with kMainFatal, kMainNotReady and kMainWarmingUp.
  virtual std::optional<std::uint8_t> ReadLampStatus() = 0;
  // Passes about a second of the warm-up; false when the user cancels.
  virtual bool WaitForLamp() = 0;
  virtual bool SendFocusArea(const PMAFParameter& area) = 0;
  // Called whenever request_ has changed.
  virtual void SetPixelType() {}
  // Whether opening lets the feeder decide the user-interface modes that depend on it.
  virtual bool DerivesUIModes() const { return true; }

  // Exchanges. Each is skipped as a whole, and counts as done, while IsHeldBack says so.

  // Returns once the calling thread may use the scanner; true when it must leave it alone all the same.
  virtual bool IsHeldBack() { return false; }
  bool SendCommand(Command command);
  bool SendParameters(Command command, ByteSpan parameters);
  bool SendESCParam(Command command, std::uint8_t value);
  bool SendESCParamW(Command command, std::initializer_list<std::int64_t> words);
  bool SendControl(std::uint8_t control);
  // These have a reply to give, so their callers ask IsHeldBack themselves.
  bool Ask(Command command, std::span<std::uint8_t> reply);
  std::optional<EscReply> AskWithHeader(Command command);
  // The answer to a capture or a release.
  virtual std::optional<std::uint8_t> AskForAccess(Command command);

  // Pieces of a set-up. `channels` labels the request's gamma tables in their stored order.
  bool SendGammaTables(std::string_view channels);
  bool SendGammaTables();
  bool SendColorMatrix();
  bool CheckWramUp();
  bool PauseForLamp(std::int32_t progressValue);
  void StoreFirmwareVersion(std::string_view version);
  // An area of the identity in pixels at the model's highest resolution.
  void StoreArea(Area area, std::uint32_t baseResolution, std::uint32_t& width, std::uint32_t& height) const;
  // Whether `option` names the unit that is selected; else sets the error word.
  bool RequireCurrentUnit(OptionType option);
  bool FailMalformed() { return error_.Fail(link_->MalformedReplyError()); }
  // An image block header that breaks the protocol, or asks for more than the link carries: the scanner has sent
  // data of the wrong length, over a cable as over the network.
  bool FailBadImageHeader() { return error_.Fail(kPMErrBadLength); }

  // The page.

  void CopyScanParameter(const PMScanParameter& param);
  // Forgets the last page's progress; false when request_ cannot be scanned.
  bool ArmPage();
  // Notes that the scanner will send `lines` lines of `span`; false when that is more or less than it can.
  bool ExpectLines(LineSpan span, std::int64_t lines, bool mirroredByScanner);
  LineSpan WantedSpan() const { return {request_.lOffsetX, request_.lWidth}; }
  // As much of the buffer as the rest of the page needs; nothing, with an error word, when no line fits.
  std::optional<Band> PlanBand(void* buffer, std::uint32_t size, std::uint32_t pageLines);
  // Makes the next received line the current one.
  bool GetScanData();
  // Answers a block that is not the last: with kCan once the scan is being aborted.
  bool AnswerBlock();
  // Reads image data or its header.
  bool ReadImage(std::span<std::uint8_t> bytes);
  void NoteAbort();
  // Reports the share of the lines that have been delivered.
  bool ReportLines();
  std::uint32_t Height() const { return static_cast<std::uint32_t>(request_.lHeight); }
  bool HasUnreadLine() const { return !unread_.empty() && unread_.size() >= deviceLineBytes_; }

  const std::unique_ptr<CommandLink> link_;
  OptionType currentOption_ = OptionType::kFlatbed;

  ScanRequest request_;
  PixelFormat format_;
  LineLayout layout_;
  std::size_t hostLineBytes_ = 0;
  std::size_t deviceLineBytes_ = 0;
  std::uint32_t scannedLines_ = 0;  // that the scanner was asked for
  std::uint32_t linesReceived_ = 0;
  std::uint32_t linesDelivered_ = 0;

  Bytes block_;
  ByteSpan unread_;  // what is left of the last block
  ScanLineType line_;

  bool scanStarted_ = false;
  bool dataEnded_ = false;
  std::atomic<bool> abortRequested_ = false;

 private:
  bool StartPage();
  bool HasFocusControl();
  bool ReadCounter(std::uint8_t id, std::uint32_t& sum);
  static bool MyPrePreviewBufferRead(std::int32_t lines);
  bool UpdateProgress(std::int32_t lines);
  std::int32_t Percent(std::int64_t lines) const;

  bool opened_ = false;
  platform::Duration nextEventPoll_{};
  std::int64_t linesReadAhead_ = 0;
  platform::Duration nextReadAheadReport_{};
};

}  // namespace PMDD
