// The lowest layers of the object that answers triplets:
//
//   CGeneralTriplet <- CTriplet <- CCtrlTriplet <- CImgTriplet <- CImgTriplet22
//                      the engine  DG_CONTROL      DG_IMAGE       frame runs, film requests
#pragma once

#include <vector>

#include "platform/core/api/bundle.h"
#include "scan/core/api/scan_img.h"
#include "scan/driver/api/hardware_info.h"
#include "scan/twain/capabilities/host_container.h"

// Both operations are pure, so code that holds this base can reach the layers below without
// knowing which of them answers. The virtual destructor lets it delete the object through this
// type too.
class CGeneralTriplet {
 public:
  virtual ~CGeneralTriplet() = default;

  virtual TW_UINT16 EntryPoint(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) = 0;
  virtual Condition BuildScanParameterForZudScanArea(CScanPara& out) = 0;
};

// Binds ScanCore and stands in for it. Until it is bound every operation answers false, or 0, and does nothing.
class CTriplet : public CGeneralTriplet {
  // The parameter types and the argument types are deduced apart from each other, so an argument
  // need only convert to what the operation takes, as nullptr does in Initialize.
  template <typename Result, typename... Params, typename... Args>
  Result Call(Result (IScanImg::*operation)(Params...), Args&&... args) const {
    // Result() is false for bool, zero for a number and null for a pointer, and is valid for void
    // as well. Without an engine the arguments are not touched, so output parameters keep what the
    // caller had in them.
    return engine_ ? (engine_->*operation)(std::forward<Args>(args)...) : Result();
  }

 public:
  // The destructors of the derived layers run before this one, so they may still use the engine;
  // it is closed only here.
  ~CTriplet() override { FreeScanImg(); }

  // The parent of the engine's dialogs. Hosts' windows are of toolkits that the engine does not know.
  void* GetWindowHandle() const { return nullptr; }

  // Needs a successful LoadScanImg first; without an engine it answers false, like the other
  // operations that go through Call.
  bool Initialize(const RegInfo* reg) { return Call(&IScanImg::ISIInitialize, reg, nullptr); }
  // The engine gets the address of the protected member, so what it writes there is at once
  // visible to the derived layers.
  bool OpenScanner() { return Call(&IScanImg::ISIOpenScanner, &hardware_); }
  void CloseScanner(bool afterDeviceError) { Call(&IScanImg::ISICloseScanner, afterDeviceError); }
  // Without an engine this gives the zero value, so an operation that answered false for want of
  // an engine leaves no error code behind to explain it.
  ScErrCode GetLastError() { return Call(&IScanImg::ISIGetLastError); }
  CaptureResult CaptureScanner(bool capture, void* window) {
    return Call(&IScanImg::ISICaptureScanner, capture, window);
  }
  bool ControlScanner(ScannerControl code, bool* flag) { return Call(&IScanImg::ISIControlScanner, code, flag); }
  bool GetEvent(ScErrCode* event) {
    *event = kScNoEvent;
    // The event was set to kScNoEvent beforehand, so a caller that looks only at the event finds
    // none when no engine is bound.
    return Call(&IScanImg::ISIGetEvent, event);
  }

