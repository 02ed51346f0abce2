// The object behind IScanImg. It guards each call, forwards it to the scanner object, keeps the
// last error and has it shown.
#pragma once

#include <memory>

#include "scan/core/api/scan_img.h"

// Only declared here, so scanner_ can be destroyed only where the full type is known. That is why
// the constructor and destructor have no bodies in the class.
class CExtScanner;
// Needed for the member pointer that ReadStatus takes; CExtScanner must derive from it.
class CScannerDev;

class CScanImg final : public IScanImg {
 public:
  CScanImg();
  ~CScanImg() override;

  bool ISIAbortScan(bool quiet) override;
  void ISIBuildGammaTable(bool identityOnly, int brightness, int contrast, int gamma, GammaStruct* table) override;
  void ISIBuildAASGammaTable(int brightness, int contrast, GammaStruct* table) override;
  // Pass true after a device error to leave out the release of the scanner.
  void ISICloseScanner(bool afterDeviceError) override;
  // True while a transfer runs, without asking the scanner.
  bool ISIControlScanner(std::uint16_t code, bool* flag) override;
  bool ISIDoFileTransfer(const char* path) override;
  // done is set to true on any failure, so it is safe to use as the loop's end condition.
  bool ISIDoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& done) override;
  bool ISIDoNativeTransfer(void* handle) override;
  bool ISIEjectPaper(OptionType option, void* window) override;
  bool ISIFeedPaper(OptionType option, void* window) override;
  bool ISIEndXferHandling(std::uint16_t* pending, bool feedAllowed, bool moreWanted) override;
  bool ISIGetAbort() override;
  bool ISIKillProgress() override;
  bool ISIGetAutoFocusPosition(std::int32_t* position, PMAFParameter* area) override;
  void ISIGetColorCoeff(FilmType film, bool identity, double* matrix) override;
  // event must not be null, since it can be written before any check.
  bool ISIGetEvent(ScErrCode* event) override;
  // Clears the error as it returns it, so keep the value if it is needed twice.
  ScErrCode ISIGetLastError() override;
  bool ISIGetPaperSize(DETECTED_PAPER_SIZE* size) override;
  bool ISIGetScannerStatus(OptionType option, ScErrCode* status) override;
  bool ISIGetPaperStatus(OptionType option, ScErrCode* status) override;
  // Unlike the two status calls above, this counts a busy device as online and shows no message.
  bool ISIIsDeviceOnline(OptionType option, ScErrCode* status) override;
  bool ISIGetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                   bool feed, ScanAlignment align, CScanPara* para, void* window) override;
  bool ISIGetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                      ScanAlignment align, CScanPara* para, void* window) override;
  // Must succeed before the other calls can do anything. It is refused while a scanner object
  // exists.
  bool ISIInitialize(const RegInfo* reg, const void* unused) override;
  bool ISIMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) override;
  bool ISIGetLastAutoExposureResult(Glimra3_PARA* result) override;
  bool ISIColorMatrixConv(const AutoExposurePara* request, double* in, double* out) override;
  // A failure destroys the scanner object, so a new try starts with ISIInitialize.
  bool ISIOpenScanner(HardwareInfo* info) override;
  bool ISISelectOption(OptionType option) override;
  bool ISISetColorSmoothing(const ColorSmoothingPara* request) override;
  bool ISISetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) override;
  bool ISISetAllFrameInformation(CScanPara* first, bool estimate) override;
  bool ISIEndAllFrameTransfer() override;
  bool ISIResetAllFrameInformation() override;
  bool ISISetFrameNum(const FrameInfo* frame) override;
  bool ISIGetHolderType(std::uint16_t* type) override;
  platform::Handle ISIGetHolderTypeEnum(std::uint16_t* count) override;
  platform::Handle ISIGetFilmSizeEnum(std::uint16_t* count) override;
  bool ISIGetUSMInfo(PM_USMInfo* info) override;
  // info->optionType is an input; the rest of the answer is written around it.
  bool ISIGetUSMInfoEx(PM_USMInfoEx* info, BLCLevel level) override;
  bool ISISetExposureLevel(std::uint16_t level) override;
  bool ISIGetVartoResolutionListNum(std::uint16_t kind, std::uint32_t* count) override;
  bool ISIGetVartoResolutionList(std::uint32_t count, std::uint16_t kind, TW_FIX32* list) override;
  bool ISIDetectFilmHolder(TWOL_DETECTFILMHOLDER* request) override;
  bool ISIDetectImageInfo(TWOL_DETECTIMAGEINFO* request, double* redCorrectionMatrix) override;
  bool ISICalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height) override;
  bool ISIExtractImage(TWOL_EXTRACTIMAGE* request) override;
  bool ISIAutoLocate(TWOL_AUTOLOCATE* request) override;
  bool ISIFeedInPageTypeADF(OptionType option, void* window) override;
  bool ISIGetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame) override;
  bool ISIOCRPaperCheck() override;
  // Three answers: done, unsupported when the scanner refuses capture, and failed, which has been
  // shown in the window if there was a scanner object.
  CaptureResult ISICaptureScanner(bool capture, void* window) override;
  bool ISIGetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* ratio) override;

 private:
  // Decides only whether a message appears; the code is stored either way.
  enum class Display { kShow, kQuiet };

  // Each runs `operation` on the scanner object with the bundle's resources current. A missing scanner object or an
  // exception becomes the last error. Call answers what the operation does, else a default value; Run takes an error
  // code from it; Ask takes a truth value and fetches the reason for a no from the driver.
  template <typename Operation>
  auto Call(Operation operation) noexcept;
  template <typename Operation>
  bool Run(Operation operation, Display display = Display::kShow, void* window = nullptr) noexcept;
  template <typename Operation>
  bool Ask(Operation operation, Display display = Display::kShow) noexcept;

  // Runs one transfer step and ends the transfer when done is true or the step fails. scanning
  // tells whether the scanner object is marked as scanning meanwhile.
  template <typename Operation>
  bool Transfer(Operation operation, bool& done, bool scanning = true) noexcept;
  // Runs a frame calculation and, if it fails, ends the transfer and shows the error.
  // keepSessionEnd lets the user's ending of the session replace the stored code.
  template <typename Operation>
  bool FitFrame(Operation operation, void* window, bool keepSessionEnd) noexcept;
  // With busyIsOnline, a driver that refuses with kScBusy counts as having answered.
  bool ReadStatus(bool (CScannerDev::*read)(OptionType, ScErrCode*), OptionType option, ScErrCode* status,
                  bool busyIsOnline) noexcept;

  // Null before ISIInitialize and after a failed ISIOpenScanner; ISICloseScanner keeps it.
  std::unique_ptr<CExtScanner> scanner_;
  // Written by failures and by each finished Run, so it can be older than the last call when that
  // call passed through Call or a null check.
  ScErrCode lastError_ = kScOk;
  // True only inside Transfer.
  bool inTransfer_ = false;
};
