// The local and the network connection tests of the main window, with their progress message.
#include "apps/scanprefs/windows/main_window.h"

#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include "apps/scanprefs/device_control_old.h"
#include "apps/scanprefs/windows/allocation_probe.h"
#include "apps/scanprefs/windows/drawn_window.h"
#include "apps/scanprefs/windows/message_dialog.h"
#include "platform/core/api/clock.h"
#include "platform/ui/api/desktop.h"
#include "scan/shared/api/bundle_location.h"

using namespace main_window;

namespace {

// The text of a test that could not start.
constexpr int kNoTestText = 10;

}  // namespace

void CControlPanel::OnLocalTestClick() {
  MessageDlg message(this, false);
  message_ = &message;
  message.SetBreakFlagEnabled(false);
  // Stop is enabled once the test's thread has set the driver up, and breaks the test off as over the network.
  message.OnStop([this] { CancelConnectTest(); });
  // The test holds the data source first, which opens the scanner and keeps every window from drawing until it has:
  // the message with its watch is on the screen before that.
  message.setWindowModality(Qt::ApplicationModal);
  ShowDrawn(message);
  QTimer::singleShot(0, &message, [this] { InTestLoop([this] { StartLocalTest(); }); });
  message.exec();
  message_ = nullptr;
  SetTestControls(true);
  RethrowLoopFailure();
}

void CControlPanel::StartLocalTest() {
  SettingsOutcome unheld = SettingsOutcome::kShown;
  if (OnLocalTest(&unheld)) return;
  // A data source that could not be held says why: another program has it, or its scanner could not be reached. A
  // test that could not start at all (no driver loads, or its thread gets no memory) says so.
  if (unheld != SettingsOutcome::kShown) {
    const SettingsAlert alert = AlertOf(SettingsDialog::kTest, unheld);
    SetLStatusMessage(MessageLevelOf(alert.icon), alert.text);
  } else {
    SetLStatusMessage(3, Alert(kNoTestText));
  }
}

bool CControlPanel::OnLocalTest(SettingsOutcome* unheld) {
  if (unheld) *unheld = SettingsOutcome::kShown;
  FSSpec user{};
  FSSpec machine{};
  if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
  MachineSettingsFileOf(Current(), &machine);
  std::uint8_t old = 0;
  OlGetResSettingUseNet(&machine, &old);
  testRunning_ = true;
  SetTestControls(false);
  savedUseNet_ = old;
  SetUseNet(user, machine, 0, old);
  testDevice_.reset();
  const std::string execName = Current().dsExecName.String();
  const bool held = twain_.initialize(Current().ShownName()) && twain_.lockDS() == 0;
  if (!held) {
    FreeMemoryAtOpenDSError(execName);
    RestoreUseNet(user, machine);
    testRunning_ = false;
    if (unheld) *unheld = OutcomeOfHold(twain_.HeldElsewhere());
    return false;
  }
  ResetLoadedDriver();
  // Neither driver loads, or there is no memory for the test's thread: the test does not start.
  const auto notStarted = [&] {
    testDevice_.reset();
    RestoreUseNet(user, machine);
    twain_.unlockDS();
    testRunning_ = false;
    return false;
  };
  testDevice_ = LoadDevice(kConnectLocal, true);
  if (!testDevice_) return notStarted();
  FSSpec dataSource{};
  if (!DataSourceFileOf(Current(), &dataSource)) dataSource = {};
  try {
    ProbeAllocation("test-thread");
    testReg_ = OwnedRegInfo(dataSource, user, static_cast<std::uint16_t>(Current().nameIndex));
    testThread_ = std::make_unique<CConnectTestThread>(this, testDevice_, *testReg_.Get(), false, settingsDlgOpen_);
  } catch (const std::bad_alloc&) {
    return notStarted();
  }
  testThread_->Start();
  if (message_) message_->TestThreadStart();
  return true;
}

