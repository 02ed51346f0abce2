/*
 * Builds and runs the main window, in which the user picks a scanner, chooses a local or network
 * connection and starts tests, searches and dialogs. The pop-up holds positions, listed_ turns a
 * position into an index of g_pUtlParam, and current_ is the index whose settings the views show.
 * A change of scanner first saves the settings of the old one, then moves current_, then asks a
 * question, and redraws the views if the program goes on. Leaving by OK or by closing the window
 * saves settings and window state; Cancel saves the window state alone. SetInitWindow must succeed
 * before the window is shown, since it fills listed_ and sets current_.
 */
#include "apps/scanprefs/windows/control_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/help_pages.h"
#include "apps/scanprefs/window_state.h"
#include "apps/scanprefs/windows/alerts.h"
#include "apps/scanprefs/windows/main_window.h"
#include "apps/scanprefs/windows/separator_layout.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/single_copy.h"
#include "platform/ui/api/desktop.h"
#include "scan/shared/api/bundle_location.h"

namespace main_window {

void SetDSBundleNameOf(const SettingUtlParam& record) {
  // The name passes through a length-prefixed string with room for 63 characters, because
  // SetDSBundleName takes the raw data of such a string.
  platform::PascalString<63> name;
  name.Assign(record.dsExecName.View());
  SetDSBundleName(name.data());
}

// Results are queued here and collected later with Take. Both take the same mutex, so one thread
// may deliver while another collects. Messages of any other type are dropped before the lock is
// taken.
void AnswerQueue::ListenToMessage(OSType message, const tagWXOVPCRESULT& result) {
  if (message != kOvpcMessage) return;
  const std::lock_guard lock(mutex_);
  answers_.push_back(result);
}

// Tells a choice made by typing on the closed pop-up from one made in its open list. The filter
// sees a key before the widget does, so typing_ is already set when the pop-up reports the change
// that the key causes. A key that arrives at the list's own window does not count, as that window
// fails the isWindow test. Releasing the key, a mouse press, a loss of focus or a newly shown
// widget ends the state.
bool KeyWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: typing_ = watched->isWidgetType() && !static_cast<QWidget*>(watched)->isWindow(); break;
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::Show: typing_ = false; break;
    default: break;
  }
  // The answer is false for every event, so the pop-up and its list still handle their input as
  // usual.
  return false;
}

std::vector<tagWXOVPCRESULT> AnswerQueue::Take() {
  const std::lock_guard lock(mutex_);
  // The exchange leaves an empty queue behind within the same lock, so each answer is handed out
  // once and none that arrives meanwhile is lost.
  return std::exchange(answers_, {});
}

}  // namespace main_window

using namespace main_window;

namespace {

constexpr OSType kOpenApplicationEvent = 'oapp';
constexpr std::int16_t kMenuTexts = 10012;
constexpr int kMenuBarHeight = 24;
constexpr QSize kContentSize(520, 445);
constexpr int kCommandAbout = 1;
constexpr int kCommandClose = 4;
constexpr int kCommandQuit = 10;
constexpr std::int16_t kAboutItem = 7001;
// Typing a scanner's name on the closed list of scanners moves through the list with each letter. Such a change
// counts once the typing has paused this long, so that the question it brings takes none of the keys still coming.
// Real time: it follows the person's hands, not the program's clock.
constexpr int kTypeAheadPauseMs = 1000;

// The about box: the program's name and version. A click or a key anywhere ends it.
class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(ProgramString(kMenuTexts, 5)));
    setFixedSize(300, 120);
    auto* name = new QLabel(Q(Text(1)), this);
    name->setGeometry(20, 24, 260, 24);
    name->setAlignment(Qt::AlignCenter);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* version = new QLabel(this);
    version->setObjectName(QString::number(kAboutItem));
    version->setGeometry(20, 60, 260, 24);
    version->setAlignment(Qt::AlignCenter);
    // The short version is the length-prefixed text at offset 6 of the version resource.
    if (const auto resource = platform::GetResource('vers', 1); !resource.error) {
      platform::ByteReader in(*resource, std::endian::big);
      in.Skip(6);
      const std::string text(in.Pascal());
      // A resource too short for its own text leaves the reader overrun, and then the label stays
      // empty and shows no partial text.
      if (!in.Overran()) version->setText(Q("Ver. " + text));
    }
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { accept(); }
  void keyPressEvent(QKeyEvent*) override { accept(); }
};
// The models whose power-off timer the scanner itself tells of, though their descriptions do not.
constexpr std::string_view kErPScannerList[] = {"Sim Feeder"};