  // Document sources and paper.
  bool SelectOption(OptionType option) { return Call(&IScanImg::ISISelectOption, option); }
  // Unlike GetEvent, this and the next two queries set no default: without an engine `*status`
  // stays as it was, so the result has to be looked at before the status.
  bool GetScannerStatus(OptionType option, ScErrCode* status) {
    return Call(&IScanImg::ISIGetScannerStatus, option, status);
  }
  bool GetPaperStatus(OptionType option, ScErrCode* status) {
    return Call(&IScanImg::ISIGetPaperStatus, option, status);
  }
  bool IsDeviceOnline(OptionType option, ScErrCode* status) {
    return Call(&IScanImg::ISIIsDeviceOnline, option, status);
  }
  // Ejecting and feeding go round Call because their answer without an engine is the opposite one:
  // true, as if the paper had been moved. `||` keeps the null engine from being used.
  bool EjectPaper(OptionType option, void* window) { return !engine_ || engine_->ISIEjectPaper(option, window); }
  bool FeedPaper(OptionType option, void* window) { return !engine_ || engine_->ISIFeedPaper(option, window); }
  bool FeedInPageTypeADF(OptionType option, void* window) {
    return Call(&IScanImg::ISIFeedInPageTypeADF, option, window);
  }
  bool GetPossibleMaxFrame(OptionType option, PhysicalFrame* frame) {
    return Call(&IScanImg::ISIGetPossibleMaxPaperSize, option, frame);
  }
  bool GetOCRPaperCheck() { return Call(&IScanImg::ISIOCRPaperCheck); }
  bool GetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                bool feed, ScanAlignment align, CScanPara* para, void* window) {
    return Call(&IScanImg::ISIGetScanningPhysicalFrame, in, out, option, autoSize, feed, align, para, window);
  }
  bool GetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                   ScanAlignment align, CScanPara* para, void* window) {
    return Call(&IScanImg::ISIGetScanningPhysicalFrameADF, in, out, option, autoSize, align, para, window);
  }

  // Transfers.
  bool SetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
    // Comes before either kind of transfer. SetUpImage calls it once at the start of an image, and
    // the later strips of a memory transfer do without it.
    return Call(&IScanImg::ISISetupTransfer, para, info);
  }
  // `last` is forwarded as a reference, so the engine writes straight into the caller's variable.
  // ImageMemXferMsg passes newImage_, and thus the last strip of one image makes the next request
  // set up a new one.
  bool DoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& last) { return Call(&IScanImg::ISIDoMemoryTransfer, xfer, last); }
  // One call delivers a whole image, so there is no `last` here; ImageNativeXferMsg reports the
  // transfer as done right after it.
  bool DoNativeTransfer(TW_HANDLE* handle) { return Call(&IScanImg::ISIDoNativeTransfer, handle); }
  bool EndXferHandling(TW_UINT16* count, bool feed, bool moreWanted) {
    return Call(&IScanImg::ISIEndXferHandling, count, feed, moreWanted);
  }
  bool AbortScan(bool quiet) { return Call(&IScanImg::ISIAbortScan, quiet); }
  bool GetAbort() { return Call(&IScanImg::ISIGetAbort); }
  bool KillProgress() { return Call(&IScanImg::ISIKillProgress); }
  bool SetAllFrameInformation(CScanPara* first, bool estimate) {
    return Call(&IScanImg::ISISetAllFrameInformation, first, estimate);
  }
  bool EndAllFrameTransfer() { return Call(&IScanImg::ISIEndAllFrameTransfer); }
  bool ResetAllFrameInformation() { return Call(&IScanImg::ISIResetAllFrameInformation); }
  bool SetFrameNum(const FrameInfo& frame) { return Call(&IScanImg::ISISetFrameNum, &frame); }

  // Tone, colour and sharpness.
  void BuildGammaTable(bool identity, int brightness, int contrast, int gamma, GammaStruct* table) {
    Call(&IScanImg::ISIBuildGammaTable, identity, brightness, contrast, gamma, table);
  }
  void BuildAASGammaTable(int brightness, int contrast, GammaStruct* table) {
    Call(&IScanImg::ISIBuildAASGammaTable, brightness, contrast, table);
  }
  ColorStruct GetColorCoeff(FilmType film, bool identity);
  bool MakeGlimra3LUT(const AutoExposurePara& request, GammaStruct* table, std::int16_t blcLevel) {
    // data() passes the bare elements without a length, so the table must have the full size that
    // the engine expects.
    return Call(&IScanImg::ISIMakeGlimra3LUT, &request, table->data(), blcLevel);
  }
  bool GetLastAutoExposureResult(Glimra3_PARA* result) { return Call(&IScanImg::ISIGetLastAutoExposureResult, result); }
  // `in` is a copy, and the engine gets a pointer into it: whatever it writes there does not reach
  // the caller, and the pointer is good only during the call. DetectImage takes `red` in the same
  // way.
  bool ColorMatrixConv(const AutoExposurePara& request, ColorStruct in, ColorStruct* out) {
    return Call(&IScanImg::ISIColorMatrixConv, &request, in.data(), out->data());
  }
  bool SetColorSmoothing(const ColorSmoothingPara& request) { return Call(&IScanImg::ISISetColorSmoothing, &request); }
  bool GetUSMInfo(PM_USMInfo* info) { return Call(&IScanImg::ISIGetUSMInfo, info); }
  bool GetUSMInfoEx(PM_USMInfoEx* info, BLCLevel level) { return Call(&IScanImg::ISIGetUSMInfoEx, info, level); }
  bool GetRGBCompositeInfo(ScanSpeedType speed, PM_RGBCompositeRatio* ratio) {
    return Call(&IScanImg::ISIGetRGBCompositeRatio, speed, ratio);
  }
  bool SetExposureLevel(TW_UINT16 level) { return Call(&IScanImg::ISISetExposureLevel, level); }
  bool GetAutoFocusPosition(std::int32_t* position, PMAFParameter* area) {
    return Call(&IScanImg::ISIGetAutoFocusPosition, position, area);
  }

  // Film.
  bool GetHolderType(TW_UINT16* type) { return Call(&IScanImg::ISIGetHolderType, type); }
  // Without an engine the handle is the empty value and `*count` is not written, so the handle has
  // to be tested before the count is used. The same holds for GetFilmSizeEnum.
  Handle GetHolderTypeEnum(TW_UINT16* count) { return Call(&IScanImg::ISIGetHolderTypeEnum, count); }
  Handle GetFilmSizeEnum(TW_UINT16* count) { return Call(&IScanImg::ISIGetFilmSizeEnum, count); }
  // The list of CAP_OLVARTOREFRESOLUTION or CAP_OLVARTOFILMRESOLUTION; empty when the engine has none.
  std::vector<TW_FIX32> GetVartoResolutionList(TW_UINT16 capability);
  bool DetectFilmHolder(TWOL_DETECTFILMHOLDER* request) { return Call(&IScanImg::ISIDetectFilmHolder, request); }
  bool DetectImage(TWOL_DETECTIMAGEINFO* request, ColorStruct red) {
    return Call(&IScanImg::ISIDetectImageInfo, request, red.data());
  }
  bool CalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height) {
    return Call(&IScanImg::ISICalcMargin, request, width, height);
  }
  bool ExtractImage(TWOL_EXTRACTIMAGE* request) { return Call(&IScanImg::ISIExtractImage, request); }
  bool GetAutoLocate(TWOL_AUTOLOCATE* request) { return Call(&IScanImg::ISIAutoLocate, request); }

 protected:
  // Starts a fresh engine, since one that has been initialised refuses to be so again.
  virtual bool LoadScanImg();
  // May be called when nothing is loaded, and more than once. Afterwards Call answers with its
  // defaults again.
  void FreeScanImg();

  // Comes from the bundle's SIQueryInterface and is not deleted here. Null is the one sign that no
  // engine is bound, so it is cleared before SIClose runs.
  IScanImg* engine_ = nullptr;
  // Unloading does not clear it: after a reload it holds the values of the earlier engine until
  // OpenScanner succeeds.
  HardwareInfo hardware_;

 private:
  // Keeps the code loaded that engine_ and close_ point into, so it must be released after both
  // have been given up.
  platform::BundlePtr bundle_;
  // Not null while a loaded engine still has to be closed.
  SICloseProc close_ = nullptr;
};

// The matrices are stored row by row. With colours as columns the product applies `b` first and
// then `a`, so swapping the arguments changes the result.
ColorStruct DoMultiplicationOfMatrix(const ColorStruct& a, const ColorStruct& b);

// The matrix followed by a gain in saturation of `level` percent.
ColorStruct SaturationColorCoef(int level, const ColorStruct& matrix);
