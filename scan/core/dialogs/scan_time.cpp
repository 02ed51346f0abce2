/*
 * Estimates how long a scan job will take and corrects the estimate while the job runs.
 * EstimateScanningTime builds a chain with one element per frame, holding the seconds expected for
 * each stage. InformStartScanning then names the current frame, and InformProcess takes the stage
 * reports, which should run from 0 to 100 for each stage. A stage's time is its coefficient in the
 * chain times a factor in baseTime_; the factors are shared by all frames, so what one frame
 * teaches also corrects the later ones. InformProcess passes the job's percentage and seconds left
 * to g_pProgress and returns kScCancelled when the user has asked to stop.
 */
#include "scan/core/dialogs/scan_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "imaging/api/pixels.h"
#include "platform/core/api/clock.h"
#include "scan/core/api/units.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/multipass/ice_scanner.h"

std::unique_ptr<CScanTime> g_pScanTime;

namespace {

using enum ProcessType;

constexpr double kMegabyte = 1048576;

// Seconds per megabyte, or seconds.
constexpr double g_dFBScanTimeRatio = 1.36;
constexpr double g_dDICELamp1Ratio = 1.12;
constexpr double g_dDICELamp2Ratio = 1.12;
constexpr double g_dDICETimeForPrint = 1.6;
constexpr double g_dDICETimeForFilm = 1.8;
constexpr double g_dDICETransfer = 0.4;
constexpr double g_dTransferRatio = 0.1;
constexpr double g_dRotationRatio = 0.17;
constexpr double g_dFCTime = 0.4;
constexpr double g_dFCTransferTime = 0.4;
constexpr double g_dVBIScanTimeRatio = 1.36;
constexpr double g_dVBITimeGrad = 0.4;
constexpr double g_dVBITimeIntercept = 20.0;
constexpr double g_dVBITransferTime = 0.4;
constexpr double g_dLimitBaseTime = 0.00000001;
constexpr double kFilmWarmUp = 80.0, kOtherWarmUp = 15.0;
// Seconds for each frame besides its stages.
constexpr double kOverheadSeconds = 5.0;

// The ratio, in seconds per megabyte, holds from the row's threshold in bytes up to the next
// row's. Rows must rise and begin at 0, since Lookup stops at the first threshold above the size.
struct RatioRow {
  std::uint32_t threshold;
  double ratio;
};

constexpr RatioRow stTPUTimeRatio[] = {
    {0, 200.0},      {34000, 194.0},  {82000, 80.2},   {146000, 45.0},  {258000, 42.0},   {329000, 33.0},
    {473000, 23.0},  {585000, 19.0},  {1310000, 13.0}, {1890000, 12.0}, {2340000, 10.0},  {5260000, 7.0},
    {14600000, 4.7}, {32900000, 3.2}, {58400000, 2.4}, {73900000, 1.9}, {110000000, 1.6}, {150000000, 1.0}};
// A reference, not a copy: a change to the film table changes the fringe-corrected scan as well.
constexpr auto& stFCScanTimeRatio = stTPUTimeRatio;
constexpr RatioRow stDICEVisibleLightRatio[] = {{0, 35.0},      {100000, 33.0}, {190000, 24.0},
                                                {320000, 14.0}, {640000, 7.0},  {960000, 4.5},
                                                {1280000, 3.4}, {3970000, 1.7}, {34600000, 1.3}};
constexpr RatioRow stDICEIRRatio[] = {{0, 170.0},      {33800, 160.0}, {54400, 140.0},  {100000, 70.0},
                                      {217000, 57.0},  {868000, 21.0}, {3470000, 12.0}, {13900000, 6.0},
                                      {31200000, 5.0}, {55500000, 3.0}};
constexpr RatioRow stDRemovalRatio[] = {{0, 6.0}, {110000, 4.5}, {150000, 3.2}, {500000, 2.2}, {22000000, 1.6}};

// The last row not above the size wins. In stTPUTimeRatio 100000 bytes fall in the row of 82000
// and give 80.2; exactly 34000 already gives 194. The table must not be empty.
double Lookup(std::span<const RatioRow> table, std::uint32_t bytes) {
  double ratio = table.front().ratio;
  for (const RatioRow& row : table) {
    if (row.threshold > bytes) break;
    ratio = row.ratio;
  }
  return ratio;
}

// Whole seconds, rounded up.
std::uint32_t Whole(double value) {
  // Written as a negation so that NaN gives 0 too. Rounding up makes any positive time at least
  // one second, which leaves 0 to mean that nothing remains; IsEnd1FrameScanning depends on this.
  if (!(value > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::ceil(value), double(std::numeric_limits<std::uint32_t>::max())));
}

double Megabytes(std::uint32_t bytes) { return bytes / kMegabyte; }

// The stages whose times add up to a frame's work. The test leans on the order of the enum, with
// kVBITransfer as the last such stage. Warm-up is left out because Get1FrameRemainOtherTime counts
// it apart.
constexpr bool HasCoefficient(ProcessType type) { return type <= kVBITransfer && type != kWaiting && type != kWarmUp; }

// InformProcess casts these numbers to DialogType, so they must match its values. Stages without a
// page of their own give 0.
std::uint32_t DialogOf(ProcessType type) {
  switch (type) {
    case kWarmUp: return 1;
    case kWaiting: return 2;
    case kScannerWaiting: return 4;
    case kStoppingAfterCancel: return 5;
    case kStoppingAtPageEnd: return 6;
    case kStoppingAfterError: return 7;
    default: return 0;
  }
}

bool IsFilmOption(OptionType option) {
  return option == OptionType::kFilm || option == OptionType::kFilmInfrared || option == OptionType::kFilmLoader ||
         option == OptionType::kFilmLidArea;
}

}  // namespace