// The main window, its three views and their panes: id, kind, frame, caption item of the texts list. The window's
// panes lie below its menu bar.
// clang-format off
const std::vector<PaneSpec> kWindowPanes = {
    {1003, PaneKind::kPopup,  {90, 2, 400, 22}, 5},
    {1002, PaneKind::kButton, {10, 405, 84, 28}, 4},
    {1001, PaneKind::kButton, {314, 405, 84, 28}, 3},
    {1000, PaneKind::kButton, {406, 405, 84, 28}, 2},
};
const std::vector<PaneSpec> kSelectPanes = {
    {4001, PaneKind::kCaption,   {0, 0, 120, 18}, 6},
    {4004, PaneKind::kSeparator, {0, 9, 480, 1}, 0},
    {4002, PaneKind::kRadio,     {20, 18, 160, 20}, 7},
    {4003, PaneKind::kRadio,     {200, 18, 160, 20}, 8},
};
// The test, maintenance and power-off buttons and the group caption use the text items 10, 14, 19
// and 13, as their counterparts in the network view do. A change to one of these texts therefore
// shows in both views.
const std::vector<PaneSpec> kLocalPanes = {
    {2001, PaneKind::kCaption,   {0, 0, 120, 18}, 13},
    {2006, PaneKind::kSeparator, {0, 9, 470, 1}, 0},
    {2002, PaneKind::kPane,      {0, 0, 470, 18}, 0},
    {2004, PaneKind::kButton,    {20, 30, 140, 28}, 10},
    {2005, PaneKind::kButton,    {170, 30, 140, 28}, 14},
    {2007, PaneKind::kButton,    {320, 30, 140, 28}, 19},
};
const std::vector<PaneSpec> kNetworkPanes = {
    {3001, PaneKind::kCaption,   {0, 0, 160, 18}, 9},
    {3023, PaneKind::kSeparator, {0, 9, 480, 1}, 0},
    {3022, PaneKind::kList,      {0, 24, 390, 200}, 0},
    {3018, PaneKind::kButton,    {400, 24, 90, 28}, 20},
    {3005, PaneKind::kButton,    {400, 58, 90, 28}, 11},
    {3020, PaneKind::kButton,    {400, 92, 90, 28}, 23},
    {3006, PaneKind::kCaption,   {0, 234, 160, 22}, 12},
    {3007, PaneKind::kEdit,      {165, 234, 50, 22}, 0},
    {3008, PaneKind::kArrows,    {218, 232, 18, 26}, 0},
    {3013, PaneKind::kCaption,   {250, 234, 240, 22}, 0},
    {3009, PaneKind::kCaption,   {0, 266, 120, 18}, 13},
    {3024, PaneKind::kSeparator, {0, 275, 480, 1}, 0},
    {3004, PaneKind::kButton,    {20, 292, 140, 28}, 10},
    {3030, PaneKind::kButton,    {170, 292, 140, 28}, 14},
    {3042, PaneKind::kButton,    {320, 292, 140, 28}, 19},
};
// clang-format on

}  // namespace

