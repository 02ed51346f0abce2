/*
 * Builds the updater's main window, its sheets, alerts and preferences, and runs the process
 * around them. Windows implements the UpdaterView that an UpdaterController drives: the controller
 * calls in to show state, while clicks, sheet answers and activation go back to it, often through
 * a zero timer so that the current Qt handler ends first. Table rows come from the controller,
 * their contents from the shared SoftwareTable. RunApplication installs the information and
 * install services before it makes the window, and withdraws them once the window is gone and the
 * engine's worker has let go. Under the offscreen platform, alerts and invitations answer
 * themselves.
 */
#include "apps/updatecenter/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "apps/updatecenter/information_service.h"
#include "apps/updatecenter/invitation_windows.h"
#include "apps/updatecenter/preferences.h"
#include "apps/updatecenter/services.h"
#include "platform/core/api/files.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/notice.h"
#include "platform/ui/api/plain_text.h"
#include "platform/ui/api/sheet.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"

namespace updatecenter {
namespace {

using update::SoftwareTable;

// The bytes are read as UTF-8, which is what QString::fromStdString expects.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The name follows the bundle's path, so a renamed bundle changes the menus, the window title and
// each "%@" that Formatted fills. Without a bundle the fixed name stands in.
std::string DisplayName() {
  const platform::BundlePtr bundle = update::ApplicationBundle();
  return bundle ? update::WithoutExtension(update::LastComponent(bundle->Path())) : "UpdateCenter";
}

// Without a bundle the key itself comes back, so a label then shows its key instead of staying
// blank.
std::string Localized(std::string_view key) {
  const platform::BundlePtr bundle = update::ApplicationBundle();
  return bundle ? bundle->LocalizedString(key) : std::string(key);
}

// For texts that name the application: "%@" becomes DisplayName(). Texts whose "%@" stands for
// something else, such as an item's name, must go through Localized and be filled by the caller.
std::string Formatted(std::string_view key) {
  std::string text = Localized(key);
  return update::Contains(text, "%@") ? update::ReplaceAll(text, "%@", DisplayName()) : text;
}

// The value must be exactly "offscreen"; an unset variable or another platform name gives false,
// and alerts then wait for a person.
bool Unattended() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::string_view(platform) == "offscreen";
}

// A window's frame as the updater keeps it in its preferences: "X Y WIDTH HEIGHT".
constexpr std::string_view kMainFrameKey = "NSWindow Frame MainWindow";
constexpr std::string_view kPreferencesFrameKey = "NSWindow Frame Preferences";
// How long a download may bring nothing before its sheet says that it waits.
constexpr std::chrono::milliseconds kStallShownAfter{3000};
// The progress sheet's size, the least it has: it grows for a longer message.
constexpr int kProgressSheetWidth = 420;
constexpr int kProgressSheetHeight = 120;

void SaveFrame(const QWidget& window, std::string_view key) {
  // geometry() leaves out the window manager's border, as does the setGeometry() in PlaceWindow,
  // so a frame that is saved and restored does not creep by the border's size at each run.
  const QRect frame = window.geometry();
  Preferences::SetString(key, std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
                                  std::to_string(frame.width()) + " " + std::to_string(frame.height()));
}

// The kept frame, when there is one that still fits on a screen; else the window is centred.
void PlaceWindow(QWidget& window, std::string_view key) {
  // With no kept frame the string holds no numbers, the first extraction fails, and the window is
  // centred.
  std::istringstream kept(Preferences::String(key));
  int x = 0, y = 0, width = 0, height = 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  // Touching the primary screen's available area is enough. With an area of 1920 by 1080 at the
  // origin, "1900 50 640 460" is kept and "2000 50 640 460" is not. Without a screen the area is
  // empty, neither branch applies, and the window keeps its default place.
  if (kept >> x >> y >> width >> height && width > 0 && height > 0 &&
      available.intersects(QRect(x, y, width, height))) {
    window.setGeometry(x, y, width, height);
  } else if (!available.isEmpty()) {
    // Needs the window's final size, so callers resize first. For a 640 by 460 window on a 1920 by
    // 1080 area, the centre (959, 539) gives the corner (639, 309).
    window.move(available.center() - QPoint(window.width() / 2, window.height() / 2));
  }
}

// The most that a name from the server takes of a message: a few lines of a sheet. A longer one loses its middle.
constexpr int kMostNameWidth = 3 * (kProgressSheetWidth - 60);

// How many of the items that failed an alert lists, each with its reason.
constexpr std::size_t kMostItemsListed = 5;

// The limit is in pixels, 3 * (420 - 60) = 1080, so the font must be that of the widget that will
// show the name. A name that fits comes back unchanged.
std::string ShownName(const std::string& name, const QFont& font) {
  return QFontMetrics(font).elidedText(Q(name), Qt::ElideMiddle, kMostNameWidth).toStdString();
}

// One alert of the table below. The texts are localization keys; a null alternateButton means a
// box with a single button, and `formatted` concerns the title alone, as the message is shown
// without filling in a name.
struct AlertRow {
  int number;
  QMessageBox::Icon icon;
  const char* title;
  const char* message;
  const char* defaultButton;
  const char* alternateButton;
  bool formatted;
  int unattendedAnswer;  // the answer that ends the operation
};

// FindAlert takes the first row with a matching number, so the order is free (5002 stands last)
// but a number must not occur twice. An unattended answer of 1 stands for the default button and 0
// for the alternate: 1001 ends with its default, Quit, while 1002 ends with its alternate, also
// Quit.
constexpr AlertRow kAlerts[] = {
    {1000, QMessageBox::Information, "Alert.Info.Title1000", "Alert.Info.Message1000", "Alert.Button.YES.Caption",
     "Alert.Button.NO.Caption", true, 0},
    {1001, QMessageBox::Information, "Alert.Info.Title1001", "Alert.Info.Message1001", "Alert.Button.Quit.Caption",
     "Alert.Button.Continue.Caption", false, 1},
    {1002, QMessageBox::Information, "Alert.Info.Title1002", "Alert.Info.Message1002", "Alert.Button.Install.Caption",
     "Alert.Button.Quit.Caption", true, 0},
    {1003, QMessageBox::Information, "Alert.Info.Title1003", "Alert.Info.Message1003", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3000, QMessageBox::Critical, "Alert.Warning.Title3000", "Alert.Warning.Message3000", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3001, QMessageBox::Critical, "Alert.Warning.Title3001", "Alert.Warning.Message3001", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3002, QMessageBox::Critical, "Alert.Warning.Title3002", "Alert.Warning.Message3002", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3003, QMessageBox::Critical, "Alert.Warning.Title3003", "Alert.Warning.Message3003", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3004, QMessageBox::Critical, "Alert.Warning.Title3004", "Alert.Warning.Message3004", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3005, QMessageBox::Critical, "Alert.Warning.Title3005", "Alert.Warning.Message3005", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3006, QMessageBox::Critical, "Alert.Warning.Title3006", "Alert.Warning.Message3006", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3007, QMessageBox::Critical, "Alert.Warning.Title3007", "Alert.Warning.Message3007", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3008, QMessageBox::Critical, "Alert.Warning.Title3008", "Alert.Warning.Message3008", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {3009, QMessageBox::Critical, "Alert.Warning.Title3009", "Alert.Warning.Message3009", "Alert.Button.OK.Caption",
     nullptr, false, 1},
    {5000, QMessageBox::Warning, "Alert.Error.Title5000", "Alert.Error.Message5000", "Alert.Button.OK.Caption", nullptr,
     true, 1},
    {5001, QMessageBox::Warning, "Alert.Error.Title5001", "Alert.Error.Message5001", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5003, QMessageBox::Warning, "Alert.Error.Title5003", "Alert.Error.Message5003", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5004, QMessageBox::Warning, "Alert.Error.Title5004", "Alert.Error.Message5004", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5005, QMessageBox::Warning, "Alert.Error.Title5005", "Alert.Error.Message5005", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5006, QMessageBox::Warning, "Alert.Error.Title5006", "Alert.Error.Message5006", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5007, QMessageBox::Warning, "Alert.Error.Title5007", "Alert.Error.Message5007", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5008, QMessageBox::Warning, "Alert.Error.Title5008", "Alert.Error.Message5008", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5009, QMessageBox::Warning, "Alert.Error.Title5009", "Alert.Error.Message5009", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5010, QMessageBox::Warning, "Alert.Error.Title5010", "Alert.Error.Message5010", "Alert.Button.OK.Caption", nullptr,
     false, 1},
    {5002, QMessageBox::Warning, "Alert.Error.Title5002", "Alert.Error.Message5002", "Alert.Button.OK.Caption", nullptr,
     false, 1},
};

}  // namespace

// The main window and the view that the controller sees. The widgets are made once, in the
// constructor; sheets are then shown and hidden, not rebuilt, so their state carries over from one
// showing to the next.
class Windows : public QMainWindow, public UpdaterView {
 public:
  // The controller receives this view before any widget exists, so its constructor must not call
  // back into it. The invitation callbacks use controller_, which is declared first and therefore
  // ready before invitations_.
  Windows()
      : controller_(*this),
        invitations_(
            this, [this](int code) { controller_.AppletInvitationSheetDidEnd(code); },
            [this](int code) { controller_.NerovaSheetDidEnd(code); }) {
    BuildMainWindow();
    BuildProgressSheet();
    BuildLicenseSheet();
    BuildPreferences();
  }

