// The one scanner class that is instantiated. It binds the driver, and adds what needs the auto-exposure and the
// colour-reduction library.
#pragma once

#include "scan/core/multipass/vbi_scanner.h"
#include "scan/imageproc/api/correction_libraries.h"

class CExtScanner final : public CVBIScanner {
 public:
  ~CExtScanner() override;

  ScErrCode DoMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) override;
  ScErrCode DoColorMatrixConv(const AutoExposurePara* request, double* in, double* out) override;
  ScErrCode DoGetLastAutoExposureResult(Glimra3_PARA* result);
  bool SetExposureLevel(std::uint16_t level);

  // Learns the page's colours from its preview, for every scan from now on that asks for colour smoothing.
  ScErrCode DoSetColorSmoothing(const ColorSmoothingPara* request) override;

  bool KillProgress();
  void DeleteTempFolder();

  std::uint32_t GetBytesPerRow(std::uint32_t width, std::uint32_t bitsPerPixel,
                               ImageAlignment alignment = ImageAlignment::kByte) const override;

 private:
  bool LoadPmddLib() override;
  void FreePmddLib() override { driverBundle_ = {}; }
  bool CheckFilesExist() override;
  ScErrCode DoBackgroundRemove(const TW_IMAGEINFO* info, std::uint8_t* image, const GammaStruct* gamma) override;
  void DeleteColReduction() override;
  Memory CreateMemory(std::size_t size) override;

  // A wrapper whose library could not be bound stays, and refuses every call.
  bool LoadGlimra3Lib();
  void FreeGlimra3Lib() { glimra_.reset(); }
  bool LoadWXVARTOLib();
  void FreeWXVARTOLib() { varto_.reset(); }

  Glimra3_PARA ExposureRequest(const AutoExposurePara& request) const;
  ColorStruct RedCorrection(FilmType film) const;

  platform::BundlePtr driverBundle_;
  std::unique_ptr<CWxGlimra3> glimra_;
  std::unique_ptr<CWxExtVarto> varto_;
  std::uint16_t exposureLevel_ = 0;
};