// Stages that can be timed start with a neutral factor of 1, warm-up included; the others get 0.
CScanTime::CScanTime() {
  for (std::size_t type = 0; type < kProcessTypes; ++type) {
    const auto stage = static_cast<ProcessType>(type);
    baseTime_[type] = stage <= kVBITransfer && stage != kWaiting ? 1.0 : 0.0;
  }
}

// Clearing active_ makes InformProcess pass later reports straight to the window. The chain, the
// factors in baseTime_ and warmUpStart_ are not touched here.
void CScanTime::ClearTimes() {
  active_ = firstFrame_ = false;
  lastCalibration_ = lastReported_ = 0;
  stageElapsed_ = jobElapsed_ = estimatedTotal_ = jobStart_ = stageStart_ = frameEnd_ = 0;
}

ScErrCode CScanTime::ResetScanningTime() {
  ReleaseCoeff();
  ClearTimes();
  return kScOk;
}

// Ends the estimate but does not release the chain, as ResetScanningTime does.
ScErrCode CScanTime::InformEndScanning() {
  ClearTimes();
  return kScOk;
}

ScErrCode CScanTime::InformStartScanning(const FrameInfo* info) {
  if (!info) return kScInternal;
  frame_ = *info;
  // Frame 1 only arms the job's clock. It starts at the next report of 0 percent, so the time
  // before that does not count.
  if (info->currentFrame == 1) firstFrame_ = true;
  return kScOk;
}

// Depths of 12 and 14 bits are sized as 16, so colour at 12 bits takes 48 bits a pixel. Black and
// white ignores the depth, and 0 marks a combination that is not known here.
std::uint32_t CScanTime::GetBitsPerPixel(std::uint32_t pixelType, BitDepthType depth) {
  const bool deep = depth == BitDepthType::k12 || depth == BitDepthType::k14 || depth == BitDepthType::k16;
  switch (pixelType) {
    case TWPT_BW: return 1;
    case TWPT_GRAY: return depth == BitDepthType::k8 ? 8 : deep ? 16 : 0;
    case TWPT_RGB: return depth == BitDepthType::k8 ? 24 : deep ? 48 : 0;
    default: return 0;
  }
}

std::uint32_t CScanTime::GetNumberOfBytesPerRow(std::int32_t width, std::int32_t bitsPerPixel, bool fourByteAligned) {
  using enum imaging::RowAlignment;
  return static_cast<std::uint32_t>(imaging::RowBytes(width, bitsPerPixel, fourByteAligned ? kFourBytes : kByte));
}

std::uint32_t CScanTime::GetCurrentTickCount() {
  // Ticks of a sixtieth of a second become milliseconds: 90 ticks give 1500. The product is taken
  // in 64 bits because in 32 it would overflow after about 20 hours of ticks.
  return static_cast<std::uint32_t>(std::uint64_t{1000} * platform::TickCount() / 60);
}