  UpdaterController& Controller() { return controller_; }

  // Returns null for a number the table lacks; the alert methods then show nothing.
  static const AlertRow* FindAlert(int number) {
    for (const AlertRow& candidate : kAlerts) {
      if (candidate.number == number) return &candidate;
    }
    return nullptr;
  }

  // Returns 1 for the default button and 0 for the alternate or an unknown number. Blocks in a
  // nested event loop until the box is closed, so timers and controller callbacks can run before
  // it returns.
  int ShowAlert(int number) override {
    const AlertRow* row = FindAlert(number);
    if (!row) return 0;
    const std::string title = row->formatted ? Formatted(row->title) : Localized(row->title);
    const std::string message = Localized(row->message);
    // Written before the unattended return, so that a run without a display still leaves a trace
    // of the alert.
    std::fprintf(stderr, "UpdateCenter alert %d: %s %s\n", number, title.c_str(), message.c_str());
    // Must come before exec(), which would wait for a click that cannot come.
    if (Unattended()) return row->unattendedAnswer;
    QMessageBox box(row->icon, Q(title), Q(message), QMessageBox::NoButton, this);
    box.setObjectName(QString("alert%1").arg(number));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* defaultButton = box.addButton(Q(Localized(row->defaultButton)), QMessageBox::AcceptRole);
    defaultButton->setAccessibleName(Q(Localized(row->defaultButton)));
    QPushButton* alternate = nullptr;
    if (row->alternateButton) {
      alternate = box.addButton(Q(Localized(row->alternateButton)), QMessageBox::RejectRole);
      alternate->setAccessibleName(Q(Localized(row->alternateButton)));
    }
    box.setDefaultButton(defaultButton);
    // exec() runs events of its own, and HasModalWindow() must say true to whatever asks from
    // within them. A counter, not a flag, keeps that right when one alert opens during another.
    ++modal_;
    box.exec();
    --modal_;
    // Escape counts as a click on the button Qt picks for it: the reject button where there is
    // one, or the sole button of a box with one, which therefore still yields 1.
    return box.clickedButton() == defaultButton ? 1 : 0;
  }

