// The operations that both layouts of IIF share, each handed to its row or its function.
#pragma once

#include "scan/iif/capabilities.h"
#include "scan/iif/data_source_list.h"
#include "scan/iif/operations/composite.h"

namespace iif {

template <class Layout>
class CommonCIF : public Layout {
 public:
  bool StartProc(void*, TW_IDENTITY*, TW_IDENTITY* application, DSENTRYPROC entry) override {
    session_.ClearError();
    application_ = application;
    entry_ = entry;
    return true;
  }
  bool EndProc() override {
    session_.ClearError();
    if (session_.state == State::kSourceEnabled) EndScan();
    return true;
  }
  bool PrepareScan(void* window, StripCallback callback) override { return session_.PrepareScan(window, callback); }
  bool StartScan() override { return session_.StartScan(); }
  bool EndScan() override { return session_.EndScan(); }
  TW_UINT16 ProcessEvent(TW_EVENT*) override { return TWRC_NOTDSEVENT; }
  TW_UINT16 CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override {
    return session_.SetLastError(entry_ ? entry_(application_, dg, dat, msg, data) : TWRC_FAILURE);
  }
  IFError GetLastError() override { return session_.LastError(); }

  bool CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly) override {
    sources_.CreateDataSourceList(ownScannersOnly, standAloneOnly);
    return true;
  }
  std::int32_t GetDataSourceNum() override { return sources_.GetDataSourceNum(); }
  void GetProductName(std::int32_t index, char* productName) override { sources_.GetProductName(index, productName); }
  void GetDSFileName(std::int32_t index, char* fileName) override { sources_.GetDSFileName(index, fileName); }
  void GetModelName(const char* productName, char* modelName) override {
    sources_.GetModelName(productName, modelName);
  }
  std::int16_t GetDataSourceIndex(const char* productName) override { return sources_.GetDataSourceIndex(productName); }