// The order matters: the views must exist before their captions are laid out and before Connect
// looks up their controls. The content widget starts below the menu bar, so the window is 24 + 445
// = 469 pixels high.
CControlPanel::CControlPanel(CNetworkUtl* network) : network_(network) {
  setWindowTitle(Q(Text(1)));
  setAccessibleName(Q(Text(1)));
  MakeMenus();
  content_ = new QWidget(this);
  content_->setGeometry(0, kMenuBarHeight, kContentSize.width(), kContentSize.height());
  setFixedSize(kContentSize.width(), kMenuBarHeight + kContentSize.height());
  window_ = std::make_unique<PaneSet>(content_, kWindowPanes);
  selectView_ = MakeView(kSelectPanes, {10, 25, 500, 40});
  // The local and network views start at the same place, as ShowDialogWindow shows one of them at
  // a time. OnCBScanner later moves the local view up or down to suit the scanner.
  localView_ = MakeView(kLocalPanes, {10, 65, 500, 80});
  networkView_ = MakeView(kNetworkPanes, {10, 65, 500, 330});
  LayOutCaptions();

  // One group for both radio buttons makes checking either of them clear the other.
  radios_.addButton(selectView_->Radio(4002));
  radios_.addButton(selectView_->Radio(4003));
  SetUpAddressList();

  Connect();
  // Only the interval is set here; the timer does nothing until it is started, and then calls
  // SearchStep every 100 ms.
  searchTimer_.setInterval(100);
  QObject::connect(&searchTimer_, &QTimer::timeout, [this] { SearchStep(); });
}

// Each group caption is fitted to its text, and its line runs from there to the pop-up's right edge; the local view's
// line ends 10 pixels beyond its reference pane.
void CControlPanel::LayOutCaptions() {
  LocateSeparateLine(content_, 1003, 0, 0, 4001, 4004, Q(Text(6)), true, false, false, 2);
  LocateSeparateLine(content_, 1003, 0, 0, 3001, 3023, Q(Text(9)), true, false, false, 2);
  LocateSeparateLine(content_, 1003, 0, 0, 3009, 3024, Q(Text(13)), true, false, false, 2);
  QRect line;
  // The line's frame is used only when the layout reports success, since otherwise the rectangle
  // may not have been filled in.
  if (LocateSeparateLineSecond(content_, 2002, 0, 0, 2001, 2006, Q(Text(13)), true, false, false, 2, &line) ==
      kLayoutDone) {
    SetFrameInWindow(content_, localView_->Separator(2006), QRect(line.left(), line.top(), line.width() + 10, 2));
  }
}

// The program's menus: About in the Help menu, Close and Quit in the File menu. About and Quit wait while a search
// or a test runs, or while the user is asked about a deletion.
void CControlPanel::MakeMenus() {
  // In the window, where its height is counted: a desktop's shared menu bar would take it out.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  menuBar_ = new QMenuBar(this);
  menuBar_->setGeometry(0, 0, kContentSize.width(), kMenuBarHeight);
  QMenu* file = menuBar_->addMenu(Q(ProgramString(kMenuTexts, 1)));
  QAction* close = file->addAction(Q(ProgramString(kMenuTexts, 2)));
  close->setShortcut(QKeySequence::Close);
  QObject::connect(close, &QAction::triggered, [this] { ObeyCommand(kCommandClose); });
  quitAction_ = file->addAction(Q(ProgramString(kMenuTexts, 3)));
  quitAction_->setShortcut(QKeySequence::Quit);
  QObject::connect(quitAction_, &QAction::triggered, [this] { ObeyCommand(kCommandQuit); });
  QMenu* help = menuBar_->addMenu(Q(ProgramString(kMenuTexts, 4)));
  aboutAction_ = help->addAction(Q(ProgramString(kMenuTexts, 5)));
  QObject::connect(aboutAction_, &QAction::triggered, [this] { ObeyCommand(kCommandAbout); });
  // The menus show what may be chosen now; a shortcut is always heard, and its command asks the same.
  for (QMenu* menu : {file, help}) {
    QObject::connect(menu, &QMenu::aboutToShow, [this] { FindCommandStatus(true); });
    // Hiding a menu enables its commands again, because Qt does not fire the shortcut of a
    // disabled action.
    QObject::connect(menu, &QMenu::aboutToHide, [this] { FindCommandStatus(false); });
  }
}

