// The operations that both layouts of IIF share. Callers reach them by position, so their order is the interface.
//
// An operation answers false and leaves the reason in GetLastError(). Where its value is a `void*`, the comment says
// what that stands for:
//
//   List          kGet takes the address of a Handle, and stores a tag_EF_ENUMUINT32 there for the caller to dispose of
//   16, 32 bits   the other operations take the address of a variable of that width
//   set by value  kSet takes ByValue(code) in place of an address
//
// ../capabilities.h lists which CapOp each operation accepts.
#pragma once

#include <cstdint>

#include "scan/iif/api/errors.h"
#include "scan/iif/api/records.h"
#include "scan/iif/api/transfer.h"

enum class CapOp : std::uint16_t { kGet, kGetCurrent, kGetDefault, kSet, kReset };

inline void* ByValue(std::uint32_t code) { return reinterpret_cast<void*>(std::uintptr_t{code}); }

namespace iif {

// Slots 0 to 90.
class FirstBlock {
 public:
  // The identities must outlive the session. A CIF calls `entry`, whose source is open already; a CIFApp opens the
  // source that has the ProductName of `source`.
  virtual bool StartProc(void* context, TW_IDENTITY* source, TW_IDENTITY* application, DSENTRYPROC entry) = 0;
  virtual bool EndProc() = 0;
  // Enables the source. StartScan then transfers all images of the job to `callback`, and EndScan disables it.
  virtual bool PrepareScan(void* window, StripCallback callback) = 0;
  virtual bool StartScan() = 0;
  virtual bool EndScan() = 0;
  virtual TW_UINT16 ProcessEvent(TW_EVENT* event) = 0;

