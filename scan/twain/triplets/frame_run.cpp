// The part of CImgTriplet22 that prepares each image. Off the feeder, an image is always a frame of a run, which the
// engine learns as a whole before its first frame; a plain scan is a run of one.
#include "scan/twain/triplets/img_triplet22.h"

namespace {

// DICEPara::DICEType
constexpr std::uint32_t kCleanPrint = 1, kCleanFilm = 2;

}  // namespace

Condition CImgTriplet22::CloseDS() {
  const Condition result = CImgTriplet::CloseDS();
  // The run is dropped even if the base class refused to close, so no frames are carried into a
  // later session.
  ResetSettingFrame();
  return result;
}

// The base class fills para_ first, and the steps below then overrule parts of it: film never gets
// moiré removal, grain reduction needs film that is not black and white, and VBI is for anything
// but film and switches colour smoothing off.
Condition CImgTriplet22::BuildScanParameter() {
  if (const Condition failed = CImgTriplet::BuildScanParameter()) return failed;
  if (const Condition failed = BuildDICEPara()) return failed;

  IPPara& steps = *para_.IPPara;
  const bool film = IsFilmUnit(para_.OptionType);
  if (film) steps.MoirePara->Moire = false;
  *steps.GrainReductionPara = {film && caps_.Number(ICAP_PIXELTYPE) != TWPT_BW && caps_.Flag(CAP_OLGRAINREDUCTION),
                               FromCap<GrainReductionLevel>(CAP_OLGRAINREDUCTIONLEVEL)};
  steps.VBIPara->VBI = !film && caps_.Flag(CAP_OLVBISUPPORT);
  if (steps.VBIPara->VBI) para_.ColorPara->ColorSmooth = false;

  // Only MSG_ENDXFER winds the number back, and a host may skip that.
  if (lastSet_.FrameCount == 0) currentFrame_ = 1;
  // Outside a run this is 0; SaveFrameInformation puts the real count and number into its own
  // copy.
  para_.NumFrame = lastSet_.FrameCount;
  para_.CurrentNum = currentFrame_;
  std::ranges::copy(caps_.Current<String32>(CAP_OLINDICATORSTRING), para_.IndicatorString.begin());
  return TWCC_SUCCESS;
}

// Feeder and other options leave DICEPara as it was, even with the capability on. One-bit images
// are refused rather than scanned without the cleaning.
Condition CImgTriplet22::BuildDICEPara() {
  if (!caps_.Flag(CAP_OLDIGITALICE)) return TWCC_SUCCESS;
  if (caps_.Number(ICAP_BITDEPTH) == 1) return TWCC_BADVALUE;

  const std::int32_t level = caps_.Number(CAP_OLDIGITALICELEVEL);
  if (para_.OptionType == OptionType::kFlatbed)
    *para_.IPPara->DICEPara = {.DICEType = kCleanPrint, .PrintICELevel = level};
  else if (para_.OptionType == OptionType::kFilm)
    *para_.IPPara->DICEPara = {.DICEType = kCleanFilm, .FilmICELevel = level};
  return TWCC_SUCCESS;
}

// Setting a run

Condition CImgTriplet22::ImageSettingFrameMsg(TW_UINT16 msg, TWOL_SETTINGFRAME* setting) {
  // A reset needs no structure, so it is handled before the null check.
  if (msg == MSG_RESET) {
    ResetSettingFrame();
    return TWCC_SUCCESS;
  }
  if (msg != MSG_GET && msg != MSG_GETDEFAULT && msg != MSG_SET) return TWCC_BADPROTOCOL;
  if (!setting) return TWCC_BUMMER;
  if (msg == MSG_SET) return SetSettingFrame(*setting);
  *setting = msg == MSG_GET ? lastSet_ : TWOL_SETTINGFRAME{};
  return TWCC_SUCCESS;
}

// A run is set from its last frame down to the second. For three frames the host sends frame 3 of
// 3, then 2 of 3; frame 1 is refused here because BuildAllFrameInformation adds it at the
// transfer.
Condition CImgTriplet22::SetSettingFrame(TWOL_SETTINGFRAME setting) {
  framesSet_ = false;
  const bool inOrder = lastSet_.FrameCount == 0
                           ? setting.Frame == setting.FrameCount
                           : setting.FrameCount == lastSet_.FrameCount && setting.Frame == lastSet_.Frame - 1;
  if (setting.Frame < 2 || !inOrder) return TWCC_BADVALUE;
  if (const Condition failed = SaveFrameInformation(setting)) return failed;
  // Stored only after the frame was saved, so after a refusal the host can send the same frame
  // again.
  lastSet_ = setting;
  framesSet_ = true;
  currentFrame_ = 1;
  return TWCC_SUCCESS;
}

void CImgTriplet22::ResetSettingFrame() {
  frames_.reset();
  lastSet_ = {};
  framesSet_ = false;
  currentFrame_ = 1;
}