// Sizes the frame at the resized resolution, with rows padded to whole bytes only.
ScErrCode CScanTime::GetFrameSize(const CExScanPara* para, FrameSize* size) {
  if (!para || !size) return kScInternal;
  const auto width = InchesToPixels(para->GetScanAreaX(), std::int32_t(para->GetResizeResolutionX()), 100,
                                    para->GetDoubleResizeResolutionX());
  const auto height = InchesToPixels(para->GetScanAreaY(), std::int32_t(para->GetResizeResolutionY()), 100,
                                     para->GetDoubleResizeResolutionY());
  size->width = static_cast<std::uint32_t>(std::max(width, 0));
  size->height = static_cast<std::uint32_t>(std::max(height, 0));
  size->rowBytes =
      GetNumberOfBytesPerRow(width, std::int32_t(GetBitsPerPixel(para->GetPixelType(), para->GetBitDepth())), false);
  size->totalBytes = size->rowBytes * size->height;
  return kScOk;
}

// A flat rate without the size tables, six times as long for film: 2 megabytes take 2.72 seconds,
// or 16.32 on film.
ScErrCode CScanTime::GetTimeCoefficientFromTable(std::uint32_t bytes, OptionType option, double* seconds) {
  if (!seconds) return kScInternal;
  *seconds = Megabytes(bytes) * g_dFBScanTimeRatio * (IsFilmOption(option) ? 6 : 1);
  return kScOk;
}

// Writes *seconds only when the stage applies to this frame, and otherwise still returns kScOk.
// The caller must therefore set it to 0 first, as GetTimeCoefficient does.
ScErrCode CScanTime::GetStageCoefficient(ProcessType type, const CExScanPara* para, double* seconds) const {
  if (!para || !seconds) return kScInternal;
  FrameSize frame;
  if (const ScErrCode code = GetFrameSize(para, &frame)) return code;
  const std::uint32_t cleaning = para->GetDICEType();
  // The bytes of the frame at the depth that a stage works in.
  const auto bytesAt = [&](std::uint32_t pixelType, BitDepthType depth) {
    return frame.height *
           GetNumberOfBytesPerRow(std::int32_t(frame.width), std::int32_t(GetBitsPerPixel(pixelType, depth)), false);
  };
  const auto cleaningBytes = [&](std::uint32_t pixelType, std::uint32_t& bytes) {
    std::uint32_t depth = kPMDepth16;
    // The cleaning passes are sized at the depth that CICEScanner names, which need not be the
    // frame's own.
    const ScErrCode code = CICEScanner::GetBitDepthForDICE(para->GetScanSpeedType(), cleaning,
                                                           static_cast<std::uint32_t>(para->GetBitDepth()), &depth);
    bytes = bytesAt(pixelType, static_cast<BitDepthType>(depth));
    return code;
  };
  const bool fringe = fringeMode_;
  std::uint32_t bytes = 0;
  switch (type) {
    // For 10 megabytes the flatbed takes 13.6 seconds, while any other source falls in the row of
    // 5260000 and takes 70.
    case kScanning:
      *seconds = Megabytes(frame.totalBytes) * (para->GetOptionType() == OptionType::kFlatbed
                                                    ? g_dFBScanTimeRatio
                                                    : Lookup(stTPUTimeRatio, frame.totalBytes));
      return kScOk;
    case kDICE1Pass:
    case kDICE2Pass:
    case kDICEProcess:
    case kDICETransfer: {
      if (cleaning == 0) return kScOk;
      // Except for prints, the second pass is sized as one gray channel; the other cleaning stages
      // are sized as colour.
      const bool gray = type == kDICE2Pass && cleaning != kDICEPrint;
      if (const ScErrCode code = cleaningBytes(gray ? TWPT_GRAY : TWPT_RGB, bytes)) return code;
      const bool print = cleaning == kDICEPrint;
      double ratio = g_dDICETransfer;
      if (type == kDICE1Pass) ratio = print ? g_dDICELamp1Ratio : Lookup(stDICEVisibleLightRatio, bytes);
      if (type == kDICE2Pass) ratio = print ? g_dDICELamp2Ratio : Lookup(stDICEIRRatio, bytes);
      if (type == kDICEProcess) ratio = print ? g_dDICETimeForPrint : g_dDICETimeForFilm;
      *seconds = Megabytes(bytes) * ratio;
      return kScOk;
    }
    // No time is set aside for these two. The cost of a rotation is counted under kTransfer.
    case kImageProcess:
    case kRotation: return kScOk;
    case kDustRemoval:
      if (para->IsDustRemove()) *seconds = frame.totalBytes * Lookup(stDRemovalRatio, frame.totalBytes) / kMegabyte;
      return kScOk;
    case kTransfer:
      // Counts only when the frame is rotated or cleaned of dust. With both, the rotation rate
      // wins: 10 megabytes take 1.7 seconds, not 1.
      if (para->GetRotateType() != RotateType::kNone || para->IsDustRemove())
        *seconds = Megabytes(frame.totalBytes) *
                   (para->GetRotateType() != RotateType::kNone ? g_dRotationRatio : g_dTransferRatio);
      return kScOk;
    case kFCProcess:
    case kFCScan:
    case kFCTransfer:
      // Outside fringe correction mode all three stages stay at nothing, and the processing stage
      // also needs GetExecFC.
      if (!fringe || (type == kFCProcess && !para->GetExecFC())) return kScOk;
      bytes = bytesAt(TWPT_RGB, para->GetBitDepth());
      *seconds = Megabytes(bytes) * (type == kFCScan      ? Lookup(stFCScanTimeRatio, bytes)
                                     : type == kFCProcess ? g_dFCTime
                                                          : g_dFCTransferTime);
      return kScOk;
    case kVBIProcess:
    case kVBIScan:
    case kVBITransfer:
      if (!para->IsVBI()) return kScOk;
      // Sized as 16-bit colour whatever the frame asks for.
      bytes = bytesAt(TWPT_RGB, BitDepthType::k16);
      // A fixed start plus a rate: 50 megabytes take 20 + 20 = 40 seconds.
      if (type == kVBIProcess)
        *seconds = g_dVBITimeIntercept + Megabytes(bytes) * g_dVBITimeGrad;
      else
        *seconds = Megabytes(bytes) * (type == kVBIScan ? g_dVBIScanTimeRatio : g_dVBITransferTime);
      return kScOk;
    default: return kScOk;
  }
}

