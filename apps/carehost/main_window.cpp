/*
 * Starts the host and shows its window. RunApplication carries over an older preference file if
 * the current one is absent, then either does the launch agent's run without a window or ties a
 * MainWindow and a TmoApplicationController together under a QApplication. Next and Cancel go
 * straight to the controller, which is given the window as a HostWindow, while a chosen printer
 * leaves the window as a notification. The end of a printer search passes through a relay that
 * moves it onto the window's thread. Attach has to come before the event loop, because the buttons
 * are connected there.
 */
#include "apps/carehost/main_window.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "apps/carehost/application_controller.h"
#include "apps/carehost/installed_queues.h"
#include "apps/carehost/preferences.h"
#include "apps/carehost/prerun.h"
#include "apps/carehost/printers/printer_access.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/cancel_button.h"
#include "platform/ui/api/desktop.h"

namespace carehost {

namespace {

constexpr int kRowHeight = 32;

// The printer sheet has no Cancel: the services need a printer, and the window behind it, whose Quit the sheet holds
// off, has nothing to go on with until one is chosen. Escape leaves the sheet up rather than taking it away and
// leaving a window whose Next does nothing.
class SelectionSheet : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}
};
// Between the window's introduction and a sheet that comes down below it: room for the title bar that a window
// manager puts above the sheet, which the program cannot ask for before the sheet shows, and which would otherwise
// lie over the introduction's last line.
constexpr int kSheetGap = 32;
constexpr int kIconSize = 16;
constexpr int kTitleInset = 7;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// True only when QT_QPA_PLATFORM is exactly "offscreen"; an unset variable, or a name with options
// after it, counts as attended. ShowAlert asks this so that a run without a screen does not wait
// for a click.
bool Unattended() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::string_view(platform) == "offscreen";
}

// A lookup that gives back the key itself counts as missing text, as does a program without a main
// bundle. Both give an empty string, on which SetText leaves the widget alone instead of showing a
// raw key.
std::string Localized(std::string_view key) {
  const platform::BundlePtr bundle = platform::MainBundle();
  if (!bundle) return "";
  std::string text = bundle->LocalizedString(key);
  return text == key ? std::string() : text;
}

std::string PluginsFolder() {
  const platform::BundlePtr bundle = platform::MainBundle();
  return bundle ? bundle->FolderPath(platform::BundleFolder::kPlugIns) : std::string();
}

std::string ResourcesFolder() {
  const platform::BundlePtr bundle = platform::MainBundle();
  return bundle ? bundle->FolderPath(platform::BundleFolder::kResources) : std::string();
}

// The search ends on the printer I/O plug-in's thread; the flow hears of it on the window's.
class MainThreadSearchDelegate final : public PrinterSearchDelegate {
 public:
  explicit MainThreadSearchDelegate(PrinterSearchDelegate& flow) : flow_(flow) {}
  void DidLoadPrinterList() override {
    // The queued connection lets the plug-in's thread go on at once and runs the flow later from
    // the event loop. A direct call would run the flow, which works with the window, on a thread
    // that may not touch widgets.
    QMetaObject::invokeMethod(
        qApp, [this] { flow_.DidLoadPrinterList(); }, Qt::QueuedConnection);
  }

 private:
  PrinterSearchDelegate& flow_;
};

// The host's own printer access, with its copies of the printer I/O plug-in and the invitation list.
class WindowPrinterAccess final : public HostPrinterAccess {
 public:
  explicit WindowPrinterAccess(PrinterSearchDelegate& flow) : relay_(flow), access_(ResourcesFolder()) {
    access_.SetDelegate(&relay_);
  }
  int LoadPrinterInformation() override { return access_.LoadPrinterInformation(); }
  bool IsInvitationKind(const std::string& deviceID) override { return access_.IsInvitationKind(deviceID); }
  std::optional<std::string> PrinterSerial(const std::string& deviceID) override {
    return access_.PrinterSerial(deviceID);
  }

 private:
  // Declared before access_, so it is built first and destroyed last: access_ is given a pointer
  // to it in the constructor and must not outlive it.
  MainThreadSearchDelegate relay_;
  printers::TmoPrinterAccessController access_;
};