void CControlPanel::OnNetworkTestClick() {
  MessageDlg message(this, false);
  message_ = &message;
  message.OnStop([this] { CancelConnectTest(); });
  // A test may start again with the user's leave to use the older protocol once.
  const auto run = [this](bool retried) {
    oldProtocolRetry_ = retried;
    testTimer_.start(platform::RealMilliseconds(std::chrono::seconds(TimeoutValue())));
    if (!OnProbeAndNetworktestClick()) {
      testTimer_.stop();
      SetLStatusMessage(3, Alert(kNoTestText));
    }
  };
  message.OnRetry([this, run] { InTestLoop([&] { run(true); }); });
  QTimer::singleShot(0, &message, [this, run] { InTestLoop([&] { run(false); }); });
  SetBusyCursor(networkView_->Button(3004));
  message.exec();
  SetBusyCursor(nullptr);
  message_ = nullptr;
  testTimer_.stop();
  macSearchTimer_.stop();
  if (testThread_ || testRunning_) CancelConnectTest();
  // A test that could not start may have registered its address already.
  registration_.Undo(Current());
  SetTestControls(true);
  EnableListButtons();
  RethrowLoopFailure();
}

// Memory that ran out with nothing but the window's own loop around is told of at once.
void CControlPanel::EndTestLoop() {
  if (settingsWait_) {
    settingsWait_->quit();
  } else if (message_) {
    message_->done(QDialog::Rejected);
  } else {
    loopFailure_ = nullptr;
    DoMemoryMessageDlg();
  }
}

bool CControlPanel::OnProbeAndNetworktestClick() {
  testCancelled_ = false;
  pending_ = {};
  if (!store_.GetNetSetting(store_.GetCurrentNetSetting(), &pending_, kNetInfoSize)) return false;
  if (!pending_.autoIP) {
    pendingAutoIP_ = false;
    return OnNetworktestClick();
  }
  SetTestControls(false);
  if (!network_->Initialize(static_cast<std::uint32_t>(TimeoutValue()), 0)) return false;
  pending_.autoIP = 0;
  pendingAutoIP_ = true;
  answers_.Take();
  if (!network_->ProbeSimple(&answers_, pending_.macAddress.String().c_str())) return false;
  macSearchTimer_.start();
  return true;
}

void CControlPanel::MacSearchStep() {
  SettingUtlNetInfo current{};
  store_.GetNetSetting(store_.GetCurrentNetSetting(), &current, kNetInfoSize);
  const std::string mine = current.ipAddress.empty() ? "127.0.0.1" : current.ipAddress.String();
  for (const tagWXOVPCRESULT& answer : answers_.Take()) {
    if (!network_->CheckIPVersion(mine.c_str(), answer.ipAddress.c_str())) continue;
    macSearchTimer_.stop();
    pending_.ipAddress.Assign(answer.ipAddress);
    if (!OnNetworktestClick()) SetLStatusMessage(3, Alert(kNoTestText));
    return;
  }
}

bool CControlPanel::OnNetworktestClick() {
  network_->Terminate();
  testTimer_.start(testTimer_.remainingTime() + platform::RealMilliseconds(std::chrono::seconds(3)));
  registration_.Register(Current(), pending_, static_cast<std::uint16_t>(TimeoutValue()));
  ProbeAllocation("network-test");
  testRunning_ = true;
  testCancelled_ = false;
  SetTestControls(false);
  testDevice_.reset();
  testDevice_ = LoadDevice(kConnectNetwork, false);
  if (!testDevice_) {
    registration_.Undo(Current());
    testRunning_ = false;
    return false;
  }
  FSSpec user{};
  FSSpec dataSource{};
  PerUserSettingsFile(Current().dsId.View(), true, &user);
  DataSourceFileOf(Current(), &dataSource);
  testReg_ = OwnedRegInfo(dataSource, user, static_cast<std::uint16_t>(Current().nameIndex));
  testThread_ = std::make_unique<CConnectTestThread>(this, testDevice_, *testReg_.Get(), true, settingsDlgOpen_,
                                                     std::exchange(oldProtocolRetry_, false));
  testThread_->Start();
  if (message_) message_->TestThreadStart();
  return true;
}

void CControlPanel::OnProbeAndNetworktestTimeout() {
  macSearchTimer_.stop();
  if (!testDevice_) testDevice_ = std::make_shared<CDevControl>();
  testDevice_->SetConnectError();
  if (testThread_) {
    testThread_->Abort();
    return;
  }
  // The address search found nothing in time: the test ends as a refused one, for a settings dialog too.
  network_->Terminate();
  openErr_ = kWordConnectError;
  TestThreadEnd(true);
}

void CControlPanel::CancelConnectTest() {
  testCancelled_ = true;
  testTimer_.stop();
  macSearchTimer_.stop();
  if (testThread_) {
    testThread_->Abort();
  } else {
    network_->Terminate();
    testRunning_ = false;
  }
  registration_.Undo(Current());
}

