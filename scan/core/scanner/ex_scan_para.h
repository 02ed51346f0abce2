// The engine's own copy of a request. The accessors take it that Initialize has succeeded.
#pragma once

#include <span>

#include "scan/core/api/scan_para.h"

class CExScanPara : public CScanPara {
 public:
  CExScanPara& operator=(const CScanPara& source) override {
    CScanPara::operator=(source);
    return *this;
  }

  ::OptionType GetOptionType() const { return OptionType; }
  ::FilmType GetFilmType() const { return FilmType; }
  bool IsMulti() const { return Multi; }
  bool IsPreview() const { return Preview; }
  bool IsIndicator() const { return Indicator; }
  bool IsMirror() const { return Mirror; }
  bool IsUserInterface() const { return UserInterface; }
  std::int16_t GetPageCount() const { return PageCount; }
  PMProgressProc GetProgressCallback() const { return ProgressCallback; }
  void* GetWindowHandle() const { return WindowHandle; }
  bool IsSuppressDeviceError() const { return SuppressDeviceError; }
  std::uint32_t GetQuietMode() const { return QuietMode; }
  std::uint16_t GetNumFrame() const { return NumFrame; }
  std::uint16_t GetCurrentNum() const { return CurrentNum; }
  bool GetAutoDeskew() const { return AutoDeskew; }
  bool GetStandAloneStarted() const { return StandAloneStarted; }
  bool GetExecFC() const { return ExecFC; }

  bool IsColorSmooth() const { return ColorPara->ColorSmooth; }
  std::uint32_t GetPixelType() const { return ColorPara->PixelType; }
  PixelDepthType GetPixelDepth() const { return ColorPara->PixelDepth; }
  PixelFlavorType GetPixelFlavorType() const { return ColorPara->PixelFlavorType; }
  BitDepthType GetBitDepth() const { return ColorPara->BitDepth; }
  std::uint32_t GetHalfToneType() const { return ColorPara->HalfToneType; }
  std::uint32_t GetDropOutType() const { return ColorPara->DropOutType; }
  ScanSpeedType GetScanSpeedType() const { return ColorPara->ScanSpeedType; }
  std::uint32_t GetMonoOptionType() const { return ColorPara->MonoOptionType; }
  std::int32_t GetThreshold() const { return ColorPara->Threshold; }
  const GammaStruct& GetGammaTable() const { return ColorPara->GammaTable; }
  std::uint32_t GetGammaType() const { return ColorPara->GammaType; }
  double GetScreenGamma() const { return ColorPara->ScreenGamma; }
  std::int32_t GetBrightness() const { return ColorPara->Brightness; }
  std::int32_t GetContrast() const { return ColorPara->Contrast; }
  std::uint16_t GetExposureLevel() const { return ColorPara->ExposureLevel; }
  std::uint32_t GetColorCorrectionType() const { return ColorPara->ColorCorrectionType; }
  const ColorStruct& GetColorCorrection() const { return ColorPara->ColorMatrix; }
  std::uint32_t GetCEType() const { return ColorPara->CEType; }

  double GetOffsetX() const { return SizePara->OffsetX; }
  double GetOffsetY() const { return SizePara->OffsetY; }
  double GetScanAreaX() const { return SizePara->ScanAreaX; }
  double GetScanAreaY() const { return SizePara->ScanAreaY; }
  std::uint32_t GetResolutionX() const { return SizePara->ResolutionX; }
  std::uint32_t GetResolutionY() const { return SizePara->ResolutionY; }
  std::uint32_t GetScaleX() const { return SizePara->ScaleX; }
  std::uint32_t GetScaleY() const { return SizePara->ScaleY; }
  double GetDoubleResolutionX() const { return SizePara->DoubleResolutionX; }
  double GetDoubleResolutionY() const { return SizePara->DoubleResolutionY; }
  std::int32_t GetOffsetXPixel() const { return SizePara->OffsetXPixel; }
  std::int32_t GetOffsetYPixel() const { return SizePara->OffsetYPixel; }
  std::int32_t GetScanAreaXPixel() const { return SizePara->ScanAreaXPixel; }
  std::int32_t GetScanAreaYPixel() const { return SizePara->ScanAreaYPixel; }
  bool HasPixelFrame() const { return GetScanAreaXPixel() >= 1 && GetScanAreaYPixel() >= 1; }

  // Resolution times scale: the resolution of the delivered image.
  std::uint32_t GetEffectiveResolutionX() const { return Scaled(GetResolutionX(), GetScaleX()); }
  std::uint32_t GetEffectiveResolutionY() const { return Scaled(GetResolutionY(), GetScaleY()); }

