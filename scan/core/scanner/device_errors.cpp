// Showing errors, waiting for the user to put the scanner right, and the roller reminder.

#include "platform/core/api/clock.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/scanner.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWatchInterval = 500ms;

// Past the limit, the reminder comes again after every so many sheets.
constexpr std::uint32_t kReminderInterval = 500;

bool IsUnitFailure(ScErrCode code) {
  return IsScannerLost(code) ||
         IsOneOf(code, {kScFilmUnitError, kScFilmUnitCommError, kScLoaderError, kScLoaderCommError});
}

}  // namespace

ScErrCode CScanner::GetDetailError(ScErrCode code) const {
  const bool stoppedInFeeder = onScanning_ && IsFeeder(optionType_) && IsOneOf(code, {kScCancelled, kScEndOfPage});
  return stoppedInFeeder && hardwareInfo_.bFeederCancelMessage ? kScFeederStopped : code;
}

ScErrCode CScanner::DoShowErrorMessage(ScErrCode code, void* window) { return ShowError(code, window, true); }

ScErrCode CScanner::DoShowErrorMessageNoPolling(ScErrCode code, void* window) { return ShowError(code, window, false); }

ScErrCode CScanner::ShowError(ScErrCode code, void* window, bool poll) {
  if (!g_pErrMsg) return kScInternal;
  if (g_pErrMsg->Suppresses(code)) {
    Reset();
    return kScOk;
  }
  if (!CErrorMsg::IsOptionError(code)) {
    g_pErrMsg->Report(poll ? GetDetailError(code) : code, false);
    if (code == kScFilmLampError) Reset();
    return kScOk;
  }

  if (!window && exScanPara_) window = exScanPara_->GetWindowHandle();
  const auto [outcome, unitFailed] = WatchOptionError(code, window, poll);
  g_pErrMsg->KillOptionErrDlg();
  g_pErrMsg->Report(unitFailed ? kScScannerError : outcome, false);
  if (unitFailed) return kScOk;
  if (!poll || !IsScannerLost(outcome)) Reset();
  ControlStartButton(true);
  return outcome == kScSessionEnded ? outcome : kScOk;
}

CScanner::WatchResult CScanner::WatchOptionError(ScErrCode code, void* window, bool poll) {
  for (ScErrCode current = code;;) {
    // Without an alert to cancel, only a changing status could end the wait.
    if (g_pErrMsg->Suppresses(current) || (current == kScDeviceFault && !poll)) return {current};
    if (current != kScDeviceFault && g_pErrMsg->ShowOptionErrorDlg(current, window)) {
      if (g_pProgress) g_pProgress->SetAbort(true);
      return {kScCancelled};
    }
    if (!ReselectOption(current)) return {GetLastError()};
    platform::SleepFor(kWatchInterval);
    if (!poll) continue;

    if (!GetScannerStatus(optionType_, &current)) return {GetLastError()};
    if (hardwareInfo_.bHolderCheck && IsUnitFailure(current)) return {current, true};
    if (IsScannerLost(current) || current == kScReady) return {current};
    // The trouble is over, and running out of originals is no news.
    if (current != code && IsOneOf(current, {kScFeederEmpty, kScPhotoFeederEmpty, kScLoaderEmpty})) return {kScOk};
  }
}

// Prompts the scanner to look at its sensors again, without moving what is jammed.
bool CScanner::ReselectOption(ScErrCode condition) {
  if (optionType_ == OptionType::kFilmLoader) {
    if (!IsOneOf(condition, {kScLoaderJam, kScFilmLampError, kScDeviceFault})) Reset();
  } else if (condition == kScFeederJam) {
    return true;
  } else if (optionType_ == OptionType::kFilm) {
    Reset();
  }
  return SelectOption(optionType_);
}

ScErrCode CScanner::IsShowMaintenanceMsg(std::uint32_t stored, std::uint32_t current, std::uint32_t limit, bool& show,
                                         bool& store) {
  if (limit == 0 || current == 0) return kScMaintenanceUnknown;
  const bool counterWasReset = current < stored;
  show = current >= limit && !counterWasReset &&
         (stored < limit || (current - limit) / kReminderInterval != (stored - limit) / kReminderInterval);
  store = show || counterWasReset;
  return kScOk;
}

ScErrCode CScanner::CheckPickRoller() {
  if (!hardwareInfo_.bRollerCounter) return kScOk;
  std::uint32_t current = 0, stored = 0;
  if (pmdd_ && !pmdd_->IPMGetMaintenanceCount(EMaintenanceCount::kPickRoller, &current)) return kScMaintenanceUnknown;
  if (setting_->GetMaintenanceInfo(GetModelCode(), MaintenanceInfoType::kPickRollerCount, stored) != 0) stored = 0;

  bool show = false, store = false;
  if (const ScErrCode code = IsShowMaintenanceMsg(stored, current, hardwareInfo_.dwRollerLimit, show, store))
    return code;
  if (show) g_pErrMsg->Report(kScReplaceRoller, false);
  if (store && setting_->SetMaintenanceInfo(GetModelCode(), MaintenanceInfoType::kPickRollerCount, current) != 0)
    return kScMaintenanceUnknown;
  return kScOk;
}

ScErrCode CScanner::MaintenanceCheck() { return CheckPickRoller() == kScOk ? kScOk : kScMaintenanceUnknown; }
