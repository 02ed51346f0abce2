// The lowest layer of the scanner object: it holds the driver, forwards to it, and turns the
// driver's error words into the engine's codes.
#pragma once

#include <initializer_list>

#include "scan/core/api/errors.h"
#include "scan/core/api/records.h"
#include "scan/driver/api/pmdd.h"

// After these the scanner is not worth another command.
constexpr bool IsScannerLost(ScErrCode code) {
  return IsOneOf(code, {kScScannerError, kScFeederError, kScCommError, kScFeederCommError});
}

// The sources for which the film type counts.
constexpr bool IsFilmUnit(OptionType option) {
  return option == OptionType::kFilm || option == OptionType::kFilmLoader || option == OptionType::kFilmLidArea;
}

// A page-fed feeder lays each sheet on the glass; a sheet-fed one draws it past the sensor.
enum class ADFType : std::uint8_t { kNone, kSheetFed, kPageFed, kPageFedDuplex, kFirstPageFirst, kSheetFedDuplex };

class CScannerDev {
 public:
  virtual ~CScannerDev() = default;

  bool Init(const RegInfo* reg, std::uint32_t* interfaceType, char* name);
  virtual bool Open(HardwareInfo* out);
  virtual void Close();
  void Exit();

  ScErrCode ConvertErrCode(std::uint32_t word) const;
  // Counts the scanner as closed after an error that has cut it off.
  void SetStatus(ScErrCode code);
  ScErrCode GetLastError();
  // The reason for a refusal that must not pass for success: the driver does not always leave one.
  ScErrCode GetRefusal();

  bool GetScannerStatus(OptionType option, ScErrCode* status);
  bool GetPaperStatus(OptionType option, ScErrCode* status);
  bool GetEventStatus(std::uint16_t kind, ScErrCode* event);

  ScErrCode FeedPaper(OptionType option);
  ScErrCode EjectPaper(OptionType option);
  bool Eject(bool preview);