  // Which items failed, why, and what came of the others: the alert's own text for the reason, but for a download
  // that the server did not send, which its alert tells as if nothing at all could be downloaded. Several items are
  // listed, each with its reason, as far as a few go.
  void ShowItemAlert(int number, const ItemFailure& failure) override {
    // This row supplies the icon, and its presence decides whether there is an alert at all; the
    // wording is put together below.
    const AlertRow* first = FindAlert(number);
    if (!first) return;
    const bool download = failure.phase == ItemFailure::Phase::kDownload;
    // An index past the end or an empty name gives the "unnamed" text, so the lists of a failure
    // may be shorter than the count.
    const auto nameAt = [&](std::size_t index) {
      return index < failure.names.size() && !failure.names[index].empty()
                 ? ShownName(failure.names[index], QApplication::font())
                 : Localized("Alert.Item.Unnamed");
    };
    // The reason in short, as a title says it, or whole, with what to do.
    const auto reason = [&](int alert, bool whole) {
      // Alert 3001, and any number the table lacks, get a reason worded for a single item. For the
      // others the whole form is "title. message" and the short form the title alone.
      const AlertRow* row = FindAlert(alert);
      if (alert == 3001 || !row) return Localized("Alert.Item.Reason3001");
      return whole ? Localized(row->title) + ". " + Localized(row->message) : Localized(row->title);
    };
    // An empty list of names counts as one failed item, which is then shown as unnamed.
    const std::size_t count = std::max<std::size_t>(failure.names.size(), 1);
    std::string title, details;
    if (count == 1) {
      title = update::ReplaceAll(Localized(download ? "Alert.Item.Title.Download.One" : "Alert.Item.Title.Install.One"),
                                 "%@", nameAt(0));
      // A single item is explained by the alert's own number; failure.alerts is read when there
      // are several.
      details = reason(number, true);
    } else {
      title = update::ReplaceAll(
          Localized(download ? "Alert.Item.Title.Download.Several" : "Alert.Item.Title.Install.Several"), "%d",
          std::to_string(count));
      // With seven failed items, five are listed with their reasons and the line after them counts
      // the remaining two.
      for (std::size_t index = 0; index < std::min(count, kMostItemsListed); ++index) {
        // alerts runs parallel to names; an item without an entry of its own falls back to the
        // alert's number.
        const int alert = index < failure.alerts.size() ? failure.alerts[index] : number;
        details += "\u2022 \u201c" + nameAt(index) + "\u201d: " + reason(alert, false) + "\n";
      }
      if (count > kMostItemsListed) {
        details +=
            update::ReplaceAll(Localized("Alert.Item.More"), "%d", std::to_string(count - kMostItemsListed)) + "\n";
      }
    }
    // Starts as the text for no others, so kNone needs no assignment, and a value the switch does
    // not know still gets a sentence.
    const char* othersKey = "Alert.Item.Others.None";
    switch (failure.others) {
      case ItemFailure::Others::kInstalledNext: othersKey = "Alert.Item.Others.InstalledNext"; break;
      case ItemFailure::Others::kDownloadedOnly: othersKey = "Alert.Item.Others.DownloadedOnly"; break;
      case ItemFailure::Others::kInstalled: othersKey = "Alert.Item.Others.Installed"; break;
      case ItemFailure::Others::kNone: break;
    }
    details += "\n" + Localized(othersKey);
    std::fprintf(stderr, "UpdateCenter alert %d: %s %s\n", number, title.c_str(), details.c_str());
    if (Unattended()) return;
    // The title serves as the window's title and as the main text, since some desktops hide the
    // title of a message box; the details follow as informative text.
    QMessageBox box(first->icon, Q(title), Q(title), QMessageBox::NoButton, this);
    box.setObjectName(QString("alert%1").arg(number));
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(Q(details));
    QPushButton* ok = box.addButton(Q(Localized("Alert.Button.OK.Caption")), QMessageBox::AcceptRole);
    ok->setAccessibleName(ok->text());
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ++modal_;
    box.exec();
    --modal_;
  }

  // Tells the reason and asks nothing: the result is 1000 however the box is closed, and also when
  // no box is shown.
  int ShowAuthenticAlert(const std::string& reason) override {
    const std::string title = Localized("Alert.Warning.TitleSignature");
    const std::string message = update::ReplaceAll(Localized("Alert.Warning.MessageSignature"), "%@", reason);
    std::fprintf(stderr, "UpdateCenter warning: %s %s\n", title.c_str(), message.c_str());
    if (Unattended()) return 1000;
    QMessageBox box(QMessageBox::Warning, Q(title), Q(message), QMessageBox::Ok, this);
    box.setObjectName("signatureWarning");
    ++modal_;
    box.exec();
    --modal_;
    return 1000;
  }

  void SetProgressState(int state) override {
    // A repeated state changes nothing, so reporting kDownloading again neither clears the word of
    // a wait nor restarts the stall timer. Only a real change gets past this line.
    if (state == state_) return;
    state_ = state;
    const char* key = nullptr;
    switch (state) {
      case kConnecting:
      case kRcxList:
      case kFirmwareInformation:
      case kRcxDownload:
      case kFirmwareVersion: key = "SheetDialog.Message.Accessing"; break;
      case kDownloading: key = "SheetDialog.Message.Downloading"; break;
      case kInstalling: key = "SheetDialog.Message.Installing"; break;
      default: break;
    }
    // States without a text of their own leave the key empty, and the sheet's message becomes
    // blank.
    progressKey_ = key ? key : "";
    stalled_ = false;
    ShowProgressText();
    // The bar may still be in its busy form from an earlier stage, so the real range is put back
    // here. The stall timer runs during downloads alone; each other state stops it.
    if (state == kDownloading) {
      progressBar_->setRange(minimum_, maximum_);
      stallWatch_->start();
    } else {
      stallWatch_->stop();
    }
    // A range of 0 to 0 is Qt's busy indicator: the install has no measure of its progress. Cancel
    // is disabled with it, because an install cannot be stopped.
    if (state == kInstalling) progressBar_->setRange(0, 0);
    cancel_->setEnabled(state != kInstalling);
  }

