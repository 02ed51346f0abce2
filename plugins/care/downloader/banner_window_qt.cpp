#include "plugins/care/downloader/banner_window_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/page_view.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/research/api/page_fetch.h"

namespace downloader {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The window's fixed layout, in points.
constexpr int kWidth = 560;
constexpr int kHeight = 440;
constexpr int kMargin = 20;
constexpr int kButtonRow = kHeight - 52;
constexpr int kInstallRight = kWidth - kMargin;
constexpr int kLaterRight = kInstallRight - 110;
// Room that a relabelled button keeps beside its title.
constexpr int kTitleRoom = 20;

class Indicator final : public care::ProgressIndicator {
 public:
  explicit Indicator(QProgressBar* bar) : bar_(bar) { bar_->setRange(0, kSteps); }
  void SetIndeterminate(bool indeterminate) override { bar_->setRange(0, indeterminate ? 0 : kSteps); }
  void SetDoubleValue(double value) override { bar_->setValue(static_cast<int>(value * kSteps)); }
  void StartAnimation() override {}
  void StopAnimation() override {}

 private:
  static constexpr int kSteps = 1000;
  QProgressBar* bar_;
};

class BannerWindow;

class Window final : public QWidget {
 public:
  explicit Window(BannerWindow& owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  BannerWindow& owner_;
};

class BannerWindow final : public RlxWindowController {
 public:
  explicit BannerWindow(std::function<std::string(std::string_view)> localize) : localize_(std::move(localize)) {}

  bool LoadNib() override;
  void SetDelegate(RlxWindowDelegate* delegate) override { delegate_ = delegate; }
  void SetWebViewToURL(const std::string& url) override;
  void BegineMainwindowSheet() override;
  void EndMainWindowSheet() override {
    if (window_) window_->hide();
  }
  care::ProgressIndicator* ProgressIndicator() override { return indicator_.get(); }
  void StartPanelSheet() override {
    if (panel_) panel_->open();
  }
  void EndPanelSheet() override {
    if (panel_) panel_->hide();
  }

  bool WindowShouldClose() { return !delegate_ || delegate_->WindowShouldClose(*this); }
  QWidget* Widget() { return window_.get(); }

 private:
  std::string Text(std::string_view key) const {
    std::string text = localize_ ? localize_(key) : std::string();
    return text.empty() ? std::string(key) : text;
  }
  void RelabelLaterButton(bool checked);
  void LoadEnded();
  void LoadFailed(const std::string& error) {
    if (delegate_) delegate_->DidLoadFaild(*this, error);
  }

