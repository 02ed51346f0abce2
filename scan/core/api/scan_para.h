// One acquisition request, built by the TWAIN layer and handed to the engine by pointer.
//
//   CScanPara para;
//   para.CreateInstance();
//   if (!para.Initialize()) return outOfMemory;
//   para.SizePara->ResolutionX = 300;
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "scan/core/api/records.h"

struct ColorPara {
  bool ColorSmooth = false;
  std::uint32_t PixelType = TWPT_RGB;
  PixelDepthType PixelDepth = PixelDepthType::kColor24;
  ::PixelFlavorType PixelFlavorType{};
  BitDepthType BitDepth = BitDepthType::k8;
  std::uint32_t HalfToneType = 0;
  std::uint32_t DropOutType = 0;
  ::ScanSpeedType ScanSpeedType{};
  std::uint32_t MonoOptionType = 0;
  std::int32_t Threshold = -1;
  GammaStruct GammaTable = GammaStruct::Identity();
  std::uint32_t GammaType = 3;
  double ScreenGamma = 1.8;
  std::int32_t Brightness = 0;
  std::int32_t Contrast = 0;
  std::uint16_t ExposureLevel = 0;
  std::uint32_t ColorCorrectionType = 0;
  ColorStruct ColorMatrix = kIdentityMatrix;
  std::uint32_t CEType = 0;  // colour filter, 0 off
};

struct SizePara {
  double OffsetX = 0, OffsetY = 0, ScanAreaX = 0, ScanAreaY = 0;  // inches
  std::uint32_t ResolutionX = 0, ResolutionY = 0;
  std::uint32_t ScaleX = 0, ScaleY = 0;                 // percent
  double DoubleResolutionX = 0, DoubleResolutionY = 0;  // 0: not given
  std::int32_t OffsetXPixel = 0, OffsetYPixel = 0;      // all four 0: not given
  std::int32_t ScanAreaXPixel = 0, ScanAreaYPixel = 0;
  bool AutoLayout = false;
};

// The resolution that the scanner really scans at; the engine fills it.
struct ResizePara {
  std::uint32_t ResizeResolutionX = 0, ResizeResolutionY = 0;
  double DoubleResizeResolutionX = 0, DoubleResizeResolutionY = 0;
};

struct FocusPara {
  bool Focus = false;
  std::int16_t FocusPosition10 = 0;
};

struct MoirePara {
  bool Moire = false;
  ::DescreeningLevel DescreeningLevel{};
};

struct USMPara {
  bool USM = false;
  ::USMLevel USMLevel{};
  std::uint32_t USMRadius = 0, USMStrength = 0, USMClipping = 0;
};

struct CMMPara {
  bool CMM = false;
  std::array<char, 256> CMMSource{}, CMMTarget{};  // profile names, zero-terminated
};

struct OrientationPara {
  ::RotateType RotateType{};
  bool BackSideImgUpsideDown = false;
};

struct SkewPara {
  bool SKSkew = false;
  std::uint16_t SKWord = 0;
  std::uint32_t SKTopPoint = 0, SKLeftPoint = 0;
  std::int32_t SKValue3 = 0, SKValue4 = 0;
  std::int32_t SKActualImgW = 0, SKActualImgH = 0, SKTangentX = 0, SKTangentY = 0;
  double SKTheta = 0;
};

struct DustRemovePara {
  bool DustRemove = false;
  ::DustRemoveLevel DustRemoveLevel{};
};

struct DICEPara {
  std::uint32_t DICEType = 0;  // infrared cleaning: 0 off, 1 prints, 2 film
  std::int32_t PrintICELevel = 0, FilmICELevel = 0;
};

struct GrainReductionPara {
  bool GrainReduction = false;
  ::GrainReductionLevel GrainReductionLevel{};
};

struct KemriPara {
  std::uint32_t KemriType = 0;  // document enhancement, 0 off
};

struct BLCPara {
  ::BLCLevel BLCLevel{};
};

struct VBIPara {
  bool VBI = false;
};

struct AASPara {
  std::uint32_t AASMode = 0;  // area segmentation, 0 off
};

struct IPPara {
  std::unique_ptr<::MoirePara> MoirePara;
  std::unique_ptr<::USMPara> USMPara;
  std::unique_ptr<::CMMPara> CMMPara;
  std::unique_ptr<::OrientationPara> OrientationPara;
  std::unique_ptr<::SkewPara> SkewPara;
  std::unique_ptr<::DustRemovePara> DustRemovePara;
  std::unique_ptr<::DICEPara> DICEPara;
  std::unique_ptr<::GrainReductionPara> GrainReductionPara;
  std::unique_ptr<::KemriPara> KemriPara;
  std::unique_ptr<::BLCPara> BLCPara;
  std::unique_ptr<::VBIPara> VBIPara;
  std::unique_ptr<::AASPara> AASPara;
};

// The top-level values of a request; assignment copies all of them.
struct ScanPara {
  ::OptionType OptionType{};
  ::FilmType FilmType = ::FilmType::kReflective;
  bool Multi = false;  // both sides of each sheet
  bool Preview = false;
  bool Indicator = true;  // the engine shows its own progress window
  bool Mirror = false;
  bool UserInterface = false;
  std::int16_t PageCount = 0;
  PMProgressProc ProgressCallback = nullptr;  // used without the indicator
  void* WindowHandle = nullptr;
  std::uint16_t NumFrame = 1;
  std::uint16_t CurrentNum = 1;
  std::array<char, 64> IndicatorString{};
  bool ExecFC = false;  // fringe correction
  bool AutoDeskew = false;
  bool StandAloneStarted = true;
  bool SuppressDeviceError = false;
  std::uint32_t QuietMode = 0;
};

class CScanPara : public ScanPara {
 public:
  CScanPara() = default;
  CScanPara(const CScanPara&) = delete;
  virtual ~CScanPara();

  // Allocates every sub-block, or none: a failure shows as Initialize answering false.
  virtual void CreateInstance();
  virtual void ReleaseInstance() { Release(); }
  // Puts everything to its default except ExecFC and the target profile name, and drops the chain.
  virtual bool Initialize();
  // Copies contents, not the chain. Both blocks must have passed Initialize.
  virtual CScanPara& operator=(const CScanPara& source);

  bool InitColorPara();
  bool InitMoirePara();
  void Release();

  std::unique_ptr<::ColorPara> ColorPara;
  std::unique_ptr<::SizePara> SizePara;
  std::unique_ptr<::ResizePara> ResizePara;
  std::unique_ptr<::IPPara> IPPara;
  std::unique_ptr<::FocusPara> FocusPara;
  std::unique_ptr<CScanPara> NextFrame;  // the rest of a run of film frames

 private:
  bool HasAllBlocks() const;
};
