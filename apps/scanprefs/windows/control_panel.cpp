#include "apps/scanprefs/windows/control_panel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/device_control_old.h"
#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/records.h"
#include "apps/scanprefs/registration.h"
#include "apps/scanprefs/window_state.h"
#include "apps/scanprefs/windows/address_dialog.h"
#include "apps/scanprefs/windows/maintenance_dialog.h"
#include "apps/scanprefs/windows/message_dialog.h"
#include "apps/scanprefs/windows/panes.h"
#include "apps/scanprefs/windows/power_off_dialog.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/single_copy.h"
#include "platform/ui/api/desktop.h"
#include "scan/help/api/help_urls.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/utility_fields.h"

namespace {

using namespace std::chrono_literals;

void SetDSBundleNameOf(const SettingUtlParam& record) {
  platform::PascalString<63> name;
  name.Assign(record.dsExecName.View());
  SetDSBundleName(name.data());
}

constexpr int kMinTimeout = 30;
constexpr int kMaxTimeout = 300;
constexpr int kNotFoundList = 10009;
constexpr std::int16_t kLocalHeadlines = 10005;
constexpr OSType kOpenApplicationEvent = 'oapp';
constexpr std::int16_t kHelpList = 15001;
constexpr std::int16_t kMainWindowHelp = 16;
// The models whose power-off timer the scanner itself tells of, though their descriptions do not.
constexpr std::string_view kErPScannerList[] = {"Sim Feeder"};

// The main window, its three views and their panes: id, kind, frame, caption item of the texts list.
// clang-format off
const std::vector<PaneSpec> kWindowPanes = {
    {1003, PaneKind::kPopup,  {90, 10, 300, 24}, 5},
    {1002, PaneKind::kButton, {10, 446, 84, 28}, 4},
    {1001, PaneKind::kButton, {332, 446, 84, 28}, 3},
    {1000, PaneKind::kButton, {424, 446, 84, 28}, 2},
};
const std::vector<PaneSpec> kSelectPanes = {
    {4001, PaneKind::kCaption,   {0, 0, 120, 18}, 6},
    {4004, PaneKind::kSeparator, {0, 9, 480, 2}, 0},
    {4002, PaneKind::kRadio,     {20, 20, 160, 20}, 7},
    {4003, PaneKind::kRadio,     {200, 20, 160, 20}, 8},
};
const std::vector<PaneSpec> kLocalPanes = {
    {2001, PaneKind::kCaption,   {0, 0, 120, 18}, 13},
    {2006, PaneKind::kSeparator, {0, 9, 480, 2}, 0},
    {2004, PaneKind::kButton,    {20, 30, 140, 28}, 10},
    {2005, PaneKind::kButton,    {170, 30, 140, 28}, 14},
    {2007, PaneKind::kButton,    {320, 30, 140, 28}, 19},
};
const std::vector<PaneSpec> kNetworkPanes = {
    {3001, PaneKind::kCaption,   {0, 0, 160, 18}, 9},
    {3023, PaneKind::kSeparator, {0, 9, 480, 2}, 0},
    {3022, PaneKind::kList,      {0, 24, 390, 200}, 0},
    {3018, PaneKind::kButton,    {400, 24, 90, 28}, 20},
    {3005, PaneKind::kButton,    {400, 58, 90, 28}, 11},
    {3020, PaneKind::kButton,    {400, 92, 90, 28}, 23},
    {3006, PaneKind::kCaption,   {0, 234, 160, 22}, 12},
    {3007, PaneKind::kEdit,      {165, 234, 50, 22}, 0},
    {3008, PaneKind::kArrows,    {218, 232, 18, 26}, 0},
    {3013, PaneKind::kCaption,   {250, 234, 240, 22}, 0},
    {3009, PaneKind::kCaption,   {0, 266, 120, 18}, 13},
    {3024, PaneKind::kSeparator, {0, 275, 480, 2}, 0},
    {3004, PaneKind::kButton,    {20, 292, 140, 28}, 10},
    {3030, PaneKind::kButton,    {170, 292, 140, 28}, 14},
    {3042, PaneKind::kButton,    {320, 292, 140, 28}, 19},
};
// clang-format on

std::string Text(int item) { return ProgramString(kTextsList, item); }
std::string Alert(int item) { return ProgramString(kAlertTextsList, item); }

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The search's answers cross from the probe's thread to the window's in this queue.
class AnswerQueue : public CNetworkListener {
 public:
  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override {
    if (message != kOvpcMessage) return;
    const std::lock_guard lock(mutex_);
    answers_.push_back(result);
  }
  std::vector<tagWXOVPCRESULT> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<tagWXOVPCRESULT> answers_;
};

class CControlPanel : public QWidget, public ConnectTestOwner {
 public:
  explicit CControlPanel(CNetworkUtl* network) : network_(network) {
    setWindowTitle(Q(Text(1)));
    setFixedSize(520, 486);
    setAccessibleName(Q(Text(1)));
    window_ = std::make_unique<PaneSet>(this, kWindowPanes);
    selectView_ = MakeView(kSelectPanes, {10, 45, 500, 50});
    localView_ = MakeView(kLocalPanes, {10, 100, 500, 80});
    networkView_ = MakeView(kNetworkPanes, {10, 100, 500, 330});

    radios_.addButton(selectView_->Radio(4002));
    radios_.addButton(selectView_->Radio(4003));
    QTableWidget* list = networkView_->List(3022);
    list->setColumnCount(2);
    list->setHorizontalHeaderLabels({Q(Text(21)), Q(Text(22))});
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(0, 170);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    list->setAccessibleName(Q(Text(9)));

    Connect();
    searchTimer_.setInterval(100);
    QObject::connect(&searchTimer_, &QTimer::timeout, [this] { SearchStep(); });
  }

