// Opening the scanner, keeping it open, its events and its focus.

#include "scan/core/scanner/scanner.h"

#include "scan/core/api/scan_img.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/imageproc/api/correction_libraries.h"

namespace {

using namespace std::chrono_literals;

// The kinds of event status, and the values of the start button's.
constexpr std::uint16_t kEventStayAwake = 1, kEventKeepAlive = 2, kEventStartButton = 3, kEventAny = 4;
enum StartButton : std::uint32_t { kButtonClear, kButtonDisable, kButtonEnable };

constexpr auto kKeepAliveInterval = 300s;

constexpr auto kFocusTime = 30s;
constexpr auto kFocusStep = 100ms;

}  // namespace

CScanner::CScanner() = default;

// The progress window and the error messages are global, but they end with the scanner.
CScanner::~CScanner() {
  g_pProgress.reset();
  g_pErrMsg.reset();
}

// The files, settings and dust library are checked before the driver is started, so a failure
// there returns without touching the device.
ScErrCode CScanner::Init(const RegInfo* reg, char* message) {
  if (!g_pErrMsg) g_pErrMsg = std::make_unique<CErrorMsg>();
  if (!CheckFilesExist()) return kScLibraryMissing;

  setting_ = std::make_unique<CSetting>();
  if (!setting_->Init(reg)) return kScInternal;
  if (!dust_.Load()) return kScLibraryMissing;
  // Only one-bit text enhancement needs this library, and fails by itself without it.
  ddeManager_ = std::make_unique<CExtDDEManager>();
  ddeManager_->InitializeDDE();

  std::uint32_t interfaceType = 0;
  const ScErrCode result = CScannerDev::Init(reg, &interfaceType, message) ? kScOk : GetRefusal();
  // Done even when the driver has refused, so that the messages know the interface before the
  // refusal is shown.
  g_pErrMsg->Init(interfaceType);
  lastContactTime_ = platform::Now();
  return result;
}

bool CScanner::Open(HardwareInfo* hw) {
  if (!CScannerDev::Open(hw)) return false;
  if (g_pErrMsg) g_pErrMsg->Init(hw->dwInterfaceType);
  return true;
}

ScErrCode CScanner::OpenScanner(HardwareInfo* hw) {
  if (!hw || !setting_) return kScInternal;
  if (!Open(hw)) return GetRefusal();
  if (!SetWorkAreaForScanning()) return ReportWorkAreaError();
  // The result is dropped: what the check finds does not keep the scanner from opening.
  MaintenanceCheck();
  return kScOk;
}

bool CScanner::SetWorkAreaForScanning() {
  std::string path, folder;
  return setting_->GetWorkArea(GetModelCode(), path, &folder) && SetWorkArea(path.c_str(), folder.c_str());
}

// The work area is looked at again for each page, and its disk may have filled since the scanner was opened: that is
// told as what it is, not as a fault of the scanner.
ScErrCode CScanner::ReportWorkAreaError() {
  // Without a reason from the settings this is an internal error. With one, the user is told here
  // and the caller gets kScCancelled in place of the reason.
  if (setting_->GetFMErr() == kScOk) return kScInternal;
  if (g_pErrMsg) g_pErrMsg->Report(setting_->GetFMErr(), false);
  return kScCancelled;
}

// An option without a case of its own gets the flatbed's area.
std::uint32_t CScanner::GetPhysicalScanArea(OptionType option, bool vertical) const {
  const HardwareInfo& hw = hardwareInfo_;
  switch (option) {
    case OptionType::kFeeder:
    case OptionType::kFeederDuplex: return vertical ? hw.dwADFHeight : hw.dwADFWidth;
    case OptionType::kFilm: return vertical ? hw.dwTPUHeight : hw.dwTPUWidth;
    case OptionType::kFilmLoader: return vertical ? hw.dwTPU2Height : hw.dwTPU2Width;
    case OptionType::kFilmLidArea: return vertical ? hw.dwTPUHolderHeight : hw.dwTPUHolderWidth;
    default: return vertical ? hw.dwFlatbedHeight : hw.dwFlatbedWidth;
  }
}

ScErrCode CScanner::CaptureScanner(bool capture) { return SetScannerLock(capture) ? kScOk : GetRefusal(); }

// A code that is not listed is ignored and counts as success. `flag` is merely required to be
// there for kControlClearEvent; nothing is written to it.
ScErrCode CScanner::ControlScanner(std::uint16_t code, bool* flag) {
  switch (code) {
    case kControlClearEvent: {
      if (!flag) return kScInternal;
      std::uint32_t value = kButtonClear;
      return SetEventStatus(kEventStartButton, &value) ? kScOk : GetLastError();
    }
    case kControlDisableStartButton: return ControlStartButton(false);
    case kControlEnableStartButton: return ControlStartButton(true);
    case kControlKeepConnection: return RequestToKeepConnection();
    default: return kScOk;
  }
}

// Succeeds even if the scanner does not take the new status, unlike clearing the event above.
ScErrCode CScanner::ControlStartButton(bool enable) {
  std::uint32_t value = enable ? kButtonEnable : kButtonDisable;
  SetEventStatus(kEventStartButton, &value);
  return kScOk;
}

ScErrCode CScanner::GetEventFromScanner(ScErrCode* event) {
  *event = kScNoEvent;
  // A scanner that is not open is not asked: the answer is kScOk with kScNoEvent.
  return openState_ != OpenState::kOpen || GetEventStatus(kEventAny, event) ? kScOk : GetLastError();
}

// Matters for network scanners alone; for others it succeeds at once. Each call sends the
// stay-awake status, but the exchange below waits until more than 300 seconds have passed since
// the last one.
ScErrCode CScanner::RequestToKeepConnection() {
  if (GetCurrentInterfaceType() != kHwInterfaceNetwork) return kScOk;
  SetEventStatus(kEventStayAwake, nullptr);
  const platform::Duration now = platform::Now();
  if (now - lastContactTime_ <= kKeepAliveInterval) return kScOk;

  // Noted before the exchange, so one that fails is also not tried again until the interval has
  // passed.
  lastContactTime_ = now;
  ScErrCode event = kScNoEvent;
  if (const ScErrCode code = GetEventFromScanner(&event)) return code;
  return event == kScNoEvent && SetEventStatus(kEventKeepAlive, nullptr) ? kScOk : GetLastError();
}

bool CScanner::SetAutoFocus(PMAFParameter* area) {
  const bool started = pmdd_ && pmdd_->IPMSetAutoFocus(area);
  // Must come before `g_pProgress` is used, which may still be null. The abort flag is then
  // cleared so that an earlier cancel does not carry over.
  EnsureProgress();
  g_pProgress->SetAbort(false);
  ShowProgress({.type = ProgressType::kFocusing});
  // The window stays for a fixed time, 30 s / 100 ms = 300 steps, and the caller is held until
  // then. Whether the driver accepted the request is returned afterwards.
  for (int step = 0; step < kFocusTime / kFocusStep; ++step) {
    UpdateProgress(DialogType::kFocusing, 0);
    platform::SleepFor(kFocusStep);
  }
  g_pProgress->KillProgressDlg();
  return started;
}