// The path that the launch agent's run uses to start the host again: the bundle's executable when
// it names one, otherwise the file behind the running process. It is empty when neither can be
// found.
std::string OwnProgram() {
  const platform::BundlePtr bundle = platform::MainBundle();
  if (bundle && !bundle->ExecutablePath().empty()) return bundle->ExecutablePath();
  char path[4096];
  // readlink writes no closing zero, so the string is built from the returned length. A failure,
  // which gives -1, ends in an empty string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The running mark: a small arrow pointing at the plug-in that runs.
QPixmap RunningMark() {
  QPixmap mark(kIconSize, kIconSize);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2a, 0x6f, 0xdb));
  // The points stay inside the 16-pixel square: the left edge runs from y 2 to y 14, and the tip
  // lies at x 13 halfway between them, at y 8.
  const QPointF arrow[] = {{3, 2}, {13, 8}, {3, 14}};
  painter.drawPolygon(arrow, 3);
  return mark;
}

// The list's rows: the mark centred in its 32-pixel cell, the title at a small inset, ended titles in grey, and no
// selection or focus to draw.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class's paint is not called, so whatever else a cell should show has to be drawn
  // here. The save and restore around the drawing keep one cell's pen from carrying over into the
  // next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    // Rows count from 0, so rows 1, 3 and 5 get the alternate colour and the even ones keep the
    // view's background.
    if (index.row() % 2 == 1) painter->fillRect(option.rect, option.palette.alternateBase());
    if (index.column() == 0) {
      const QPixmap mark = index.data(Qt::DecorationRole).value<QPixmap>();
      if (!mark.isNull()) {
        const QRect cell = option.rect;
        // The offset is (32 - 16) / 2 = 8 pixels from the cell's left and top edges.
        painter->drawPixmap(cell.x() + (kRowHeight - kIconSize) / 2, cell.y() + (kRowHeight - kIconSize) / 2,
                            mark.scaled(kIconSize, kIconSize));
      }
    } else {
      // ReloadTableView stores the ended flag under this same role; the two have to change
      // together.
      const bool ended = index.data(Qt::UserRole).toBool();
      painter->setPen(ended ? QColor(Qt::darkGray) : QColor(Qt::black));
      const QRect text = option.rect.adjusted(kTitleInset, 0, 0, 0);
      // The title is cut to the width left after the inset: a cell 200 pixels wide leaves 193, and
      // a longer title ends in an ellipsis.
      painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    }
    painter->restore();
  }
};

class MainWindow final : public QWidget, public HostWindow {
 public:
  // Builds the widgets without their wording, which SetupWindow fills in; that method also writes
  // to both sheets, so they have to exist by the end of this constructor. The controller takes the
  // window in its own constructor, so controller_ stays null until Attach.
  MainWindow() {
    setObjectName("mainWindow");
    auto* layout = new QVBoxLayout(this);
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    // The introduction heads the window, also while the list is hidden and the label has all its room.
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(explanation_);

    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("pluginList");
    table_->setAccessibleName("Services");
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    // Rows and first column share kRowHeight, which makes the mark's cell the square that
    // RowDelegate centres in. The title column takes the remaining width.
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setColumnWidth(0, kRowHeight);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setItemDelegate(new RowDelegate(table_));
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cancelButton");
    platform::SetCancelButton(*cancel_);
    next_ = new QPushButton(this);
    next_->setObjectName("nextButton");
    next_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
    resize(480, 320);

    BuildAccessSheet();
    BuildSelectionSheet();
  }

