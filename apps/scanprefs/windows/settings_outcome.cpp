#include "apps/scanprefs/windows/settings_outcome.h"

#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/records.h"

namespace {

constexpr int kOkCaption = 2;
constexpr int kHeldText = 26;

// The texts of one button, by outcome; 0 where the button meets no such outcome and says that it failed.
struct Texts {
  int connectionFailed;
  int lacking;
  int unreadable;
};

Texts TextsOf(SettingsDialog dialog) {
  switch (dialog) {
    case SettingsDialog::kPowerSaving: return {18, 27, 28};
    case SettingsDialog::kMaintenance: return {29, 30, 13};
    case SettingsDialog::kClean: return {31, 33, 22};
    case SettingsDialog::kCalibrate: return {32, 34, 25};
    case SettingsDialog::kTest: break;
  }
  return {0, 0, 0};
}

std::string Text(int item) { return ProgramString(kAlertTextsList, item); }

}  // namespace

SettingsOutcome OutcomeOfStatus(std::uint16_t status) {
  return status == kDevNotAvailable ? SettingsOutcome::kLacking : SettingsOutcome::kUnreadable;
}

SettingsAlert AlertOf(SettingsDialog dialog, SettingsOutcome outcome) {
  const Texts texts = TextsOf(dialog);
  // What a button says when it failed for a reason that is not its own: the test's own failure text, or the run's.
  const std::string failed = dialog == SettingsDialog::kTest ? LocalTestText(false, 0, 0) : Text(texts.unreadable);
  switch (outcome) {
    case SettingsOutcome::kConnectionFailed:
      return {AlertIcon::kStop, texts.connectionFailed ? Text(texts.connectionFailed) : failed};
    case SettingsOutcome::kHeld: {
      // A cleaning or calibration run that meets a held scanner has ended, and says so with the stop sign; a dialog
      // that could not open cautions the person to quit the other program.
      const bool run = dialog == SettingsDialog::kClean || dialog == SettingsDialog::kCalibrate;
      return {run ? AlertIcon::kStop : AlertIcon::kCaution, Text(kHeldText)};
    }
    case SettingsOutcome::kLacking:
      return texts.lacking ? SettingsAlert{AlertIcon::kNote, Text(texts.lacking)}
                           : SettingsAlert{AlertIcon::kStop, failed};
    case SettingsOutcome::kUnreadable: return {AlertIcon::kStop, failed};
    case SettingsOutcome::kShown: break;
  }
  return {AlertIcon::kNote, std::string()};
}

void ShowSettingsOutcome(QWidget* parent, SettingsDialog dialog, SettingsOutcome outcome) {
  if (outcome == SettingsOutcome::kShown) return;
  const SettingsAlert alert = AlertOf(dialog, outcome);
  RunAlert(parent, alert.icon, QString::fromStdString(alert.text), kOkCaption, 0);
}
