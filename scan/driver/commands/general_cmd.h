#pragma once

#include <cstdint>
#include <string_view>

#include "scan/driver/api/hardware_info.h"
#include "scan/driver/api/records.h"
#include "scan/driver/commands/work_area.h"
#include "scan/driver/error_handler.h"
#include "scan/shared/api/hw_file_info.h"

class CFileIoHRD;

namespace PMDD {

// What a command set is made for. The two references outlive it.
struct Model {
  HwFileInfo description;
  const CFileIoHRD& tables;
  std::uint16_t variant;  // which of the description's three names it goes by
  CErrorHandler& error;
};

// The interface of every command set, and all that the hardware description answers without the scanner.
// IPmdd tells what the operations do.
class GeneralCmd {
 public:
  explicit GeneralCmd(const Model& model);
  virtual ~GeneralCmd() = default;

  virtual bool OpenScanner(HardwareInfo* info) = 0;
  virtual void CloseScanner() = 0;
  virtual bool ResetScanner() = 0;
  virtual std::uint32_t GetLastError() { return error_.GetError(); }
  // False while the set cannot take a command that needs the scanner.
  virtual bool CheckSendingCommand() { return true; }
  virtual bool CaptureScanner() = 0;
  virtual bool ReleaseScanner() = 0;

  virtual bool GetScannerStatus(OptionType option, std::uint32_t* status) = 0;
  virtual bool GetPaperStatus(OptionType option, std::uint32_t* status) = 0;
  virtual bool GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) = 0;
  virtual bool GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd,
                            DETECTED_PAPER_SIZE* scanSize) = 0;
  virtual bool GetPossibleMaxPaperSize(OptionType, DETECTED_PAPER_SIZE*) { return false; }
  virtual bool GetHolderType(std::uint16_t* type) = 0;
  virtual bool SelectOption(OptionType option) = 0;
  virtual bool EjectPage() = 0;
  virtual bool FeedPaper() = 0;

  virtual bool SetPreviewStatus(bool) { return false; }
  virtual bool SetWorkArea(const char* path, const char* folder) { return workArea_.Set(path, folder); }
  virtual bool InitAcquire(PMScanParameter* param, PMProgressProc progress) = 0;
  virtual bool InitAcquire2(PMScanParameter*, bool, PMProgressProc) { return true; }
  virtual bool AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) = 0;
  virtual bool AbortScan() = 0;
  virtual bool IsMoreData() { return false; }
  virtual bool IsSingleThreadScan() { return false; }

  virtual bool SetFocus(std::int32_t position) = 0;
  virtual bool SetAutoFocus(PMAFParameter* area) = 0;
  virtual bool StartAutoFocus(std::int32_t* position) = 0;
  virtual bool GetFocus(std::int32_t* position, PMAFParameter* area) = 0;
  virtual bool SetEventStatus(std::uint16_t, void*) { return true; }
  virtual bool GetEventStatus(std::uint16_t kind, void* event) = 0;
  virtual bool ResetMaintenanceCount(EMaintenanceCount counter) = 0;
  virtual bool GetMaintenanceCount(EMaintenanceCount counter, std::uint32_t* count) = 0;

  // These leave the error word alone.
  bool GetResolution(const PM_ResoInfo* in, PM_ResoInfo* out, ScanSpeedType speed) const;
  bool GetDICEResolution(const PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed) const;
  bool GetMoireParam(std::uint32_t resolution, DescreeningLevel level, PM_MoireParam* out) const;
  bool GetUSMParam(std::uint32_t resolution, USMLevel level, FilmType film, PM_USMParam* out, OptionType option,
                   BLCLevel backlight) const;
  bool GetReviseParam(FilmType film, PM_ReviseBaseParam* out, OptionType option) const;
  bool GetColorSmoothingParam(PM_ClrSmoothParam* out) const;
  bool GetDustRemoveParam(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) const;
  bool GetGrainReductionParam(std::uint32_t resolution, GrainReductionLevel level, PM_GrainReductionParam* out) const;
  bool GetClipCtlParam(PM_ClipCtlParm* out) const;
  bool GetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* out) const;
  bool OCRPaperCheck() const { return info_->bOCRPaper; }
  bool IsMemoryTransferVolume() const { return description_.wMemoryTransferVolume != 0; }
  // Whether a scanner's product text is one of this model's names.
  bool CheckProductName(std::string_view product) const;

 protected:
  // Copies the description into *info_; false when it is unusable.
  bool FillScannerCapability();
  // Offers the user-interface modes that depend on the kind of feeder found.
  void SetUIMode();

  // Tells the caller's callback, if there is one. When that asks to cancel: sets the error word, false.
  bool ReportProgress(DialogType kind, std::int32_t value);
  // Gives the mechanism the time that the model needs after a page; only a cancel makes it false.
  bool WaitAfterScan(OptionType option, bool reportProgress);

  // Lets go of the caller's record, which need not outlive the open scanner.
  void DetachHardwareInfo();

  const HwFileInfo description_;
  const CFileIoHRD& tables_;
  CErrorHandler& error_;
  HardwareInfo* info_ = &lastInfo_;  // never null: the caller's record while the scanner is open
  PMProgressProc progress_ = nullptr;
  WorkArea workArea_;

 private:
  const std::uint16_t variant_;
  HardwareInfo lastInfo_;
};

}  // namespace PMDD
