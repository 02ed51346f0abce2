// The estimate of how long a run of frames takes. Before the run, each stage of each frame gets a time from the size
// of its image; while the run goes on, each stage reports its percentage, the measured time rescales that stage's
// estimate, and the progress window is told an overall percentage and the seconds left.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "scan/core/api/errors.h"
#include "scan/core/api/records.h"
#include "scan/core/scanner/ex_scan_para.h"

// The stages of a scan job.
enum class ProcessType : std::uint32_t {
  kScanning = 0,
  kDICE1Pass = 1,
  kDICE2Pass = 2,
  kDICEProcess = 3,
  kDICETransfer = 4,
  kImageProcess = 5,
  kDustRemoval = 6,
  kRotation = 7,
  kTransfer = 8,
  kWarmUp = 9,
  kWaiting = 10,
  kFCProcess = 11,
  kFCScan = 12,
  kFCTransfer = 13,
  kVBIProcess = 14,
  kVBIScan = 15,
  kVBITransfer = 16,
  kScannerWaiting = 17,
  kFrameOverhead = 18,
  kStoppingAfterCancel = 19,
  kStoppingAtPageEnd = 20,
  kStoppingAfterError = 21,
};

inline constexpr std::size_t kProcessTypes = 22;

struct FrameSize {
  std::uint32_t width = 0, height = 0, rowBytes = 0, totalBytes = 0;
};

// One frame's seconds for each stage.
class CTimeCoeff {
 public:
  virtual ~CTimeCoeff() = default;
  void Release() { next.reset(); }

  std::unique_ptr<CTimeCoeff> next;
  std::array<double, kProcessTypes> coefficient{};
  std::uint16_t frameCount = 1, frameNumber = 1;
  std::uint32_t maxPercentage = 100;  // where this frame's share of the bar starts
};

class CScanTime {
 public:
  CScanTime();
  virtual ~CScanTime() = default;

  virtual ScErrCode ResetScanningTime();
  virtual ScErrCode EstimateScanningTime(const CScanPara* frames, bool fringeCorrectionMode);
  // 81 when the user has cancelled.
  virtual ScErrCode InformProcess(ProcessType type, std::int32_t percent);
  virtual ScErrCode InformStartScanning(const FrameInfo* info);
  virtual ScErrCode InformEndScanning();
  virtual void ReleaseCoeff() { chain_.reset(); }

  ScErrCode GetRemainTime(const CTimeCoeff* chain, std::uint32_t* seconds) const;
  ScErrCode GetRemainOtherTime(const CTimeCoeff* chain, std::uint32_t* seconds) const;
  ScErrCode Get1FrameRemainTime(const CTimeCoeff* element, std::uint32_t* seconds) const;
  ScErrCode Get1FrameRemainOtherTime(const CTimeCoeff* element, std::uint32_t* seconds) const;
  ScErrCode IsEnd1FrameScanning(const CTimeCoeff* chain, const FrameInfo* info, bool* ended) const;
  ScErrCode GetProcessingTime(ProcessType type, const CTimeCoeff* chain, const FrameInfo* info,
                              std::uint32_t* seconds) const;
  ScErrCode SetTimeCoefficient(ProcessType type, CTimeCoeff* chain, const FrameInfo* info, double value);
  ScErrCode GetMaxPercentage(const CTimeCoeff* chain, const FrameInfo* info, std::uint32_t* cap) const;
  ScErrCode SetMaxPercentage(CTimeCoeff* chain, std::uint32_t total);
  double GetBaseTime(ProcessType type) const { return baseTime_[static_cast<std::size_t>(type)]; }
  ScErrCode ModifyBaseTimeOfProcessing(ProcessType type, double ratio);