void CControlPanel::SetLStatusMessage(unsigned level, const std::string& text) {
  SetNStatusMessage(kButtonDone, level, text);
}

void CControlPanel::SetNStatusMessage(int buttons, unsigned level, const std::string& text) {
  if (message_) message_->SetParams(buttons, static_cast<int>(level), Q(text));
}

void CControlPanel::NetworkTestThreadEnd() {
  if (message_) message_->ConnectionDone();
  testTimer_.stop();
  const std::string host = testThread_ ? testThread_->HostText() : std::string();
  testThread_.reset();
  testRunning_ = false;
  // The scanner is closed and DevCommand let go of its driver for the data source, however the test ended.
  const auto release = [this] {
    if (!testDevice_) return;
    testDevice_->Close();
    testDevice_.reset();
    FreeMemoryAtOpenDSError(Current().dsExecName.String());
  };
  if (testCancelled_) {
    testCancelled_ = false;
    release();
    registration_.Undo(Current());
    return;
  }
  const std::uint32_t word = testDevice_ ? testDevice_->GetLastError() : kWordConnectError;
  const TestMessage result =
      GetErrMsgString(word, testDevice_ ? testDevice_->GetOptionSupport() : 0, host, Current().ShownName());
  release();
  registration_.Undo(Current());
  if (word == kWordConnectError || word == kWordOldProtocol) {
    if (word == kWordOldProtocol) {
      SetNStatusMessage(kButtonRetry, 3, ProgramString(10006, 6));
    } else {
      SetLStatusMessage(3, Alert(17));
    }
    platform::Beep();
    return;
  }
  SetLStatusMessage(result.level, result.text);
  const std::int32_t current = store_.GetCurrentNetSetting();
  if (current >= 0 && result.level != 3) {
    if (pendingAutoIP_) pending_.autoIP = 1;
    if (store_.SetNetSetting(current, &pending_, kNetInfoSize) >= 0) FillRow(current, pending_);
  }
  pending_ = {};
  pendingAutoIP_ = false;
}

std::shared_ptr<IDevControl> CControlPanel::LoadDevice(ConnectType type, bool heldOpen) {
  SetDSBundleNameOf(Current());
  auto device = std::make_shared<CDevControl>();
  device->heldOpen = heldOpen;
  if (device->Load(type)) return device;
  auto old = std::make_shared<CDevControlOld>();
  old->heldOpen = heldOpen;
  if (!old->Load(type)) return nullptr;
  old->SetCurrentProductName(Current().productName);
  return old;
}

void CControlPanel::SetBreakEnabled(bool enable) {
  // A settings dialog's test has no Stop of its own; the dialog's Cancel waits for it.
  if (message_ && !settingsDlgOpen_) message_->SetBreakFlagEnabled(enable);
}

void CControlPanel::TestThreadEnd(bool network) {
  InTestLoop([this, network] { OnTestThreadEnd(network); });
}

void CControlPanel::OnTestThreadEnd(bool network) {
  if (settingsDlgOpen_) return SettingsTestEnd(network);
  if (network) return NetworkTestThreadEnd();
  if (message_) message_->ConnectionDone();
  testThread_.reset();
  const bool succeeded = (openErr_ & 0xFFFF) == 0;
  // A failure is told as every button tells a connection that failed; the note is for a scanner that answered.
  const SettingsAlert failed = AlertOf(SettingsDialog::kTest, SettingsOutcome::kConnectionFailed);
  std::string text = failed.text;
  unsigned level = MessageLevelOf(failed.icon);
  if (testDevice_) {
    if (succeeded) {
      text = LocalTestText(true, testDevice_->GetInterfaceType(), testDevice_->GetOptionSupport());
      level = 1;
    }
    testDevice_->Close();
    testDevice_.reset();
  }
  SetLStatusMessage(level, text);
  FSSpec user{};
  FSSpec machine{};
  if (PerUserSettingsFile(Current().dsId.View(), true, &user)) {
    MachineSettingsFileOf(Current(), &machine);
    RestoreUseNet(user, machine);
  }
  testRunning_ = false;
  if (twain_.IsLocked()) {
    twain_.unlockDS();
  } else {
    FreeMemoryAtOpenDSError(Current().dsExecName.String());
  }
}