// Fills one element of the chain with the stages its frame will go through. Stages not taken here
// keep the value the element came with.
ScErrCode CScanTime::GetTimeCoefficient(const CExScanPara* para, CTimeCoeff* coeff) const {
  if (!para || !coeff) return kScInternal;
  const auto take = [&](std::initializer_list<ProcessType> types) {
    for (const ProcessType type : types) {
      double seconds = 0;
      if (const ScErrCode code = GetStageCoefficient(type, para, &seconds)) return code;
      coeff->coefficient[static_cast<std::size_t>(type)] = seconds;
    }
    return kScOk;
  };
  ScErrCode code = kScOk;
  // A frame is scanned in one way only, and the order of the tests decides: VBI before cleaning,
  // and cleaning before the fringe-corrected or plain scan. The stages after the branches are
  // common to all.
  if (para->IsVBI()) {
    code = take({kVBIScan, kVBIProcess, kVBITransfer});
  } else if (para->GetDICEType() != 0) {
    code = take({kDICE1Pass});
    coeff->coefficient[std::size_t(kWarmUp)] = para->GetDICEType() == kDICEFilm ? kFilmWarmUp : kOtherWarmUp;
    if (!code) code = take({kDICE2Pass, kDICEProcess, kDICETransfer});
  } else {
    code = fringeMode_ ? take({kFCScan, kFCProcess, kFCTransfer}) : take({kScanning});
  }
  if (!code) code = take({kImageProcess, kDustRemoval, kRotation, kTransfer});
  coeff->coefficient[std::size_t(kFrameOverhead)] = kOverheadSeconds;
  return code;
}

