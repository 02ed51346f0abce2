#pragma once

#include "scan/driver/commands/protocol_cmd.h"
#include "scan/driver/pixels/color_matrix.h"

namespace PMDD {

// The extended command set: FS commands, all settings in one block, and one header for the whole page.
class ExtScanCmd : public ProtocolCmd {
 public:
  using ProtocolCmd::ProtocolCmd;

  bool ResetScanner() override;
  bool SelectOption(OptionType option) override;
  bool GetScannerStatus(OptionType option, std::uint32_t* status) override;
  bool GetPaperStatus(OptionType option, std::uint32_t* status) override;
  bool GetHolderType(std::uint16_t* type) override;
  bool EjectPage() override;

  bool GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) override;
  bool GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd, DETECTED_PAPER_SIZE* scanSize) override;
  bool GetPossibleMaxPaperSize(OptionType option, DETECTED_PAPER_SIZE* size) override;

  bool SetPreviewStatus(bool preview) override { return preview_ = preview; }
  bool SetWorkArea(const char* path, const char* folder) override;
  bool InitAcquire(PMScanParameter* param, PMProgressProc progress) override;
  bool InitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) override;
  bool AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  bool AbortScan() override;

 protected:
  bool BuildScannerInfo() override;
  bool SetupScanParameter() override;
  bool StartScanningProcess() override;
  bool ReadBlock() override;
  bool DeliverLine(std::span<std::uint8_t> out) override;
  bool FinishPage() override { return WaitAfterScan(currentOption_, true); }
  std::uint32_t LinesPerProgressReport() const override { return 5; }
  std::optional<std::uint8_t> ReadLampStatus() override;
  bool WaitForLamp() override;
  bool SendFocusArea(const PMAFParameter& area) override;

  // What must be so before each FS G: the lamp is warm. A scan server says so in its answer to FS G instead.
  virtual bool PrepareStart() { return IsOnNetwork() || CheckWramUp(); }
  // Before a page is scanned into the work file to measure it.
  virtual bool PrepareMeasuring() { return true; }
  // Reads the identity again if its areas can have changed.
  virtual bool RefreshAreas();
  // A scan server passes on less of the scanner than a cable does: one kind of feeder and of film unit, neither the
  // feeder's size sensors nor the second film area, no film holder that excuses a fatal status, and no more than
  // "fatal" for a unit that keeps a scan from starting. And the address may lead to another model than the one that
  // was set up.
  virtual bool IsOnNetwork() const { return false; }

  // Read into identity_ and status_, which stay as they were when the exchange is held back.
  bool ReadIdentity();
  bool GetStatusBuffer();
  // Turns status_ into the condition of one unit, and keeps track of the paper.
  bool DecodeScannerStatus(OptionType option, std::uint32_t& condition);
  // Tells a scanner that allows it to stop warming up; true when it has.
  bool CancelWarmUp();

  bool IsNextBlockLast() const { return blocksReceived_ >= header_.fullBlocks; }
  std::size_t NextBlockBytes() const { return IsNextBlockLast() ? header_.lastBlockBytes : header_.blockBytes; }
  bool IsServingMeasuredPage() const { return measured_.has_value(); }
  void ForgetMeasuredPage();

  FsIdentity identity_;
  FsStatus status_;
  FsInfoBlock header_;
  std::uint32_t blocksReceived_ = 0;

  std::atomic<bool> preview_ = false;
  bool paperEmptySeen_ = false;
  bool ejected_ = false;
  bool feederErrorLatched_ = false;  // a block was fatal, and no status has reported it yet
  bool paperError_ = false;          // the feeder was found in use by another host

 private:
  // A page that was scanned into the work file to find its length, and is now handed out from there.
  struct MeasuredPage {
    DETECTED_PAPER_SIZE size;
    std::uint32_t linesInFile;
    std::uint32_t linesToServe;
  };

  void DescribeFeeder();
  void DescribeFilmUnit();
  std::uint32_t FeederCondition(bool wasEmpty);
  void NoteEjectedLastSheet(std::uint32_t& condition);
  bool CheckAFLJamError(OptionType option, std::uint32_t& condition);
  std::optional<Area> CurrentUnitArea(OptionType option);

  bool SendScanParameter(const SCANPARAMSTRUCT& block);
  bool SendCorrectionData();
  bool PlanArea(SCANPARAMSTRUCT& block);
  bool AcceptHeader();
  bool FailedStart();

  bool DetectSizebyEOT(DETECTED_PAPER_SIZE& size);
  bool AcquireImageForGetPaperSize(std::uint32_t& storedLines);
  bool GetSubScanSize(std::uint32_t& lines);
  bool AcquireImageFromFile(void* buffer, std::uint32_t size, PMImageInfo* info);

  bool warmUpCancellable_ = false;
  Area optionArea_;  // of the feeder or the film unit
  std::optional<RoundedMatrix> hostMatrix_;
  bool stopKeyPending_ = false;

  bool detectByEnd_ = false;
  bool possibleSizeRead_ = false;
  bool measuring_ = false;
  bool documentEnded_ = false;
  std::optional<MeasuredPage> measured_;
};

}  // namespace PMDD
