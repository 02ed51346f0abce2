#include "apps/scanprefs/windows/settings_outcome.h"

#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/records.h"

namespace {

constexpr int kOkCaption = 2;

}  // namespace

SettingsOutcome OutcomeOfStatus(std::uint16_t status) {
  return status == kDevNotAvailable ? SettingsOutcome::kLacking : SettingsOutcome::kUnreadable;
}

SettingsAlert AlertOf(SettingsDialog dialog, SettingsOutcome outcome) {
  const bool timers = dialog == SettingsDialog::kPowerSaving;
  switch (outcome) {
    case SettingsOutcome::kConnectionFailed: return {AlertIcon::kStop, timers ? 18 : 29};
    case SettingsOutcome::kHeld: return {AlertIcon::kCaution, 26};
    case SettingsOutcome::kLacking: return {AlertIcon::kNote, timers ? 27 : 30};
    case SettingsOutcome::kUnreadable: return {AlertIcon::kStop, timers ? 28 : 13};
    case SettingsOutcome::kShown: break;
  }
  return {AlertIcon::kNote, 0};
}

void ShowSettingsOutcome(QWidget* parent, SettingsDialog dialog, SettingsOutcome outcome) {
  if (outcome == SettingsOutcome::kShown) return;
  const SettingsAlert alert = AlertOf(dialog, outcome);
  RunAlert(parent, alert.icon, QString::fromStdString(ProgramString(kAlertTextsList, alert.textItem)), kOkCaption, 0);
}