// Returns whether About and Quit may run now, and greys them only while a menu is open. During a
// search, opening a menu disables both; closing it enables both, yet the answer is still false, so
// ObeyCommand turns a shortcut down by that answer and not by the look of the menu.
bool CControlPanel::FindCommandStatus(bool shown) {
  const bool free = !IsOnProcess() && !deleteAlert_;
  aboutAction_->setEnabled(free || !shown);
  quitAction_->setEnabled(free || !shown);
  return free;
}

void CControlPanel::ObeyCommand(int command) {
  const bool free = FindCommandStatus(false);
  switch (command) {
    case kCommandAbout:
      if (free) Guarded([this] { ShowAboutBox(); });
      break;
    case kCommandClose:
    case kCommandQuit:
      // While a search or a test runs the command is taken and nothing is done.
      if (!IsOnProcess() && (command == kCommandClose || free)) close();
      break;
    default: break;
  }
}

// "Ver." and the short version of the program's version resource; any click or key ends it.
void CControlPanel::ShowAboutBox() {
  AboutBox about(this);
  about.exec();
}

// A button starts the busy state and null ends it. The button is remembered in busyButton_ so that
// the closing call can take its arrow away again; each call with a button therefore needs a later
// call with null.
void CControlPanel::SetBusyCursor(QWidget* button) {
  if (!button) {
    unsetCursor();
    if (busyButton_) busyButton_->unsetCursor();
    busyButton_ = nullptr;
    return;
  }
  // The watch, but the arrow over the button that stops what runs.
  setCursor(Qt::WaitCursor);
  busyButton_ = button;
  // A child widget without a cursor of its own shows its parent's, so the arrow has to be set on
  // the button explicitly.
  button->setCursor(Qt::ArrowCursor);
}

void CControlPanel::HandleOpenApplication(const platform::AppleEvent& event) {
  if (openHandled_) return;
  // The flag is set before the event is examined, so the first event counts even if it holds
  // nothing usable, and later ones are ignored.
  openHandled_ = true;
  const platform::AEDesc* list = event.Find(platform::kDirectObject);
  if (!list || list->type != platform::kListType) return;
  for (const platform::AEDesc& desc : list->items) {
    if (desc.type != kAppaType) continue;
    const std::optional<AppaItem> item = ParseAppaItem(desc.data);
    if (!item) continue;
    // The search runs over listed_, so its result is a pop-up position and not a record index.
    // With listed_ holding 0, 2 and 5, a match on record 2 gives position 1. A scanner that is
    // known but not listed is skipped.
    const auto listed =
        std::ranges::find_if(listed_, [&](std::int32_t i) { return g_pUtlParam[i].dsId == item->dsId; });
    if (listed == listed_.end()) continue;
    QComboBox* popup = window_->Popup(1003);
    const int position = static_cast<int>(listed - listed_.begin());
    if (popup->currentIndex() != position) {
      popup->setCurrentIndex(position);
      // Qt emits activated for the user's choices but not for setCurrentIndex, so the change has
      // to be handled by a direct call. As with a choice by hand, this saves the old scanner's
      // settings and asks the question.
      OnScannerChange();
    }
    if (item->view == "CN") {
      // Setting the radio button from code emits no clicked signal, so the view is switched by
      // hand. Unlike a click on the button, this call starts no search.
      selectView_->Radio(4003)->setChecked(true);
      ShowDialogWindow(1);
    } else if (item->view == "CL") {
      selectView_->Radio(4002)->setChecked(true);
      ShowDialogWindow(0);
    }
  }
}