Condition CImgTriplet22::SaveFrameInformation(TWOL_SETTINGFRAME setting) {
  const PhysicalFrame fitted = frame_;
  // The frame being set comes from the capabilities, so it stands in for frame_ during the build.
  // The fitted frame is put back before the result is tested, and so survives a failure too.
  if (!caps_.Flag(CAP_OLAUTOLAYOUT)) frame_ = caps_.GetCurrentPhysicalFrame();
  const Condition failed = BuildScanParameter();
  frame_ = fitted;
  if (failed) return failed;

  auto saved = std::make_unique<CScanPara>();
  saved->CreateInstance();
  if (!saved->Initialize()) return TWCC_BUMMER;
  *saved = para_;
  saved->NumFrame = setting.FrameCount;
  saved->CurrentNum = setting.Frame;

  // With no run begun, end stays at the head and the assignment below replaces any old list;
  // otherwise the frame is appended. A run of three is therefore linked as 3, 2, 1.
  std::unique_ptr<CScanPara>* end = &frames_;
  if (lastSet_.FrameCount != 0)
    while (*end) end = &(*end)->NextFrame;
  *end = std::move(saved);
  return TWCC_SUCCESS;
}

// Completes the run with its first frame, which is what the capabilities say now.
Condition CImgTriplet22::BuildAllFrameInformation() {
  // 0 means that no run was set, which makes a run of one; 2 means that just the first frame is
  // lacking. A higher number means that the host stopped too early.
  switch (lastSet_.Frame) {
    case 0: return SaveFrameInformation({1, 1});
    case 2: return SaveFrameInformation({lastSet_.FrameCount, 1});
    default: return TWCC_OPERATIONERROR;
  }
}

// The engine may have turned infrared cleaning off for some frames when it checked the run.
Condition CImgTriplet22::ModifyScanParameter() {
  if (!frames_) return TWCC_BUMMER;
  for (const CScanPara* frame = frames_.get(); frame; frame = frame->NextFrame.get()) {
    // Frames are found by number, as the list runs backwards.
    if (frame->CurrentNum != currentFrame_) continue;
    para_.IPPara->DICEPara->DICEType = frame->IPPara->DICEPara->DICEType;
    return TWCC_SUCCESS;
  }
  return TWCC_BADVALUE;
}

// Transferring a run

bool CImgTriplet22::FirstFeedInPageTypeADF() {
  // Answers true as well when there is nothing to feed; only the first page after enabling is
  // drawn in here.
  const bool needed = pageCount_ == 1 && IsFeeder(para_.OptionType) && caps_.Number(CAP_OLFEEDERTYPE) != kPhotoFeeder &&
                      !caps_.Flag(CAP_OLAUTOLAYOUT);
  return !needed || FeedInPageTypeADF(para_.OptionType, GetWindowHandle());
}

TW_UINT16 CImgTriplet22::InitTransfer() {
  if (!FirstFeedInPageTypeADF()) return DetermineReturnCode();
  if (IsFeeder(para_.OptionType) || para_.Preview)
    return ResetAllFrameInformation() ? TWRC_SUCCESS : DetermineReturnCode();

  // The exchange stands on the left so that the flag is always used up. A run is thus sent to the
  // engine with its first image only, while a single scan is built anew each time.
  if (std::exchange(framesSet_, false) || lastSet_.FrameCount < 2) {
    if (const Condition failed = BuildAllFrameInformation()) return Conclude(failed);
    if (!ResetAllFrameInformation() || !SetAllFrameInformation(frames_.get(), true)) return DetermineReturnCode();
  }
  // This has to follow SetAllFrameInformation, whose check may change the cleaning type; it also
  // ensures that frames_ is not null below.
  if (const Condition failed = ModifyScanParameter()) return Conclude(failed);
  return SetFrameNum({frames_->NumFrame, currentFrame_}) ? TWRC_SUCCESS : DetermineReturnCode();
}

TW_UINT16 CImgTriplet22::PendingXferMsg(TW_UINT16 msg, TW_PENDINGXFERS* pending) {
  const TW_UINT16 result = CImgTriplet::PendingXferMsg(msg, pending);
  // Only an image that ended well closes its frame. On success the condition from the base class
  // is kept, so a job cut short still shows in DAT_STATUS.
  if (result != TWRC_SUCCESS || msg != MSG_ENDXFER) return result;
  OptionType option{};
  if (const Condition failed = GetOptionTypeFromCap(option)) return Conclude(failed);
  return EndFrame(option) ? TWRC_SUCCESS : DetermineReturnCode();
}

bool CImgTriplet22::EndFrame(OptionType option) {
  bool ended = true;
  if (!IsFeeder(option)) {
    const bool inRun = lastSet_.FrameCount != 0;
    // A run of three stays open, capture included, until currentFrame_ has reached 4.
    if (inRun && currentFrame_ - 1 != lastSet_.FrameCount) return true;
    ReleaseCapture();
    if (inRun)
      ended = EndAllFrameTransfer();
    else
      KillProgress();
  }
  currentFrame_ = 1;
  // The reset is on the left so that it runs even when ending the run has failed.
  return ResetAllFrameInformation() && ended;
}