  virtual bool CapDocumentSource(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapImageType(CapOp op, void* value) = 0;       // List; set by value.
  virtual bool CapBrightness(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapContrast(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapGamma(CapOp op, double* value) = 0;
  virtual bool CapHalftone(CapOp op, void* value) = 0;     // List of names; set takes one as it is listed.
  virtual bool CapOrientation(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapMirror(CapOp op, bool* value) = 0;
  virtual bool CapThreshold(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapPhysicalArea(CapOp op, tag_EF_RECT* value) = 0;  // In inches, which become the unit.
  virtual bool CapXferMech(CapOp op, void* value) = 0;             // List; set by value.
  virtual bool CapXResolution(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapYResolution(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapXNativeResolution(CapOp op, double* value, std::uint16_t lightPath) = 0;
  virtual bool CapYNativeResolution(CapOp op, double* value) = 0;
  virtual bool CapXScaling(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapYScaling(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapIndicators(CapOp op, bool* value) = 0;
  virtual bool CapPixelFlavor(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapAutoFocus(CapOp op, bool* value) = 0;
  virtual bool CapCMM(CapOp op, bool* value) = 0;
  virtual bool CapCMMSource(CapOp op, char* value) = 0;  // 130 bytes.
  virtual bool CapCMMTarget(CapOp op, char* value) = 0;  // 130 bytes.
  virtual bool CapXferCount(CapOp op, std::int32_t* value) = 0;
  virtual bool CapTPUType(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapFeederLoaded(CapOp op, bool* value) = 0;
  virtual bool CapFeederOrder(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapCommandLevel(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapModelID(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapModelName(CapOp op, char* value) = 0;  // 34 bytes.
  virtual bool CapStartButtonEnabled(CapOp op, bool* value) = 0;
  virtual bool CapTableArrangement(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapProgress(CapOp op, std::uint32_t* value) = 0;  // Set: `value` is itself a PMProgressProc.
  virtual bool CapProductName(CapOp op, char* value) = 0;        // 34 bytes.
  virtual bool CapUIMode(CapOp op, tag_EF_UIMODE* value) = 0;
  virtual bool CapUserInterface(CapOp op, bool* value) = 0;
  virtual bool CapColorCorrection(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapDescreening(CapOp op, bool* value) = 0;
  virtual bool CapDescreeningLevel(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapMaxResForDescreening(CapOp op, double* value) = 0;
  virtual bool CapDraftscan(CapOp op, bool* value) = 0;
  virtual bool CapExposuremode(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapFocus(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapLUT1(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapLUT2(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapUnsharpMask(CapOp op, bool* value) = 0;
  virtual bool CapUnsharpMaskLevel(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapUnsharpMaskParam(CapOp op, tag_EF_USMPARAM* value) = 0;
  virtual bool CapBackSideImgUpSideDown(CapOp op, bool* value) = 0;
  virtual bool CapScreenGamma(CapOp op, tag_EF_RANGE* value) = 0;
  virtual bool CapPrintColorAccord(CapOp op, bool* value) = 0;
  virtual bool CapDustRemove(CapOp op, bool* value) = 0;
  virtual bool CapDustRemoveLevel(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapPhotoRestoration(CapOp op, bool* value) = 0;
  virtual bool CapColorAdjustment(CapOp op, bool* value) = 0;
  virtual bool CapDigitalICE(CapOp op, bool* value) = 0;
  virtual bool CapDigitalICELevel(CapOp op, void* value) = 0;  // List; 32 bits; set by value.
  virtual bool CapMaxResForDigitalICE(CapOp op, double* value) = 0;
  virtual bool CapGrainReduction(CapOp op, bool* value) = 0;
  virtual bool CapGrainReductionLevel(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapIndicatorString(CapOp op, char* value) = 0;      // 34 bytes.
  virtual bool CapAutoFeed(CapOp op, bool* value) = 0;
  virtual bool CapFeedPage(CapOp op, bool* value) = 0;
  virtual bool CapClearPage(CapOp op, bool* value) = 0;
  virtual bool CapLightSource(CapOp op, void* value) = 0;  // List; set by value.
  virtual bool CapFilter(CapOp op, void* value) = 0;       // List; set by value.
  virtual bool CapFeederThumbnailEnabled(CapOp op, bool* value) = 0;
  virtual bool CapFeederAlignment(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapDraftModeSupport(CapOp op, bool* value) = 0;
  virtual bool CapProcessEvent(tag_EF_EVENT* event) = 0;
  virtual bool CapScanArea(CapOp op, tag_EF_RECT* area, std::int16_t unit) = 0;
  virtual bool CapAutoLayout(CapOp op, bool* value) = 0;
  virtual bool CapRgbResponse(CapOp op, std::uint8_t* value) = 0;  // 256 red, 256 green, 256 blue.
  virtual bool CapAutoExposure(CapOp op, EF_AUTOEXPOSURE* value) = 0;
  virtual bool CapRgbMatrix(CapOp op, double* value) = 0;  // Nine, row by row.
  virtual bool CapHardwareInfo(CapOp op, tag_EF_HARDWAREINFO* value) = 0;
  virtual TW_UINT16 CapEvent(CapOp op, tag_EF_EVENT* event) = 0;
  virtual TW_UINT16 CapOlEvent(CapOp op, tag_EF_EVENT* event) = 0;
  virtual bool CapSkew(CapOp op, bool* value) = 0;
  virtual bool CapSkewInfo(CapOp op, tag_EF_LOCATIONDATA* value) = 0;
  virtual bool CapColorSmoothing(CapOp op, bool* value) = 0;
  virtual bool CapColorSmoothingInfo(CapOp op, tag_EF_COLORSMOOTHING* value) = 0;
  virtual bool CapRedCorrectionMatrix(CapOp op, double* value) = 0;  // Likewise nine.
  virtual bool CapSettingFrame(CapOp op, tag_EF_SETTINGFRAME* value) = 0;

  virtual IFError GetLastError() = 0;

 protected:
  ~FirstBlock() = default;
};

// 49 slots, which follow those of `Before`.
template <class Before>
class SecondBlock : public Before {
 public:
  // Lists the installed data sources. All names are length-prefixed, and those handed out fill kSourceNameSize bytes.
  // Without `ownScannersOnly` the model names stay empty, and without `standAloneOnly` the product names.
  virtual bool CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly) = 0;
  virtual std::int32_t GetDataSourceNum() = 0;
  virtual void GetProductName(std::int32_t index, char* productName) = 0;
  virtual void GetDSFileName(std::int32_t index, char* fileName) = 0;  // Without ".ds".
  virtual void GetModelName(const char* productName, char* modelName) = 0;
  virtual std::int16_t GetDataSourceIndex(const char* productName) = 0;  // -1 when it is not listed.

  virtual bool CapNegaModeSupport(CapOp op, bool* value) = 0;
  virtual bool CapHolderType(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapFilmSize(CapOp op, std::uint16_t* value, void* list) = 0;
  virtual bool GetUSMInfo(CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                          tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base) = 0;
  virtual bool GetUSMInfoEx(CapOp op, std::uint16_t resolution, std::uint16_t level, std::uint16_t filmType,
                            tag_EF_USMPARAM* usm, tag_EF_EF_REVISEBASEPARM* base, EF_CLIPPINGPARM* clip) = 0;
  virtual bool CapAFLEnabled(CapOp op, bool* value) = 0;
  virtual bool CapAFLPreviewPhysicalArea(CapOp op, tag_EF_RECT* value) = 0;
  virtual bool CapAFLScanPhysicalArea(CapOp op, tag_EF_RECT* value) = 0;
  virtual bool CapAFLMountPhysicalArea(CapOp op, tag_EF_RECT* value) = 0;
  virtual bool CapOlAFLLoaded(CapOp op, bool* value) = 0;
  virtual bool CapLidFilmType(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapExposureLevel(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapSetLightPath(std::uint32_t sourceClass) = 0;
  virtual bool CapLightPath(CapOp op, void* value) = 0;            // 16 bits.
  virtual bool CapVartoRefResolution(CapOp op, void* value) = 0;   // A tag_EF_ARRAY of tag_EF_FIX32.
  virtual bool CapVartoFilmResolution(CapOp op, void* value) = 0;  // Likewise.
  virtual bool CapVartoPreviewInfo(CapOp op, tag_EF_VARTOPREVIEWINFO* value) = 0;
  virtual bool CapDetectFilmHolder(CapOp op, tag_EF_DETECTFILMHOLDER* value) = 0;
  virtual bool CapDetectImageInfo(CapOp op, tag_EF_DETECTIMAGEINFO* value) = 0;
  virtual bool CapCalcMargin(CapOp op, tag_EF_CALCMARGIN* value) = 0;
  virtual bool CapSetupExtractImage(CapOp op, tag_EF_SETUPEXTRACTIMAGE* value) = 0;
  virtual bool CapExtractImage(CapOp op, tag_EF_EXTRACTIMAGE* value) = 0;
  virtual bool CapAutoLocation(CapOp op, tag_EF_AUTOLOCATION* value) = 0;
  virtual bool CapDuplex(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapKemri(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapBLCLevel(CapOp op, void* value) = 0;  // List; 32 bits.
  virtual bool CapCEType(CapOp op, void* value) = 0;    // List; 32 bits.
  virtual bool CapADFSupportedMinHeight(CapOp op, double* value) = 0;
  virtual bool CapADFSupportedMinWidth(CapOp op, double* value) = 0;
  virtual bool CapUnits(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapAutoDeskew(CapOp op, bool* value) = 0;
  virtual bool CapOlPreviewRotationCCW(CapOp op, bool checkFeeder, bool* value) = 0;
  virtual bool CapOlPossibleMaxFrame(CapOp op, tag_EF_FRECT* value) = 0;
  virtual bool CapOlPDFEncryption(CapOp op, bool* value) = 0;
  virtual bool CapFeederEnable(CapOp op, bool* value) = 0;
  virtual bool CapDuplexEnable(CapOp op, bool* value) = 0;
  virtual bool CapOLFeederType(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapOlFlatbedAlignment(CapOp op, void* value) = 0;  // 32 bits.
  virtual bool CapOlVBI(CapOp op, bool* value) = 0;
  virtual bool CapUIModeResReference(CapOp op, std::uint16_t* value) = 0;
  virtual bool CapOlOCRParameterSearch(CapOp op, bool* value) = 0;
  virtual bool CapAAS(CapOp op, void* value) = 0;  // List; 16 bits.
  virtual bool CapOlSuppressDeviceError(CapOp op, bool* value) = 0;

 protected:
  ~SecondBlock() = default;
};

}  // namespace iif
