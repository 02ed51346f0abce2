// The main window's object: the scanner pop-up, the choice of connection, the local and the network view, and the
// tests, searches and dialogs that they start. Its parts are defined in control_panel.cpp (the window, the scanner
// and saving), network_view.cpp (the address list and its search), connection_tests.cpp and device_settings.cpp.
#pragma once

#include <QButtonGroup>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/records.h"
#include "apps/scanprefs/registration.h"
#include "apps/scanprefs/windows/alerts.h"
#include "apps/scanprefs/windows/panes.h"
#include "apps/scanprefs/windows/settings_outcome.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/apple_event.h"
#include "scan/shared/api/utility_fields.h"

class QCloseEvent;
class QDialog;
class QEventLoop;
class QAction;
class QKeyEvent;
class QMenuBar;
class QTableWidgetItem;
class MaintenanceDlg;
class MessageDlg;
class PowerOffDlg;

namespace main_window {

// Tells whether the widget that it watches is handling a key typed on it: from the key's press to its release, or
// until the widget loses the keyboard, is clicked, or opens its list (which takes the keys from then on).
class KeyWatch : public QObject {
 public:
  bool Typing() const { return typing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool typing_ = false;
};

constexpr int kMinTimeout = 30;
constexpr int kMaxTimeout = 300;
constexpr int kNotFoundList = 10009;
constexpr std::int16_t kLocalHeadlines = 10005;
// The help pages of the windows.
constexpr std::int16_t kMainWindowHelp = 16;
constexpr std::int16_t kAddressHelp = 18;
constexpr std::int16_t kMaintenanceHelp = 19;
constexpr std::int16_t kPowerOffHelp = 20;

inline std::string Text(int item) { return ProgramString(kTextsList, item); }
inline std::string Alert(int item) { return ProgramString(kAlertTextsList, item); }
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
void SetDSBundleNameOf(const SettingUtlParam& record);

// The search's answers cross from the probe's thread to the window's in this queue.
class AnswerQueue : public CNetworkListener {
 public:
  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override;
  std::vector<tagWXOVPCRESULT> Take();

 private:
  std::mutex mutex_;
  std::vector<tagWXOVPCRESULT> answers_;
};

}  // namespace main_window

class CControlPanel : public QWidget, public ConnectTestOwner {
 public:
  explicit CControlPanel(CNetworkUtl* network);
  // The open-application event of a launching program may choose the scanner and its view; it is heeded once.
  void HandleOpenApplication(const platform::AppleEvent& event);
  // False when no scanner can be shown.
  bool SetInitWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LayOutCaptions();
  void MakeMenus();
  // Whether about and quit may be chosen now; `shown` greys them in the menus when not.
  bool FindCommandStatus(bool shown);
  void ObeyCommand(int command);
  void ShowAboutBox();
  // The watch cursor while a search or a test runs, with the arrow over `button`, which stops it; null ends it.
  void SetBusyCursor(QWidget* button);
  // A handler that runs a dialog: memory that runs out there is told of, and the operation does not go on.
  template <class Handler>
  void Guarded(const Handler& handler) {
    try {
      handler();
    } catch (const std::bad_alloc&) {
      DoMemoryMessageDlg();
    }
  }
  // A handler that a dialog's own event loop calls: memory that runs out there cannot pass through Qt, so it is kept,
  // the loop is ended with `end`, and the failure is thrown again by RethrowLoopFailure once the loop has returned.
  template <class Handler>
  auto Trapped(const std::function<void()>& end, const Handler& handler) -> decltype(handler()) {
    try {
      return handler();
    } catch (const std::bad_alloc&) {
      if (!loopFailure_) loopFailure_ = std::current_exception();
      end();
      return decltype(handler())();
    }
  }
  // The test's own handlers (its timers, its end, the progress message's start and retry) run in the loop of whatever
  // waits for the test: a settings dialog's wait, or the progress message.
  template <class Handler>
  void InTestLoop(const Handler& handler) {
    Trapped([this] { EndTestLoop(); }, handler);
  }
  void EndTestLoop();
  void RethrowLoopFailure() {
    if (loopFailure_) std::rethrow_exception(std::exchange(loopFailure_, nullptr));
  }
  std::unique_ptr<PaneSet> MakeView(const std::vector<PaneSpec>& panes, QRect frame);
  void Connect();
  void CheckMinMaxValue();
  void StepTimeout(int step);
  // The local test: the data source is held and the user's settings point at the local connection meanwhile.
  void OnLocalTestClick();
  // False when the test did not start; `unheld` then says why the data source could not be held, and stays kShown
  // when it was held.
  bool OnLocalTest(SettingsOutcome* unheld = nullptr);
  void StartLocalTest();
  // The network test of the current entry. An entry found by its MAC address is searched for first.
  void OnNetworkTestClick();
  bool OnProbeAndNetworktestClick();
  void MacSearchStep();
  bool OnNetworktestClick();
  void OnProbeAndNetworktestTimeout();
  void CancelConnectTest();
  void SetLStatusMessage(unsigned level, const std::string& text);
  void SetNStatusMessage(int buttons, unsigned level, const std::string& text);
  void NetworkTestThreadEnd();
  // The driver of the current data source, or the direct way for a driver that has no hardware query.
  std::shared_ptr<IDevControl> LoadDevice(ConnectType type, bool heldOpen);
  void SetBreakEnabled(bool enable) override;
  void TestThreadEnd(bool network) override;
  void OnTestThreadEnd(bool network);
  // The maintenance dialog: its own connection test keeps the scanner open, and the dialog takes input once the
  // counters are read; over the network it shows only then.
  void OnMaintenanceClick(int type);
  void RunMaintenanceDialog(MaintenanceDlg& dialog, int type);
  // Runs a dialog's own connection test, which keeps the scanner open, and waits for its end. For a local test the
  // dialog stands first, unusable.
  SettingsOutcome RunSettingsTest(QDialog& dialog, int type);
  void EndSettingsDialog(int type);
  // The power-saving dialog: the timers read over its own test, and written back through the held data source.
  void OnPowerOffClick(int type);
  void RunPowerOffDialog(PowerOffDlg& dialog, int type);
  bool CheckErPSupportInfo(bool* supported);
  // Each reads its timer into the dialog when the record has it, and says whether it did in `read`; the device
  // access status.
  std::uint16_t ReadPowerOff(PowerOffDlg& dialog, bool& read);
  std::uint16_t ReadSleep(PowerOffDlg& dialog, bool& read);
  void PowerOffMessage(int kind);
  void SettingsTestEnd(bool network);
  bool RefreshValuesForMaintenanceDlg();
  std::uint16_t ReadCounters();  // into the maintenance dialog; the first failed status
  // Writes go through the held data source, with the settings pointed at the local connection meanwhile.
  // Whether it was written; `unheld` says why the data source could not be held, and stays kShown when it was.
  template <class Write>
  bool LocalWrite(const Write& write, SettingsOutcome* unheld);
  // kShown when the data source is held; otherwise why not.
  SettingsOutcome LockDS();
  bool OnResetPickRoller();
  void OnMaintenanceRun(std::uint32_t mode);
  void MaintenanceMessage(int kind);
  // A help page of the help bundle that the current scanner's data source carries.
  OSErr ShowHelpWindow(std::int16_t page);
  void SetUseNet(const FSSpec& user, const FSSpec& machine, std::uint8_t useNet, std::uint8_t old);
  // The user's byte takes the machine-wide one that the test found.
  void RestoreUseNet(const FSSpec& user, const FSSpec& machine);
  void SetTestControls(bool enabled);
  bool OnCBScanner(bool updateViews);
  void ShowHideMaintenanceButton();
  void ShowHidePowerOffButton();
  // The up and down keys step the time-out while its field has the keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ShowDialogWindow(int which);
  void OnLocalRadio();
  void OnNetworkRadio();
  void SetUpAddressList();
  void ListSelect(int row);
  void FillRow(int row, const SettingUtlNetInfo& entry);
  void SetDialogItem();
  void EnableListButtons();
  void OnIPAddressListClick();
  void OnAddClick();
  void OnDeleteClick();
  void OnEditClick(QTableWidgetItem* item);
  // A search refreshes the addresses of the entries that were found by their MAC addresses.
  void OnSearchClick();
  void SearchStep();
  void UpdateIPAddressList(const tagWXOVPCRESULT& answer);
  void ShowNotFound();
  void EndSearch();
  void SetBusy(bool busy);
  bool SaveSettings();
  bool SaveSettingUtlPrefs();
  void OnOk();
  void OnCancel();
  // The previous scanner's settings are saved; the user may end here.
  void OnScannerChange();
  void DropTypedScanner();
  void SaveAndEnd();