// Fills the pop-up and opens on the scanner and at the position saved last. Returns false when no
// scanner can be listed, which makes RunControlPanel give up before showing anything.
bool CControlPanel::SetInitWindow() {
  QComboBox* popup = window_->Popup(1003);
  popup->clear();
  listed_.clear();
  FSSpec stateFile{};
  UtilityRes state{};
  const bool restored = WindowStateFile(&stateFile) && OlGetResUtilityInfo(stateFile, &state);
  // Without a saved state, or when the saved model is no longer listed, the first entry is chosen.
  int initial = 0;
  for (std::int32_t i = 0; i < g_nParamCount; ++i) {
    SettingUtlParam& record = g_pUtlParam[i];
    if (record.netCapability == kLocalOnly || record.netCapability == kNetworkToo) {
      record.erpPowerOff = std::ranges::any_of(kErPScannerList, [&](std::string_view id) { return record.dsId == id; });
    }
    // A scanner is listed if it is settable or has the power-off timer worked out just above, so
    // that step must come first.
    if (!record.settable && !record.erpPowerOff) continue;
    // The names are compared without regard to case. listed_.size() is read before the push, so it
    // is the position this entry is about to get: with two scanners already listed it is 2. If
    // several entries share the saved name, the last one wins.
    if (restored && strcasecmp(record.ShownName(), state.modelName.View()) == 0) {
      initial = static_cast<int>(listed_.size());
    }
    listed_.push_back(i);
    popup->addItem(Q(record.ShownName()));
  }
  if (listed_.empty()) return false;
  if (restored) move(state.left, state.top);
  popup->setCurrentIndex(initial);
  // Setting the index emits no activated signal, so the views are brought into line with the
  // choice here.
  OnCBScanner(true);
  return true;
}

// Refusing the event keeps the window open while a search or test runs. The Close and Quit
// commands arrive here as well, through close().
void CControlPanel::closeEvent(QCloseEvent* event) {
  if (IsOnProcess()) {
    event->ignore();
    return;
  }
  // The close box and the Close and Quit commands end the program, as OK does.
  SaveAndEnd();
  QWidget::closeEvent(event);
  QApplication::quit();
}

void CControlPanel::keyPressEvent(QKeyEvent* event) {
  const bool busy = IsOnProcess();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // While something runs, the key is swallowed and not passed on, so it neither ends the
      // program nor reaches another handler.
      if (!busy) OnOk();
      return;
    case Qt::Key_Escape:
      if (!busy) OnCancel();
      return;
    default: QWidget::keyPressEvent(event);
  }
}

// The view widget belongs to content_, its Qt parent, while the returned PaneSet belongs to the
// caller.
std::unique_ptr<PaneSet> CControlPanel::MakeView(const std::vector<PaneSpec>& panes, QRect frame) {
  auto* view = new QWidget(content_);
  view->setGeometry(frame);
  return std::make_unique<PaneSet>(view, panes);
}