  void StartProgressSheet() override {
    // Set before ValidateMenuItems(), which reads it to decide which menu items may be used while
    // the sheet is up.
    shown_ = true;
    progress_->show();
    progress_->raise();
    ValidateMenuItems();
  }
  void HideProgressSheet() override {
    shown_ = false;
    progress_->hide();
    ValidateMenuItems();
  }
  bool IsProgressSheetShown() const override { return shown_; }
  void SetProgressRange(int minimum, int maximum) override {
    minimum_ = minimum;
    // The maximum is kept above the minimum, because equal ends at 0 would turn the bar into a
    // busy indicator. A range of (0, 0) becomes 0 to 1.
    maximum_ = std::max(maximum, minimum + 1);
    progressBar_->setRange(minimum_, maximum_);
    progressBar_->setValue(minimum_);
  }
  // The percentage counts within the current hundred of the bar. At value 130, a report of 45
  // finds 30 shown and moves the bar to 145; a report of 20 leaves it at 130, so the bar does not
  // run backwards.
  void SetProgressIncrement(int percent) override {
    const int shown = progressBar_->value() % 100;
    if (percent - shown > 0) progressBar_->setValue(progressBar_->value() + percent - shown);
    // Bytes came: the transfer goes on, and the word of a wait goes.
    if (state_ == kDownloading) stallWatch_->start();
    // The text is rebuilt, and the sheet measured again, only if the word of a wait was showing,
    // which spares that work on every other report.
    if (std::exchange(stalled_, false)) ShowProgressText();
  }
  // A new item starts with a full stall interval, whatever wait the previous one had built up.
  void SetProgressItem(const std::string& displayName) override {
    progressItem_ = displayName;
    stalled_ = false;
    ShowProgressText();
    if (state_ == kDownloading) stallWatch_->start();
  }
  void SetGuideString(const std::string& key) override { guide_->setText(Q(Localized(key))); }
  void SetInstallButtonEnabled(bool enabled) override { install_->setEnabled(enabled); }
  void StartLicenseAgreement() override {
    // The sheet must be visible before the menu is validated, since ValidateMenuItems() asks
    // license_->isVisible().
    license_->show();
    license_->raise();
    ValidateMenuItems();
  }
  // Appends to whatever the title is now, so a second call adds a second suffix.
  void SetTitleSuffix(const std::string& suffix) override { setWindowTitle(windowTitle() + Q(suffix)); }
  void BringToFront(bool makeKey) override {
    // Opened by the agent, hidden and in the background: the window waits minimised, and takes no focus.
    const platform::LaunchOptions launch = platform::ThisLaunchOptions();
    // Qt reads this attribute when the window is shown, so it has to be set before either show
    // call below.
    if (launch.dontSwitch) setAttribute(Qt::WA_ShowWithoutActivating);
    if (launch.hide) {
      showMinimized();
      return;
    }
    show();
    // The window appears, but is neither raised nor activated, and so does not take the keyboard
    // from the program in use.
    if (launch.dontSwitch) return;
    raise();
    if (makeKey) activateWindow();
  }
  void NotifyUser(int count, bool badge) override {
    // Once the person has come to the window, the notice has done its work.
    if (!badge) {
      platform::WithdrawDesktopNotices();
      return;
    }
    // The notice chooses between two texts: a count of 1 takes the singular one, any other count
    // the plural.
    platform::RequestAttention();
    platform::PostDesktopNotice(Localized("Alert.Info.Title1003"),
                                Localized(count == 1 ? "UserNotificationCenter.NewUpdateInformation.one.title"
                                                     : "UserNotificationCenter.NewUpdateInformation.title"));
  }
  // The quit is queued, so the caller's handler finishes first. Frames are saved and the
  // controller is told after exec() returns, in RunApplication.
  void Quit() override { QTimer::singleShot(0, qApp, &QApplication::quit); }
  // modal_ covers this class's own alerts; the second test covers modal widgets that are opened
  // without counting, such as the About box.
  bool HasModalWindow() const override { return modal_ > 0 || QApplication::activeModalWidget(); }

  // Without a display no one can answer a sheet: the research invitation is declined, the registration passed by.
  void ShowAppletInvitationSheet() override {
    if (Unattended()) {
      std::fprintf(stderr, "UpdateCenter: research invitation declined without a display\n");
      // Answered through the event loop, so the controller hears it after this call has returned,
      // as it would from a real sheet. The window as context drops the call if the window is
      // destroyed first.
      QTimer::singleShot(0, this, [this] { controller_.AppletInvitationSheetDidEnd(0); });
      return;
    }
    invitations_.ShowResearchSheet();
  }
  void ShowNerovaInvitationSheet() override {
    if (Unattended()) {
      std::fprintf(stderr, "UpdateCenter: online registration passed by without a display\n");
      // The answer here is 1, where the research invitation is answered with 0.
      QTimer::singleShot(0, this, [this] { controller_.NerovaSheetDidEnd(1); });
      return;
    }
    invitations_.ShowRegistrationSheet();
  }

  void ReloadTable() override {
    // Filling the cells can raise itemChanged, which would be taken for the person's clicks and
    // written back as install flags.
    reloading_ = true;
    SoftwareTable& table = SoftwareTable::Shared();
    const std::size_t rows = controller_.RowCount();
    table_->setRowCount(static_cast<int>(rows));
    for (std::size_t row = 0; row < rows; ++row) {
      // A row without a name is looked up under an empty one.
      const std::string name = controller_.NameAt(row).value_or("");
      const bool enabled = table.IsEnableCell(name);
      auto* check = new QTableWidgetItem();
      Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
      // The box can be clicked only if the row is enabled and its install option may be changed.
      // Otherwise it still shows its state, but greyed.
      if (enabled && table.IsEnabledInstallOptionFlag(name)) flags |= Qt::ItemIsEnabled;
      check->setFlags(flags);
      check->setCheckState(table.IsInstallOptionFlag(name) ? Qt::Checked : Qt::Unchecked);
      // The table takes ownership of the item and deletes the one it replaces, so no pointer to an
      // item may be kept across a reload.
      table_->setItem(static_cast<int>(row), 0, check);
      const std::string size = table.Size(name).value_or("");
      // The order matches columns 1 to 3, which are read below as cells[column - 1]. A size of
      // "12" is shown as "12 MB"; a disabled row, or one without a size, gets an empty cell.
      const std::string cells[] = {table.DisplayName(name), table.Version(name).value_or(""),
                                   enabled && !size.empty() ? size + " MB" : ""};
      for (int column = 1; column < 4; ++column) {
        auto* item = new QTableWidgetItem(Q(cells[column - 1]));
        item->setFlags(enabled ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::ItemIsSelectable);
        table_->setItem(static_cast<int>(row), column, item);
      }
    }
    reloading_ = false;
    // The selected row may now hold other software without any selection signal, so the
    // description is refreshed here.
    ShowSelection();
  }

