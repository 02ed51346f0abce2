// The maintenance and power-saving dialogs as the main window runs them: each runs its own connection test, which keeps
// the scanner open, then reads, writes or runs through it.
#include "apps/scanprefs/windows/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include "apps/scanprefs/windows/alerts.h"
#include "apps/scanprefs/windows/allocation_probe.h"
#include "apps/scanprefs/windows/drawn_window.h"
#include "apps/scanprefs/windows/maintenance_dialog.h"
#include "apps/scanprefs/windows/message_dialog.h"
#include "apps/scanprefs/windows/power_off_dialog.h"
#include "apps/scanprefs/windows/settings_outcome.h"
#include "platform/core/api/clock.h"
#include "platform/ui/api/desktop.h"

using namespace main_window;

void CControlPanel::OnMaintenanceClick(int type) {
  std::unique_ptr<MaintenanceDlg> dialog;
  // The dialog's own loop calls the reset and the runs; memory that runs out there ends the dialog.
  const std::function<void()> end = [&dialog] { dialog->reject(); };
  try {
    ProbeAllocation("settings-dialog");
    dialog = std::make_unique<MaintenanceDlg>(
        this, MaintenanceDlg::Actions{
                  .reset = [this, &end] { return Trapped(end, [this] { return OnResetPickRoller(); }); },
                  .run = [this, &end](std::uint32_t mode) { Trapped(end, [this, mode] { OnMaintenanceRun(mode); }); },
                  .help = [this] { ShowHelpWindow(kMaintenanceHelp); }});
  } catch (const std::bad_alloc&) {
    // Nothing has started yet but the button's time-out.
    testTimer_.stop();
    DoMemoryMessageDlg();
    return;
  }
  try {
    RunMaintenanceDialog(*dialog, type);
  } catch (const std::bad_alloc&) {
    DoMemoryMessageDlg();
  }
  maintenance_ = nullptr;
  EndSettingsDialog(type);
}

void CControlPanel::RunMaintenanceDialog(MaintenanceDlg& dialog, int type) {
  maintenance_ = &dialog;
  dialog.EnableAllButton(false);
  std::uint8_t pickRoller = 0;
  SettingsOutcome outcome = RunSettingsTest(dialog, type);
  if (outcome == SettingsOutcome::kShown) {
    if (const auto status = testDevice_->Get_PickRoller_Supported(&pickRoller, static_cast<std::uint16_t>(current_))) {
      outcome = OutcomeOfStatus(status);
    }
  }
  if (outcome == SettingsOutcome::kShown) {
    dialog.ResizeForWindow(pickRoller, Current().maintenanceRunSupported);
    if (const auto status = ReadCounters()) outcome = OutcomeOfStatus(status);
  }
  // The counters are read while the data source is held; it is let go before the dialog waits for the user.
  if (twain_.IsLocked()) twain_.unlockDS();
  if (outcome == SettingsOutcome::kShown) {
    dialog.EnableAllButton(true);
    dialog.exec();
    RethrowLoopFailure();
  } else {
    dialog.hide();
    ShowSettingsOutcome(this, SettingsDialog::kMaintenance, outcome);
  }
}

