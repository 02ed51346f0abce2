#include "plugins/care/research/api/research_window.h"

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include "platform/core/api/files.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/plain_text.h"
#include "plugins/care/research/api/offer_window.h"
#include "plugins/care/research/api/page_fetch.h"

namespace care {
namespace {

// A page that the portal leaves in /tmp: some tens of kilobytes of HTML.
constexpr std::uint64_t kPageMostBytes = 4 << 20;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

struct APLIMainWindowController::Widgets {
  OfferWindowParts parts;
  QTextBrowser* webView = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;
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
  widgets->parts = MakeOfferWindow("invitationWindow",
                                   {.title = Text("Title"),
                                    .box = Text("Do not display this message again."),
                                    .defaultButton = Text("Agree"),
                                    .secondButton = Text("Cancellation"),
                                    .panelCancel = Text("Cancel"),
                                    .panelMessage = Text("Downloading the installer.")},
                                   "agree", "cancel", [this] { return WindowShouldClose(); });
  OfferWindowParts& parts = widgets->parts;
  widgets->webView = parts.page;
  widgets->okButton = parts.defaultButton;
  widgets->cancelButton = parts.secondButton;
  widgets->donntShowThisMessage = parts.box;
  QWidget* window = parts.window.get();
  QObject::connect(parts.defaultButton, &QPushButton::clicked, window, [this] { OkButtonPushed(); });
  QObject::connect(parts.secondButton, &QPushButton::clicked, window, [this] { CancelButtonPushed(); });
  QObject::connect(parts.panelCancel, &QPushButton::clicked, window, [this] { DownloadCancelButtonPushed(); });
  QObject::connect(parts.box, &QCheckBox::toggled, window, [this](bool checked) { CheckBoxChanged(checked); });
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

// The cancel button's title follows the box's state.
void APLIMainWindowController::LocalizeLaterButton(bool checked) {
  RelabelKeepingRightEdge(widgets_->cancelButton, Text(checked ? "Cancellation" : "Remind Me Later"));
}

void APLIMainWindowController::SetDelegate(APLIMainWindowDelegate* delegate) {
  if (delegate) _delegate = delegate;
}

void APLIMainWindowController::SetWindowTitle(const std::string& title) {
  // The server words the title.
  if (!title.empty() && widgets_) platform::SetPlainWindowTitle(*widgets_->parts.window, title);
}

void APLIMainWindowController::FailLoad(const std::string& error) {
  if (_delegate) _delegate->DidFailLoadWithError(*this, error);
}

void APLIMainWindowController::LoadHTMLToView(const std::optional<std::string>& url) {
  if (!url || !widgets_) return;
  _isSendNotification = true;
  const QUrl address(Q(*url));
  if (address.isLocalFile()) {
    // The page lies in /tmp: only one of root or of this user that nobody else may write is shown.
    const auto page = platform::ReadTrustedFile(address.toLocalFile().toStdString(), kPageMostBytes);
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
  if (widgets_) ShowCentred(widgets_->parts.window.get());
}

void APLIMainWindowController::EndSheetMainWindow() { OrderoutWindow(); }

void APLIMainWindowController::OrderoutWindow() {
  if (widgets_) widgets_->parts.window->hide();
}

void APLIMainWindowController::OrderFrontWindow() {
  if (!widgets_) return;
  widgets_->parts.window->show();
  widgets_->parts.window->raise();
  widgets_->parts.window->activateWindow();
}

QDialog* APLIMainWindowController::Panel() { return widgets_ ? widgets_->parts.panel : nullptr; }
QProgressBar* APLIMainWindowController::ProgressIndicator() { return widgets_ ? widgets_->parts.progress : nullptr; }
QWidget* APLIMainWindowController::Window() { return widgets_ ? widgets_->parts.window.get() : nullptr; }

void APLIMainWindowController::StartPanelSheet() {
  if (widgets_) widgets_->parts.panel->open();
}

void APLIMainWindowController::EndPanelSheet() {
  if (widgets_) widgets_->parts.panel->hide();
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
