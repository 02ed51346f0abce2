// The scanner object: everything between the scan-control interface and the driver. The multi-pass scanners build on
// all of it, so its operations keep their names here. Their bodies lie in one source file for each section below;
// those that hold a page or move the paper are one call into a stage of its own: PageDeskew, PageBuffer, PageDust and
// FeederSteps.
#pragma once

#include <memory>
#include <optional>

#include "imaging/api/pixels.h"
#include "platform/core/api/clock.h"
#include "scan/core/scanner/ex_scan_para.h"
#include "scan/core/scanner/feeder_steps.h"
#include "scan/core/scanner/page_buffer.h"
#include "scan/core/scanner/page_deskew.h"
#include "scan/core/scanner/page_dust.h"
#include "scan/core/scanner/scanner_dev.h"
#include "scan/core/scanner/setting.h"
#include "scan/imageproc/api/file_mapping.h"
#include "scan/imageproc/api/img_process.h"
#include "scan/imageproc/api/native_image.h"

class CExtDDEManager;
class CWxExtVarto2;

struct PixelSize {
  std::uint32_t width = 0, height = 0;
};

using ImageAlignment = imaging::RowAlignment;

// The resize type that the engine asks for.
inline constexpr std::uint32_t kResizeAny = 3;

// A request to the driver together with the two blocks that it points to.
struct DriverRequest : PMScanParameter {
  DriverRequest() {
    lpGammaTable = gamma.data();
    lpColorMatrix = matrix.data();
  }
  DriverRequest(const DriverRequest&) = delete;
  DriverRequest& operator=(const DriverRequest&) = delete;

  GammaStruct gamma;
  ColorStruct matrix{};
};

class CScanner : public CDumbScannerDev {
 public:
  using Memory = std::unique_ptr<std::uint8_t[]>;

  CScanner();
  ~CScanner() override;

  // scanner.cpp: opening, events and focus. `message` may receive a name for the error message.
  virtual ScErrCode Init(const RegInfo* reg, char* message);
  bool Open(HardwareInfo* hw) override;
  virtual ScErrCode OpenScanner(HardwareInfo* hw);
  virtual ScErrCode CaptureScanner(bool capture);
  virtual ScErrCode ControlScanner(std::uint16_t code, bool* flag);
  virtual ScErrCode ControlStartButton(bool enable);
  virtual ScErrCode GetEventFromScanner(ScErrCode* event);
  bool SetAutoFocus(PMAFParameter* area);
  bool StartAutoFocus(std::int32_t* position) { return pmdd_ && pmdd_->IPMStartAutoFocus(position); }

