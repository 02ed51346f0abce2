// The chain of processing stages that every band of a scan passes.
//
//   IImgProcess* chain = CreateImgPrcs();
//   chain->Initialize(&info, false);
//   for each band:  read chain->GetSendInLine(lines) lines into `in`;  chain->ImageProcess(in, out);
//   chain->Release();
#pragma once

#include <array>
#include <cstdint>

#include "imaging/filters/api/filter_kit.h"
#include "scan/core/api/records.h"
#include "scan/imageproc/api/libraries/varto.h"

// The whole image as it enters and leaves a stage.
struct IMGSIZE {
  std::int32_t inWidth = 0, inHeight = 0, inRowBytes = 0;
  std::int32_t outWidth = 0, outHeight = 0, outRowBytes = 0;
  std::uint16_t bitsPerPixel = 0;
};

struct MoireInfo : IMGSIZE {
  std::uint32_t effectiveResolution = 0;
  std::uint32_t maxResolution = 0;
  // Descreening: filter mode, amount, filter size, threshold. Grain reduction: its strength, and three zeros.
  std::array<std::uint32_t, 4> param{};
};

struct ResizeInfo : IMGSIZE {
  std::uint32_t resizeType = 0;  // The chain chooses the method itself, by the depth.
};

struct FocusInfo : IMGSIZE {
  std::uint32_t amount = 0, radius = 0, threshold = 0;
  std::uint32_t valid = 0;  // 1 when the three were set, which is also FilterKit's mode for the unsharp mask.
};

struct SkewInfo : IMGSIZE {
  SKDataType dataType = SKDataType::kPacked;
  LOCATION_DATA location;
};

struct ColR_Info {
  std::int32_t inWidth = 0, inHeight = 0, inRowBytes = 0;
  std::int32_t imageLength = 0;
  std::uint16_t bitsPerPixel = 0;
  IColReduction* reducer = nullptr;  // Stays the scanner object's.
  std::uint16_t option = 0;
};

struct ColorMachingInfo : IMGSIZE {
  std::array<char, 64> sourceProfile{}, targetProfile{};  // File names, zero-terminated; empty for the system's.
};

struct TextEnhanceInfo : IMGSIZE {
  std::uint32_t effectiveResolution = 0;
};

struct BinalizeInfo : IMGSIZE {
  std::uint32_t effectiveResolution = 0;
};

enum class ProcessingMethod : std::uint32_t { kDropOut = 0, kEnhance = 1 };

struct ColorFilterInfo : IMGSIZE {
  ProcessingMethod method = ProcessingMethod::kDropOut;
  std::uint8_t speed = 0;
  std::uint8_t filterType = 0;
  std::uint32_t effectiveResolution = 0;
  std::uint32_t threshold = 0;
  std::uint32_t grayOutput = 0;  // 1 for eight-bit output, 0 for one-bit.
};

// Eight-bit grey in, one bit out.
struct AasInfo : IMGSIZE {
  std::uint32_t effectiveResolution = 0;
  std::uint8_t mode = 0;
  std::array<std::uint8_t, 256> gamma{};  // The user's brightness and contrast: white is what it maps to 128 or more.
};

struct IMGPROCESSINFO {
  bool moireOn = false, resizeOn = false, usmOn = false, skewOn = false;
  bool colorReductionOn = false, cmmOn = false, grainReductionOn = false;
  MoireInfo moire;  // Serves descreening and grain reduction, which never run together.
  ResizeInfo resize;
  FocusInfo focus;
  tagREVISE_PARMS revise{};
  SkewInfo skew;
  ColR_Info colorReduction;
  ColorMachingInfo cmm;
  PM_ClipCtlParm clipCtl;
  const GammaStruct* usmGamma = nullptr;  // Read during Initialize only.
  std::uint32_t textEnhanceType = 0;
  std::uint32_t colorFilterType = 0;
  std::uint32_t ddeParaId = 0;
  bool binarizeOn = false;
  TextEnhanceInfo textEnhance;
  BinalizeInfo binalize;
  ColorFilterInfo colorFilter;
  std::uint32_t aasMode = 0;
  AasInfo aas;
};

class IImgProcess {
 public:
  // Whether any stage is on.
  virtual bool IsImgProcess() = 0;
  // Prepares the stages for one image, from scratch.
  virtual bool Initialize(const IMGPROCESSINFO* info, bool unused) = 0;
  // Sets the next band to `wanted` output lines and answers the input lines that this takes, which may be none.
  virtual std::int32_t GetSendInLine(std::int32_t wanted) = 0;
  // Writes exactly the wanted lines, or answers false. `in` may be changed, and may be null for no lines.
  virtual bool ImageProcess(std::uint8_t* in, std::uint8_t* out) = 0;
  virtual void Release() = 0;

 protected:
  ~IImgProcess() = default;
};

// The one chain, made anew after a Release. Null when memory is short.
IImgProcess* CreateImgPrcs();
