// DG_IMAGE: what describes and shapes an image, the scan request made from the capabilities, and the transfers.
#pragma once

#include "scan/twain/triplets/ctrl_triplet.h"

class CImgTriplet : public CCtrlTriplet {
 public:
  TW_UINT16 EntryPoint(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;
  Condition BuildScanParameterForZudScanArea(CScanPara& out) override;

 protected:
  // Answers the DG_IMAGE triplets, which need an open source.
  virtual TW_UINT16 ImageEntry(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

  Condition OpenDS(const TW_IDENTITY& origin, const TW_IDENTITY& source) override;

  // Fills `para_` afresh.
  virtual Condition BuildScanParameter();

  // The steps of a transfer that a run of frames adds to. The first answers a return code.
  virtual TW_UINT16 InitTransfer() = 0;
  virtual void ImageDone() = 0;

  ColorStruct GetRedCorrectionMatrix() const;
  FilmType GetFilmTypeFromCap() const { return FromCap<FilmType>(CAP_OLFILMTYPE); }

  // Concludes a triplet that has one message, and data for `work` to work on.
  template <typename Layer, typename Record>
  TW_UINT16 Serve(TW_UINT16 expected, TW_UINT16 msg, TW_MEMREF data, Condition (Layer::*work)(Record&)) {
    if (msg != expected) return Conclude(TWCC_BADPROTOCOL);
    return Conclude(data ? (static_cast<Layer*>(this)->*work)(*static_cast<Record*>(data)) : TWCC_BUMMER);
  }

  CScanPara para_;

 private:
  // img_triplet.cpp
  TW_UINT16 ImageInfoMsg(TW_UINT16 msg, TW_IMAGEINFO* info);
  Condition BuildImageInfo() override;
  void MeasureImage(OptionType option, const ScanSize& size);
  Condition ImageLayoutMsg(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
  Condition GetPalette(TW_PALETTE8& palette);
  Condition SetSkewInformation(const TWOL_LOCATIONDATA& location);
  Condition ImageUSMParamMsg(TW_UINT16 msg, TWOL_USMPARAM* param);

  // color_triplets.cpp
  Condition ImageRGBResponseMsg(TW_UINT16 msg, TW_RGBRESPONSE* response);
  Condition SetLUTWithGlimra3(const TWOL_AUTOEXPOSURE& request);
  Condition ImageRgbMatrixMsg(TW_UINT16 msg, TWOL_RGBMATRIX* matrix);
  Condition ComputeRgbMatrix(bool withRestoration, TWOL_RGBMATRIX& result);
  Condition AnswerRedCorrectionMatrix(TWOL_RGBMATRIX& matrix);
  Condition SetColorSmooth(const TWOL_COLORSMOOTHING& request);
  AutoExposurePara MakeAutoExposurePara(std::uint16_t filmCode) const;
  FilmType FilmInLightPath() const { return caps_.IsTransmissive() ? GetFilmTypeFromCap() : FilmType::kReflective; }
  ColorStruct WithPrintColorAccord(const ColorStruct& matrix) const;

  // scan_parameters.cpp
  void BuildScanColorPara();
  GammaStruct ChooseToneTables(bool thresholding);
  void SetupColor();
  Condition BuildScanSizePara();
  void BuildProcessingPara();
  void BuildCMMPara();
  void BuildSkewPara();

  // transfers.cpp
  TW_UINT16 ImageMemXferMsg(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer);
  TW_UINT16 ImageNativeXferMsg(TW_UINT16 msg, TW_HANDLE* handle);
  Condition CheckTransfer(TW_UINT16 msg, const void* data, OptionType& option) const;
  void EnterTransfer();
  TW_UINT16 SetUpImage();

  static constexpr TWOL_USMPARAM kDefaultUSM{.Strength = 200, .Radius = 8, .Clipping = 3};

  // What the host has set, for the scans that ask for it.
  GammaStruct response_;
  ColorStruct matrix_{};
  TWOL_LOCATIONDATA skew_{};
  TWOL_USMPARAM usm_ = kDefaultUSM;
};

constexpr bool IsFilmUnit(OptionType option) { return option != OptionType::kFlatbed && !IsFeeder(option); }

// Bends each tone table by the exponent that stands for its channel on the matrix's diagonal.
GammaStruct CorrectReddishGamma(const GammaStruct& tables, const ColorStruct& redCorrection);