  // To be called once, with a controller that lasts as long as the buttons can be clicked: the
  // slots use controller_ without a check, and a second call would connect each button twice, so
  // that one click would act as two.
  void Attach(TmoApplicationController* controller) {
    controller_ = controller;
    connect(next_, &QPushButton::clicked, this, [this] { controller_->PushNextButton(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_->PushCancelButton(); });
  }

  // ---- HostWindow ----
  void SetupWindow() override {
    SetText(this, "Tmo_Loc_Key_ApplicationTitle");
    SetText(cancel_, "Tmo_Loc_Key_Terminate");
    SetText(next_, "Tmo_Loc_Key_Next");
    SetText(explanation_, "Tmo_Loc_Key_ApplicationExplanation");
    SetText(select_, "Tmo_Loc_Key_Select");
    SetText(selectText_, "Tmo_Loc_Key_SelectThePrinter");
    // Where a window system shows a sheet as a window of its own, it is named by what it does.
    SetText(selectionSheet_, "Tmo_Loc_Key_Select");
    SetText(accessSheet_, "Tmo_Loc_Key_SearchingForPrinters");
  }
  void SetHiddenTableView(bool hidden) override { table_->setHidden(hidden); }
  void OrderFrontMainWindow() override {
    // Centred on the screen, as the window first comes up.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // Half the window's size is taken from the screen's centre to get the corner: with the
      // centre at (960, 540) and a window of 480 by 320, it moves to (720, 380).
      move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
  }
  // Builds all rows anew from the controller, and none before Attach. setItem gives the item to
  // the table, which deletes the one it replaces, so the old items need no clearing. A row without
  // an entry stays blank but keeps its place, so that row numbers still match the controller's.
  void ReloadTableView() override {
    const int rows = controller_ ? controller_->NumberOfRows() : 0;
    table_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
      const auto entry = controller_->Row(row);
      auto* mark = new QTableWidgetItem;
      if (entry && entry->running) mark->setData(Qt::DecorationRole, RunningMark());
      table_->setItem(row, 0, mark);
      auto* title = new QTableWidgetItem(entry ? Q(entry->title) : QString());
      title->setData(Qt::UserRole, entry && entry->ended);
      table_->setItem(row, 1, title);
    }
  }

  void BeginSheetAccessPanel(const std::string& text) override {
    accessText_->setText(Q(text));
    // A range of 0 to 0 makes QProgressBar show a busy indicator, for the length of the search is
    // not known. EndSheetAccessPanel sets a real range again, which stops the movement.
    accessProgress_->setRange(0, 0);
    PlaceSheet(accessSheet_);
    // open() returns at once, unlike exec(), so the caller goes on while the sheet is up and can
    // ask IsSheetRisen about it.
    accessSheet_->open();
    accessShowing_ = true;
  }
  void EndSheetAccessPanel() override {
    accessProgress_->setRange(0, 1);
    accessSheet_->hide();
    accessShowing_ = false;
  }
  bool IsSheetRisen() const override { return accessShowing_; }

  void SetSelectPrinterTitleList(const std::vector<std::string>& deviceIDs) override {
    // An empty list keeps the choices from before rather than leaving a sheet with nothing to
    // select.
    if (deviceIDs.empty()) return;
    choices_->clear();
    for (const std::string& id : deviceIDs) choices_->addItem(Q(id));
  }
  void RunModalSelectPrinter() override {
    PlaceSheet(selectionSheet_);
    // This does not wait for an answer, whatever the method's name suggests: the choice comes
    // later, when a click on select_ runs EndSelection(true).
    selectionSheet_->open();
    selectionShowing_ = true;
  }
  bool IsSheetRisenSelectDevice() const override { return selectionShowing_; }
  void EndSelectionSheetSilently() override { EndSelection(false); }