void CControlPanel::Connect() {
  QObject::connect(window_->Button(1000), &QPushButton::clicked, [this] { OnOk(); });
  QObject::connect(window_->Button(1001), &QPushButton::clicked, [this] { OnCancel(); });
  QComboBox* scanners = window_->Popup(1003);
  // The closed pop-up and the window of its open list are both watched, because KeyWatch has to
  // tell keys sent to one from keys sent to the other.
  scanners->installEventFilter(&scannerKeys_);
  scanners->view()->window()->installEventFilter(&scannerKeys_);
  typeAhead_.setSingleShot(true);
  QObject::connect(&typeAhead_, &QTimer::timeout, [this] { Guarded([this] { OnScannerChange(); }); });
  QObject::connect(scanners, &QComboBox::activated, [this](int) {
    if (scannerKeys_.Typing()) {
      // Starting a running timer sets it back to the full pause, so the wait counts from the last
      // letter. Letters at 0, 400 and 900 ms bring the change at 1900 ms.
      typeAhead_.start(kTypeAheadPauseMs);
      return;
    }
    // A choice made directly replaces one still waiting; without the stop, the same change would
    // be handled a second time when the timer ran out.
    typeAhead_.stop();
    Guarded([this] { OnScannerChange(); });
  });
  QObject::connect(selectView_->Radio(4002), &QRadioButton::clicked, [this] { OnLocalRadio(); });
  QObject::connect(selectView_->Radio(4003), &QRadioButton::clicked, [this] { OnNetworkRadio(); });
  QObject::connect(networkView_->Button(3018), &QPushButton::clicked, [this] { Guarded([this] { OnAddClick(); }); });
  QObject::connect(networkView_->Button(3005), &QPushButton::clicked, [this] { Guarded([this] { OnDeleteClick(); }); });
  QObject::connect(networkView_->Button(3020), &QPushButton::clicked, [this] { OnSearchClick(); });
  QTableWidget* list = networkView_->List(3022);
  QObject::connect(list, &QTableWidget::itemSelectionChanged, [this] { OnIPAddressListClick(); });
  // Qt emits itemChanged for changes made by code as well as for the user's edits, so code that
  // fills the list reaches OnEditClick too unless signals are blocked.
  QObject::connect(list, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) { OnEditClick(item); });
  QObject::connect(networkView_->Arrow(3008, true), &QToolButton::clicked, [this] { StepTimeout(1); });
  QObject::connect(networkView_->Arrow(3008, false), &QToolButton::clicked, [this] { StepTimeout(-1); });
  QObject::connect(networkView_->Edit(3007), &QLineEdit::editingFinished, [this] { CheckMinMaxValue(); });
  networkView_->Edit(3007)->installEventFilter(this);
  QObject::connect(localView_->Button(2004), &QPushButton::clicked,
                   [this] { Guarded([this] { OnLocalTestClick(); }); });
  QObject::connect(localView_->Button(2005), &QPushButton::clicked,
                   [this] { Guarded([this] { OnMaintenanceClick(1); }); });
  QObject::connect(localView_->Button(2007), &QPushButton::clicked,
                   [this] { Guarded([this] { OnPowerOffClick(1); }); });
  QObject::connect(networkView_->Button(3004), &QPushButton::clicked,
                   [this] { Guarded([this] { OnNetworkTestClick(); }); });
  QObject::connect(networkView_->Button(3030), &QPushButton::clicked,
                   [this] { Guarded([this] { OnMaintenanceClick(0); }); });
  QObject::connect(networkView_->Button(3042), &QPushButton::clicked,
                   [this] { Guarded([this] { OnPowerOffClick(0); }); });
  // A single shot gives one time-out for each start. The test that started the timer must stop it
  // when it ends early.
  testTimer_.setSingleShot(true);
  QObject::connect(&testTimer_, &QTimer::timeout, [this] { InTestLoop([this] { OnProbeAndNetworktestTimeout(); }); });
  macSearchTimer_.setInterval(100);
  QObject::connect(&macSearchTimer_, &QTimer::timeout, [this] { InTestLoop([this] { MacSearchStep(); }); });
  QObject::connect(window_->Button(1002), &QPushButton::clicked, [this] { ShowHelpWindow(kMainWindowHelp); });
}

// Runs when editing of the time-out ends, so a number may pass through values out of range while
// it is being typed. Both limits are allowed values.
void CControlPanel::CheckMinMaxValue() {
  const int value = TimeoutValue();
  const int clamped = std::clamp(value, kMinTimeout, kMaxTimeout);
  if (clamped != value) {
    platform::Beep();
    SetTimeoutValue(clamped);
  }
}

// Serves the arrows and the Up and Down keys, and counts from whatever the field holds now. A step
// up from kMaxTimeout beeps and leaves kMaxTimeout; a typed value far out of range is brought to
// the nearer limit.
void CControlPanel::StepTimeout(int step) {
  const int value = TimeoutValue() + step;
  if (value < kMinTimeout || value > kMaxTimeout) {
    platform::Beep();
    SetTimeoutValue(std::clamp(value, kMinTimeout, kMaxTimeout));
    return;
  }
  SetTimeoutValue(value);
}

// The leading :: picks the free function; without it the method would call itself without end.
OSErr CControlPanel::ShowHelpWindow(std::int16_t page) { return ::ShowHelpWindow(page); }

// Writes the connection choice to the user's file and, for an administrator, to the machine's file
// too. The caller passes the machine's earlier value as old, so that the flag is rewritten only on
// a real change: a record whose useNetFlag is 0 writes 1, and one with 1 writes 0.
void CControlPanel::SetUseNet(const FSSpec& user, const FSSpec& machine, std::uint8_t useNet, std::uint8_t old) {
  if (g_bAdministrator) {
    OlSetResSettingUseNet(&machine, useNet);
    if (old != useNet) OlSetResSettingUseNetFlag(&machine, static_cast<std::uint8_t>(1 - Current().useNetFlag));
  }
  OlSettingPrefs settings{};
  // The settings are read whole, changed in one field and written back, so the other fields
  // survive. If they cannot be read, nothing is written.
  if (OlGetResSettingInfo(&user, &settings, false)) {
    settings.useNetwork = useNet;
    OlSetResSettingInfo(&user, &settings);
  }
}