SettingsOutcome CControlPanel::RunSettingsTest(QDialog& dialog, int type) {
  settingsDlgOpen_ = true;
  settingsTestDone_ = false;
  settingsTestOk_ = false;
  SetTestControls(false);
  // The watch while the dialog's test runs; over the network the arrow stays over the button that started it.
  SetBusyCursor(type == 0 ? static_cast<QWidget*>(networkView_->Button(maintenance_ ? 3030 : 3042))
                          : static_cast<QWidget*>(localView_->Button(maintenance_ ? 2005 : 2007)));
  // A local test holds the data source first, which opens the scanner on this thread and lets nothing be drawn until
  // that open is done. The power-saving dialog stands before it, unusable and under the watch, and takes input once
  // the test has read what it shows; the maintenance dialog stays hidden until its counters are in, so the greyed
  // main window and the watch are what is drawn meanwhile.
  std::optional<StandsUnusable> unusable;
  if (type == 1) {
    unusable.emplace(dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (maintenance_) {
      DrawPending();
    } else {
      ShowDrawn(dialog);
    }
  }
  // Over the network the dialog's button keeps the time-out, as the test button does for the window's own test.
  if (type == 0) testTimer_.start(platform::RealMilliseconds(std::chrono::seconds(TimeoutValue())));
  bool started = false;
  SettingsOutcome unheld = SettingsOutcome::kShown;
  try {
    started = type == 1 ? OnLocalTest(&unheld) : OnProbeAndNetworktestClick();
  } catch (...) {
    testTimer_.stop();
    SetBusyCursor(nullptr);
    throw;
  }
  if (!started) testTimer_.stop();
  if (started) {
    // Memory may run out in the wait's own handlers while the test's thread runs, which the dialog's end then
    // breaks off and waits for.
    QTimer::singleShot(0, this, [this] { InTestLoop([] { ProbeAllocation("settings-test"); }); });
    QEventLoop wait;
    settingsWait_ = &wait;
    if (!settingsTestDone_) wait.exec();
    settingsWait_ = nullptr;
  }
  SetBusyCursor(nullptr);
  RethrowLoopFailure();
  if (started && settingsTestOk_ && testDevice_) return SettingsOutcome::kShown;
  // A data source that another program holds is no failed connection: the person is told to quit that program.
  return unheld != SettingsOutcome::kShown ? unheld : SettingsOutcome::kConnectionFailed;
}

void CControlPanel::EndSettingsDialog(int type) {
  // A dialog that ended on a failure may leave the button's time-out running, the data source held, or its test
  // still running: that is broken off and waited for before the scanner is closed under it.
  testTimer_.stop();
  macSearchTimer_.stop();
  if (testThread_) {
    // Its end, which comes after the dialog, finds nothing more to do.
    testCancelled_ = true;
    testThread_->Abort();
    testThread_.reset();
  }
  settingsDlgOpen_ = false;
  if (twain_.IsLocked()) twain_.unlockDS();
  if (testDevice_) testDevice_->Close();
  if (type == 0) {
    FreeMemoryAtOpenDSError(Current().dsExecName.String());
    registration_.Undo(Current());
  }
  testDevice_.reset();
  testRunning_ = false;
  SetTestControls(true);
  EnableListButtons();
}

void CControlPanel::OnPowerOffClick(int type) {
  std::unique_ptr<PowerOffDlg> dialog;
  try {
    ProbeAllocation("settings-dialog");
    dialog = std::make_unique<PowerOffDlg>(this, Current().powerOffSupported || Current().erpPowerOff,
                                           Current().sleepSupported, [this] { ShowHelpWindow(kPowerOffHelp); });
  } catch (const std::bad_alloc&) {
    testTimer_.stop();
    DoMemoryMessageDlg();
    return;
  }
  try {
    RunPowerOffDialog(*dialog, type);
  } catch (const std::bad_alloc&) {
    DoMemoryMessageDlg();
  }
  EndSettingsDialog(type);
}

void CControlPanel::RunPowerOffDialog(PowerOffDlg& dialog, int type) {
  const SettingUtlParam& record = Current();
  // Only a timer that was read from the scanner is written back: the dialog holds no value of its own for another.
  bool powerOffRead = false;
  bool sleepRead = false;
  SettingsOutcome outcome = RunSettingsTest(dialog, type);
  if (outcome == SettingsOutcome::kShown) {
    bool supported = false;
    const bool checked = CheckErPSupportInfo(&supported);
    std::uint16_t status = kDevDone;
    // The sleep time is written back on Apply, so it is read first over the network too: a field left at the
    // layout's value would overwrite the scanner's own.
    if (type == 0 || (checked && supported)) {
      status = ReadPowerOff(dialog, powerOffRead);
      if (status == kDevDone) status = ReadSleep(dialog, sleepRead);
    } else if (record.sleepSupported) {
      status = ReadSleep(dialog, sleepRead);
    } else {
      // The scanner said that it has no power-off timer, or could not say.
      outcome = checked ? SettingsOutcome::kLacking : SettingsOutcome::kUnreadable;
    }
    if (status != kDevDone) outcome = OutcomeOfStatus(status);
  }
  if (twain_.IsLocked()) twain_.unlockDS();
  if (outcome != SettingsOutcome::kShown) {
    dialog.hide();
    ShowSettingsOutcome(this, SettingsDialog::kPowerSaving, outcome);
    return;
  }
  if (!powerOffRead) dialog.DisablePowerOff();
  dialog.FocusFirstField();
  if (dialog.exec() != QDialog::Accepted) return;
  SettingsOutcome unheld = SettingsOutcome::kShown;
  const bool written = LocalWrite(
      [&] {
        if (powerOffRead && (!testDevice_ || testDevice_->SetPowerOffTime(dialog.GetPowerOffTimeFromUI()) != 0)) {
          return false;
        }
        return !sleepRead || (testDevice_ && testDevice_->SetSleepTime(dialog.GetSleepTimeFromUI()) == 0);
      },
      &unheld);
  if (written) return;
  // Another program that took the scanner meanwhile is named as such; anything else is a write that failed.
  if (unheld == SettingsOutcome::kHeld) {
    ShowSettingsOutcome(this, SettingsDialog::kPowerSaving, unheld);
  } else {
    PowerOffMessage(1);
  }
}

bool CControlPanel::CheckErPSupportInfo(bool* supported) {
  *supported = false;
  if (!testDevice_) return false;
  if (Current().powerOffSupported) {
    *supported = true;
    return true;
  }
  std::uint32_t value = 0;
  if (Current().erpPowerOff && testDevice_->HasScannerFunction(26, &value) && value != 0) {
    return testDevice_->GetErPSupportInfo(supported) == 0;
  }
  return true;
}

std::uint16_t CControlPanel::ReadPowerOff(PowerOffDlg& dialog, bool& read) {
  if (!Current().powerOffSupported && !Current().erpPowerOff) return kDevDone;
  std::uint32_t value = 0;
  if (!testDevice_) return kDevNoEntry;
  if (const auto status = testDevice_->GetPowerOffTime(&value)) return status;
  dialog.SetPowerOffTimeToUI(value);
  read = true;
  return kDevDone;
}

std::uint16_t CControlPanel::ReadSleep(PowerOffDlg& dialog, bool& read) {
  if (!Current().sleepSupported) return kDevDone;
  SUSavParam sleep{};
  if (!testDevice_) return kDevNoEntry;
  if (const auto status = testDevice_->GetSleepTime(&sleep)) return status;
  dialog.SetSleepTimeToUI(sleep.current, sleep.lowest, sleep.highest);
  read = true;
  return kDevDone;
}

void CControlPanel::PowerOffMessage(int kind) {
  RunAlert(this, AlertIcon::kStop, Q(Alert(kind == 0 ? 18 : kind == 1 ? 19 : 27)), 2, 0);
}

void CControlPanel::SettingsTestEnd(bool network) {
  testTimer_.stop();
  testThread_.reset();
  testRunning_ = false;
  settingsTestOk_ = testDevice_ && (openErr_ & 0xFFFF) == 0;
  if (!network) {
    FSSpec user{};
    FSSpec machine{};
    if (PerUserSettingsFile(Current().dsId.View(), true, &user)) {
      MachineSettingsFileOf(Current(), &machine);
      RestoreUseNet(user, machine);
    }
  }
  settingsTestDone_ = true;
  if (settingsWait_) settingsWait_->quit();
}

bool CControlPanel::RefreshValuesForMaintenanceDlg() { return ReadCounters() == kDevDone; }

std::uint16_t CControlPanel::ReadCounters() {
  if (!maintenance_ || !testDevice_) return kDevNoEntry;
  const auto index = static_cast<std::uint16_t>(current_);
  std::uint8_t flatbed = 0;
  std::uint8_t total = 0;
  std::uint8_t flag = 0;
  std::uint32_t value = 0;
  if (const auto status = testDevice_->Get_FBTotalCounter_Supported(&flatbed, index)) return status;
  if (flatbed == 1) {
    if (const auto status = testDevice_->Get_FBTotal_Counter(&value, index)) return status;
    maintenance_->SetFBTotalCounter(value);
  }
  if (const auto status = testDevice_->Get_ADFTotalCounter_Supported(&total, index)) return status;
  if (total == 1) {
    if (const auto status = testDevice_->Get_Total_Counter(&value)) return status;
    maintenance_->SetTotalCounter(value);
  }
  // A counter that the scanner does not keep is no empty field beside those that it does.
  maintenance_->ShowCounters(flatbed == 1, total == 1);
  if (const auto status = testDevice_->Get_PickRoller_Supported(&flag, index)) return status;
  if (flag != 1) return kDevDone;
  if (const auto status = testDevice_->Get_PickRoller_Counter(&value)) return status;
  maintenance_->SetPickRollerCounter(value);
  maintenance_->SetPickRollerLifeCycle(Current().pickRollerLife);
  return kDevDone;
}

// The scanner's data source held open for a write or a run: the driver that the dialog's test left open hears of it
// first, as the data source sets up a driver of its own.
SettingsOutcome CControlPanel::LockDS() {
  if (testDevice_) testDevice_->SettingUtlLockDS(true);
  if (!twain_.initialize(Current().ShownName())) return SettingsOutcome::kConnectionFailed;
  return twain_.lockDS() == 0 ? SettingsOutcome::kShown : OutcomeOfHold(twain_.HeldElsewhere());
}

template <class Write>
bool CControlPanel::LocalWrite(const Write& write, SettingsOutcome* unheld) {
  *unheld = SettingsOutcome::kShown;
  FSSpec user{};
  FSSpec machine{};
  const bool local = interface_ == 0 || Current().netCapability == kLocalOnly;
  if (local) {
    if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
    MachineSettingsFileOf(Current(), &machine);
    std::uint8_t old = 0;
    OlGetResSettingUseNet(&machine, &old);
    savedUseNet_ = old;
    SetUseNet(user, machine, 0, old);
    *unheld = LockDS();
    if (*unheld != SettingsOutcome::kShown) {
      FreeMemoryAtOpenDSError(Current().dsExecName.String());
      RestoreUseNet(user, machine);
      return false;
    }
  }
  // The settings and the data source are given back however the write ends.
  const auto restore = [&] {
    if (!local) return;
    RestoreUseNet(user, machine);
    if (twain_.IsLocked()) twain_.unlockDS();
  };
  bool written = false;
  try {
    ProbeAllocation("settings-write");
    written = write();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return written;
}

// Whether the counters shown are the scanner's: when they could not be read again, the dialog puts its old text back.
bool CControlPanel::OnResetPickRoller() {
  bool reset = false;
  bool valid = true;
  SettingsOutcome unheld = SettingsOutcome::kShown;
  if (!LocalWrite(
          [&] {
            reset = testDevice_ && testDevice_->Reset_PickRoller() == 0;
            if (reset && !RefreshValuesForMaintenanceDlg()) {
              MaintenanceMessage(0);
              valid = false;
            }
            return reset;
          },
          &unheld) ||
      !reset) {
    if (unheld == SettingsOutcome::kHeld) {
      ShowSettingsOutcome(maintenance_, SettingsDialog::kMaintenance, unheld);
    } else {
      MaintenanceMessage(1);
    }
    // Nothing was set back: the counter that stands must be the scanner's, not the 0 that the dialog put up.
    valid = RefreshValuesForMaintenanceDlg();
  }
  return valid;
}

void CControlPanel::OnMaintenanceRun(std::uint32_t mode) {
  MessageDlg message(maintenance_, true);
  message.SetParams(kButtonNone, 0, Q(Alert(mode == 0 ? 21 : 24)));
  const SettingsDialog run = mode == 0 ? SettingsDialog::kClean : SettingsDialog::kCalibrate;
  std::uint32_t result = 0;
  bool ended = false;
  SettingsOutcome unheld = SettingsOutcome::kShown;
  QTimer::singleShot(0, &message, [&] {
    const bool local = interface_ == 0 || Current().netCapability == kLocalOnly;
    if (local) unheld = LockDS();
    if (unheld != SettingsOutcome::kShown) {
      FreeMemoryAtOpenDSError(Current().dsExecName.String());
      ended = true;
    } else {
      try {
        ProbeAllocation("maintenance-run");
        maintThread_ = std::make_unique<CCleaningCalibrationThread>(
            [&](std::uint32_t word) {
              result = word;
              ended = true;
              if (twain_.IsLocked()) twain_.unlockDS();
            },
            testDevice_, mode);
      } catch (const std::bad_alloc&) {
        // No run without its thread: the user hears of the memory, and the progress message goes.
        if (twain_.IsLocked()) twain_.unlockDS();
        ended = true;
        DoMemoryMessageDlg();
        message.done(QDialog::Rejected);
        return;
      }
      maintThread_->Start();
    }
    QTimer* poll = new QTimer(&message);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      if (!ended) return;
      poll->stop();
      maintThread_.reset();
      if (result == kWordSuccess) {
        message.SetParams(kButtonDone, 1, Q(Alert(mode == 0 ? 20 : 23)));
        return;
      }
      // The run still went on when the program stopped waiting for it: the scanner has hung.
      if (result == kWordRunGoesOn) {
        message.SetParams(kButtonDone, MessageLevelOf(AlertIcon::kStop), Q(Alert(mode == 0 ? 35 : 36)));
        return;
      }
      // A run that could not write to the scanner or read from it lost its connection, and one that the driver does
      // not serve is no function of this scanner; any other word is a run that the scanner did not carry out.
      const bool lost = result == kPMErrWrite || result == kPMErrRead;
      const SettingsOutcome outcome = unheld != SettingsOutcome::kShown ? unheld
                                      : lost                            ? SettingsOutcome::kConnectionFailed
                                      : result == kWordUnserved         ? SettingsOutcome::kLacking
                                                                        : SettingsOutcome::kUnreadable;
      const SettingsAlert alert = AlertOf(run, outcome);
      message.SetParams(kButtonDone, MessageLevelOf(alert.icon), Q(alert.text));
    });
    poll->start(50);
  });
  message.exec();
  while (!ended) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  maintThread_.reset();
}

void CControlPanel::MaintenanceMessage(int kind) {
  RunAlert(maintenance_ ? static_cast<QWidget*>(maintenance_) : this, AlertIcon::kStop, Q(Alert(kind == 0 ? 13 : 16)),
           2, 0);
}