  // Returns true for the first button and false otherwise. The texts are found by number: code 7
  // would look up Tmo_Loc_Key_AlertMessage_7 and Tmo_Loc_Key_InformativeMessage_7. The call
  // returns only after an answer, except in an unattended run.
  bool ShowAlert(int code) override {
    const std::string message = Localized("Tmo_Loc_Key_AlertMessage_" + std::to_string(code));
    const std::string information = Localized("Tmo_Loc_Key_InformativeMessage_" + std::to_string(code));
    std::string first = "OK", second = "Cancel";
    // The offline question offers to continue first and to terminate second, so false means ending
    // there. The two alerts that leave nothing to go on with have one button; clearing the second
    // text is what leaves it out. Other codes keep OK and Cancel.
    if (code == kAlertAskToContinueOffline) {
      first = Localized("Tmo_Loc_Key_Continue");
      second = Localized("Tmo_Loc_Key_Terminate");
    } else if (code == kAlertOffline || code == kAlertNoPrinterOrPlugin) {
      first = Localized("Tmo_Loc_Key_Terminate");
      second.clear();
    }
    std::fprintf(stderr, "CareHost alert %d: %s %s\n", code, message.c_str(), information.c_str());
    // Nobody can answer: the answer that ends the program.
    if (Unattended()) return code != kAlertAskToContinueOffline;
    // The main window becomes the parent only while it is visible; an alert that comes before it
    // is shown stands as a window of its own.
    QMessageBox box(QMessageBox::Information, QString(), Q(message), QMessageBox::NoButton,
                    isVisible() ? this : nullptr);
    box.setObjectName(QString("alert%1").arg(code));
    box.setInformativeText(Q(information));
    QPushButton* yes = box.addButton(Q(first), QMessageBox::AcceptRole);
    yes->setAccessibleName(Q(first));
    if (!second.empty()) {
      QPushButton* no = box.addButton(Q(second), QMessageBox::RejectRole);
      no->setAccessibleName(Q(second));
      no->setShortcut(Qt::Key_Escape);
    }
    box.setDefaultButton(yes);
    box.exec();
    // The clicked button itself is compared, because exec() gives no standard button code for
    // buttons with custom texts.
    return box.clickedButton() == yes;
  }

  // The quit is queued so that the caller can finish first, and so that a call made before exec()
  // still takes effect once the loop runs, where a direct quit would be lost. The flag is set
  // beforehand, so that a close on the way out does not ask for a second quit.
  void Terminate() override {
    terminating_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  }
  std::string LocalizedString(std::string_view key) const override { return Localized(key); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (!terminating_) Terminate();
  }

 private:
  // Picks the setter by the widget's kind: a button also gets its accessible name, a label only
  // its text, and anything else, such as the window or a sheet, a title.
  static void SetText(QWidget* widget, std::string_view key) {
    const QString text = Q(Localized(key));
    if (text.isEmpty()) return;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      button->setText(text);
      button->setAccessibleName(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(text);
    } else {
      widget->setWindowTitle(text);
    }
  }

  // A sheet comes down below the window's introduction, centred across the window, rather than over the middle of
  // the sentence that tells what the window is for.
  void PlaceSheet(QDialog* sheet) {
    // With the list hidden the label stretches far below its wording, and its height alone would
    // push the sheet down too far. The smaller of that height and what the wrapped text needs is
    // taken: a label 300 pixels high with 40 of text gives 40, and the sheet starts 40 + 32 = 72
    // below the label's top.
    const int text = std::min(explanation_->height(), explanation_->heightForWidth(explanation_->width()));
    const QPoint below = explanation_->mapToGlobal(QPoint(0, text + kSheetGap));
    const QRect window = geometry();
    // A sheet 360 wide over a window 480 wide starts (480 - 360) / 2 = 60 pixels in from the
    // window's left edge.
    sheet->move(window.x() + (window.width() - sheet->width()) / 2, below.y());
  }

  void BuildAccessSheet() {
    accessSheet_ = new QDialog(this);
    accessSheet_->setObjectName("accessSheet");
    accessSheet_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(accessSheet_);
    accessText_ = new QLabel(accessSheet_);
    accessProgress_ = new QProgressBar(accessSheet_);
    accessProgress_->setTextVisible(false);
    accessProgress_->setAccessibleName("Searching");
    layout->addWidget(accessText_);
    layout->addWidget(accessProgress_);
    accessSheet_->resize(360, 90);
  }