// Builds the chain in a local pointer and stores it only when every frame has been worked out.
// After a failure active_ stays false, and reports then reach the window without an estimate.
ScErrCode CScanTime::EstimateScanningTime(const CScanPara* frames, bool fringeCorrectionMode) {
  if (!frames) return kScInternal;
  // Has to be set before the loop, because the coefficients depend on it.
  fringeMode_ = fringeCorrectionMode;
  ClearTimes();
  warmUpStart_ = 0;
  // Stands for the first frame until InformStartScanning names another.
  frame_ = {1, 1};
  ReleaseCoeff();

  auto para = std::make_unique<CExScanPara>();
  para->CreateInstance();
  if (!para->Initialize()) return kScInternal;
  auto chain = std::make_unique<CTimeCoeff>();
  CTimeCoeff* element = chain.get();
  for (const CScanPara* frame = frames; frame; frame = frame->NextFrame.get()) {
    *para = *frame;
    element->frameCount = para->GetNumFrame();
    element->frameNumber = para->GetCurrentNum();
    if (const ScErrCode code = GetTimeCoefficient(para.get(), element)) return code;
    if (frame->NextFrame) {
      element->next = std::make_unique<CTimeCoeff>();
      element = element->next.get();
    }
  }
  std::uint32_t total = 0;
  if (const ScErrCode code = GetRemainTime(chain.get(), &total)) return code;
  if (const ScErrCode code = SetMaxPercentage(chain.get(), total)) return code;
  chain_ = std::move(chain);
  // Covers the work of the stages only; warm-up and the overhead of each frame are not part of
  // this total.
  estimatedTotal_ = total;
  active_ = true;
  return kScOk;
}

// Each stage is rounded up before it is added, so two stages of 0.3 and 0.4 seconds count as 2,
// not 1.
ScErrCode CScanTime::Get1FrameRemainTime(const CTimeCoeff* element, std::uint32_t* seconds) const {
  if (!element || !seconds) return kScInternal;
  std::uint32_t sum = 0;
  for (std::size_t type = 0; type < kProcessTypes; ++type) {
    if (HasCoefficient(static_cast<ProcessType>(type))) sum += Whole(baseTime_[type] * element->coefficient[type]);
  }
  *seconds = sum;
  return kScOk;
}

// Warm-up and overhead are added to the time shown to the user, but stay out of the percentage.
ScErrCode CScanTime::Get1FrameRemainOtherTime(const CTimeCoeff* element, std::uint32_t* seconds) const {
  if (!element || !seconds) return kScInternal;
  *seconds = Whole(baseTime_[std::size_t(kWarmUp)] * element->coefficient[std::size_t(kWarmUp)]) +
             Whole(element->coefficient[std::size_t(kFrameOverhead)]);
  return kScOk;
}

// Adds up one of the two per-frame sums over the chain. A null chain is an error, not a total of
// 0.
ScErrCode CScanTime::SumOverFrames(const CTimeCoeff* chain, std::uint32_t* seconds, FrameSeconds frameSeconds) const {
  if (!chain || !seconds) return kScInternal;
  std::uint32_t sum = 0;
  for (const CTimeCoeff* element = chain; element; element = element->next.get()) {
    std::uint32_t frame = 0;
    if (const ScErrCode code = (this->*frameSeconds)(element, &frame)) return code;
    sum += frame;
  }
  *seconds = sum;
  return kScOk;
}

ScErrCode CScanTime::GetRemainTime(const CTimeCoeff* chain, std::uint32_t* seconds) const {
  return SumOverFrames(chain, seconds, &CScanTime::Get1FrameRemainTime);
}

ScErrCode CScanTime::GetRemainOtherTime(const CTimeCoeff* chain, std::uint32_t* seconds) const {
  return SumOverFrames(chain, seconds, &CScanTime::Get1FrameRemainOtherTime);
}

// Searches by frame number, not by position, and the first match wins. Null means that no frame
// was given or none has that number; most callers turn it into kScInternal.
const CTimeCoeff* CScanTime::Find(const CTimeCoeff* chain, const FrameInfo* info) const {
  if (!info) return nullptr;
  for (const CTimeCoeff* element = chain; element; element = element->next.get())
    if (element->frameNumber == info->currentFrame) return element;
  return nullptr;
}

// A frame is over when its stages add up to 0, which comes about as InformProcess sets each
// finished stage's coefficient to 0.
ScErrCode CScanTime::IsEnd1FrameScanning(const CTimeCoeff* chain, const FrameInfo* info, bool* ended) const {
  const CTimeCoeff* element = Find(chain, info);
  if (!element || !ended) return kScInternal;
  std::uint32_t seconds = 0;
  Get1FrameRemainTime(element, &seconds);
  *ended = seconds == 0;
  return kScOk;
}

ScErrCode CScanTime::GetProcessingTime(ProcessType type, const CTimeCoeff* chain, const FrameInfo* info,
                                       std::uint32_t* seconds) const {
  const CTimeCoeff* element = Find(chain, info);
  if (!element || !seconds) return kScInternal;
  const auto index = static_cast<std::size_t>(type);
  *seconds = HasCoefficient(type) ? Whole(baseTime_[index] * element->coefficient[index]) : 0;
  return kScOk;
}