  bool CapDocumentSource(CapOp op, void* value) override { return iif::CapDocumentSource(session_, op, value); }
  bool CapImageType(CapOp op, void* value) override { return iif::CapImageType(session_, op, value); }
  bool CapBrightness(CapOp op, tag_EF_RANGE* value) override { return Use(kBrightness, op, value); }
  bool CapContrast(CapOp op, tag_EF_RANGE* value) override { return Use(kContrast, op, value); }
  bool CapGamma(CapOp op, double* value) override { return Use(kGamma, op, value); }
  bool CapHalftone(CapOp op, void* value) override { return Use(kHalftone, op, value); }
  bool CapOrientation(CapOp op, void* value) override { return Use(kOrientation, op, value); }
  bool CapMirror(CapOp op, bool* value) override { return Use(kMirror, op, value); }
  bool CapThreshold(CapOp op, tag_EF_RANGE* value) override { return Use(kThreshold, op, value); }
  bool CapPhysicalArea(CapOp op, tag_EF_RECT* value) override {
    return iif::CapPhysicalArea(session_, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT, op, value);
  }
  bool CapXferMech(CapOp op, void* value) override { return Use(kXferMech, op, value); }
  bool CapXResolution(CapOp op, tag_EF_RANGE* value) override { return Use(kXResolution, op, value); }
  bool CapYResolution(CapOp op, tag_EF_RANGE* value) override { return Use(kYResolution, op, value); }
  bool CapXNativeResolution(CapOp op, double* value, std::uint16_t lightPath) override {
    return iif::CapXNativeResolution(session_, op, value, lightPath);
  }
  bool CapYNativeResolution(CapOp op, double* value) override { return Use(kYNativeResolution, op, value); }
  bool CapXScaling(CapOp op, tag_EF_RANGE* value) override { return Use(kXScaling, op, value); }
  bool CapYScaling(CapOp op, tag_EF_RANGE* value) override { return Use(kYScaling, op, value); }
  bool CapIndicators(CapOp op, bool* value) override { return Use(kIndicators, op, value); }
  bool CapPixelFlavor(CapOp op, std::uint32_t* value) override { return Use(kPixelFlavor, op, value); }
  bool CapAutoFocus(CapOp op, bool* value) override { return Use(kAutoFocus, op, value); }
  bool CapCMM(CapOp op, bool* value) override { return Use(kCMM, op, value); }
  bool CapCMMSource(CapOp op, char* value) override { return Use(kCMMSource, op, value); }
  bool CapCMMTarget(CapOp op, char* value) override { return Use(kCMMTarget, op, value); }
  bool CapXferCount(CapOp op, std::int32_t* value) override { return Use(kXferCount, op, value); }
  bool CapTPUType(CapOp op, std::uint32_t* value) override { return Use(kTPUType, op, value); }
  bool CapFeederLoaded(CapOp op, bool* value) override { return Use(kFeederLoaded, op, value); }
  bool CapFeederOrder(CapOp op, std::uint32_t* value) override { return Use(kFeederOrder, op, value); }
  bool CapCommandLevel(CapOp op, std::uint32_t* value) override { return Use(kCommandLevel, op, value); }
  bool CapModelID(CapOp op, std::uint32_t* value) override { return Use(kModelID, op, value); }
  bool CapModelName(CapOp op, char* value) override { return Use(kModelName, op, value); }
  bool CapStartButtonEnabled(CapOp op, bool* value) override { return iif::CapStartButtonEnabled(session_, op, value); }
  bool CapTableArrangement(CapOp op, std::uint32_t* value) override { return Use(kTableArrangement, op, value); }
  bool CapProgress(CapOp op, std::uint32_t* value) override { return iif::CapProgress(session_, op, value); }
  bool CapProductName(CapOp op, char* value) override { return Use(kProductName, op, value); }
  bool CapUIMode(CapOp op, tag_EF_UIMODE* value) override { return iif::CapUIMode(session_, op, value); }
  bool CapUserInterface(CapOp op, bool* value) override { return Use(kUserInterface, op, value); }
  bool CapColorCorrection(CapOp op, void* value) override { return Use(kColorCorrection, op, value); }
  bool CapDescreening(CapOp op, bool* value) override { return Use(kDescreening, op, value); }
  bool CapDescreeningLevel(CapOp op, void* value) override { return Use(kDescreeningLevel, op, value); }
  bool CapMaxResForDescreening(CapOp op, double* value) override { return Use(kMaxResForDescreening, op, value); }
  bool CapDraftscan(CapOp op, bool* value) override { return Use(kDraftscan, op, value); }
  bool CapExposuremode(CapOp op, void* value) override { return Use(kExposuremode, op, value); }
  bool CapFocus(CapOp op, tag_EF_RANGE* value) override { return Use(kFocus, op, value); }
  bool CapLUT1(CapOp op, void* value) override { return Use(kLUT1, op, value); }
  bool CapLUT2(CapOp op, void* value) override { return Use(kLUT2, op, value); }
  bool CapUnsharpMask(CapOp op, bool* value) override { return Use(kUnsharpMask, op, value); }
  bool CapUnsharpMaskLevel(CapOp op, void* value) override { return Use(kUnsharpMaskLevel, op, value); }
  bool CapUnsharpMaskParam(CapOp op, tag_EF_USMPARAM* value) override {
    return iif::CapUnsharpMaskParam(session_, op, value);
  }
  bool CapBackSideImgUpSideDown(CapOp op, bool* value) override { return Use(kBackSideImgUpSideDown, op, value); }
  bool CapScreenGamma(CapOp op, tag_EF_RANGE* value) override { return Use(kScreenGamma, op, value); }
  bool CapPrintColorAccord(CapOp op, bool* value) override { return Use(kPrintColorAccord, op, value); }
  bool CapDustRemove(CapOp op, bool* value) override { return Use(kDustRemove, op, value); }
  bool CapDustRemoveLevel(CapOp op, void* value) override { return Use(kDustRemoveLevel, op, value); }
  bool CapPhotoRestoration(CapOp op, bool* value) override { return Use(kPhotoRestoration, op, value); }
  bool CapColorAdjustment(CapOp op, bool* value) override { return Use(kColorAdjustment, op, value); }
  bool CapDigitalICE(CapOp op, bool* value) override { return Use(kDigitalICE, op, value); }
  bool CapDigitalICELevel(CapOp op, void* value) override { return Use(kDigitalICELevel, op, value); }
  bool CapMaxResForDigitalICE(CapOp op, double* value) override { return Use(kMaxResForDigitalICE, op, value); }
  bool CapGrainReduction(CapOp op, bool* value) override { return Use(kGrainReduction, op, value); }
  bool CapGrainReductionLevel(CapOp op, void* value) override { return Use(kGrainReductionLevel, op, value); }
  bool CapIndicatorString(CapOp op, char* value) override { return Use(kIndicatorString, op, value); }
  bool CapAutoFeed(CapOp op, bool* value) override { return Use(kAutoFeed, op, value); }
  bool CapFeedPage(CapOp op, bool* value) override { return Use(kFeedPage, op, value); }
  bool CapClearPage(CapOp op, bool* value) override { return Use(kClearPage, op, value); }
  bool CapLightSource(CapOp op, void* value) override { return Use(kLightSource, op, value); }
  bool CapFilter(CapOp op, void* value) override { return Use(kFilter, op, value); }
  bool CapFeederThumbnailEnabled(CapOp op, bool* value) override { return Use(kFeederThumbnailEnabled, op, value); }
  bool CapFeederAlignment(CapOp op, void* value) override { return Use(kFeederAlignment, op, value); }
  bool CapDraftModeSupport(CapOp op, bool* value) override { return Use(kDraftModeSupport, op, value); }
  bool CapProcessEvent(tag_EF_EVENT* event) override { return iif::CapProcessEvent(session_, event); }
  bool CapScanArea(CapOp op, tag_EF_RECT* area, std::int16_t unit) override {
    return iif::CapScanArea(session_, op, area, unit);
  }
  bool CapAutoLayout(CapOp op, bool* value) override { return Use(kAutoLayout, op, value); }
  bool CapRgbResponse(CapOp op, std::uint8_t* value) override { return iif::CapRgbResponse(session_, op, value); }
  bool CapAutoExposure(CapOp op, EF_AUTOEXPOSURE* value) override { return iif::CapAutoExposure(session_, op, value); }
  bool CapRgbMatrix(CapOp op, double* value) override { return iif::CapRgbMatrix(session_, op, value); }
  bool CapHardwareInfo(CapOp op, tag_EF_HARDWAREINFO* value) override {
    return iif::CapHardwareInfo(session_, op, value);
  }
  TW_UINT16 CapEvent(CapOp op, tag_EF_EVENT* event) override {
    return iif::CapEvent(session_, MSG_PROCESSEVENT, op, event);
  }
  TW_UINT16 CapOlEvent(CapOp op, tag_EF_EVENT* event) override {
    return iif::CapEvent(session_, MSG_OLPROCESSEVENT, op, event);
  }
  bool CapSkew(CapOp op, bool* value) override { return Use(kSkew, op, value); }
  bool CapSkewInfo(CapOp op, tag_EF_LOCATIONDATA* value) override { return iif::CapSkewInfo(session_, op, value); }
  bool CapColorSmoothing(CapOp op, bool* value) override { return Use(kColorSmoothing, op, value); }
  bool CapColorSmoothingInfo(CapOp op, tag_EF_COLORSMOOTHING* value) override {
    return iif::CapColorSmoothingInfo(session_, op, value);
  }
  bool CapRedCorrectionMatrix(CapOp op, double* value) override {
    return iif::CapRedCorrectionMatrix(session_, op, value);
  }
  bool CapSettingFrame(CapOp op, tag_EF_SETTINGFRAME* value) override {
    return iif::CapSettingFrame(session_, op, value);
  }
  bool CapNegaModeSupport(CapOp op, bool* value) override { return Use(kNegaModeSupport, op, value); }
  bool CapHolderType(CapOp op, std::uint16_t* value) override { return iif::CapHolderType(session_, op, value); }
  bool CapFilmSize(CapOp op, std::uint16_t* value, void* list) override {
    return iif::CapFilmSize(session_, op, value, list);
  }
  bool GetUSMInfo(CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType, tag_EF_USMPARAM* usm,
                  tag_EF_EF_REVISEBASEPARM* base) override {
    return iif::GetUSMInfo(session_, op, resolution, level, filmType, usm, base);
  }
  bool GetUSMInfoEx(CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                    tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base, EF_CLIPPINGPARM* clip) override {
    return iif::GetUSMInfoEx(session_, op, resolution, level, filmType, usm, base, clip);
  }
  bool CapAFLEnabled(CapOp op, bool* value) override { return iif::CapAFLEnabled(session_, op, value); }
  bool CapAFLPreviewPhysicalArea(CapOp op, tag_EF_RECT* value) override {
    return iif::CapPhysicalArea(session_, CAP_OLAFLPREVIEWPHYSICALWIDTH, CAP_OLAFLPREVIEWPHYSICALHEIGHT, op, value);
  }
  bool CapAFLScanPhysicalArea(CapOp op, tag_EF_RECT* value) override {
    return iif::CapPhysicalArea(session_, CAP_OLAFLSCANPHYSICALWIDTH, CAP_OLAFLSCANPHYSICALHEIGHT, op, value);
  }
  bool CapAFLMountPhysicalArea(CapOp op, tag_EF_RECT* value) override {
    return iif::CapPhysicalArea(session_, CAP_OLAFLMOUNTPHYSICALWIDTH, CAP_OLAFLMOUNTPHYSICALHEIGHT, op, value);
  }
  bool CapOlAFLLoaded(CapOp op, bool* value) override { return Use(kOlAFLLoaded, op, value); }
  bool CapLidFilmType(CapOp op, std::uint16_t* value) override { return Use(kLidFilmType, op, value); }
  bool CapExposureLevel(CapOp op, std::uint16_t* value) override { return Use(kExposureLevel, op, value); }
  bool CapSetLightPath(std::uint32_t sourceClass) override { return iif::CapSetLightPath(session_, sourceClass); }
  bool CapLightPath(CapOp op, void* value) override { return Use(kLightPath, op, value); }
  bool CapVartoRefResolution(CapOp op, void* value) override { return Use(kVartoRefResolution, op, value); }
  bool CapVartoFilmResolution(CapOp op, void* value) override { return Use(kVartoFilmResolution, op, value); }
  bool CapVartoPreviewInfo(CapOp op, tag_EF_VARTOPREVIEWINFO* value) override {
    return iif::CapVartoPreviewInfo(session_, op, value);
  }
  bool CapDetectFilmHolder(CapOp op, tag_EF_DETECTFILMHOLDER* value) override {
    return iif::CapDetectFilmHolder(session_, op, value);
  }
  bool CapDetectImageInfo(CapOp op, tag_EF_DETECTIMAGEINFO* value) override {
    return iif::CapDetectImageInfo(session_, op, value);
  }
  bool CapCalcMargin(CapOp op, tag_EF_CALCMARGIN* value) override { return iif::CapCalcMargin(session_, op, value); }
  bool CapSetupExtractImage(CapOp op, tag_EF_SETUPEXTRACTIMAGE* value) override {
    return iif::CapSetupExtractImage(session_, op, value);
  }
  bool CapExtractImage(CapOp op, tag_EF_EXTRACTIMAGE* value) override {
    return iif::CapExtractImage(session_, op, value);
  }
  bool CapAutoLocation(CapOp op, tag_EF_AUTOLOCATION* value) override {
    return iif::CapAutoLocation(session_, op, value);
  }
  bool CapDuplex(CapOp op, std::uint32_t* value) override { return Use(kDuplex, op, value); }
  bool CapKemri(CapOp op, std::uint16_t* value) override { return Use(kKemri, op, value); }
  bool CapBLCLevel(CapOp op, void* value) override { return Use(kBLCLevel, op, value); }
  bool CapCEType(CapOp op, void* value) override { return Use(kCEType, op, value); }
  bool CapADFSupportedMinHeight(CapOp op, double* value) override { return Use(kADFSupportedMinHeight, op, value); }
  bool CapADFSupportedMinWidth(CapOp op, double* value) override { return Use(kADFSupportedMinWidth, op, value); }
  bool CapUnits(CapOp op, std::uint16_t* value) override { return Use(kUnits, op, value); }
  bool CapAutoDeskew(CapOp op, bool* value) override { return Use(kAutoDeskew, op, value); }
  bool CapOlPreviewRotationCCW(CapOp op, bool checkFeeder, bool* value) override {
    return iif::CapOlPreviewRotationCCW(session_, op, checkFeeder, value);
  }
  bool CapOlPossibleMaxFrame(CapOp op, tag_EF_FRECT* value) override { return Use(kOlPossibleMaxFrame, op, value); }
  bool CapOlPDFEncryption(CapOp op, bool* value) override { return Use(kOlPDFEncryption, op, value); }
  bool CapFeederEnable(CapOp op, bool* value) override { return Use(kFeederEnable, op, value); }
  bool CapDuplexEnable(CapOp op, bool* value) override { return Use(kDuplexEnable, op, value); }
  bool CapOLFeederType(CapOp op, std::uint32_t* value) override { return Use(kOLFeederType, op, value); }
  bool CapOlFlatbedAlignment(CapOp op, void* value) override { return Use(kOlFlatbedAlignment, op, value); }
  bool CapOlVBI(CapOp op, bool* value) override { return Use(kOlVBI, op, value); }
  bool CapUIModeResReference(CapOp op, std::uint16_t* value) override { return Use(kUIModeResReference, op, value); }
  bool CapOlOCRParameterSearch(CapOp op, bool* value) override { return Use(kOlOCRParameterSearch, op, value); }
  bool CapAAS(CapOp op, void* value) override { return Use(kAAS, op, value); }
  bool CapOlSuppressDeviceError(CapOp op, bool* value) override { return Use(kOlSuppressDeviceError, op, value); }
  bool GetRGBCompositeRatio(CapOp op, tag_EF_RGBRATIO* value) override {
    return iif::GetRGBCompositeRatio(session_, op, value);
  }
  bool CapOlDDEParaID(CapOp op, std::uint32_t* value) override { return Use(kOlDDEParaID, op, value); }

 protected:
  explicit CommonCIF(Dialect dialect)
      : session_(dialect, [this](TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
          return this->CallDSEntry(dg, dat, msg, data);
        }) {}
  CommonCIF(const CommonCIF&) = delete;
  CommonCIF& operator=(const CommonCIF&) = delete;

  template <class Value>
  bool Use(const Capability& cap, CapOp op, Value* value) {
    return Negotiate(session_, cap, op, value);
  }

  Session session_;

 private:
  TW_IDENTITY* application_ = nullptr;
  DSENTRYPROC entry_ = nullptr;
  CDataSource sources_;
};

}  // namespace iif