 protected:
  // Closing the main window ends the program even if the preferences window is still open, which
  // would keep Qt's own quit on the last closed window from happening.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    Quit();
  }

 public:
  // The frames that the next run opens with.
  void SaveFrames() {
    SaveFrame(*this, kMainFrameKey);
    // A preferences window that was not opened in this run leaves its kept frame as it was.
    if (preferencesShown_) SaveFrame(*preferences_, kPreferencesFrameKey);
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
      // Deferred so that Qt finishes the activation change before the controller acts on it, for
      // instance by opening a sheet or an alert.
      QTimer::singleShot(0, this, [this] { controller_.ApplicationDidBecomeActive(); });
    }
    QMainWindow::changeEvent(event);
  }

 private:
  // Makes the widgets, places the window, then builds the menu and connects the signals. Nothing
  // here fills the table; the rows arrive with the first ReloadTable().
  void BuildMainWindow() {
    setObjectName("MainWindow");
    setWindowTitle(Q("Olvex " + update::ConvertModelName(DisplayName())));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    guide_ = new QLabel(central);
    guide_->setObjectName("guide");
    guide_->setWordWrap(true);
    layout->addWidget(guide_);
    auto* split = new QSplitter(Qt::Vertical, central);
    table_ = new QTableWidget(0, 4, split);
    table_->setObjectName("softwareTable");
    table_->setAccessibleName(Q(Localized("Main.TableHeader.Title.Name")));
    table_->setHorizontalHeaderLabels(
        {Q(Localized("Main.TableHeader.Title.Installe")), Q(Localized("Main.TableHeader.Title.Name")),
         Q(Localized("Main.TableHeader.Title.Version")), Q(Localized("Main.TableHeader.Title.Size"))});
    // The name column takes up the spare width as the window grows.
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    info_ = new QTextBrowser(split);
    info_->setObjectName("description");
    info_->setAccessibleName("Description");
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    close_ = new QPushButton(Q(Localized("Main.Buttom.Title.Close")), central);
    close_->setObjectName("close");
    close_->setAccessibleName(close_->text());
    install_ = new QPushButton(Q(Localized("Main.Buttom.Title.Installe")), central);
    install_->setObjectName("install");
    install_->setAccessibleName(install_->text());
    // Stays disabled until the controller calls SetInstallButtonEnabled(true).
    install_->setEnabled(false);
    install_->setDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(install_);
    layout->addLayout(buttons);
    setCentralWidget(central);
    // The size for a run without a usable kept frame. It must be set before PlaceWindow(), which
    // centres by the current size.
    resize(640, 460);
    PlaceWindow(*this, kMainFrameKey);

    QMenu* menu = menuBar()->addMenu(Q(DisplayName()));
    auto* about = menu->addAction(Q(Formatted("Main.Menue.AboutNewApplication")));
    // The updater keeps no log of its installs: the item has nothing to open, and is not offered.
    installLog_ = menu->addAction(Q(Localized("Main.Menue.InstallLog")));
    installLog_->setEnabled(false);
    menu->addSeparator();
    preferencesItem_ = menu->addAction(Q(Localized("Main.Menue.Preferences")));
    preferencesItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    auto* hide = menu->addAction(Q(Formatted("Main.Menue.HideNewApplication")));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    auto* showAll = menu->addAction(Q(Localized("Main.Menue.ShowAll")));
    menu->addSeparator();
    quitItem_ = menu->addAction(Q(Formatted("Main.Menue.QuitNewApplication")));
    quitItem_->setShortcut(QKeySequence::Quit);
    // Refreshes the items as the menu opens. Shortcuts work without opening it, which is why the
    // methods that show or hide a sheet validate the items as well.
    connect(menu, &QMenu::aboutToShow, this, [this] { ValidateMenuItems(); });
    connect(about, &QAction::triggered, this, [this] {
      const platform::BundlePtr bundle = update::ApplicationBundle();
      const std::string version = bundle ? bundle->InfoString("CFBundleShortVersionString") : "";
      QMessageBox::about(
          this, Q(Formatted("Main.Menue.AboutNewApplication")),
          Q("Olvex " + update::ConvertModelName(DisplayName()) + (version.empty() ? "" : " " + version)));
    });
    connect(hide, &QAction::triggered, this, [this] { showMinimized(); });
    connect(showAll, &QAction::triggered, this, [this] {
      showNormal();
      raise();
    });
    QAction* preferences = preferencesItem_;
    QAction* quit = quitItem_;

    connect(install_, &QPushButton::clicked, this, [this] {
      const auto modifiers = QApplication::keyboardModifiers();
      // The modifiers are read at the click: all three held together ask for a download without an
      // install, fewer of them for a normal install.
      const bool downloadOnly =
          (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier) && (modifiers & Qt::MetaModifier);
      // The preferences window is put away before the install begins to show its sheets.
      preferences_->hide();
      controller_.PushInstall(downloadOnly);
    });
    connect(close_, &QPushButton::clicked, this, [this] { Quit(); });
    connect(quit, &QAction::triggered, this, [this] { Quit(); });
    connect(preferences, &QAction::triggered, this, [this] { ShowPreferences(); });
    // Carries a changed check box to the controller. Other columns and changes made by
    // ReloadTable() are ignored.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
      if (reloading_ || item->column() != 0) return;
      const int row = item->row();
      const bool flag = item->checkState() == Qt::Checked;
      // Row and state are copied, not the item, because a reload would delete it. Waiting for the
      // event loop also keeps such a reload from happening while Qt is still inside the item's own
      // signal.
      QTimer::singleShot(0, this,
                         [this, row, flag] { controller_.SetInstallFlag(static_cast<std::size_t>(row), flag); });
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelection(); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
      static constexpr int kTypes[] = {0, 1, 2, 3};
      // A click on the current sort column reverses the order, and a click on another starts
      // ascending. From the initial state (column 1, ascending), clicks on 1, 3 and 3 sort
      // descending, ascending and descending.
      ascending_ = column == sortColumn_ ? !ascending_ : true;
      sortColumn_ = column;
      // The selected software stays selected at its new row.
      const auto rows = table_->selectionModel()->selectedRows();
      // The name is taken before the sort, since afterwards the same row number may stand for
      // other software.
      const auto selected =
          rows.isEmpty() ? std::nullopt : controller_.NameAt(static_cast<std::size_t>(rows.front().row()));
      controller_.Sort(kTypes[column], ascending_);
      if (selected) {
        for (std::size_t row = 0; row < controller_.RowCount(); ++row) {
          // Selecting the row raises itemSelectionChanged if the selection moves, and that
          // refreshes the description.
          if (controller_.NameAt(row) == selected) table_->selectRow(static_cast<int>(row));
        }
      }
    });
  }

  // Shows the description of the selected software, or clears the pane when nothing is selected or
  // the row has no name.
  void ShowSelection() {
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList{};
    if (rows.isEmpty()) {
      info_->setPlainText({});
      return;
    }
    const auto name = controller_.NameAt(static_cast<std::size_t>(rows.front().row()));
    // Set as plain text, so any markup in a description appears literally.
    info_->setPlainText(name ? Q(SoftwareTable::Shared().Description(*name).value_or("")) : QString());
  }

  void BuildProgressSheet() {
    // The local pointer keeps the Sheet type, which SetCancelButton() below needs; progress_ holds
    // the same object as a QDialog.
    auto* progress = new platform::Sheet(this);
    progress_ = progress;
    progress_->setObjectName("progressSheet");
    progress_->setWindowTitle(Q(DisplayName()));
    progress_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(progress_);
    progressText_ = new QLabel(progress_);
    progressText_->setObjectName("progressMessage");
    progressText_->setWordWrap(true);
    // A download that has not moved for a while says so, and that it goes on waiting.
    stallWatch_ = new QTimer(progress_);
    // Fires once after three seconds without a restart. SetProgressIncrement() and
    // SetProgressItem() restart it while a download runs, so it goes off when neither has been
    // called for that long.
    stallWatch_->setSingleShot(true);
    stallWatch_->setInterval(kStallShownAfter);
    connect(stallWatch_, &QTimer::timeout, this, [this] {
      // The sheet may be hidden while the state is still kDownloading, so both are checked before
      // the message changes.
      if (state_ != kDownloading || !shown_) return;
      stalled_ = true;
      ShowProgressText();
    });
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setObjectName("progressBar");
    progressBar_->setAccessibleName("Progress");
    // Busy until SetProgressRange() or the download state gives the bar a real range.
    progressBar_->setRange(0, 0);
    cancel_ = new QPushButton(Q(Localized("ProgressDialog.Buttom.Title.Cancel")), progress_);
    cancel_->setObjectName("cancel");
    cancel_->setAccessibleName(cancel_->text());
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(cancel_);
    layout->addLayout(row);
    progress_->resize(kProgressSheetWidth, kProgressSheetHeight);
    // The state at the moment of the click goes along, so the controller learns which stage is
    // being cancelled.
    connect(cancel_, &QPushButton::clicked, this, [this] { controller_.CancelProgressDialog(state_); });
    // Escape, or closing the sheet's window, is Cancel, and does nothing while the install, which cannot be
    // stopped, runs.
    progress->SetCancelButton(cancel_);
  }

  // The sheet's message: what is done, with the item's name where the text has room for one, and the word of a wait.
  void ShowProgressText() {
    // Composes the whole message anew from progressKey_, progressItem_, state_ and stalled_, so a
    // caller sets those first and then calls this.
    std::string text = progressKey_.empty() ? std::string() : Localized(progressKey_);
    // The item's name is kept through the other states but appears only while downloading; without
    // a name the general text stays.
    if (state_ == kDownloading && !progressItem_.empty()) {
      text = update::ReplaceAll(Localized("SheetDialog.Message.DownloadingItem"), "%@",
                                ShownName(progressItem_, progressText_->font()));
    }
    if (stalled_) text += "\n" + Localized("SheetDialog.Message.Stalled");
    // The sheet is sized from its text at once, so a long word of the name must break before that.
    progressText_->setText(platform::WithBreaksInLongWords(Q(text)));
    FitProgressSheet();
  }

  // The sheet keeps its width and grows with its message, as far as its screen allows: a long name from the server
  // wraps onto several lines, and the word of a wait below it would otherwise be cut off unseen.
  void FitProgressSheet() {
    // The label wraps, so the height needed depends on the width; the plain size hint serves a
    // layout that does not report such a height.
    const QLayout* layout = progress_->layout();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(progress_->width())
                                                   : layout->totalSizeHint().height();
    const QScreen* screen = progress_->screen();
    const int most = screen ? screen->availableGeometry().height() : needed;
    // On a screen with 1000 pixels available, a need of 90 gives 120, a need of 150 gives 150, and
    // a need of 1400 gives 1000. The sheet also shrinks again when the message gets shorter.
    const int height = std::min(std::max(needed, kProgressSheetHeight), most);
    if (height != progress_->height()) progress_->resize(progress_->width(), height);
  }

  void BuildLicenseSheet() {
    auto* license = new platform::Sheet(this);
    license_ = license;
    license_->setObjectName("licenseSheet");
    license_->setWindowTitle(Q(Localized("Main.Buttom.Title.Installe")));
    license_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(license_);
    auto* message = new QLabel(Q(Localized("LicenseAgreement.TextField.Message")), license_);
    message->setWordWrap(true);
    auto* page = new QTextBrowser(license_);
    page->setObjectName("licenseText");
    page->setAccessibleName("Licence agreement");
    const platform::BundlePtr bundle = update::ApplicationBundle();
    // The licence is a page of text.
    constexpr std::uint64_t kLicenceMostBytes = 4 << 20;
    // A missing bundle is turned into the same kind of error as a failed read, so one test below
    // handles both. The size limit is 4 << 20, or 4194304 bytes.
    const platform::Result<platform::Bytes> licence =
        bundle ? platform::ReadFile(
                     platform::FileRef(bundle->FolderPath(platform::BundleFolder::kResources) + "/License.html"),
                     kLicenceMostBytes)
               : platform::Result<platform::Bytes>{.error = platform::kFileNotFound};
    if (licence) {
      // The length is passed along because the file's bytes need not end in a zero.
      const std::string_view text = platform::AsText(*licence);
      page->setHtml(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else {
      // Nothing is shown from here, as the event loop is not running yet. RunApplication reads the
      // flag on its first turn, shows alert 5000 and quits.
      licenseMissing_ = true;
    }
    auto* agree = new QPushButton(Q(Localized("LicenseAgreement.Button.Title.Agree")), license_);
    agree->setObjectName("agree");
    agree->setAccessibleName(agree->text());
    auto* disagree = new QPushButton(Q(Localized("LicenseAgreement.Button.Title.DisAgree")), license_);
    disagree->setObjectName("disagree");
    disagree->setAccessibleName(disagree->text());
    // Escape, or closing the sheet's window, is Disagree: the run hears the answer either way.
    license->SetCancelButton(disagree);
    layout->addWidget(message);
    layout->addWidget(page, 1);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(disagree);
    row->addWidget(agree);
    layout->addLayout(row);
    license_->resize(560, 420);
    // The sheet is hidden before the menu is validated, as its visibility decides the menu's
    // state. The answer 1 is then queued, so the controller goes on after this click has been
    // fully handled.
    connect(agree, &QPushButton::clicked, this, [this] {
      license_->hide();
      ValidateMenuItems();
      QTimer::singleShot(0, this, [this] { controller_.LicenseAgreementDidEnd(1); });
    });
    connect(disagree, &QPushButton::clicked, this, [this] {
      license_->hide();
      ValidateMenuItems();
      // Disagreeing is answered with 0, directly from the click, with the sheet already hidden.
      controller_.LicenseAgreementDidEnd(0);
    });
  }

  void BuildPreferences() {
    preferences_ = new QDialog(this);
    preferences_->setObjectName("preferences");
    preferences_->setWindowTitle(Q(Localized("Preferences.Window.Title")));
    auto* layout = new QVBoxLayout(preferences_);
    auto* box = new QGroupBox(Q(Localized("Preferences.Box.Title.Notification")), preferences_);
    auto* boxLayout = new QVBoxLayout(box);
    notified_ = new QCheckBox(Q(Localized("Preferences.Button.Title.NotifiedWhenThereIsANewUpdate")), box);
    notified_->setObjectName("notified");
    boxLayout->addWidget(notified_);
    layout->addWidget(box);
    auto* defaults = new QPushButton(Q(Localized("Preferences.Button.Title.SetAsDefault")), preferences_);
    defaults->setObjectName("defaults");
    defaults->setAccessibleName(defaults->text());
    auto* defaultsRow = new QHBoxLayout();
    defaultsRow->addWidget(defaults);
    defaultsRow->addStretch();
    layout->addLayout(defaultsRow);
    // Online registration, for a model that is connected; not offered in the Americas.
    auto* separator = new QFrame(preferences_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);
    auto* registrationBox = new QGroupBox(Q(Localized("Invitation.Nerova.Regist.Title")), preferences_);
    registrationBox->setObjectName("registrationBox");
    auto* registrationLayout = new QVBoxLayout(registrationBox);
    registration_ = new QCheckBox(Q(Localized("Preferences.Button.Title.ShowOnlineRegistration")), registrationBox);
    registration_->setObjectName("registration");
    registrationLayout->addWidget(registration_);
    auto* modelRow = new QHBoxLayout();
    models_ = new QComboBox(registrationBox);
    models_->setObjectName("models");
    models_->setAccessibleName("Model");
    register_ = new QPushButton(Q(Localized("Invitation.Nerova.Regist.Button")), registrationBox);
    register_->setObjectName("register");
    register_->setAccessibleName(register_->text());
    // Buttons in a dialog are automatic defaults in Qt; without this, Enter could press Register
    // and open its page.
    register_->setAutoDefault(false);
    modelRow->addWidget(models_, 1);
    modelRow->addWidget(register_);
    registrationLayout->addLayout(modelRow);
    layout->addWidget(registrationBox);
    update::InformationFacts* information = update::Information();
    // Without an information service the zone counts as not American, and registration is offered.
    american_ = information && information->IsAmericanTimeZone();
    // Hidden before adjustSize(), so that the dialog is measured without the registration part.
    if (american_) {
      separator->hide();
      registrationBox->hide();
    }
    preferences_->adjustSize();
    preferences_->resize(std::max(preferences_->width(), 420), preferences_->height());
    // Comes after the sizing above, because centring uses the dialog's size.
    PlaceWindow(*preferences_, kPreferencesFrameKey);
    // Connected to clicked, which setChecked() does not raise; with toggled, a refresh of the box
    // would flip the stored value. Flip() inverts what is stored, so the box has to match it
    // beforehand, which UpdatePreferences() sees to whenever the window is shown.
    connect(notified_, &QCheckBox::clicked, this, [] { Preferences::Flip("NotifiedWhenThereIsANewUpdate"); });
    connect(registration_, &QCheckBox::clicked, this, [] { Preferences::Flip("LaunchOnlineRegistration"); });
    connect(defaults, &QPushButton::clicked, this, [this] {
      Preferences::SetAllToDefault();
      // The boxes do not follow the stored values by themselves and are read again here.
      UpdatePreferences();
    });
    connect(register_, &QPushButton::clicked, this, [this] {
      const std::string model = models_->currentText().toStdString();
      // The text is empty when the list of models is.
      if (!model.empty()) controller_.ShowNerovaPage(model);
    });
  }

  // Brings the boxes in line with the stored preferences. The models are loaded once and then left
  // alone, so the chosen one stays chosen; while the list is still empty, each call asks for it
  // again.
  void UpdatePreferences() {
    notified_->setChecked(Preferences::Bool("NotifiedWhenThereIsANewUpdate"));
    if (american_) return;
    registration_->setChecked(Preferences::Bool("LaunchOnlineRegistration"));
    if (models_->count() > 0) return;
    const std::vector<std::string> models = SoftwareTable::Shared().SupportModelList();
    for (const std::string& model : models) models_->addItem(Q(model));
    models_->setEnabled(!models.empty());
    register_->setEnabled(!models.empty());
  }

  // Must be called after every change to shown_ or to the licence sheet's visibility, since
  // nothing observes them.
  void ValidateMenuItems() {
    const bool sheet = shown_ || license_->isVisible();
    installLog_->setEnabled(IsMenuItemEnabled(MenuItem::kInstallLog, shown_, sheet));
    preferencesItem_->setEnabled(IsMenuItemEnabled(MenuItem::kPreferences, shown_, sheet));
    quitItem_->setEnabled(IsMenuItemEnabled(MenuItem::kQuit, shown_, sheet));
  }

  void ShowPreferences() {
    preferences_->show();
    preferences_->raise();
    // From now on SaveFrames() also writes this window's frame.
    preferencesShown_ = true;
    UpdatePreferences();
  }

 public:
  // Public because RunApplication reads it; it is set at most once, while the window is being
  // built.
  bool licenseMissing_ = false;

 private:
  // Declared ahead of invitations_, so it is built before it and destroyed after it. The widgets
  // below are children of this window, which deletes them after these members are gone; the
  // pointers own nothing.
  UpdaterController controller_;
  InvitationWindows invitations_;
  QLabel* guide_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTextBrowser* info_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* close_ = nullptr;
  QDialog* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QDialog* license_ = nullptr;
  QDialog* preferences_ = nullptr;
  QCheckBox* notified_ = nullptr;
  QCheckBox* registration_ = nullptr;
  QComboBox* models_ = nullptr;
  QPushButton* register_ = nullptr;
  QAction* installLog_ = nullptr;
  QAction* preferencesItem_ = nullptr;
  QAction* quitItem_ = nullptr;
  bool american_ = false;
  bool preferencesShown_ = false;
  int state_ = 0;
  // The key and the name are kept, not the finished text, so the message can be composed again
  // when a wait begins or ends.
  std::string progressKey_, progressItem_;
  QTimer* stallWatch_ = nullptr;
  bool stalled_ = false;
  // The bar's real range, kept here because the bar itself loses it whenever it is switched to its
  // busy form.
  int minimum_ = 0;
  int maximum_ = 100;
  int modal_ = 0;
  bool shown_ = false;
  bool reloading_ = false;
  bool ascending_ = true;
  // Together with ascending_ this says the table starts sorted by name, so a first click on that
  // header sorts descending.
  int sortColumn_ = 1;
};

// How long the quit waits for the engine's worker to let go of a cancelled request.
constexpr platform::Duration kMostQuitWait = std::chrono::seconds(5);

// Sets up the process, runs the window and tears everything down in reverse. Returns 0 if MayRun()
// refuses, a failure if there is no display, and otherwise the event loop's status.
int RunApplication(int argc, char** argv) {
  update::SetProcessArguments(argc, argv);
  if (!update::MayRun()) return 0;
  // Checked before QApplication is made, because Qt aborts the process when it cannot open its
  // platform.
  if (!platform::RequireDisplay()) return EXIT_FAILURE;
  QApplication application(argc, argv);
  platform::NoteApplicationForLeakCheck();
  update::SetMainLoop(platform::RunLoop::Current());
  std::unique_ptr<update::InformationFacts> information = LoadInformationService();
  // Has to precede the window, whose preferences ask update::Information() while they are built.
  // The engine gets a bare pointer; `information` here keeps ownership until the function returns.
  update::SetInformationFacts(information.get());
  update::devices::InstallDeviceFacts();
  PlatformInstallServices services;
  update::SetInstallServices(&services);
  int status = 0;
  {
    // The inner block destroys the window and its controller before the worker is dealt with and
    // the services go.
    Windows windows;
    // Runs on the first turn of exec(), when alerts can be shown and a quit takes effect; a quit
    // before exec() would be lost.
    QTimer::singleShot(0, &windows, [&] {
      if (windows.licenseMissing_) {
        windows.ShowAlert(5000);
        windows.Quit();
        return;
      }
      // False from the controller means there is nothing to stay open for, and the program quits.
      if (!windows.Controller().ApplicationDidFinishLaunching()) windows.Quit();
    });
    status = application.exec();
    // Done while the window still exists, and before the wait below, which may end the process
    // without returning.
    windows.SaveFrames();
    windows.Controller().ApplicationWillTerminate();
  }
  // A check or a download may still run on the engine's worker, which reads the services below. It is cancelled,
  // and its end handed over on this loop, before they go. A request that does not let go in time would go on reading
  // them, and the engine's shared state, while they and the process's globals were torn down: the process then ends
  // here at once, with its windows' state saved above and every file it writes whole, as a kill would leave it.
  if (update::Worker* worker = update::ServerAccessAgent::Shared().CurrentWorker()) {
    update::ServerAccessAgent::Shared().CancelAllRequest();
    // Turns this thread's event loop while it waits, since the end of a cancelled request is
    // handed over there; a plain sleep would keep it from arriving. Gives up after kMostQuitWait.
    if (!platform::RunLoop::Current()->RunUntil([worker] { return worker->NumOfRequests() == 0; }, kMostQuitWait)) {
      std::fprintf(stderr, "UpdateCenter: a request did not end within %lld s of the quit; ending at once.\n",
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kMostQuitWait).count()));
      // _Exit() runs no destructors or exit handlers and may leave buffered output unwritten, so
      // the streams are flushed first.
      std::fflush(nullptr);
      std::_Exit(status);
    }
  }
  // The engine's pointers are cleared before `services` and `information` are destroyed at the end
  // of this function.
  update::SetInstallServices(nullptr);
  update::SetInformationFacts(nullptr);
  return status;
}

}  // namespace updatecenter