  static ScErrCode GetFrameSize(const CExScanPara* para, FrameSize* size);
  static std::uint32_t GetBitsPerPixel(std::uint32_t pixelType, BitDepthType depth);
  static std::uint32_t GetNumberOfBytesPerRow(std::int32_t width, std::int32_t bitsPerPixel, bool fourByteAligned);
  static std::uint32_t GetCurrentTickCount();
  static ScErrCode GetTimeCoefficientFromTable(std::uint32_t bytes, OptionType option, double* seconds);
  // One frame's element.
  ScErrCode GetTimeCoefficient(const CExScanPara* para, CTimeCoeff* coeff) const;
  // One stage's seconds, or 0 when the stage does not apply.
  ScErrCode GetStageCoefficient(ProcessType type, const CExScanPara* para, double* seconds) const;
  ScErrCode GetTimeCoefficientForScanning(const CExScanPara* para, double* s) const { return Stage(kScan, para, s); }
  ScErrCode GetTimeCoefficientFor1Pass(const CExScanPara* para, double* s) const { return Stage(k1Pass, para, s); }
  ScErrCode GetTimeCoefficientFor2Pass(const CExScanPara* para, double* s) const { return Stage(k2Pass, para, s); }
  ScErrCode GetTimeCoefficientForDICE(const CExScanPara* para, double* s) const { return Stage(kDICE, para, s); }
  ScErrCode GetTimeCoefficientForDICETransfer(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kDICETransfer, para, s);
  }
  ScErrCode GetTimeCoefficientForImgProcess(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kImageProcess, para, s);
  }
  ScErrCode GetTimeCoefficientForDRemoval(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kDustRemoval, para, s);
  }
  ScErrCode GetTimeCoefficientForRotation(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kRotation, para, s);
  }
  ScErrCode GetTimeCoefficientForTransfer(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kTransfer, para, s);
  }
  ScErrCode GetTimeCoefficientForFCProc(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kFCProcess, para, s);
  }
  ScErrCode GetTimeCoefficientForFCScan(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kFCScan, para, s);
  }
  ScErrCode GetTimeCoefficientForFCTransfer(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kFCTransfer, para, s);
  }
  ScErrCode GetTimeCoefficientForVBIScan(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kVBIScan, para, s);
  }
  ScErrCode GetTimeCoefficientForVBIProc(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kVBIProcess, para, s);
  }
  ScErrCode GetTimeCoefficientForVBITransfer(const CExScanPara* para, double* s) const {
    return Stage(ProcessType::kVBITransfer, para, s);
  }
  // Kept for its callers; it changes nothing.
  ScErrCode ModifyTimeCoefficientOfAllFrames(ProcessType, CTimeCoeff*, double) { return kScOk; }

  bool IsActive() const { return active_; }
  const CTimeCoeff* Chain() const { return chain_.get(); }
  std::uint32_t EstimatedTotal() const { return estimatedTotal_; }

 private:
  static constexpr ProcessType kScan = ProcessType::kScanning, k1Pass = ProcessType::kDICE1Pass,
                               k2Pass = ProcessType::kDICE2Pass, kDICE = ProcessType::kDICEProcess;
  // A stage's coefficient. A failure, and the stages that are never estimated, leave it as it was.
  ScErrCode Stage(ProcessType type, const CExScanPara* para, double* seconds) const {
    double value = 0;
    const ScErrCode code = GetStageCoefficient(type, para, &value);
    const bool estimated = type != ProcessType::kImageProcess && type != ProcessType::kRotation;
    if (code == kScOk && seconds && estimated) *seconds = value;
    return code;
  }
  const CTimeCoeff* Find(const CTimeCoeff* chain, const FrameInfo* info) const;
  // The seconds of every frame of the chain, added up; the first frame that cannot be timed ends the sum.
  using FrameSeconds = ScErrCode (CScanTime::*)(const CTimeCoeff*, std::uint32_t*) const;
  ScErrCode SumOverFrames(const CTimeCoeff* chain, std::uint32_t* seconds, FrameSeconds frameSeconds) const;
  void ClearTimes();

  std::unique_ptr<CTimeCoeff> chain_;
  bool active_ = false;
  bool firstFrame_ = false;
  FrameInfo frame_{1, 1};
  std::uint32_t lastCalibration_ = 0, lastReported_ = 0;
  std::array<double, kProcessTypes> baseTime_{};
  bool fringeMode_ = false;
  std::uint32_t stageElapsed_ = 0, jobElapsed_ = 0, estimatedTotal_ = 0;
  std::uint32_t jobStart_ = 0, stageStart_ = 0, frameEnd_ = 0, warmUpStart_ = 0;
};

extern std::unique_ptr<CScanTime> g_pScanTime;