  ADFType GetADFType() const;
  bool GetRedCorrectionMatrix(FilmType film, double* matrix) const;
  bool GetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame);
  bool GetUSMInfo(PM_USMInfo* info, OptionType option, BLCLevel level);

  // Each of these is the driver's operation, and answers false or null without a driver.
  bool AbortScan() { return pmdd_ && pmdd_->IPMAbortScan(); }
  virtual bool AcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) {
    return pmdd_ && pmdd_->IPMAcquireImage(buffer, size, info);
  }
  virtual bool InitAcquire(PMScanParameter* request, PMProgressProc progress) {
    return pmdd_ && pmdd_->IPMInitAcquire(request, progress);
  }
  virtual bool InitAcquire2(PMScanParameter* request, bool detect, PMProgressProc progress) {
    return pmdd_ && pmdd_->IPMInitAcquire2(request, detect, progress);
  }
  bool Feed() { return pmdd_ && pmdd_->IPMFeed(); }
  bool Reset() { return pmdd_ && pmdd_->IPMReset(); }
  bool SelectOption(OptionType option) { return pmdd_ && pmdd_->IPMSelectOption(option); }
  bool SetFocus(std::int32_t position) { return pmdd_ && pmdd_->IPMSetFocus(position); }
  bool GetFocus(std::int32_t* position, PMAFParameter* area) { return pmdd_ && pmdd_->IPMGetFocus(position, area); }
  bool SetEventStatus(std::uint16_t kind, void* value) { return pmdd_ && pmdd_->IPMSetEventStatus(kind, value); }
  virtual bool GetResolution(PM_ResoInfo* in, PM_ResoInfo* out, ScanSpeedType speed) {
    return pmdd_ && pmdd_->IPMGetResolution(in, out, speed);
  }
  bool GetMoireParam(std::uint32_t resolution, DescreeningLevel level, PM_MoireParam* out) {
    return pmdd_ && pmdd_->IPMGetMoireParam(resolution, level, out);
  }
  bool GetUSMParam(std::uint32_t resolution, USMLevel level, FilmType film, PM_USMParam* out, OptionType option,
                   BLCLevel backlight) {
    return pmdd_ && pmdd_->IPMGetUSMParam(resolution, level, film, out, option, backlight);
  }
  bool GetReviseParam(FilmType film, PM_ReviseBaseParam* out, OptionType option) {
    return pmdd_ && out && pmdd_->IPMGetReviseParam(film, out, option);
  }
  bool GetColorSmoothingParam(PM_ClrSmoothParam* out) { return pmdd_ && pmdd_->IPMGetColorSmoothingParam(out); }
  bool GetDustRemoveParam(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) {
    return pmdd_ && pmdd_->IPMGetDustRemoveParam(level, film, out);
  }
  virtual bool GetGrainReductionParam(std::uint32_t resolution, GrainReductionLevel level,
                                      PM_GrainReductionParam* out) {
    return pmdd_ && out && pmdd_->IPMGetGrainReductionParam(resolution, level, out);
  }
  bool GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) {
    return pmdd_ && pmdd_->IPMGetCurrentMaxSize(option, width, height);
  }
  bool GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* detected, DETECTED_PAPER_SIZE* pixelSize) {
    return pmdd_ && detected && pixelSize && pmdd_->IPMGetPaperSize(option, size, detected, pixelSize);
  }
  bool GetScannerStatus(OptionType option, std::uint32_t* word) {
    return pmdd_ && pmdd_->IPMGetScannerStatus(option, word);
  }
  bool GetHolderType(std::uint16_t* type) { return pmdd_ && pmdd_->IPMGetHolderType(type); }
  platform::Handle GetHolderTypeEnum(std::uint16_t* count) {
    return pmdd_ ? pmdd_->IPMGetHolderTypeEnum(count) : nullptr;
  }
  platform::Handle GetFilmSizeEnum(std::uint16_t* count) { return pmdd_ ? pmdd_->IPMGetFilmSizeEnum(count) : nullptr; }
  bool GetClipCtlParam(PM_ClipCtlParm* out) { return pmdd_ && pmdd_->IPMGetClipCtlParam(out); }
  bool SetWorkArea(const char* path, const char* folder) {
    return pmdd_ && path && pmdd_->IPMSetWorkArea(path, folder);
  }
  bool IsMoreData() { return pmdd_ && pmdd_->IPMIsMoreData(); }
  bool IsSingleThreadScan() { return pmdd_ && pmdd_->IPMIsSingleThreadScan(); }
  bool OCRPaperCheck() { return pmdd_ && pmdd_->IPMOCRPaperCheck(); }
  bool SetScannerLock(bool lock) { return pmdd_ && pmdd_->IPMCaptureScanner(lock); }
  bool GetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* out) {
    return pmdd_ && out && pmdd_->IPMGetRGBCompositeRatio(speed, out);
  }
  void SetPreviewStatus(bool preview) {
    if (pmdd_) pmdd_->IPMSetPreviewStatus(preview);
  }

  std::uint32_t GetCommandType() const { return hardwareInfo_.dwCommandType; }
  bool IsThreadedCommandSet() const { return GetCommandType() == 2 || GetCommandType() == 3; }
  std::uint32_t GetCurrentInterfaceType() const { return hardwareInfo_.dwInterfaceType; }
  std::uint32_t GetMaxResolution() const { return hardwareInfo_.dwMaxResolution; }
  std::uint32_t GetOpticalResolutionX() const { return hardwareInfo_.dwOpticalResolutionX; }
  std::uint32_t GetMaxMoireResolution() const { return hardwareInfo_.dwMaxMoireResolution; }
  std::uint16_t GetFeederType() const { return hardwareInfo_.wFeederType; }
  bool CopyHardwareInfo(HardwareInfo* out) const {
    *out = hardwareInfo_;
    return true;
  }

 protected:
  enum class OpenState { kClosed, kOpen, kSetUp };

  // Binds `pmdd_`, which stays the driver bundle's object.
  virtual bool LoadPmddLib() { return false; }
  virtual void FreePmddLib() {}

  // Asks for the status of `option`: 0 when it is ready or as `accepted`, else what is wrong.
  ScErrCode CheckStatus(OptionType option, std::initializer_list<ScErrCode> accepted = {}, ScErrCode* seen = nullptr);

  HardwareInfo hardwareInfo_;  // the driver keeps writing to it while the scanner is open
  IPmdd* pmdd_ = nullptr;
  OptionType optionType_{};
  OpenState openState_ = OpenState::kClosed;
  ScErrCode deskewError_ = kScOk;  // why the last request could not be deskewed
};

class CDumbScannerDev : public CScannerDev {};