  // frames.cpp
  virtual ScErrCode GetScanningPhysicalFrame(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                             bool autoSize, bool feed, ScanAlignment align, CScanPara* para);
  // For the further pages of a job: it neither selects the feeder nor feeds.
  virtual ScErrCode GetScanningPhysicalFrameADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option,
                                                bool autoSize, ScanAlignment align, CScanPara* para);
  virtual ScErrCode GetPaperSize(DETECTED_PAPER_SIZE* size);
  virtual ScErrCode GetPossibleMaxPaperSize(OptionType option, PhysicalFrame* frame);
  virtual ScErrCode FeedInPageTypeADF(OptionType option);

  // gamma.cpp
  virtual void BuildGammaTable(bool identityOnly, int brightness, int contrast, int gamma, GammaStruct* table);
  virtual void BuildAASGammaTable(int brightness, int contrast, GammaStruct* table);
  virtual void BuildCCKGammaTable(const GammaStruct* source, GammaStruct* target);
  virtual void GetColorCoefficient(FilmType film, bool identity, double* matrix);

  // setup.cpp
  virtual ScErrCode DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info);

  // A run of film frames. Single-pass frames need no checks beforehand, only counting.
  virtual ScErrCode SetAllFrameInformation(CScanPara* first, bool estimate);
  virtual ScErrCode SetFrameNum(const FrameInfo* frame);
  virtual ScErrCode ResetAllFrameInformation();
  virtual ScErrCode EndAllFrameTransfer() { return kScOk; }

  // transfer.cpp
  virtual ScErrCode DoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& done);
  virtual ScErrCode DoNativeTransfer(void* handle);
  virtual ScErrCode DoFileTransfer(const char* /*path*/) { return kScOk; }
  virtual bool SetOnScanning(bool scanning) { return onScanning_ = scanning; }

  // end_of_transfer.cpp
  virtual ScErrCode DoEndTransfer(ScErrCode code, bool done);
  virtual ScErrCode DoEndXferHandling(std::uint16_t* pending, bool feedAllowed, bool moreWanted);
  // Also true before the first set-up.
  virtual bool GetAbort();

  // device_errors.cpp. For an error that the user can put right, the first returns as soon as that has been done; the
  // second when the alert has been answered.
  virtual ScErrCode DoShowErrorMessage(ScErrCode code, void* window);
  virtual ScErrCode DoShowErrorMessageNoPolling(ScErrCode code, void* window);
  // Whether to remind of a worn part now, and whether to remember the device's count.
  static ScErrCode IsShowMaintenanceMsg(std::uint32_t stored, std::uint32_t current, std::uint32_t limit, bool& show,
                                        bool& store);

  // detection.cpp
  virtual ScErrCode GetVartoResolutionListNum(std::uint16_t kind, std::uint32_t* count);
  virtual ScErrCode GetVartoResolutionList(std::uint32_t count, std::uint16_t kind, TW_FIX32* list);
  virtual ScErrCode DetectFilmHolder(TWOL_DETECTFILMHOLDER* request);
  virtual ScErrCode DetectImageInfo(TWOL_DETECTIMAGEINFO* request, double* matrix);
  virtual ScErrCode CalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height);
  virtual ScErrCode DoAutoLocate(TWOL_AUTOLOCATE* request);
  virtual ScErrCode ExtractImage(TWOL_EXTRACTIMAGE* request);

  // Left to the most derived class.
  virtual ScErrCode DoSetColorSmoothing(const ColorSmoothingPara* request) = 0;
  virtual ScErrCode DoMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) = 0;
  virtual ScErrCode DoColorMatrixConv(const AutoExposurePara*, double*, double*) { return kScOk; }
  virtual std::uint32_t GetBytesPerRow(std::uint32_t width, std::uint32_t bitsPerPixel,
                                       ImageAlignment alignment = ImageAlignment::kByte) const = 0;

 protected:
  enum class TransferType { kNative, kMemory };
  // The size in pixels of a page that the scanner has measured by scanning it.
  using MeasuredPixels = std::optional<DETECTED_PAPER_SIZE>;

  virtual bool CheckFilesExist() { return true; }
  virtual ScErrCode DoBackgroundRemove(const TW_IMAGEINFO* info, std::uint8_t* image, const GammaStruct* gamma) = 0;
  virtual void DeleteColReduction() = 0;
  // Null when memory is short.
  virtual Memory CreateMemory(std::size_t size) = 0;

  // scanner.cpp
  virtual ScErrCode RequestToKeepConnection();
  bool SetWorkAreaForScanning();
  // After the settings have refused a work area: shows their reason, if they have one.
  ScErrCode ReportWorkAreaError();
  std::uint32_t GetModelCode() const { return hardwareInfo_.dwModelCode; }
  // In pixels at the maximum resolution.
  std::uint32_t GetPhysicalScanArea(OptionType option, bool vertical) const;

  // frames.cpp
  virtual ScErrCode ModifyFrameForADF(const PhysicalFrame* in, PhysicalFrame* out, OptionType option, bool autoSize,
                                      bool feed, ScanAlignment align, CScanPara* para);
  ScErrCode SetAutoOffsetOutputFrameInfo(bool autoSize, ScanAlignment align, const PhysicalFrame* in,
                                         PhysicalFrame* out, CScanPara* para);
  ScErrCode SetScanAreaInPixel(const DETECTED_PAPER_SIZE* detected, PhysicalFrame* frame);
  ScErrCode DetectIsValidSizeADF(CScanPara* para);

  // setup.cpp: the steps of a set-up, each of which a multi-pass set-up can take or leave.
  ScErrCode AdoptRequest(const CScanPara* para);
  ScErrCode BeginSetup(const CScanPara* para, const TW_IMAGEINFO* info);
  ScErrCode ApplyFocus();
  ScErrCode PrepareChain();
  ScErrCode RefuseInvalidDeskew();
  void EnsureProgress();
  void BeginPage();
  ScErrCode OpenProgress(std::int16_t pageCount);
  PMProgressProc ChooseProgressCallback() const;
  virtual ScErrCode BuildScanParameter(PMScanParameter* request);
  ScErrCode BuildScanParameterForGetPaperSize(CScanPara* para, bool detect);
  // What the scanner is asked for, which is more than the caller gets where the chain makes the final pixels.
  std::uint16_t GetBitsPerPixel() const;
  std::uint32_t GetPixelType() const;
  bool IsTextEnhance() const;

  // chain_setup.cpp
  virtual ScErrCode IPInitImgProcessInfo(IMGPROCESSINFO& info);
  virtual ScErrCode IPInitMoire(MoireInfo& moire);
  virtual ScErrCode IPInitGrainReduction(MoireInfo& grain);
  virtual ScErrCode IPInitZoom(ResizeInfo& resize, std::uint32_t resizeType, bool* needed);
  virtual ScErrCode IPInitSkew(SkewInfo& skew);
  virtual ScErrCode IPInitColReduction(ColR_Info& reduction);
  virtual ScErrCode IPInitUnSharpMask(FocusInfo& focus, tagREVISE_PARMS& revise);
  virtual ScErrCode IPInitCMM(ColorMachingInfo& matching);
  virtual ScErrCode IPInitClipCtl(PM_ClipCtlParm* clip);
  virtual ScErrCode IPInitTextEnhance(TextEnhanceInfo& enhance);
  virtual ScErrCode IPInitBinalize(BinalizeInfo& binarize);
  virtual ScErrCode IPInitColorFilter(ColorFilterInfo& filter, ProcessingMethod method, std::uint8_t type);
  virtual ScErrCode IPInitAAS(AasInfo& segmentation);
  bool MakeRevisePamrs(tagREVISE_PARMS* out);
  std::uint32_t IPGetInputRowBytes() const;
  // The resolution that the scanner would use for the one wanted; nothing when the driver refuses.
  std::optional<PM_ResoInfo> AskResolution(const CExScanPara& para, std::uint32_t pixelType, std::uint32_t x,
                                           std::uint32_t y);
  // The frame of `para` in pixels: from its inches at a resolution, and as delivered, where a frame in pixels counts.
  PixelSize AreaAt(const CExScanPara& para, std::uint32_t x, std::uint32_t y, double fracX = 0, double fracY = 0) const;
  PixelSize DeliveredArea(const CExScanPara& para, bool fractional = true) const;
  void SetSizes(IMGSIZE& stage, PixelSize in, PixelSize out, std::uint16_t bitsPerPixel) const;

  // transfer.cpp
  // As many whole rows from the scanner as fit.
  virtual ScErrCode AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info);
  virtual bool InvertPixelData(std::uint8_t* band, std::size_t rowBytes, std::size_t rows);
  // The image as it is scanned, before any quarter turn.
  PixelSize StoredSize() const;
  bool GetScanComplete() const { return scanComplete_; }
  void ResetScanComplete() { scanComplete_ = false; }
  TransferType GetTransferType() const { return transferType_; }

  // page_corrections.cpp
  bool IsDustRemovePermitted() const;
  bool IsDDEBinPermitted() const;
  static bool SetDustRemoveParamDirectly(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out);
  virtual ScErrCode DoBackgroundRemove();

  // deskew.cpp
  virtual bool NeedDeSkew() const;
  ScErrCode IsDeskewParaValid() const;
  virtual ScErrCode AcquireDeskewedImageData(void* buffer, std::uint32_t size, PMImageInfo* info);

  // detection.cpp. With `loadOnly` the library is bound but not called.
  ScErrCode LoadWXVarto2Lib(bool loadOnly);
  void FreeWXVarto2Lib();

  // end_of_transfer.cpp
  virtual ScErrCode EndXferHandlingSingleSideADF(std::uint16_t* pending, bool moreWanted);
  virtual ScErrCode EndXferHandlingDoubleSideADF(std::uint16_t* pending, bool moreWanted);
  virtual ScErrCode EndXferHandlingMPF(std::uint16_t* pending, bool feedAllowed, bool moreWanted);
  virtual ScErrCode EndXferHandlingSheetFeedTypeADF(std::uint16_t* pending, bool feedAllowed, bool moreWanted);
  bool IsDuplexScan() const;
  bool IsCancelled() const;
  // The page now scanned is the back of a sheet.
  bool IsBackSidePage() const { return feeder_.BackSide(); }

  struct ReleaseChain {
    void operator()(IImgProcess* chain) const { chain->Release(); }
  };

  std::unique_ptr<CSetting> setting_;
  std::unique_ptr<CExScanPara> exScanPara_;  // null before the first request
  TW_IMAGEINFO imageInfo_{};                 // what the caller gets
  PM_RGBCompositeRatio rgbCompositeRatio_;
  std::uint16_t pageNumber_ = 1, pageCount_ = 1;  // in a run of film frames

  std::unique_ptr<IImgProcess, ReleaseChain> imgProcessMgr_;  // from the set-up to the end of the image
  IMGPROCESSINFO imgProcessInfo_;
  GammaStruct usmGammaTable_;
  IColReduction* colorReducer_ = nullptr;  // closed by DeleteColReduction

 private:
  using BandSource = ScErrCode (CScanner::*)(void*, std::uint32_t, PMImageInfo*);
  using PageGeometry = PageBuffer::Geometry;
  struct WatchResult {
    ScErrCode outcome;
    bool unitFailed = false;
  };

  // frames.cpp
  PixelSize AtMaxResolution(const DETECTED_PAPER_SIZE& size) const;
  double ToInches(std::uint32_t pixels) const;
  void CoverArea(PixelSize area, PhysicalFrame& frame) const;
  ScErrCode MeasurePaper(OptionType option, DETECTED_PAPER_SIZE& size, MeasuredPixels& pixels);
  ScErrCode ReadFeederArea(OptionType option, bool measure, CScanPara* para, MeasuredPixels& pixels);
  ScErrCode CompleteFeederFrame(const PhysicalFrame& in, PhysicalFrame& out, bool autoSize, ScanAlignment align,
                                CScanPara* para, const MeasuredPixels& pixels);

  // setup.cpp and chain_setup.cpp
  ScErrCode CheckResolutionLimits() const;
  void SetRequestGeometry(PMScanParameter& request) const;
  void SetRequestTone(PMScanParameter& request);
  bool ChainFitsImage() const;
  void SetScalerSizes(IMGSIZE& stage, const PM_ResoInfo& scanned);

  // transfer.cpp
  bool UsesPageBuffer() const;
  BandSource PageSource() const;
  ScErrCode TransferBand(TW_IMAGEMEMXFER& xfer);
  ScErrCode BeginTransfer();
  ScErrCode ReadBand(BandSource source, std::uint8_t* target, std::uint32_t rowBytes, std::uint32_t& rows);
  ScErrCode RotationScan();
  // What the page buffer and the deskew read the page with.
  BandIo PageIo(BandSource source);
  ScErrCode DoRotation(std::uint8_t* target, std::uint32_t rows, std::uint32_t startRow);
  PageGeometry GetRotatedImageInfo() const;
  ScErrCode PrepareRotatedImage(CFileMapping& copy);

  // page_corrections.cpp
  ScErrCode CorrectPage(bool binarize);
  ScErrCode PrepareDustRemove();
  ScErrCode PrepareDustRemoveInOEOT();
  ScErrCode InitDustLibrary(PixelSize size, std::uint16_t bitsPerPixel, FilmType film);
  ScErrCode DoDustRemove();
  ScErrCode FinishDustRemove();
  ScErrCode DoDDEBinarization();

  // deskew.cpp
  PixelDepthType BufferedDepth() const;
  ScErrCode LoadImageToBuffer();
  ScErrCode DeskewBufferImage();

  // detection.cpp
  template <typename Request>
  ScErrCode AskVarto2(Request request);

  // end_of_transfer.cpp
  // The scanner as the feeder steps see it.
  class FeederLink final : public FeederDevice {
   public:
    explicit FeederLink(CScanner& scanner) : scanner_(scanner) {}
    bool Select(OptionType option) override { return scanner_.SelectOption(option); }
    ScErrCode Status(OptionType option, ScErrCode accepted, ScErrCode* seen) override {
      return scanner_.CheckStatus(option, {accepted}, seen);
    }
    bool Eject(bool preview) override { return scanner_.Eject(preview); }
    bool Feed() override { return scanner_.Feed(); }
    ScErrCode Refusal() override { return scanner_.GetRefusal(); }
    bool EjectsItself() override { return !scanner_.IsSingleThreadScan(); }
    bool Cancelled() override { return scanner_.IsCancelled(); }

   private:
    CScanner& scanner_;
  };
  ScErrCode AdvanceFeeder(std::uint16_t* pending, bool feedAllowed, bool moreWanted);
  FeederSteps::Job FeederJob(bool moreWanted) const;

  // device_errors.cpp
  ScErrCode GetDetailError(ScErrCode code) const;
  ScErrCode ShowError(ScErrCode code, void* window, bool poll);
  WatchResult WatchOptionError(ScErrCode code, void* window, bool poll);
  bool ReselectOption(ScErrCode condition);
  ScErrCode CheckPickRoller();
  ScErrCode MaintenanceCheck();

  platform::Duration lastContactTime_{};  // with a network scanner

  DETECTED_PAPER_SIZE detectedPaperSize_;  // at the optical resolution
  bool sizeFromDevice_ = false;            // the page being measured will be resized or descreened,
  PixelSize detectedSize_;                 // and this is its size before that
  FeederSteps feeder_;
  FeederLink feederLink_{*this};

  TransferType transferType_ = TransferType::kMemory;
  std::uint32_t rowsDelivered_ = 0;
  bool onScanning_ = false;
  bool scanComplete_ = false;
  bool feederPageEnded_ = false;  // the scanner has ended the document itself
  PageBuffer pageBuffer_;         // the whole page, where it is turned or corrected as one

  PageDust dust_;
  std::unique_ptr<CExtDDEManager> ddeManager_;
  std::unique_ptr<CWxExtVarto2> vartoLib_;

  PageDeskew deskew_;
};
