#include "plugins/care/research/api/research_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/core/api/files.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/page_view.h"
#include "plugins/care/research/api/page_fetch.h"

namespace care {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The window's fixed layout, in points.
constexpr int kWidth = 560;
constexpr int kHeight = 440;
constexpr int kMargin = 20;
constexpr int kButtonRow = kHeight - 52;
constexpr int kAgreeRight = kWidth - kMargin;
constexpr int kCancelRight = kAgreeRight - 110;
// Room that a relabelled cancel button keeps beside its title.
constexpr int kTitleRoom = 20;

class InvitationWindow : public QWidget {
 public:
  explicit InvitationWindow(APLIMainWindowController& owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (owner_.WindowShouldClose()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  APLIMainWindowController& owner_;
};

}  // namespace

struct APLIMainWindowController::Widgets {
  std::unique_ptr<InvitationWindow> window;
  QTextBrowser* webView = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QDialog* downloadPanel = nullptr;
  QProgressBar* downloadIndicator = nullptr;
  QPushButton* downloadCancelButton = nullptr;
  QCheckBox* donntShowThisMessage = nullptr;
  // The page on its way; it goes first, before the view that it would fill.
  std::unique_ptr<PageFetch> fetch;
};

APLIMainWindowController::APLIMainWindowController(std::function<std::string(std::string_view)> localize)
    : localize_(std::move(localize)) {}

APLIMainWindowController::~APLIMainWindowController() = default;

std::string APLIMainWindowController::Text(std::string_view key) const {
  std::string text = localize_ ? localize_(key) : std::string();
  return text.empty() ? std::string(key) : text;
}

bool APLIMainWindowController::LoadNib() {
  if (widgets_) return true;
  if (!platform::StartWindowSystem()) return false;
  auto widgets = std::make_unique<Widgets>();
  widgets->window = std::make_unique<InvitationWindow>(*this);
  QWidget* window = widgets->window.get();
  window->setObjectName("invitationWindow");
  window->setFixedSize(kWidth, kHeight);
  window->setWindowTitle(Q(Text("Title")));

  widgets->webView = platform::NewPageView(window);
  widgets->webView->setObjectName("bannerPage");
  widgets->webView->setAccessibleName(Q(Text("Title")));
  widgets->webView->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kButtonRow - 2 * kMargin - 28);

  widgets->donntShowThisMessage = new QCheckBox(Q(Text("Do not display this message again.")), window);
  widgets->donntShowThisMessage->setObjectName("doNotDisplayAgain");
  widgets->donntShowThisMessage->adjustSize();
  widgets->donntShowThisMessage->move(kMargin, kButtonRow - 34);

  widgets->okButton = new QPushButton(Q(Text("Agree")), window);
  widgets->okButton->setObjectName("agree");
  widgets->okButton->setDefault(true);
  const QSize agree = widgets->okButton->sizeHint();
  widgets->okButton->setGeometry(kAgreeRight - agree.width() - kTitleRoom, kButtonRow, agree.width() + kTitleRoom,
                                 agree.height());

  widgets->cancelButton = new QPushButton(Q(Text("Cancellation")), window);
  widgets->cancelButton->setObjectName("cancel");
  const QSize cancel = widgets->cancelButton->sizeHint();
  widgets->cancelButton->setGeometry(kCancelRight - cancel.width() - kTitleRoom, kButtonRow,
                                     cancel.width() + kTitleRoom, cancel.height());

  widgets->downloadPanel = new QDialog(window);
  widgets->downloadPanel->setObjectName("downloadPanel");
  widgets->downloadPanel->setWindowTitle(Q(Text("Title")));
  widgets->downloadPanel->setWindowModality(Qt::WindowModal);
  auto* panelLayout = new QVBoxLayout(widgets->downloadPanel);
  widgets->downloadIndicator = new QProgressBar(widgets->downloadPanel);
  widgets->downloadIndicator->setObjectName("downloadProgress");
  widgets->downloadIndicator->setAccessibleName(Q(Text("Title")));
  widgets->downloadCancelButton = new QPushButton(Q(Text("Cancel")), widgets->downloadPanel);
  widgets->downloadCancelButton->setObjectName("downloadCancel");
  panelLayout->addWidget(widgets->downloadIndicator);
  panelLayout->addWidget(widgets->downloadCancelButton, 0, Qt::AlignRight);

  QObject::connect(widgets->okButton, &QPushButton::clicked, window, [this] { OkButtonPushed(); });
  QObject::connect(widgets->cancelButton, &QPushButton::clicked, window, [this] { CancelButtonPushed(); });
  QObject::connect(widgets->downloadCancelButton, &QPushButton::clicked, window,
                   [this] { DownloadCancelButtonPushed(); });
  QObject::connect(widgets->donntShowThisMessage, &QCheckBox::toggled, window,
                   [this](bool checked) { CheckBoxChanged(checked); });
  widgets_ = std::move(widgets);