// An unknown frame or a stage that cannot be set is passed over with kScOk, so only a null
// argument counts as an error.
ScErrCode CScanTime::SetTimeCoefficient(ProcessType type, CTimeCoeff* chain, const FrameInfo* info, double value) {
  if (!chain || !info) return kScInternal;
  // Find takes and returns const elements, but the chain came in writable, so the cast gives back
  // no more than the caller granted.
  auto* element = const_cast<CTimeCoeff*>(Find(chain, info));
  const bool settable = (type <= kVBITransfer && type != kWaiting) || type == kFrameOverhead;
  if (element && settable) element->coefficient[static_cast<std::size_t>(type)] = value;
  return kScOk;
}

ScErrCode CScanTime::GetMaxPercentage(const CTimeCoeff* chain, const FrameInfo* info, std::uint32_t* cap) const {
  const CTimeCoeff* element = Find(chain, info);
  if (!element || !cap) return kScInternal;
  *cap = element->maxPercentage;
  return kScOk;
}

ScErrCode CScanTime::SetMaxPercentage(CTimeCoeff* chain, std::uint32_t total) {
  std::uint32_t before = 0;
  for (CTimeCoeff* element = chain; element; element = element->next.get()) {
    // A job estimated at nothing gives every frame the whole bar.
    element->maxPercentage = total == 0 ? 100 : Whole(100.0 * (double(total) - before) / total);
    std::uint32_t frame = 0;
    if (const ScErrCode code = Get1FrameRemainTime(element, &frame)) return code;
    before += frame;
  }
  return kScOk;
}

// Multiplies rather than replaces, because the ratio was measured against an estimate that already
// held the old factor. A factor of 1.2 and a ratio of 0.5 give 0.6.
ScErrCode CScanTime::ModifyBaseTimeOfProcessing(ProcessType type, double ratio) {
  if (type >= kScannerWaiting || type == kWaiting) return kScOk;
  double& factor = baseTime_[static_cast<std::size_t>(type)];
  factor *= ratio;
  // Keeps the factor above zero; from zero no later ratio could raise it again.
  if (type == kScanning && factor < g_dLimitBaseTime) factor = g_dLimitBaseTime;
  return kScOk;
}

