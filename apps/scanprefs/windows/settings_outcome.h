// What became of a power-saving or maintenance dialog's connection test and readings, and what the person is told.
#pragma once

#include <cstdint>

#include "apps/scanprefs/windows/alerts.h"

class QWidget;

enum class SettingsOutcome {
  kShown,             // the dialog shows what the scanner reported
  kConnectionFailed,  // the test did not reach the scanner
  kHeld,              // another program holds the scanner's data source
  kLacking,           // the scanner, or its driver, has no such function
  kUnreadable,        // the scanner was reached, but the setting could not be read
};

enum class SettingsDialog { kPowerSaving, kMaintenance };

// A failed status of the device access: 1 is a function that is not there, anything else one that failed.
SettingsOutcome OutcomeOfStatus(std::uint16_t status);

struct SettingsAlert {
  AlertIcon icon;
  int textItem;  // of the messages' string list
};
SettingsAlert AlertOf(SettingsDialog dialog, SettingsOutcome outcome);

// The alert of a failed outcome; nothing for kShown.
void ShowSettingsOutcome(QWidget* parent, SettingsDialog dialog, SettingsOutcome outcome);
