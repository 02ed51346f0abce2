// Infrared cleaning. A frame that asks for it is scanned twice into work files (a film in colour and then in
// infrared, a print under each of the scanner's two lamps), the cleaning library merges the passes into a cleaned
// frame, and the caller's bands come from that through the user's tone curve and colour matrix.
#pragma once

#include <algorithm>

#include "scan/core/multipass/fc_scanner.h"

// The passes of a frame.
enum class PassScanType : std::uint32_t { kPrintLamp1, kPrintLamp2, kFilmVisible, kFilmInfrared };

enum class DICEFileType : std::uint32_t { kLamp1, kLamp2, kTPU, kIR, kCleaned, kMask };

inline constexpr std::uint32_t kDICEPrint = 1, kDICEFilm = 2;

// One row for the look-up library.
struct LookUpDataInfo {
  std::uint32_t pixels = 0;
  std::uint32_t bitDepth = 0;
  std::uint32_t monochrome = 0;
  std::uint32_t colorOrder = 0;
  FilmType film{};
  OptionType option{};
  std::uint8_t* row = nullptr;
  std::uint32_t size = 0;
};

// A row of `size` bytes in the format of `request`, as wide as the request.
inline LookUpDataInfo RowOf(const PMScanParameter& request, std::uint8_t* row, std::uint32_t size) {
  return {static_cast<std::uint32_t>(std::max(request.lWidth, 0)),
          request.dwBitDepth,
          request.dwMonochrome,
          request.dwReserved3,
          request.eFilmType,
          request.eOptionType,
          row,
          size};
}

class CICEScanner : public CFCScanner {
 public:
  ~CICEScanner() override;

  ScErrCode Init(const RegInfo* reg, char* message) override;
  ScErrCode OpenScanner(HardwareInfo* hw) override;
  ScErrCode DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) override;
  ScErrCode DoEndTransfer(ScErrCode code, bool done) override;

  // A run of frames: checks each for its work files before the first is scanned, and estimates the time.
  ScErrCode SetAllFrameInformation(CScanPara* first, bool estimate) override;
  ScErrCode EndAllFrameTransfer() override;
  ScErrCode ResetAllFrameInformation() override;
  ScErrCode SetFrameNum(const FrameInfo* frame) override;

  virtual ScErrCode GetDICEResolution(PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed);
  static ScErrCode ConvertDICEErrorCode(std::int32_t result);
  static ScErrCode GetDICEScanTypeValue(OptionType option, std::int32_t* value);
  static ScErrCode GetDICEFilmTypeValue(OptionType option, FilmType film, std::int32_t* value);
  static ScErrCode GetDICEBitDepthValue(std::uint32_t depth, std::int32_t* value);
  // The depth of a pass, in PMScanParameter's terms.
  static ScErrCode GetBitDepthForDICE(ScanSpeedType speed, std::uint32_t cleaning, std::uint32_t requested,
                                      std::uint32_t* out);
  static ScErrCode DoColorCorrection(const ColorStruct* matrix, std::uint32_t depth, std::uint32_t order,
                                     const std::uint8_t* source, std::uint32_t pixels, std::uint8_t* target,
                                     std::uint32_t targetSize);

  virtual bool IsDeleteFilesForDICE() const { return true; }

 protected:
  ScErrCode BuildScanParameter(PMScanParameter* request) override;
  ScErrCode AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  ScErrCode IPInitImgProcessInfo(IMGPROCESSINFO& info) override;
  ScErrCode IPInitZoom(ResizeInfo& resize, std::uint32_t resizeType, bool* needed) override;
  ScErrCode IPInitGrainReduction(MoireInfo& grain) override;
  ScErrCode GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned, void* buffer,
                            std::uint32_t size, PMImageInfo* info) override;

  virtual ScErrCode AcquireAllImageDataAndDICEProcessing(PMScanParameter* first);
  virtual ScErrCode DICE1PassScan(const std::string& path, PMScanParameter* request);
  ScErrCode GetFileName(std::string& path, DICEFileType type);
  virtual ScErrCode BuildDownloadLUTForDICE(const GammaStruct& in, GammaStruct& out, Ratio_OE_Struct* ratio,
                                            ScanSpeedType speed, FilmType film, PassScanType pass);
  virtual ScErrCode LookUpImageDataAndBitConversion(const LookUpDataInfo* source, LookUpDataInfo* target);
  virtual ScErrCode MakeLUTforDICE(PMScanParameter* requested, PMScanParameter* scanned);
  virtual ScErrCode MakeMaskFile(const std::string& path);
  // Has the mask library write the mask of the skewed frame, its sizes scaled by `factor` from the asked resolution
  // to the scanned one, and rounded to the nearest pixel or cut toward zero.
  ScErrCode WriteMaskFile(const std::string& path, double factor, bool rounded);
  // The end of a frame's setup: focus, the chain of frames, the page, a closed work file and a fresh look-up.
  ScErrCode StartFramePage(std::unique_ptr<CFile>& workFile);
  // Opens a run over a whole frame: shows its progress where that is wanted (`shown`), makes the mask, under the
  // work file `maskName`, where the frame is skewed, and builds the request of the first pass.
  ScErrCode OpenFrameRun(PMScanParameter* request, const char* maskName, std::string& mask, bool& shown);
  virtual ScErrCode DeleteDICEWorkFile();

  // ice_batch.cpp
  virtual ScErrCode CheckFrameForDICE(CScanPara* first, ScErrCode* disk, ScErrCode* size);
  virtual ScErrCode CheckResourceAndFrameSizeForDICE(CExScanPara* para, ScErrCode* disk, ScErrCode* size);
  virtual ScErrCode GetFrameSizeForDICE(CExScanPara* para, IMGSIZE* size, DICEFileType type);
  virtual ScErrCode EstimateScanTime(CScanPara* first);
  virtual ScErrCode ChangeResolution(CExScanPara* para);
  virtual ScErrCode ChangeResolutionForDICE(CExScanPara* para);
  virtual ScErrCode ChangeResolutionForMoire(CExScanPara* para);
  virtual ScErrCode ChangeResolutionForResize(CExScanPara* para);

  bool IsCleaningFrame() const { return exScanPara_ && exScanPara_->GetDICEType() != 0; }
  bool IsFilmCleaning() const { return exScanPara_->GetDICEType() != kDICEPrint; }
  // The infrared-cleaning resolution for the frame of `para`.
  ScErrCode AskDICEResolution(const CExScanPara& para, PM_DICEResolution& answer);
  // Whether a film or print pass starts the frame.
  void ResetLookUp();

  std::unique_ptr<CExtDICE> dice_;
  std::unique_ptr<CExtDICELut> diceLut_;
  std::unique_ptr<CExtMaskFile> maskFile_;
  PassScanType pass_ = PassScanType::kFilmVisible;
  Ratio_OE_Struct exposureRatio_;
  DICEGammaStruct8 lut8_{};
  DICEGammaStruct12 lut12_{};
  DriverRequest userRequest_;
  bool fcFrameFlag_ = false;  // the run asks for fringe correction too

 private:
  bool diceBegun_ = false;
  bool accepted_ = false;
  std::uint32_t diceRowsDelivered_ = 0;
  DriverRequest firstPass_;
  std::unique_ptr<CFile> diceFile_;
};