  if (!_isShowDoNotDisplayThisMessageAgain) {
    widgets_->donntShowThisMessage->hide();
  } else {
    const bool stored = remindChoice_.doNotDisplayThisMessageAgain && remindChoice_.doNotDisplayThisMessageAgain();
    const QSignalBlocker quiet(widgets_->donntShowThisMessage);
    widgets_->donntShowThisMessage->setChecked(stored);
    LocalizeLaterButton(stored);
  }
  return true;
}

// The cancel button takes the title that fits the box's state and grows or shrinks to it, its right edge staying.
void APLIMainWindowController::LocalizeLaterButton(bool checked) {
  QPushButton* button = widgets_->cancelButton;
  const QRect old = button->geometry();
  button->hide();
  button->setText(Q(Text(checked ? "Cancellation" : "Remind Me Later")));
  const QSize fitted = button->sizeHint();
  const int width = fitted.width() + kTitleRoom;
  button->setGeometry(old.x() + old.width() - width, old.y(), width, fitted.height());
  button->show();
}

void APLIMainWindowController::SetDelegate(APLIMainWindowDelegate* delegate) {
  if (delegate) _delegate = delegate;
}

void APLIMainWindowController::SetWindowTitle(const std::string& title) {
  if (!title.empty() && widgets_) widgets_->window->setWindowTitle(Q(title));
}

void APLIMainWindowController::FailLoad(const std::string& error) {
  if (_delegate) _delegate->DidFailLoadWithError(*this, error);
}

void APLIMainWindowController::LoadHTMLToView(const std::optional<std::string>& url) {
  if (!url || !widgets_) return;
  _isSendNotification = true;
  const QUrl address(Q(*url));
  if (address.isLocalFile()) {
    const auto page = platform::ReadFile(address.toLocalFile().toStdString());
    if (page.error != platform::kNoErr) return FailLoad("The invitation page could not be read.");
    widgets_->webView->setHtml(
        QString::fromUtf8(reinterpret_cast<const char*>(page.value.data()), static_cast<qsizetype>(page.value.size())));
    return;
  }
  if (address.scheme() != "http" && address.scheme() != "https") return FailLoad("The page's address is not usable.");
  // The window is up and answers while the page comes.
  widgets_->fetch = std::make_unique<PageFetch>(*url, [this](const FetchedPage& page) {
    if (!page.Ok()) return FailLoad(page.error);
    widgets_->webView->setHtml(QString::fromUtf8(page.body.data(), static_cast<qsizetype>(page.body.size())));
  });
}

void APLIMainWindowController::BeginSheetMainWindow() {
  if (!widgets_) return;
  QWidget* window = widgets_->window.get();
  const platform::Rect screen = platform::MainScreenRect();
  window->move(screen.left + (screen.right - screen.left - window->width()) / 2,
               screen.top + (screen.bottom - screen.top - window->height()) / 2);
  window->show();
  window->raise();
}

void APLIMainWindowController::EndSheetMainWindow() { OrderoutWindow(); }

void APLIMainWindowController::OrderoutWindow() {
  if (widgets_) widgets_->window->hide();
}

void APLIMainWindowController::OrderFrontWindow() {
  if (!widgets_) return;
  widgets_->window->show();
  widgets_->window->raise();
  widgets_->window->activateWindow();
}

QDialog* APLIMainWindowController::Panel() { return widgets_ ? widgets_->downloadPanel : nullptr; }
QProgressBar* APLIMainWindowController::ProgressIndicator() { return widgets_ ? widgets_->downloadIndicator : nullptr; }
QWidget* APLIMainWindowController::Window() { return widgets_ ? widgets_->window.get() : nullptr; }

void APLIMainWindowController::StartPanelSheet() {
  if (widgets_) widgets_->downloadPanel->open();
}

void APLIMainWindowController::EndPanelSheet() {
  if (widgets_) widgets_->downloadPanel->hide();
}

void APLIMainWindowController::OkButtonPushed() {
  if (_delegate) _delegate->InstallButtonPushed(*this);
}

void APLIMainWindowController::CancelButtonPushed() {
  if (_delegate) _delegate->CloseButtonPushed(*this);
  OrderoutWindow();
}

void APLIMainWindowController::DownloadCancelButtonPushed() {
  if (_delegate) _delegate->DownloadCancelButtonPushed(*this);
}

void APLIMainWindowController::CheckBoxChanged(bool checked) {
  if (remindChoice_.setDoNotDisplayThisMessageAgain) remindChoice_.setDoNotDisplayThisMessageAgain(checked);
  LocalizeLaterButton(checked);
}

bool APLIMainWindowController::WindowShouldClose() {
  _isSendNotification = false;
  if (_delegate) _delegate->MainWindowWillClose(*this);
  return true;
}

}  // namespace care