  // The open-application event of a launching program may choose the scanner and its view; it is heeded once.
  void HandleOpenApplication(const platform::AppleEvent& event) {
    if (openHandled_) return;
    openHandled_ = true;
    const platform::AEDesc* list = event.Find(platform::kDirectObject);
    if (!list || list->type != platform::kListType) return;
    for (const platform::AEDesc& desc : list->items) {
      if (desc.type != kAppaType) continue;
      const std::optional<AppaItem> item = ParseAppaItem(desc.data);
      if (!item) continue;
      const auto listed =
          std::ranges::find_if(listed_, [&](std::int32_t i) { return g_pUtlParam[i].dsId == item->dsId; });
      if (listed == listed_.end()) continue;
      QComboBox* popup = window_->Popup(1003);
      const int position = static_cast<int>(listed - listed_.begin());
      if (popup->currentIndex() != position) {
        popup->setCurrentIndex(position);
        OnScannerChange();
      }
      if (item->view == "CN") {
        selectView_->Radio(4003)->setChecked(true);
        ShowDialogWindow(1);
      } else if (item->view == "CL") {
        selectView_->Radio(4002)->setChecked(true);
        ShowDialogWindow(0);
      }
    }
  }

  // False when no scanner can be shown.
  bool SetInitWindow() {
    QComboBox* popup = window_->Popup(1003);
    popup->clear();
    listed_.clear();
    FSSpec stateFile{};
    UtilityRes state{};
    const bool restored = WindowStateFile(&stateFile) && OlGetResUtilityInfo(stateFile, &state);
    int initial = 0;
    for (std::int32_t i = 0; i < g_nParamCount; ++i) {
      SettingUtlParam& record = g_pUtlParam[i];
      if (record.netCapability == kLocalOnly || record.netCapability == kNetworkToo) {
        record.erpPowerOff =
            std::ranges::any_of(kErPScannerList, [&](std::string_view id) { return record.dsId == id; });
      }
      if (!record.settable && !record.erpPowerOff) continue;
      if (restored && strcasecmp(record.ShownName(), state.modelName.View()) == 0) {
        initial = static_cast<int>(listed_.size());
      }
      listed_.push_back(i);
      popup->addItem(Q(record.ShownName()));
    }
    if (listed_.empty()) return false;
    if (restored) move(state.left, state.top);
    popup->setCurrentIndex(initial);
    OnCBScanner(true);
    return true;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (IsOnProcess()) {
      event->ignore();
      return;
    }
    store_.UpdateTopNetSetting();
    SaveSettings();
    SaveSettingUtlPrefs();
    QWidget::closeEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const bool busy = IsOnProcess();
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!busy) OnOk();
        return;
      case Qt::Key_Escape:
        if (!busy) OnCancel();
        return;
      default: QWidget::keyPressEvent(event);
    }
  }

 private:
  std::unique_ptr<PaneSet> MakeView(const std::vector<PaneSpec>& panes, QRect frame) {
    auto* view = new QWidget(this);
    view->setGeometry(frame);
    return std::make_unique<PaneSet>(view, panes);
  }

  void Connect() {
    QObject::connect(window_->Button(1000), &QPushButton::clicked, [this] { OnOk(); });
    QObject::connect(window_->Button(1001), &QPushButton::clicked, [this] { OnCancel(); });
    QObject::connect(window_->Popup(1003), &QComboBox::activated, [this](int) { OnScannerChange(); });
    QObject::connect(selectView_->Radio(4002), &QRadioButton::clicked, [this] { OnLocalRadio(); });
    QObject::connect(selectView_->Radio(4003), &QRadioButton::clicked, [this] { OnNetworkRadio(); });
    QObject::connect(networkView_->Button(3018), &QPushButton::clicked, [this] { OnAddClick(); });
    QObject::connect(networkView_->Button(3005), &QPushButton::clicked, [this] { OnDeleteClick(); });
    QObject::connect(networkView_->Button(3020), &QPushButton::clicked, [this] { OnSearchClick(); });
    QTableWidget* list = networkView_->List(3022);
    QObject::connect(list, &QTableWidget::itemSelectionChanged, [this] { OnIPAddressListClick(); });
    QObject::connect(list, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) { OnEditClick(item); });
    QObject::connect(networkView_->Arrow(3008, true), &QToolButton::clicked, [this] { StepTimeout(1); });
    QObject::connect(networkView_->Arrow(3008, false), &QToolButton::clicked, [this] { StepTimeout(-1); });
    QObject::connect(networkView_->Edit(3007), &QLineEdit::editingFinished, [this] { CheckMinMaxValue(); });
    networkView_->Edit(3007)->installEventFilter(this);
    // What this build cannot do yet stays visible but closed.
    QObject::connect(localView_->Button(2004), &QPushButton::clicked, [this] { OnLocalTestClick(); });
    QObject::connect(localView_->Button(2005), &QPushButton::clicked, [this] { OnMaintenanceClick(1); });
    QObject::connect(localView_->Button(2007), &QPushButton::clicked, [this] { OnPowerOffClick(1); });
    QObject::connect(networkView_->Button(3004), &QPushButton::clicked, [this] { OnNetworkTestClick(); });
    QObject::connect(networkView_->Button(3030), &QPushButton::clicked, [this] { OnMaintenanceClick(0); });
    QObject::connect(networkView_->Button(3042), &QPushButton::clicked, [this] { OnPowerOffClick(0); });
    testTimer_.setSingleShot(true);
    QObject::connect(&testTimer_, &QTimer::timeout, [this] { OnProbeAndNetworktestTimeout(); });
    macSearchTimer_.setInterval(100);
    QObject::connect(&macSearchTimer_, &QTimer::timeout, [this] { MacSearchStep(); });
    QObject::connect(window_->Button(1002), &QPushButton::clicked, [this] { ShowHelpWindow(kMainWindowHelp); });
  }

  SettingUtlParam& Current() const { return g_pUtlParam[current_]; }

  int TimeoutValue() const { return networkView_->Edit(3007)->text().toInt(); }
  void SetTimeoutValue(int seconds) { networkView_->Edit(3007)->setText(QString::number(seconds)); }

  void CheckMinMaxValue() {
    const int value = TimeoutValue();
    const int clamped = std::clamp(value, kMinTimeout, kMaxTimeout);
    if (clamped != value) {
      platform::Beep();
      SetTimeoutValue(clamped);
    }
  }

  void StepTimeout(int step) {
    const int value = TimeoutValue() + step;
    if (value < kMinTimeout || value > kMaxTimeout) {
      platform::Beep();
      SetTimeoutValue(std::clamp(value, kMinTimeout, kMaxTimeout));
      return;
    }
    SetTimeoutValue(value);
  }

  bool IsOnProcess() const { return searching_ || testRunning_; }

  // The local test: the data source is held and the user's settings point at the local connection meanwhile.
  void OnLocalTestClick() {
    MessageDlg message(this, Q(ProgramString(kLocalHeadlines, 3)));
    message_ = &message;
    message.SetBreakFlagEnabled(false);
    QTimer::singleShot(0, &message, [this] {
      if (!OnLocalTest()) DisplayTestResultFailed();
    });
    message.exec();
    message_ = nullptr;
    SetTestControls(true);
  }

  bool OnLocalTest() {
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
      return false;
    }
    ResetLoadedDriver();
    testDevice_ = LoadDevice(kConnectLocal, true);
    if (!testDevice_) {
      RestoreUseNet(user, machine);
      twain_.unlockDS();
      testRunning_ = false;
      return false;
    }
    FSSpec dataSource{};
    if (!DataSourceFileOf(Current(), &dataSource)) dataSource = {};
    testReg_ = OwnedRegInfo(dataSource, user, static_cast<std::uint16_t>(Current().nameIndex));
    testThread_ = std::make_unique<CConnectTestThread>(this, testDevice_, *testReg_.Get(), false, settingsDlgOpen_);
    testThread_->Start();
    return true;
  }

  // The network test of the current entry. An entry found by its MAC address is searched for first.
  void OnNetworkTestClick() {
    MessageDlg message(this, Q(ProgramString(kLocalHeadlines, 3)));
    message_ = &message;
    message.OnCancel([this] { CancelConnectTest(); });
    testTimer_.start(std::chrono::seconds(TimeoutValue()));
    QTimer::singleShot(0, &message, [this] {
      if (!OnProbeAndNetworktestClick()) {
        testTimer_.stop();
        SetLStatusMessage(3, Alert(10));
      }
    });
    message.exec();
    message_ = nullptr;
    testTimer_.stop();
    macSearchTimer_.stop();
    if (testThread_ || testRunning_) CancelConnectTest();
    SetTestControls(true);
    EnableListButtons();
  }

  bool OnProbeAndNetworktestClick() {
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

  void MacSearchStep() {
    SettingUtlNetInfo current{};
    store_.GetNetSetting(store_.GetCurrentNetSetting(), &current, kNetInfoSize);
    const std::string mine = current.ipAddress.empty() ? "127.0.0.1" : current.ipAddress.String();
    for (const tagWXOVPCRESULT& answer : answers_.Take()) {
      if (!network_->CheckIPVersion(mine.c_str(), answer.ipAddress.c_str())) continue;
      macSearchTimer_.stop();
      pending_.ipAddress.Assign(answer.ipAddress);
      if (!OnNetworktestClick()) SetLStatusMessage(3, Alert(10));
      return;
    }
  }

  bool OnNetworktestClick() {
    network_->Terminate();
    testTimer_.start(testTimer_.remainingTime() + 3000);
    registration_.Register(Current(), pending_, static_cast<std::uint16_t>(TimeoutValue()));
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
    testThread_ = std::make_unique<CConnectTestThread>(this, testDevice_, *testReg_.Get(), true, settingsDlgOpen_);
    testThread_->Start();
    return true;
  }

  void OnProbeAndNetworktestTimeout() {
    macSearchTimer_.stop();
    if (!testDevice_) testDevice_ = std::make_shared<CDevControl>();
    testDevice_->SetConnectError();
    if (testThread_) {
      testThread_->Abort();
      return;
    }
    network_->Terminate();
    NetworkTestThreadEnd();
  }

  void CancelConnectTest() {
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

  void SetLStatusMessage(unsigned level, const std::string& text) {
    if (message_) message_->SetParams(level, Q(text));
  }

  void NetworkTestThreadEnd() {
    testTimer_.stop();
    const std::string host = testThread_ ? testThread_->HostText() : std::string();
    testThread_.reset();
    testRunning_ = false;
    if (testCancelled_) {
      testCancelled_ = false;
      if (testDevice_) testDevice_->Close();
      testDevice_.reset();
      registration_.Undo(Current());
      return;
    }
    const std::uint32_t word = testDevice_ ? testDevice_->GetLastError() : kWordConnectError;
    const TestMessage result =
        GetErrMsgString(word, testDevice_ ? testDevice_->GetOptionSupport() : 0, host, Current().ShownName());
    if (testDevice_) testDevice_->Close();
    testDevice_.reset();
    registration_.Undo(Current());
    if (word == kWordConnectError || word == kWordOldProtocol) {
      SetLStatusMessage(3, word == kWordOldProtocol ? ProgramString(10006, 6) : Alert(17));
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

  // The driver of the current data source, or the direct way for a driver that has no hardware query.
  std::shared_ptr<IDevControl> LoadDevice(ConnectType type, bool heldOpen) {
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

  void DisplayTestResultFailed() {
    if (message_) message_->SetParams(1, Q(LocalTestText(false, 0, 0)));
    testRunning_ = false;
  }

  void SetOpenErrMessage(std::uint32_t word) override { openErr_ = word; }
  void SetBreakEnabled(bool enable) override {
    if (message_) message_->SetBreakFlagEnabled(enable && IsNetworkTest());
  }
  bool IsNetworkTest() const { return !selectView_->Radio(4002)->isChecked(); }

  void TestThreadEnd(bool network) override {
    if (settingsDlgOpen_) return SettingsTestEnd(network);
    if (network) return NetworkTestThreadEnd();
    testThread_.reset();
    const bool succeeded = (openErr_ & 0xFFFF) == 0;
    std::string text = LocalTestText(false, 0, 0);
    if (testDevice_) {
      if (succeeded) text = LocalTestText(true, testDevice_->GetInterfaceType(), testDevice_->GetOptionSupport());
      testDevice_->Close();
      testDevice_.reset();
    }
    if (message_) message_->SetParams(1, Q(text));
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

  // The maintenance dialog: its own connection test keeps the scanner open, and the dialog shows once the counters
  // are read.
  void OnMaintenanceClick(int type) {
    MaintenanceDlg dialog(this, {.reset = [this] { OnResetPickRoller(); },
                                 .run = [this](std::uint32_t mode) { OnMaintenanceRun(mode); }});
    maintenance_ = &dialog;
    dialog.EnableAllButton(false);
    std::uint8_t pickRoller = 0;
    const bool ready = RunSettingsTest(type) &&
                       testDevice_->Get_PickRoller_Supported(&pickRoller, static_cast<std::uint16_t>(current_)) == 0;
    bool shown = false;
    if (ready) {
      dialog.ResizeForWindow(pickRoller, Current().maintenanceRunSupported);
      shown = RefreshValuesForMaintenanceDlg();
    }
    // The counters are read while the data source is held; it is let go before the dialog waits for the user.
    if (twain_.IsLocked()) twain_.unlockDS();
    if (shown) {
      dialog.EnableAllButton(true);
      dialog.exec();
    } else {
      MaintenanceMessage(0);
    }
    maintenance_ = nullptr;
    EndSettingsDialog(type);
  }

  // Runs a dialog's own connection test, which keeps the scanner open, and waits for its end.
  bool RunSettingsTest(int type) {
    settingsDlgOpen_ = true;
    settingsTestDone_ = false;
    settingsTestOk_ = false;
    SetTestControls(false);
    const bool started = type == 1 ? OnLocalTest() : OnProbeAndNetworktestClick();
    if (started) {
      QEventLoop wait;
      settingsWait_ = &wait;
      if (!settingsTestDone_) wait.exec();
      settingsWait_ = nullptr;
    }
    return started && settingsTestOk_ && testDevice_;
  }

  void EndSettingsDialog(int type) {
    settingsDlgOpen_ = false;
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

  // The power-saving dialog: the timers read over its own test, and written back through the held data source.
  void OnPowerOffClick(int type) {
    const SettingUtlParam& record = Current();
    const bool powerOff = record.powerOffSupported || record.erpPowerOff;
    PowerOffDlg dialog(this, powerOff, record.sleepSupported);
    enum class Outcome { kOk, kFailed, kNoErP } outcome = Outcome::kFailed;
    if (RunSettingsTest(type)) {
      bool supported = false;
      const bool checked = CheckErPSupportInfo(&supported);
      if (type == 0) {
        outcome = ReadPowerOff(dialog) ? Outcome::kOk : Outcome::kFailed;
      } else if (checked && supported) {
        outcome = ReadPowerOff(dialog) && ReadSleep(dialog) ? Outcome::kOk : Outcome::kFailed;
      } else if (record.sleepSupported) {
        outcome = ReadSleep(dialog) ? Outcome::kOk : Outcome::kFailed;
      } else {
        outcome = checked ? Outcome::kNoErP : Outcome::kFailed;
      }
    }
    if (twain_.IsLocked()) twain_.unlockDS();
    if (outcome != Outcome::kOk) {
      PowerOffMessage(outcome == Outcome::kNoErP ? 2 : 0);
    } else if (dialog.exec() == QDialog::Accepted) {
      bool written = LocalWrite([&] {
        if (powerOff && (!testDevice_ || testDevice_->SetPowerOffTime(dialog.GetPowerOffTimeFromUI()) != 0)) {
          return false;
        }
        return !record.sleepSupported || (testDevice_ && testDevice_->SetSleepTime(dialog.GetSleepTimeFromUI()) == 0);
      });
      if (!written) PowerOffMessage(1);
    }
    EndSettingsDialog(type);
  }

  bool CheckErPSupportInfo(bool* supported) {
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

  bool ReadPowerOff(PowerOffDlg& dialog) {
    if (!Current().powerOffSupported && !Current().erpPowerOff) return true;
    std::uint32_t value = 0;
    if (!testDevice_ || testDevice_->GetPowerOffTime(&value) != 0) return false;
    dialog.SetPowerOffTimeToUI(value);
    return true;
  }

  bool ReadSleep(PowerOffDlg& dialog) {
    if (!Current().sleepSupported) return true;
    SUSavParam sleep{};
    if (!testDevice_ || testDevice_->GetSleepTime(&sleep) != 0) return false;
    dialog.SetSleepTimeToUI(sleep.current, sleep.lowest, sleep.highest);
    return true;
  }

  void PowerOffMessage(int kind) {
    QMessageBox::warning(this, Q(Text(1)), Q(Alert(kind == 0 ? 18 : kind == 1 ? 19 : 27)));
  }

  void SettingsTestEnd(bool network) {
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

  bool RefreshValuesForMaintenanceDlg() {
    if (!maintenance_ || !testDevice_) return false;
    const auto index = static_cast<std::uint16_t>(current_);
    std::uint8_t flag = 0;
    std::uint32_t value = 0;
    if (testDevice_->Get_FBTotalCounter_Supported(&flag, index) != 0) return false;
    if (flag == 1) {
      if (testDevice_->Get_FBTotal_Counter(&value, index) != 0) return false;
      maintenance_->SetFBTotalCounter(value);
    }
    if (testDevice_->Get_ADFTotalCounter_Supported(&flag, index) != 0) return false;
    if (flag == 1) {
      if (testDevice_->Get_Total_Counter(&value) != 0) return false;
      maintenance_->SetTotalCounter(value);
    }
    if (testDevice_->Get_PickRoller_Supported(&flag, index) != 0) return false;
    if (flag != 1) return true;
    if (testDevice_->Get_PickRoller_Counter(&value) != 0) return false;
    maintenance_->SetPickRollerCounter(value);
    maintenance_->SetPickRollerLifeCycle(Current().pickRollerLife);
    return true;
  }

  // Writes go through the held data source, with the settings pointed at the local connection meanwhile.
  template <class Write>
  bool LocalWrite(const Write& write) {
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
      if (!(twain_.initialize(Current().ShownName()) && twain_.lockDS() == 0)) {
        FreeMemoryAtOpenDSError(Current().dsExecName.String());
        RestoreUseNet(user, machine);
        return false;
      }
    }
    const bool written = write();
    if (local) {
      RestoreUseNet(user, machine);
      if (twain_.IsLocked()) twain_.unlockDS();
    }
    return written;
  }

  void OnResetPickRoller() {
    bool reset = false;
    if (!LocalWrite([&] {
          reset = testDevice_ && testDevice_->Reset_PickRoller() == 0;
          if (reset && !RefreshValuesForMaintenanceDlg()) MaintenanceMessage(0);
          return reset;
        }) ||
        !reset) {
      MaintenanceMessage(1);
      RefreshValuesForMaintenanceDlg();
    }
  }

  void OnMaintenanceRun(std::uint32_t mode) {
    MessageDlg message(maintenance_, Q(ProgramString(10010, mode == 0 ? 13 : 14)));
    std::uint32_t result = 0;
    bool ended = false;
    QTimer::singleShot(0, &message, [&] {
      const bool local = interface_ == 0 || Current().netCapability == kLocalOnly;
      if (local && !(twain_.initialize(Current().ShownName()) && twain_.lockDS() == 0)) {
        FreeMemoryAtOpenDSError(Current().dsExecName.String());
        result = 0x20006;
        ended = true;
      } else {
        maintThread_ = std::make_unique<CCleaningCalibrationThread>(
            [&](std::uint32_t word) {
              result = word;
              ended = true;
              if (twain_.IsLocked()) twain_.unlockDS();
            },
            testDevice_, mode);
        maintThread_->Start();
      }
      QTimer* poll = new QTimer(&message);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (!ended) return;
        poll->stop();
        maintThread_.reset();
        const bool missing = result == 0x20006 || result == 0x20007;
        const int item = missing ? 26 : result == kWordSuccess ? (mode == 0 ? 20 : 23) : (mode == 0 ? 22 : 25);
        message.SetParams(missing || result != kWordSuccess ? 3 : 1, Q(Alert(item)));
      });
      poll->start(50);
    });
    message.exec();
    while (!ended) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    maintThread_.reset();
  }

  void MaintenanceMessage(int kind) {
    platform::Beep();
    QMessageBox::warning(maintenance_ ? static_cast<QWidget*>(maintenance_) : this, Q(Text(1)),
                         Q(Alert(kind == 0 ? 13 : 16)));
  }

  // A help page of the help bundle that the current scanner's data source carries.
  void ShowHelpWindow(std::int16_t page) {
    SetDSBundleNameOf(Current());
    std::int16_t volume = 0;
    std::int32_t folder = 0;
    if (FindFolderInsideDataSource(kPlugInsFolder, &volume, &folder) != 0) return;
    const auto plugIns = platform::PosixPath(FSSpec{volume, folder, {}});
    if (plugIns.error) return;
    const std::string url = help::HtmlFileUrl(help::FileUrl(*plugIns + "/Help/Help"), "com.olvex.scan.help", "Help",
                                              ProgramString(kHelpList, 1), ProgramString(kHelpList, page));
    if (!url.empty()) help::OpenUrlByDefaultBrowser(url);
  }

  void SetUseNet(const FSSpec& user, const FSSpec& machine, std::uint8_t useNet, std::uint8_t old) {
    if (g_bAdministrator) {
      OlSetResSettingUseNet(&machine, useNet);
      if (old != useNet) OlSetResSettingUseNetFlag(&machine, static_cast<std::uint8_t>(1 - Current().useNetFlag));
    }
    OlSettingPrefs settings{};
    if (OlGetResSettingInfo(&user, &settings, false)) {
      settings.useNetwork = useNet;
      OlSetResSettingInfo(&user, &settings);
    }
  }

  // The user's byte takes the machine-wide one that the test found.
  void RestoreUseNet(const FSSpec& user, const FSSpec& machine) {
    std::uint8_t now = 0;
    OlGetResSettingUseNet(&machine, &now);
    SetUseNet(user, machine, savedUseNet_, now);
  }

  void SetTestControls(bool enabled) {
    window_->Popup(1003)->setEnabled(enabled);
    window_->Button(1000)->setEnabled(enabled);
    window_->Button(1001)->setEnabled(enabled);
    selectView_->Radio(4002)->setEnabled(enabled && Current().netCapability == kNetworkToo);
    selectView_->Radio(4003)->setEnabled(enabled);
  }

  bool OnCBScanner(bool updateViews) {
    const int item = window_->Popup(1003)->currentIndex();
    current_ =
        item >= 0 && static_cast<std::size_t>(item) < listed_.size() ? listed_[static_cast<std::size_t>(item)] : 0;
    FSSpec user{};
    if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
    if (!updateViews) return true;
    switch (Current().netCapability) {
      case kLocalOnly:
        selectView_->Widget()->hide();
        localView_->Widget()->move(10, 45);
        Current().useNet = 0;
        selectView_->Radio(4002)->setChecked(true);
        ShowDialogWindow(0);
        break;
      case kNetworkToo:
      default:
        SetDialogItem();
        localView_->Widget()->move(10, 100);
        selectView_->Widget()->show();
        if (Current().netCapability != kNetworkToo) selectView_->Radio(4002)->setEnabled(false);
        if (Current().useNet || Current().netCapability != kNetworkToo) {
          selectView_->Radio(4003)->setChecked(true);
          ShowDialogWindow(1);
          OnSearchClick();
        } else {
          selectView_->Radio(4002)->setChecked(true);
          ShowDialogWindow(0);
        }
        break;
    }
    ShowHideMaintenanceButton();
    ShowHidePowerOffButton();
    return true;
  }

  void ShowHideMaintenanceButton() {
    const bool shown = Current().pickRollerSupported || Current().maintenanceRunSupported;
    localView_->Button(2005)->setVisible(shown);
    networkView_->Button(3030)->setVisible(shown);
  }

  void ShowHidePowerOffButton() {
    const bool shown = Current().powerOffSupported || Current().erpPowerOff || Current().sleepSupported;
    localView_->Button(2007)->setVisible(shown);
    networkView_->Button(3042)->setVisible(shown);
  }

  // The up and down keys step the time-out while its field has the keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == networkView_->Edit(3007) && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        StepTimeout(key == Qt::Key_Up ? 1 : -1);
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void ShowDialogWindow(int which) {
    interface_ = which;
    localView_->Widget()->setVisible(which == 0);
    networkView_->Widget()->setVisible(which == 1);
    if (which == 1) ListSelect(selectedRow_);
  }

  void OnLocalRadio() {
    if (interface_ == 0) return;
    ShowDialogWindow(0);
  }

  void OnNetworkRadio() {
    if (interface_ == 1) return;
    ShowDialogWindow(1);
    OnSearchClick();
  }

  void ListSelect(int row) {
    selectedRow_ = row;
    QTableWidget* list = networkView_->List(3022);
    if (networkView_->Widget()->isVisible() && row >= 0 && row < list->rowCount()) list->selectRow(row);
  }

  void FillRow(int row, const SettingUtlNetInfo& entry) {
    QTableWidget* list = networkView_->List(3022);
    const QSignalBlocker quiet(list);
    auto* name = new QTableWidgetItem(Q(entry.settingName.View()));
    name->setFlags(g_bAdministrator ? name->flags() | Qt::ItemIsEditable : name->flags() & ~Qt::ItemIsEditable);
    list->setItem(row, 0, name);
    platform::PascalString<64> shown = entry.ipAddress;
    DeleteScopeID(shown.data(), sizeof shown.bytes);
    auto* address = new QTableWidgetItem(Q(shown.View()));
    address->setFlags(address->flags() & ~Qt::ItemIsEditable);
    list->setItem(row, 1, address);
  }

  void SetDialogItem() {
    store_.SetCurrentScanner(current_);
    SetTimeoutValue(static_cast<int>(store_.GetTimer()));
    QTableWidget* list = networkView_->List(3022);
    {
      const QSignalBlocker quiet(list);
      list->setRowCount(0);
      for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
        SettingUtlNetInfo entry{};
        if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) continue;
        list->insertRow(i);
        FillRow(i, entry);
      }
    }
    if (list->rowCount() > 0) ListSelect(0);
    EnableListButtons();
    networkView_->Caption(3013)->setText("");
  }

  void EnableListButtons() {
    const int rows = networkView_->List(3022)->rowCount();
    networkView_->Button(3020)->setEnabled(rows > 0 || searching_);
    networkView_->Button(3004)->setEnabled(rows > 0 && !searching_ && !testRunning_);
    networkView_->Button(3005)->setEnabled(rows > 0 && g_bAdministrator && !searching_);
    networkView_->Button(3018)->setEnabled(g_bAdministrator && rows < kMaxNetEntries && !searching_);
    networkView_->Edit(3007)->setEnabled(g_bAdministrator && !searching_);
    networkView_->Arrow(3008, true)->setEnabled(g_bAdministrator && !searching_);
    networkView_->Arrow(3008, false)->setEnabled(g_bAdministrator && !searching_);
  }

  void OnIPAddressListClick() {
    const QList<QTableWidgetSelectionRange> ranges = networkView_->List(3022)->selectedRanges();
    const int row = ranges.isEmpty() ? -1 : ranges.front().topRow();
    if (row >= 0 && g_bAdministrator && !searching_) networkView_->Button(3005)->setEnabled(true);
    selectedRow_ = row;
    store_.SetCurrentNetSetting(row);
  }

  void OnAddClick() {
    CAddressDialog dialog(this, network_, &Current(), TimeoutValue(), &store_);
    if (dialog.exec() != QDialog::Accepted) return;
    const SettingUtlNetInfo entry = dialog.Result();
    if (entry.settingName.empty()) return;
    QTableWidget* list = networkView_->List(3022);
    const std::int32_t same = store_.FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &entry, kNetInfoSize, 0);
    if (same >= 0) {
      store_.DelNetSetting(same);
      list->removeRow(same);
    }
    const std::int32_t index = store_.InsertNetSetting(0, &entry, kNetInfoSize);
    if (index >= 0) {
      list->insertRow(index);
      FillRow(index, entry);
      while (list->rowCount() > kMaxNetEntries) list->removeRow(kMaxNetEntries);
      ListSelect(index);
      store_.SetCurrentNetSetting(index);
    }
    store_.SaveNetRegistry();
    EnableListButtons();
  }

  void OnDeleteClick() {
    QMessageBox confirm(QMessageBox::Warning, Q(Text(1)), Q(Alert(5)), QMessageBox::NoButton, this);
    QPushButton* yes = confirm.addButton(Q(Text(2)), QMessageBox::AcceptRole);
    confirm.addButton(Q(Text(3)), QMessageBox::RejectRole);
    confirm.setDefaultButton(yes);
    platform::Beep();
    deleteAlert_ = true;
    confirm.exec();
    deleteAlert_ = false;
    if (confirm.clickedButton() != yes) return;
    SettingUtlNetInfo entry{};
    const std::int32_t current = store_.GetCurrentNetSetting();
    if (store_.GetNetSetting(current, &entry, kNetInfoSize)) {
      QTableWidget* list = networkView_->List(3022);
      const QSignalBlocker quiet(list);
      list->removeRow(current);
      store_.DelNetSetting(current);
      store_.SaveNetRegistry();
      if (list->rowCount() > 0) ListSelect(0);
    }
    EnableListButtons();
  }

  void OnEditClick(QTableWidgetItem* item) {
    if (!item || item->column() != 0) return;
    const int row = item->row();
    SettingUtlNetInfo entry{};
    if (!store_.GetNetSetting(row, &entry, kNetInfoSize)) return;
    const std::string name = item->text().toStdString();
    const auto restore = [&] { FillRow(row, entry); };
    if (name.empty() || name.size() >= 33 || entry.settingName == name) return restore();
    SettingUtlNetInfo probe{};
    probe.settingName.Assign(name);
    if (store_.FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &probe, kNetInfoSize, 0) >= 0) {
      QMessageBox::warning(this, Q(Text(1)), Q(ProgramString(kNotFoundList, 1)));
      return restore();
    }
    entry.settingName.Assign(name);
    if (store_.SetNetSetting(row, &entry, kNetInfoSize) < 0) return restore();
    SaveSettings();
  }

  // A search refreshes the addresses of the entries that were found by their MAC addresses.
  void OnSearchClick() {
    if (searching_) return EndSearch();
    QTableWidget* list = networkView_->List(3022);
    int automatic = 0;
    for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
      SettingUtlNetInfo entry{};
      if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) return;
      if (!entry.autoIP) continue;
      ++automatic;
      if (QTableWidgetItem* cell = list->item(i, 1)) cell->setText("");
    }
    if (automatic == 0) return;
    answers_.Take();
    if (!network_->Initialize(static_cast<std::uint32_t>(TimeoutValue()), 0) ||
        !network_->ProbeSimple(&answers_, &Current())) {
      ShowNotFound();
      return;
    }
    searching_ = true;
    SetBusy(true);
    searchEnd_ = std::chrono::steady_clock::now() + std::chrono::seconds(network_->Engine()->Timeout());
    searchTimer_.start();
  }

  void SearchStep() {
    for (const tagWXOVPCRESULT& answer : answers_.Take()) UpdateIPAddressList(answer);
    bool allFound = true;
    QTableWidget* list = networkView_->List(3022);
    for (int row = 0; row < list->rowCount(); ++row) {
      if (list->item(row, 1) && list->item(row, 1)->text().isEmpty()) allFound = false;
    }
    if (allFound || std::chrono::steady_clock::now() >= searchEnd_) EndSearch();
  }

  void UpdateIPAddressList(const tagWXOVPCRESULT& answer) {
    QTableWidget* list = networkView_->List(3022);
    for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
      SettingUtlNetInfo entry{};
      if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) return;
      if (!entry.autoIP || entry.macAddress.View() != answer.macAddress) continue;
      const std::string mine = entry.ipAddress.empty() ? "127.0.0.1" : entry.ipAddress.String();
      if (!network_->CheckIPVersion(mine.c_str(), answer.ipAddress.c_str())) continue;
      if (list->item(i, 1) && !list->item(i, 1)->text().isEmpty()) return;
      entry.ipAddress.Assign(answer.ipAddress);
      if (store_.SetNetSetting(i, &entry, kNetInfoSize) < 0) return;
      FillRow(i, entry);
    }
  }

  void ShowNotFound() {
    QTableWidget* list = networkView_->List(3022);
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list->rowCount(); ++row) {
      if (QTableWidgetItem* cell = list->item(row, 1); cell && cell->text().isEmpty()) {
        cell->setText(Q(ProgramString(kNotFoundList, 3)));
      }
    }
  }

  void EndSearch() {
    searchTimer_.stop();
    network_->Terminate();
    for (const tagWXOVPCRESULT& answer : answers_.Take()) UpdateIPAddressList(answer);
    ShowNotFound();
    searching_ = false;
    SetBusy(false);
  }

  void SetBusy(bool busy) {
    for (int id : {1000, 1001}) window_->Button(id)->setEnabled(!busy);
    window_->Popup(1003)->setEnabled(!busy);
    selectView_->Radio(4002)->setEnabled(!busy && Current().netCapability == kNetworkToo);
    selectView_->Radio(4003)->setEnabled(!busy);
    networkView_->List(3022)->setEnabled(!busy);
    networkView_->Button(3020)->setText(Q(Text(busy ? 25 : 23)));
    EnableListButtons();
  }

  bool SaveSettings() {
    FSSpec user{};
    FSSpec machine{};
    if (!store_.GetFSSpec(&user, &machine)) {
      if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
      MachineSettingsFileOf(Current(), &machine);
    }
    std::uint8_t old = 0;
    OlGetResSettingUseNet(&machine, &old);
    Current().useNet = selectView_->Radio(4002)->isChecked() ? 0 : 1;
    OlSettingPrefs settings{};
    if (OlGetResSettingInfo(&user, &settings, false)) {
      settings.useNetwork = static_cast<std::uint8_t>(Current().useNet);
      OlSetResSettingInfo(&user, &settings);
    }
    if (g_bAdministrator) {
      OlSetResSettingUseNet(&machine, static_cast<std::uint8_t>(Current().useNet));
      if (old != Current().useNet) {
        OlSetResSettingUseNetFlag(&machine, static_cast<std::uint8_t>(1 - Current().useNetFlag));
      }
    }
    if (Current().netCapability == kLocalOnly) return true;
    store_.SetTimer(static_cast<std::uint32_t>(std::clamp(TimeoutValue(), kMinTimeout, kMaxTimeout)));
    return store_.SaveNetRegistry();
  }

  bool SaveSettingUtlPrefs() {
    FSSpec file{};
    if (!WindowStateFile(&file)) return false;
    UtilityRes state{};
    state.left = static_cast<std::int16_t>(pos().x());
    state.top = static_cast<std::int16_t>(pos().y());
    state.modelName.Assign(Current().ShownName());
    return OlSetResUtilityInfo(file, state);
  }

  void OnOk() {
    store_.UpdateTopNetSetting();
    SaveSettings();
    SaveSettingUtlPrefs();
    hide();
    QApplication::quit();
  }

  void OnCancel() {
    SaveSettingUtlPrefs();
    hide();
    QApplication::quit();
  }

  // The previous scanner's settings are saved; the user may end here.
  void OnScannerChange() {
    const int previous = current_;
    if (listed_.empty()) return;
    current_ = previous;
    SaveSettings();
    OnCBScanner(false);
    QMessageBox ask(QMessageBox::Information, Q(Text(1)), Q(Alert(12)), QMessageBox::NoButton, this);
    QPushButton* quit = ask.addButton(Q(Text(17)), QMessageBox::AcceptRole);
    QPushButton* stay = ask.addButton(Q(Text(18)), QMessageBox::RejectRole);
    ask.setDefaultButton(stay);
    platform::Beep();
    ask.exec();
    if (ask.clickedButton() == quit) {
      SaveSettingUtlPrefs();
      hide();
      QApplication::quit();
      return;
    }
    OnCBScanner(true);
  }

  CNetworkUtl* network_;
  CUtlParam store_;
  std::unique_ptr<PaneSet> window_, selectView_, localView_, networkView_;
  QButtonGroup radios_;
  std::vector<std::int32_t> listed_;
  std::int32_t current_ = 0;
  int interface_ = 1;
  int selectedRow_ = -1;
  bool searching_ = false;
  bool deleteAlert_ = false;
  bool openHandled_ = false;
  AnswerQueue answers_;
  TwainMutex twain_;
  std::shared_ptr<IDevControl> testDevice_;
  std::unique_ptr<CConnectTestThread> testThread_;
  OwnedRegInfo testReg_;
  MessageDlg* message_ = nullptr;
  MaintenanceDlg* maintenance_ = nullptr;
  bool settingsDlgOpen_ = false;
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
  QTimer testTimer_;
  QTimer macSearchTimer_;
  QTimer searchTimer_;
  std::chrono::steady_clock::time_point searchEnd_{};
};

}  // namespace

int RunControlPanel(CNetworkUtl* network) {
  if (!platform::StartWindowSystem() || platform::IsUnattended()) return 0;
  CControlPanel panel(network);
  if (!panel.SetInitWindow()) {
    return -1;
  }
  // A second copy asks this one to come forward; a launching program may have sent which scanner to show.
  if (platform::ListenForEvents(kSettingUtilitySignature) == platform::kNoErr) {
    platform::InstallAppleEventHandler(platform::kCoreEventClass, platform::kReopenApplicationEvent,
                                       [&panel](const platform::AppleEvent&, platform::AppleEvent&) {
                                         panel.show();
                                         panel.raise();
                                         panel.activateWindow();
                                         return platform::kNoErr;
                                       });
    platform::InstallAppleEventHandler(platform::kCoreEventClass, kOpenApplicationEvent,
                                       [&panel](const platform::AppleEvent& event, platform::AppleEvent&) {
                                         panel.HandleOpenApplication(event);
                                         return platform::kNoErr;
                                       });
  }
  QTimer events;
  QObject::connect(&events, &QTimer::timeout, [] {
    while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
  });
  events.start(100);
  panel.show();
  QApplication::exec();
  return 0;
}