  SettingUtlParam& Current() const { return g_pUtlParam[current_]; }
  int TimeoutValue() const { return networkView_->Edit(3007)->text().toInt(); }
  void SetTimeoutValue(int seconds) { networkView_->Edit(3007)->setText(QString::number(seconds)); }
  bool IsOnProcess() const { return searching_ || testRunning_; }
  void SetOpenErrMessage(std::uint32_t word) override { openErr_ = word; }
  bool IsNetworkTest() const { return !selectView_->Radio(4002)->isChecked(); }
  CNetworkUtl* network_;
  QMenuBar* menuBar_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* quitAction_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* busyButton_ = nullptr;
  CUtlParam store_;
  std::unique_ptr<PaneSet> window_, selectView_, localView_, networkView_;
  QButtonGroup radios_;
  std::vector<std::int32_t> listed_;
  std::int32_t current_ = 0;
  main_window::KeyWatch scannerKeys_;
  QTimer typeAhead_;
  int interface_ = 1;
  int selectedRow_ = -1;
  bool searching_ = false;
  bool deleteAlert_ = false;
  bool openHandled_ = false;
  main_window::AnswerQueue answers_;
  TwainMutex twain_;
  std::shared_ptr<IDevControl> testDevice_;
  std::unique_ptr<CConnectTestThread> testThread_;
  OwnedRegInfo testReg_;
  MessageDlg* message_ = nullptr;
  MaintenanceDlg* maintenance_ = nullptr;
  bool settingsDlgOpen_ = false;
  std::exception_ptr loopFailure_;
  QEventLoop* settingsWait_ = nullptr;
  bool settingsTestDone_ = false;
  bool settingsTestOk_ = false;
  std::unique_ptr<CCleaningCalibrationThread> maintThread_;
  bool testRunning_ = false;
  std::uint8_t savedUseNet_ = 0;
  std::uint32_t openErr_ = kWordSuccess;
  CTestRegistration registration_;
  SettingUtlNetInfo pending_{};
  bool pendingAutoIP_ = false;
  bool testCancelled_ = false;
  bool oldProtocolRetry_ = false;
  QTimer testTimer_;
  QTimer macSearchTimer_;
  QTimer searchTimer_;
  platform::Deadline searchDeadline_{platform::Duration::zero()};
};
