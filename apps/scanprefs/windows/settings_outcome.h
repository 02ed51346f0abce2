// What became of a button's connection test, readings or run when it cannot go on, and what the person is told: each
// outcome in its own words and with its own icon, whichever button met it.
#pragma once

#include <cstdint>
#include <string>

#include "apps/scanprefs/windows/alerts.h"

class QWidget;

enum class SettingsOutcome {
  kShown,             // the dialog shows what the scanner reported
  kConnectionFailed,  // the test did not reach the scanner
  kHeld,              // another program holds the scanner's data source
  kLacking,           // the scanner, or its driver, has no such function
  kUnreadable,        // the scanner was reached, but the setting could not be read
};

// The buttons that reach the scanner: the connection test, the two settings dialogs and the two runs.
enum class SettingsDialog { kTest, kPowerSaving, kMaintenance, kClean, kCalibrate };

// A failed status of the device access: 1 is a function that is not there, anything else one that failed.
SettingsOutcome OutcomeOfStatus(std::uint16_t status);

// The data source could not be held: another program has it, or it could not reach its scanner.
inline SettingsOutcome OutcomeOfHold(bool heldElsewhere) {
  return heldElsewhere ? SettingsOutcome::kHeld : SettingsOutcome::kConnectionFailed;
}

struct SettingsAlert {
  AlertIcon icon;
  std::string text;
};
// What the button says of a failed outcome; nothing for kShown.
SettingsAlert AlertOf(SettingsDialog dialog, SettingsOutcome outcome);

// The level of the progress message that shows an alert's icon.
inline int MessageLevelOf(AlertIcon icon) { return static_cast<int>(icon) + 1; }

// The alert of a failed outcome; nothing for kShown.
void ShowSettingsOutcome(QWidget* parent, SettingsDialog dialog, SettingsOutcome outcome);