  void BuildSelectionSheet() {
    selectionSheet_ = new SelectionSheet(this);
    selectionSheet_->setObjectName("selectionSheet");
    // Window modality holds off the main window behind the sheet, so Next and Cancel cannot be
    // clicked during the choice.
    selectionSheet_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(selectionSheet_);
    selectText_ = new QLabel(selectionSheet_);
    choices_ = new QComboBox(selectionSheet_);
    choices_->setObjectName("printerList");
    choices_->setAccessibleName("Printer");
    select_ = new QPushButton(selectionSheet_);
    select_->setObjectName("selectButton");
    select_->setDefault(true);
    layout->addWidget(selectText_);
    layout->addWidget(choices_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(select_);
    layout->addLayout(row);
    connect(select_, &QPushButton::clicked, this, [this] { EndSelection(true); });
    selectionSheet_->resize(360, 120);
  }

  // Both ways out of the sheet end here. The flag is cleared and the sheet hidden before anything
  // is posted, so a receiver finds the sheet already down. hide() is used because SelectionSheet's
  // reject() does nothing. Without a choice nothing is posted.
  void EndSelection(bool chosen) {
    selectionShowing_ = false;
    selectionSheet_->hide();
    if (!chosen) return;
    platform::PropertyList info;
    // The text shown in the box is itself the device ID that SetSelectPrinterTitleList put there.
    // Showing a friendlier name would change what the receiver gets, unless the ID were stored
    // beside it.
    info.Set(kSelectedDeviceIDKey, platform::PropertyList(choices_->currentText().toStdString()));
    platform::NotificationCenter::Default().Post(kDeviceSelectionDidEndNotification, this, info);
  }

  // Not owned: RunApplication holds the controller, which is destroyed before the window.
  TmoApplicationController* controller_ = nullptr;
  // Qt's parent and child ownership deletes this and the widgets below together with the window,
  // so the pointers need no clean-up.
  QLabel* explanation_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QDialog* accessSheet_ = nullptr;
  QLabel* accessText_ = nullptr;
  QProgressBar* accessProgress_ = nullptr;
  QDialog* selectionSheet_ = nullptr;
  QLabel* selectText_ = nullptr;
  QComboBox* choices_ = nullptr;
  QPushButton* select_ = nullptr;
  bool accessShowing_ = false;
  bool selectionShowing_ = false;
  bool terminating_ = false;
};

}  // namespace

int RunApplication(int argc, char** argv) {
  // Comes before the choice between the two kinds of run, so that both start from the same
  // preference file.
  TmoPreferenceDataModel::CreateNewPreferenceFile();
  std::vector<std::string> arguments(argv, argv + argc);
  // This branch returns before the display is asked for and a QApplication is made, so the agent's
  // run needs neither.
  if (std::find(arguments.begin(), arguments.end(), "-NAV:AGNT") != arguments.end()) {
    const PrerunServices services{
        .pluginsFolder = PluginsFolder(),
        .isInternetConnection = [] { return TmoUtility::IsInternetConnection(); },
        .olderThan10411 = TmoUtility::IsOsOlderThan10411(),
        .relaunch = [] { return RelaunchHost(OwnProgram()); },
        .queues = [] { return MakeInstalledQueues(); },
    };
    return RunLaunchAgentPrerun(services);
  }

  if (!platform::RequireDisplay()) return EXIT_FAILURE;
  QApplication application(argc, argv);
  platform::NoteApplicationForLeakCheck();
  int status = 0;
  {
    // The inner block sets the order of destruction: the controller goes first, then the window
    // that it refers to, and both before the QApplication, which widgets need as long as they
    // exist.
    MainWindow window;
    HostServices services{.makePrinterAccess = [](PrinterSearchDelegate& flow) -> std::unique_ptr<HostPrinterAccess> {
                            return std::make_unique<WindowPrinterAccess>(flow);
                          },
                          .olderThan10411 = TmoUtility::IsOsOlderThan10411(),
                          .pluginsFolder = PluginsFolder()};
    TmoApplicationController controller(window, std::move(services));
    window.Attach(&controller);
    // The zero timer puts the launch off until the event loop runs, so that sheets, queued calls
    // and a Terminate from within it have a loop to work with. The captured references stay valid,
    // for exec() returns before the block ends.
    QTimer::singleShot(0, &window, [&] { controller.ApplicationDidFinishLaunching(arguments); });
    status = application.exec();
  }
  return status;
}

}  // namespace carehost