  std::uint32_t GetResizeResolutionX() const { return ResizePara->ResizeResolutionX; }
  std::uint32_t GetResizeResolutionY() const { return ResizePara->ResizeResolutionY; }
  double GetDoubleResizeResolutionX() const { return ResizePara->DoubleResizeResolutionX; }
  double GetDoubleResizeResolutionY() const { return ResizePara->DoubleResizeResolutionY; }
  void SetResizeResolutionX(std::uint32_t dpi) { ResizePara->ResizeResolutionX = dpi; }
  void SetResizeResolutionY(std::uint32_t dpi) { ResizePara->ResizeResolutionY = dpi; }
  void SetDoubleResizeResolutionX(double dpi) { ResizePara->DoubleResizeResolutionX = dpi; }
  void SetDoubleResizeResolutionY(double dpi) { ResizePara->DoubleResizeResolutionY = dpi; }

  bool IsFocus() const { return FocusPara->Focus; }
  std::int16_t GetFocusPosition10() const { return FocusPara->FocusPosition10; }

  bool IsSKSkew() const { return IPPara->SkewPara->SKSkew; }
  std::uint32_t GetSKTopPoint() const { return IPPara->SkewPara->SKTopPoint; }
  std::uint32_t GetSKLeftPoint() const { return IPPara->SkewPara->SKLeftPoint; }
  std::int32_t GetSKActualImgW() const { return IPPara->SkewPara->SKActualImgW; }
  std::int32_t GetSKActualImgH() const { return IPPara->SkewPara->SKActualImgH; }
  std::int32_t GetSKTangentX() const { return IPPara->SkewPara->SKTangentX; }
  std::int32_t GetSKTangentY() const { return IPPara->SkewPara->SKTangentY; }
  double GetSKTheta() const { return IPPara->SkewPara->SKTheta; }

  RotateType GetRotateType() const { return IPPara->OrientationPara->RotateType; }
  bool GetBackSideImgUpsideDown() const { return IPPara->OrientationPara->BackSideImgUpsideDown; }
  bool SetRotateType(RotateType type);

  bool IsMoire() const { return IPPara->MoirePara->Moire; }
  DescreeningLevel GetDescreeningLevel() const { return IPPara->MoirePara->DescreeningLevel; }
  bool IsUSM() const { return IPPara->USMPara->USM; }
  USMLevel GetUSMLevel() const { return IPPara->USMPara->USMLevel; }
  std::uint32_t GetUSMRadius() const { return IPPara->USMPara->USMRadius; }
  std::uint32_t GetUSMStrength() const { return IPPara->USMPara->USMStrength; }
  std::uint32_t GetUSMClipping() const { return IPPara->USMPara->USMClipping; }
  bool IsDustRemove() const { return IPPara->DustRemovePara->DustRemove; }
  DustRemoveLevel GetDustRemoveLevel() const { return IPPara->DustRemovePara->DustRemoveLevel; }
  bool IsGrainReduction() const { return IPPara->GrainReductionPara->GrainReduction; }
  GrainReductionLevel GetGrainReductionLevel() const { return IPPara->GrainReductionPara->GrainReductionLevel; }
  std::uint32_t GetKemriType() const { return IPPara->KemriPara->KemriType; }
  BLCLevel GetBLCLevel() const { return IPPara->BLCPara->BLCLevel; }
  std::uint32_t GetAASMode() const { return IPPara->AASPara->AASMode; }
  std::uint32_t GetDICEType() const { return IPPara->DICEPara->DICEType; }
  std::int32_t GetPrintICELevel() const { return IPPara->DICEPara->PrintICELevel; }
  std::int32_t GetFilmICELevel() const { return IPPara->DICEPara->FilmICELevel; }
  bool IsVBI() const { return IPPara->VBIPara->VBI; }
  bool IsCMM() const { return IPPara->CMMPara->CMM; }

  // Each leaves a terminated text, and answers false when the whole of it does not fit.
  bool GetCMMSource(std::span<char> name) const { return CopyText(IPPara->CMMPara->CMMSource, name); }
  bool GetCMMTarget(std::span<char> name) const { return CopyText(IPPara->CMMPara->CMMTarget, name); }
  bool GetIndicatorString(std::span<char> text) const { return CopyText(IndicatorString, text); }

 private:
  static std::uint32_t Scaled(std::uint64_t resolution, std::uint32_t scale) {
    return static_cast<std::uint32_t>(resolution * scale / 100);
  }
  static bool CopyText(std::span<const char> from, std::span<char> to);
};
