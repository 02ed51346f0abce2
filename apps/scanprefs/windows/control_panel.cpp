#include "apps/scanprefs/windows/control_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/window_state.h"
#include "apps/scanprefs/windows/main_window.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/single_copy.h"
#include "platform/ui/api/desktop.h"
#include "scan/help/api/help_urls.h"
#include "scan/shared/api/bundle_location.h"

namespace main_window {

void SetDSBundleNameOf(const SettingUtlParam& record) {
  platform::PascalString<63> name;
  name.Assign(record.dsExecName.View());
  SetDSBundleName(name.data());
}

void AnswerQueue::ListenToMessage(OSType message, const tagWXOVPCRESULT& result) {
  if (message != kOvpcMessage) return;
  const std::lock_guard lock(mutex_);
  answers_.push_back(result);
}

std::vector<tagWXOVPCRESULT> AnswerQueue::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(answers_, {});
}

}  // namespace main_window

using namespace main_window;

namespace {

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

}  // namespace

CControlPanel::CControlPanel(CNetworkUtl* network) : network_(network) {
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

void CControlPanel::HandleOpenApplication(const platform::AppleEvent& event) {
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

bool CControlPanel::SetInitWindow() {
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
      record.erpPowerOff = std::ranges::any_of(kErPScannerList, [&](std::string_view id) { return record.dsId == id; });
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

void CControlPanel::closeEvent(QCloseEvent* event) {
  if (IsOnProcess()) {
    event->ignore();
    return;
  }
  store_.UpdateTopNetSetting();
  SaveSettings();
  SaveSettingUtlPrefs();
  QWidget::closeEvent(event);
}

void CControlPanel::keyPressEvent(QKeyEvent* event) {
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

std::unique_ptr<PaneSet> CControlPanel::MakeView(const std::vector<PaneSpec>& panes, QRect frame) {
  auto* view = new QWidget(this);
  view->setGeometry(frame);
  return std::make_unique<PaneSet>(view, panes);
}

void CControlPanel::Connect() {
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

void CControlPanel::CheckMinMaxValue() {
  const int value = TimeoutValue();
  const int clamped = std::clamp(value, kMinTimeout, kMaxTimeout);
  if (clamped != value) {
    platform::Beep();
    SetTimeoutValue(clamped);
  }
}

void CControlPanel::StepTimeout(int step) {
  const int value = TimeoutValue() + step;
  if (value < kMinTimeout || value > kMaxTimeout) {
    platform::Beep();
    SetTimeoutValue(std::clamp(value, kMinTimeout, kMaxTimeout));
    return;
  }
  SetTimeoutValue(value);
}

void CControlPanel::ShowHelpWindow(std::int16_t page) {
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

void CControlPanel::SetUseNet(const FSSpec& user, const FSSpec& machine, std::uint8_t useNet, std::uint8_t old) {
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

void CControlPanel::RestoreUseNet(const FSSpec& user, const FSSpec& machine) {
  std::uint8_t now = 0;
  OlGetResSettingUseNet(&machine, &now);
  SetUseNet(user, machine, savedUseNet_, now);
}

void CControlPanel::SetTestControls(bool enabled) {
  window_->Popup(1003)->setEnabled(enabled);
  window_->Button(1000)->setEnabled(enabled);
  window_->Button(1001)->setEnabled(enabled);
  selectView_->Radio(4002)->setEnabled(enabled && Current().netCapability == kNetworkToo);
  selectView_->Radio(4003)->setEnabled(enabled);
}

bool CControlPanel::OnCBScanner(bool updateViews) {
  const int item = window_->Popup(1003)->currentIndex();
  current_ = item >= 0 && static_cast<std::size_t>(item) < listed_.size() ? listed_[static_cast<std::size_t>(item)] : 0;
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

void CControlPanel::ShowHideMaintenanceButton() {
  const bool shown = Current().pickRollerSupported || Current().maintenanceRunSupported;
  localView_->Button(2005)->setVisible(shown);
  networkView_->Button(3030)->setVisible(shown);
}

void CControlPanel::ShowHidePowerOffButton() {
  const bool shown = Current().powerOffSupported || Current().erpPowerOff || Current().sleepSupported;
  localView_->Button(2007)->setVisible(shown);
  networkView_->Button(3042)->setVisible(shown);
}

bool CControlPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == networkView_->Edit(3007) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      StepTimeout(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CControlPanel::ShowDialogWindow(int which) {
  interface_ = which;
  localView_->Widget()->setVisible(which == 0);
  networkView_->Widget()->setVisible(which == 1);
  if (which == 1) ListSelect(selectedRow_);
}

void CControlPanel::OnLocalRadio() {
  if (interface_ == 0) return;
  ShowDialogWindow(0);
}

void CControlPanel::OnNetworkRadio() {
  if (interface_ == 1) return;
  ShowDialogWindow(1);
  OnSearchClick();
}

bool CControlPanel::SaveSettings() {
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

bool CControlPanel::SaveSettingUtlPrefs() {
  FSSpec file{};
  if (!WindowStateFile(&file)) return false;
  UtilityRes state{};
  state.left = static_cast<std::int16_t>(pos().x());
  state.top = static_cast<std::int16_t>(pos().y());
  state.modelName.Assign(Current().ShownName());
  return OlSetResUtilityInfo(file, state);
}

void CControlPanel::OnOk() {
  store_.UpdateTopNetSetting();
  SaveSettings();
  SaveSettingUtlPrefs();
  hide();
  QApplication::quit();
}

void CControlPanel::OnCancel() {
  SaveSettingUtlPrefs();
  hide();
  QApplication::quit();
}

void CControlPanel::OnScannerChange() {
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