// Puts back the choice kept in savedUseNet_, which must have been set before. The machine's
// present value is read first: with 1 saved and 0 now in the file, SetUseNet sees a change and
// rewrites the flag as well.
void CControlPanel::RestoreUseNet(const FSSpec& user, const FSSpec& machine) {
  std::uint8_t now = 0;
  OlGetResSettingUseNet(&machine, &now);
  SetUseNet(user, machine, savedUseNet_, now);
}

void CControlPanel::SetTestControls(bool enabled) {
  window_->Popup(1003)->setEnabled(enabled);
  window_->Button(1000)->setEnabled(enabled);
  window_->Button(1001)->setEnabled(enabled);
  // A scanner without both connections must not get its local button back when a test ends, so the
  // capability is checked again here.
  selectView_->Radio(4002)->setEnabled(enabled && Current().netCapability == kNetworkToo);
  selectView_->Radio(4003)->setEnabled(enabled);
}

// Takes the scanner shown in the pop-up as current. With updateViews false only current_ moves,
// which suits callers that are about to save and end or to ask first. On false the settings file
// was not to be had, but current_ has already changed.
bool CControlPanel::OnCBScanner(bool updateViews) {
  const int item = window_->Popup(1003)->currentIndex();
  // An empty pop-up reports -1, and this falls back to record 0 so that current_ never takes an
  // index from outside listed_.
  current_ = item >= 0 && static_cast<std::size_t>(item) < listed_.size() ? listed_[static_cast<std::size_t>(item)] : 0;
  FSSpec user{};
  if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
  if (!updateViews) return true;
  switch (Current().netCapability) {
    case kLocalOnly:
      // With a single, local connection there is nothing to choose, so the choice is hidden and
      // the local view moves up from 80 to 40 into its place.
      selectView_->Widget()->hide();
      localView_->Widget()->move(10, 40);
      Current().useNet = 0;
      selectView_->Radio(4002)->setChecked(true);
      ShowDialogWindow(0);
      break;
    case kNetworkToo:
    default:
      SetDialogItem();
      localView_->Widget()->move(10, 80);
      selectView_->Widget()->show();
      if (Current().netCapability != kNetworkToo) {
        // Network only: its view, and no search of its own.
        selectView_->Radio(4002)->setEnabled(false);
        selectView_->Radio(4003)->setChecked(true);
        ShowDialogWindow(1);
      } else if (Current().useNet) {
        selectView_->Radio(4003)->setChecked(true);
        ShowDialogWindow(1);
        // A scanner last used over the network is searched for at once, as it would be after a
        // click on the network button.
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
  // The button is set in both views, also in the hidden one, so switching between local and
  // network needs no further update.
  localView_->Button(2005)->setVisible(shown);
  networkView_->Button(3030)->setVisible(shown);
}

void CControlPanel::ShowHidePowerOffButton() {
  const bool shown = Current().powerOffSupported || Current().erpPowerOff || Current().sleepSupported;
  localView_->Button(2007)->setVisible(shown);
  networkView_->Button(3042)->setVisible(shown);
}

// Up and Down in the time-out field step the value. Returning true keeps these keys from the field
// itself; everything else goes on to the base class.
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

// Shows the local view for 0 and the network view for 1, and records the choice in interface_,
// which the radio handlers and the writes to the scanner consult. The network view also has its
// selected row applied again.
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
  // Qt emits clicked even for the button that is already checked; without this test such a click
  // would start another search.
  if (interface_ == 1) return;
  ShowDialogWindow(1);
  OnSearchClick();
}

// Saves the settings of the scanner in current_ from what the controls show, so it must run before
// current_ moves to another scanner.
bool CControlPanel::SaveSettings() {
  FSSpec user{};
  FSSpec machine{};
  if (!store_.GetFSSpec(&user, &machine)) {
    if (!PerUserSettingsFile(Current().dsId.View(), true, &user)) return false;
    MachineSettingsFileOf(Current(), &machine);
  }
  std::uint8_t old = 0;
  // The machine's value is read before anything is written, as the comparison further down needs
  // the earlier one to tell whether the choice changed.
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
  // The rest concerns the network alone, so a scanner with only a local connection is done here.
  if (Current().netCapability == kLocalOnly) return true;
  // The value is clamped again because the field may still hold a number whose editing has not
  // ended, which CheckMinMaxValue has not yet seen.
  store_.SetTimer(static_cast<std::uint32_t>(std::clamp(TimeoutValue(), kMinTimeout, kMaxTimeout)));
  return store_.SaveNetRegistry();
}

bool CControlPanel::SaveSettingUtlPrefs() {
  FSSpec file{};
  if (!WindowStateFile(&file)) return false;
  UtilityRes state{};
  state.left = static_cast<std::int16_t>(pos().x());
  state.top = static_cast<std::int16_t>(pos().y());
  // The shown name is stored because SetInitWindow compares the saved name with the shown names at
  // the next start.
  state.modelName.Assign(Current().ShownName());
  return OlSetResUtilityInfo(file, state);
}

// A scanner typed on the list but not yet taken is put back by Cancel, so that what is saved and shown is one
// scanner's.
void CControlPanel::DropTypedScanner() {
  if (!typeAhead_.isActive()) return;
  typeAhead_.stop();
  // While the timer runs, the pop-up is ahead of current_. Looking up current_ in listed_ gives
  // the position to return to.
  const auto shown = std::ranges::find(listed_, current_);
  if (shown != listed_.end()) window_->Popup(1003)->setCurrentIndex(static_cast<int>(shown - listed_.begin()));
}

// What the views show is the settings of the scanner taken last. A scanner typed on the list since, whose pause has
// not yet come, is the one chosen all the same: the program ends on it, as the question's Yes would end it.
void CControlPanel::SaveAndEnd() {
  // Whether a typed choice is waiting must be read before the timer is stopped, because a stopped
  // timer is no longer active.
  const bool typed = typeAhead_.isActive();
  typeAhead_.stop();
  store_.UpdateTopNetSetting();
  SaveSettings();
  // The switch comes between the two saves: the settings above belong to the old scanner, while
  // the window state below should name the new one.
  if (typed) OnCBScanner(false);
  SaveSettingUtlPrefs();
}

void CControlPanel::OnOk() {
  SaveAndEnd();
  hide();
  QApplication::quit();
}

// The connection and network settings are not written, but the window's position and the current
// scanner are still remembered.
void CControlPanel::OnCancel() {
  DropTypedScanner();
  SaveSettingUtlPrefs();
  hide();
  QApplication::quit();
}

// On entry the pop-up shows the new scanner while current_ is still the old one, and that is why
// SaveSettings comes first. The views keep the old scanner's contents until the question is
// answered, and are refreshed only if the program goes on.
void CControlPanel::OnScannerChange() {
  const int previous = current_;
  if (listed_.empty()) return;
  current_ = previous;
  SaveSettings();
  OnCBScanner(false);
  // Yes ends the program here; No goes on with the new scanner.
  if (RunAlert(this, AlertIcon::kNote, Q(Alert(12)), 17, 18) == kAlertDefault) {
    SaveSettingUtlPrefs();
    hide();
    QApplication::quit();
    return;
  }
  OnCBScanner(true);
}

// Returns 0 without a window when there is no window system or the program runs unattended, and -1
// when no scanner can be listed.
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
  // Waiting events are fetched every 100 ms, and each round empties the queue. The timer fires
  // only inside the event loop, so the handlers run on the window's thread and after the first
  // show().
  QTimer events;
  QObject::connect(&events, &QTimer::timeout, [] {
    while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
  });
  events.start(100);
  panel.show();
  QApplication::exec();
  return 0;
}
