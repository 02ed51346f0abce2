// ScanCore's interface: three exports and the scan-control object behind them.
//
//   SIInit, SIQueryInterface, ISIInitialize, ISIOpenScanner,
//   { ISIGetScanningPhysicalFrame, ISISetupTransfer, ISIDo...Transfer, ISIEndXferHandling }...,
//   ISICloseScanner, SIClose
//
// An operation that answers false leaves its reason for ISIGetLastError, and most have already told
// the user. Everything runs on the caller's thread. `window` is the parent of any alert, or null.
#pragma once

#include <cstdint>

#include "platform/core/api/handle.h"
#include "scan/core/api/errors.h"
#include "scan/core/api/records.h"
#include "scan/core/api/scan_para.h"

struct RegInfo;

inline constexpr char kScanCoreIdentifier[] = "com.olvex.scan.scncl";
inline constexpr char kScanCoreBundleName[] = "ScanCore.bundle";

// The most that one memory transfer writes, however large the buffer.
inline constexpr std::uint32_t kMaxTransferBytes = 256 * 1024;

// Requests of ISIControlScanner.
enum ScannerControl : std::uint16_t {
  kControlClearEvent = 0,
  kControlDisableStartButton = 1,
  kControlEnableStartButton = 2,
  kControlKeepConnection = 3,
};

// Answers of ISICaptureScanner.
enum CaptureResult : std::uint16_t { kCaptureDone = 0, kCaptureFailed = 1, kCaptureUnsupported = 2 };

// The pending count of ISIEndXferHandling when at least one more image follows.
inline constexpr std::uint16_t kMoreImagesPending = 0xFFFF;

class IScanImg {
 public:
  virtual bool ISIAbortScan(bool quiet) = 0;
  virtual void ISIBuildGammaTable(bool identityOnly, int brightness, int contrast, int gamma, GammaStruct* table) = 0;
  virtual void ISIBuildAASGammaTable(int brightness, int contrast, GammaStruct* table) = 0;
  virtual void ISICloseScanner(bool afterDeviceError) = 0;
  virtual bool ISIControlScanner(std::uint16_t code, bool* flag) = 0;
  virtual bool ISIDoFileTransfer(const char* path) = 0;
  // `done` turns true with the last rows of the page and on every failure.
  virtual bool ISIDoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& done) = 0;
  // `handle` points to a Handle, which receives the picture; the caller owns it.
  virtual bool ISIDoNativeTransfer(void* handle) = 0;
  virtual bool ISIEjectPaper(OptionType option, void* window) = 0;
  virtual bool ISIFeedPaper(OptionType option, void* window) = 0;
  virtual bool ISIEndXferHandling(std::uint16_t* pending, bool feedAllowed, bool moreWanted) = 0;
  virtual bool ISIGetAbort() = 0;
  virtual bool ISIKillProgress() = 0;
  virtual bool ISIGetAutoFocusPosition(std::int32_t* position, PMAFParameter* area) = 0;
  virtual void ISIGetColorCoeff(FilmType film, bool identity, double* matrix) = 0;
  virtual bool ISIGetEvent(ScErrCode* event) = 0;
  // Answers the last error once, and clears it.
  virtual ScErrCode ISIGetLastError() = 0;
  virtual bool ISIGetPaperSize(DETECTED_PAPER_SIZE* size) = 0;
  virtual bool ISIGetScannerStatus(OptionType option, ScErrCode* status) = 0;
  virtual bool ISIGetPaperStatus(OptionType option, ScErrCode* status) = 0;
  virtual bool ISIIsDeviceOnline(OptionType option, ScErrCode* status) = 0;
  virtual bool ISIGetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                           bool autoSize, bool feed, ScanAlignment align, CScanPara* para,
                                           void* window) = 0;
  virtual bool ISIGetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                              bool autoSize, ScanAlignment align, CScanPara* para, void* window) = 0;
  virtual bool ISIInitialize(const RegInfo* reg, const void* unused) = 0;
  // `table` receives 768 bytes: red, green, blue.
  virtual bool ISIMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) = 0;
  virtual bool ISIGetLastAutoExposureResult(Glimra3_PARA* result) = 0;
  virtual bool ISIColorMatrixConv(const AutoExposurePara* request, double* in, double* out) = 0;
  // After a failure the engine needs a new ISIInitialize.
  virtual bool ISIOpenScanner(HardwareInfo* info) = 0;
  virtual bool ISISelectOption(OptionType option) = 0;
  virtual bool ISISetColorSmoothing(const ColorSmoothingPara* request) = 0;
  virtual bool ISISetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) = 0;
  virtual bool ISISetAllFrameInformation(CScanPara* first, bool estimate) = 0;
  virtual bool ISIEndAllFrameTransfer() = 0;
  virtual bool ISIResetAllFrameInformation() = 0;
  virtual bool ISISetFrameNum(const FrameInfo* frame) = 0;
  virtual bool ISIGetHolderType(std::uint16_t* type) = 0;
  // Each answers a list of `count` values that the driver keeps, or null.
  virtual platform::Handle ISIGetHolderTypeEnum(std::uint16_t* count) = 0;
  virtual platform::Handle ISIGetFilmSizeEnum(std::uint16_t* count) = 0;
  virtual bool ISIGetUSMInfo(PM_USMInfo* info) = 0;
  virtual bool ISIGetUSMInfoEx(PM_USMInfoEx* info, BLCLevel level) = 0;
  virtual bool ISISetExposureLevel(std::uint16_t level) = 0;
  virtual bool ISIGetVartoResolutionListNum(std::uint16_t kind, std::uint32_t* count) = 0;
  virtual bool ISIGetVartoResolutionList(std::uint32_t count, std::uint16_t kind, TW_FIX32* list) = 0;
  virtual bool ISIDetectFilmHolder(TWOL_DETECTFILMHOLDER* request) = 0;
  virtual bool ISIDetectImageInfo(TWOL_DETECTIMAGEINFO* request, double* redCorrectionMatrix) = 0;
  virtual bool ISICalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height) = 0;
  virtual bool ISIExtractImage(TWOL_EXTRACTIMAGE* request) = 0;
  virtual bool ISIAutoLocate(TWOL_AUTOLOCATE* request) = 0;
  virtual bool ISIFeedInPageTypeADF(OptionType option, void* window) = 0;
  virtual bool ISIGetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame) = 0;
  virtual bool ISIOCRPaperCheck() = 0;
  virtual CaptureResult ISICaptureScanner(bool capture, void* window) = 0;
  virtual bool ISIGetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* ratio) = 0;

  virtual ~IScanImg() = default;
};

// The exports, looked up by name. The bundle owns the object.
using SIInitProc = bool (*)();
using SIQueryInterfaceProc = IScanImg* (*)();
using SICloseProc = void (*)();