// A report of 0 starts the clocks of a stage, later ones correct its factor at intervals, and 100
// strikes the stage off the frame's work. Each report then yields the job's percentage and the
// seconds left for the window.
ScErrCode CScanTime::InformProcess(ProcessType type, std::int32_t percent) {
  std::uint32_t dialog = DialogOf(type);
  // Without an estimate the stage's own percentage goes to the window unchanged. Waits for the
  // scanner and the stopping pages, 4 to 7, take this way even during an estimate, so they do not
  // disturb its clocks.
  if (!active_ || (dialog >= 4 && dialog <= 7)) {
    // These three have no bar of their own here and show the wait page instead.
    if (type == kDustRemoval || type == kRotation || type == kTransfer) dialog = 2;
    if (!g_pProgress) return kScInternal;
    return g_pProgress->ReportProgress(static_cast<DialogType>(dialog), percent) ? kScCancelled : kScOk;
  }
  const std::uint32_t now = GetCurrentTickCount();
  CTimeCoeff* chain = chain_.get();
  std::uint32_t remaining = 0;
  if (percent == 0) {
    if (firstFrame_) {
      firstFrame_ = false;
      jobStart_ = now;
    }
    // Neither the time between frames nor the lamp's warm-up counts.
    if (frameEnd_ != 0) {
      // Moving the start forward takes the pause out of the elapsed time: a frame that ended at
      // 60000 and a next one at 75000 shift it by 15000 milliseconds.
      jobStart_ += now - frameEnd_;
      frameEnd_ = 0;
    }
    if (type == kWarmUp) {
      // Repeated warm-up reports keep the first start, so the whole warm-up is taken off when
      // another stage begins.
      if (warmUpStart_ == 0) warmUpStart_ = now;
    } else if (warmUpStart_ != 0) {
      jobStart_ += now - warmUpStart_;
      warmUpStart_ = 0;
    }
    stageStart_ = now;
    stageElapsed_ = 0;
    lastCalibration_ = 0;
    // By the second pass the warm-up is behind, so it must leave the seconds still to come.
    if (type == kDICE2Pass)
      if (const ScErrCode code = SetTimeCoefficient(kWarmUp, chain, &frame_, 0.0)) return code;
  } else {
    // At least one millisecond, so that the ratios below do not come out as 0 and get skipped.
    stageElapsed_ = std::max<std::uint32_t>(now - stageStart_, 1);
    // Corrects only after a gain of more than 10 points: of reports at 5, 11, 20 and 22, those at
    // 11 and 22 count. Testing for a positive value first keeps a negative one out of the unsigned
    // cast.
    if (percent > 0 && std::uint32_t(percent) > lastCalibration_ + 10) {
      lastCalibration_ = static_cast<std::uint32_t>(percent);
      std::uint32_t estimate = 0;
      if (GetProcessingTime(type, chain, &frame_, &estimate) != kScOk) estimate = 0;
      if (estimate != 0) {
        // Measured seconds over those expected by now. A stage estimated at 100 seconds that has
        // taken 30 at 25 percent gives 30 / 25 = 1.2, so it is now expected to take 120.
        const double ratio = (stageElapsed_ / 1000.0) / (estimate * percent / 100.0);
        if (ratio != 0) ModifyBaseTimeOfProcessing(type, ratio);
      }
      if (const ScErrCode code = GetRemainTime(chain, &remaining)) return code;
      jobElapsed_ = Whole((now - jobStart_) / 1000.0);
      // The remaining time still holds the whole current stage, and the elapsed time holds its
      // finished part, so that part is taken off once: 40 + 120 - 30 = 130.
      estimatedTotal_ = jobElapsed_ + remaining - Whole(stageElapsed_ / 1000.0);
    }
  }
  jobElapsed_ = Whole((now - jobStart_) / 1000.0);
  if (percent == 100) {
    std::uint32_t estimate = 0;
    if (const ScErrCode code = GetProcessingTime(type, chain, &frame_, &estimate)) return code;
    // Must come before the coefficient is cleared, since the estimate would then be 0 and the last
    // measurement lost.
    if (estimate != 0) {
      const double ratio = (double(stageElapsed_) / estimate) / 1000.0;
      if (ratio != 0) ModifyBaseTimeOfProcessing(type, ratio);
    }
    if (const ScErrCode code = SetTimeCoefficient(type, chain, &frame_, 0.0)) return code;
    bool ended = false;
    // The time from here to the next frame's first report is later taken off the job's elapsed
    // time, and the frame's overhead no longer counts as still to come.
    if (IsEnd1FrameScanning(chain, &frame_, &ended) == kScOk && ended) {
      frameEnd_ = now;
      if (const ScErrCode code = SetTimeCoefficient(kFrameOverhead, chain, &frame_, 0.0)) return code;
    }
    if (const ScErrCode code = GetRemainTime(chain, &remaining)) return code;
    estimatedTotal_ = jobElapsed_ + remaining;
  }

  std::uint32_t cap = 100;
  if (const ScErrCode code = GetMaxPercentage(chain, &frame_, &cap)) return code;
  std::uint32_t overall = 0;
  if (estimatedTotal_ != 0) overall = std::min(Whole(double(jobElapsed_) / estimatedTotal_ * 100), cap);
  // The bar never moves back. When a correction lowers the figure from 40 to 36, it stays at 40
  // until the job passes that point, and during warm-up it stands still.
  if (type == kWarmUp || overall < lastReported_)
    overall = lastReported_;
  else
    lastReported_ = overall;

  std::uint32_t work = 0, other = 0;
  if (const ScErrCode code = GetRemainTime(chain, &work)) return code;
  if (const ScErrCode code = GetRemainOtherTime(chain, &other)) return code;
  // Signed and 64 bits wide, because a stage that overruns can make the difference negative. The
  // floor of 1 matters, since SetRemainTime takes 0 as a request to hide the line.
  const std::int64_t left = std::int64_t{work} + other - Whole(stageElapsed_ / 1000.0);
  const auto seconds = static_cast<std::uint32_t>(std::max<std::int64_t>(left, 1));

  if (!g_pProgress) return kScOk;
  return g_pProgress->ReportProgress(static_cast<DialogType>(dialog), std::int32_t(overall), seconds) ? kScCancelled
                                                                                                      : kScOk;
}