  std::function<std::string(std::string_view)> localize_;
  std::unique_ptr<Window> window_;
  QTextBrowser* webView_ = nullptr;
  QPushButton* installButton_ = nullptr;
  QPushButton* laterButton_ = nullptr;
  QDialog* panel_ = nullptr;
  QPushButton* downloadCancelButton_ = nullptr;
  QCheckBox* checkBox_ = nullptr;
  std::unique_ptr<Indicator> indicator_;
  bool didLoadBanner_ = false;
  RlxWindowDelegate* delegate_ = nullptr;
  // The page on its way; it goes first, before the view that it would fill.
  std::unique_ptr<care::PageFetch> fetch_;
};

void Window::closeEvent(QCloseEvent* event) {
  if (owner_.WindowShouldClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool BannerWindow::LoadNib() {
  if (window_) return true;
  if (!platform::StartWindowSystem()) return false;
  window_ = std::make_unique<Window>(*this);
  QWidget* window = window_.get();
  window->setObjectName("bannerWindow");
  window->setFixedSize(kWidth, kHeight);
  window->setWindowTitle(Q(Text("Title")));

  webView_ = platform::NewPageView(window);
  webView_->setObjectName("bannerPage");
  webView_->setAccessibleName(Q(Text("Title")));
  webView_->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kButtonRow - 2 * kMargin - 28);

  checkBox_ = new QCheckBox(Q(Text("Do not display this message again.")), window);
  checkBox_->setObjectName("doNotDisplayAgain");
  checkBox_->adjustSize();
  checkBox_->move(kMargin, kButtonRow - 34);

  installButton_ = new QPushButton(Q(Text("Install")), window);
  installButton_->setObjectName("install");
  installButton_->setDefault(true);
  const QSize install = installButton_->sizeHint();
  installButton_->setGeometry(kInstallRight - install.width() - kTitleRoom, kButtonRow, install.width() + kTitleRoom,
                              install.height());

  laterButton_ = new QPushButton(Q(Text("Remind Me Later")), window);
  laterButton_->setObjectName("later");
  const QSize later = laterButton_->sizeHint();
  laterButton_->setGeometry(kLaterRight - later.width() - kTitleRoom, kButtonRow, later.width() + kTitleRoom,
                            later.height());

  panel_ = new QDialog(window);
  panel_->setObjectName("downloadPanel");
  panel_->setWindowTitle(Q(Text("Title")));
  panel_->setWindowModality(Qt::WindowModal);
  auto* panelLayout = new QVBoxLayout(panel_);
  auto* bar = new QProgressBar(panel_);
  bar->setObjectName("downloadProgress");
  bar->setAccessibleName(Q(Text("Title")));
  indicator_ = std::make_unique<Indicator>(bar);
  downloadCancelButton_ = new QPushButton(Q(Text("Cancel")), panel_);
  downloadCancelButton_->setObjectName("downloadCancel");
  panelLayout->addWidget(bar);
  panelLayout->addWidget(downloadCancelButton_, 0, Qt::AlignRight);

  QObject::connect(installButton_, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->InstallButtonPushed(*this);
  });
  QObject::connect(laterButton_, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->CloseButtonPushed(*this);
    EndMainWindowSheet();
  });
  QObject::connect(downloadCancelButton_, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->DownloadCancelButtonPushed(*this);
  });
  QObject::connect(checkBox_, &QCheckBox::toggled, window, [this](bool checked) {
    care::RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(checked);
    RelabelLaterButton(checked);
  });

  const bool stored = care::RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile();
  const QSignalBlocker quiet(checkBox_);
  checkBox_->setChecked(stored);
  RelabelLaterButton(stored);
  return true;
}

// The second button takes the title that fits the box's state and grows or shrinks to it, its right edge staying.
void BannerWindow::RelabelLaterButton(bool checked) {
  const QRect old = laterButton_->geometry();
  laterButton_->hide();
  laterButton_->setText(Q(Text(checked ? "Close" : "Remind Me Later")));
  const QSize fitted = laterButton_->sizeHint();
  const int width = fitted.width() + kTitleRoom;
  laterButton_->setGeometry(old.x() + old.width() - width, old.y(), width, fitted.height());
  laterButton_->show();
}

void BannerWindow::SetWebViewToURL(const std::string& url) {
  if (url.empty() || !window_) return;
  const QUrl address(Q(url));
  if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https")) return;
  // The window is up and answers while the page comes.
  fetch_ = std::make_unique<care::PageFetch>(url, [this](const care::FetchedPage& page) {
    if (!page.Ok()) return LoadFailed(page.error);
    webView_->setHtml(QString::fromUtf8(page.body.data(), static_cast<qsizetype>(page.body.size())));
    LoadEnded();
  });
}

void BannerWindow::LoadEnded() {
  if (didLoadBanner_) return;
  didLoadBanner_ = true;
  if (delegate_) delegate_->DidLoadEnd(*this);
}

void BannerWindow::BegineMainwindowSheet() {
  if (!window_) return;
  const platform::Rect screen = platform::MainScreenRect();
  window_->move(screen.left + (screen.right - screen.left - window_->width()) / 2,
                screen.top + (screen.bottom - screen.top - window_->height()) / 2);
  window_->show();
  window_->raise();
}

}  // namespace

std::unique_ptr<RlxWindowController> MakeBannerWindow(std::function<std::string(std::string_view)> localize) {
  return std::make_unique<BannerWindow>(std::move(localize));
}

QWidget* BannerWindowWidget(RlxWindowController& window) { return static_cast<BannerWindow&>(window).Widget(); }

}  // namespace downloader
