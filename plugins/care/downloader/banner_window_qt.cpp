#include "plugins/care/downloader/banner_window_qt.h"

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/research/api/offer_window.h"
#include "plugins/care/research/api/page_fetch.h"

namespace downloader {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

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

class BannerWindow final : public RlxWindowController {
 public:
  explicit BannerWindow(std::function<std::string(std::string_view)> localize) : localize_(std::move(localize)) {}

  bool LoadNib() override;
  void SetDelegate(RlxWindowDelegate* delegate) override { delegate_ = delegate; }
  void SetWebViewToURL(const std::string& url) override;
  void BegineMainwindowSheet() override;
  void EndMainWindowSheet() override {
    if (parts_.window) parts_.window->hide();
  }
  care::ProgressIndicator* ProgressIndicator() override { return indicator_.get(); }
  void StartPanelSheet() override {
    if (parts_.panel) parts_.panel->open();
  }
  void EndPanelSheet() override {
    if (parts_.panel) parts_.panel->hide();
  }

  bool WindowShouldClose() { return !delegate_ || delegate_->WindowShouldClose(*this); }
  QWidget* Widget() { return parts_.window.get(); }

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
  care::OfferWindowParts parts_;
  std::unique_ptr<Indicator> indicator_;
  bool didLoadBanner_ = false;
  RlxWindowDelegate* delegate_ = nullptr;
  // The page on its way; it goes first, before the view that it would fill.
  std::unique_ptr<care::PageFetch> fetch_;
};

bool BannerWindow::LoadNib() {
  if (parts_.window) return true;
  if (!platform::StartWindowSystem()) return false;
  parts_ = care::MakeOfferWindow("bannerWindow",
                                 {.title = Text("Title"),
                                  .box = Text("Do not display this message again."),
                                  .defaultButton = Text("Install"),
                                  .secondButton = Text("Remind Me Later"),
                                  .panelCancel = Text("Cancel"),
                                  .panelMessage = Text("Downloading the installer.")},
                                 "install", "later", [this] { return WindowShouldClose(); });
  indicator_ = std::make_unique<Indicator>(parts_.progress);
  QWidget* window = parts_.window.get();
  QObject::connect(parts_.defaultButton, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->InstallButtonPushed(*this);
  });
  QObject::connect(parts_.secondButton, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->CloseButtonPushed(*this);
    EndMainWindowSheet();
  });
  QObject::connect(parts_.panelCancel, &QPushButton::clicked, window, [this] {
    if (delegate_) delegate_->DownloadCancelButtonPushed(*this);
  });
  QObject::connect(parts_.box, &QCheckBox::toggled, window, [this](bool checked) {
    care::RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(checked);
    RelabelLaterButton(checked);
  });

  const bool stored = care::RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile();
  const QSignalBlocker quiet(parts_.box);
  parts_.box->setChecked(stored);
  RelabelLaterButton(stored);
  return true;
}

// The second button's title follows the box's state.
void BannerWindow::RelabelLaterButton(bool checked) {
  care::RelabelKeepingRightEdge(parts_.secondButton, Text(checked ? "Close" : "Remind Me Later"));
}

void BannerWindow::SetWebViewToURL(const std::string& url) {
  if (url.empty() || !parts_.window) return;
  const QUrl address(Q(url));
  if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https")) return;
  // The window is up and answers while the page comes.
  fetch_ = std::make_unique<care::PageFetch>(url, [this](const care::FetchedPage& page) {
    if (!page.Ok()) return LoadFailed(page.error);
    parts_.page->setHtml(QString::fromUtf8(page.body.data(), static_cast<qsizetype>(page.body.size())));
    LoadEnded();
  });
}

void BannerWindow::LoadEnded() {
  if (didLoadBanner_) return;
  didLoadBanner_ = true;
  if (delegate_) delegate_->DidLoadEnd(*this);
}

void BannerWindow::BegineMainwindowSheet() {
  if (parts_.window) care::ShowCentred(parts_.window.get());
}

}  // namespace

std::unique_ptr<RlxWindowController> MakeBannerWindow(std::function<std::string(std::string_view)> localize) {
  return std::make_unique<BannerWindow>(std::move(localize));
}

QWidget* BannerWindowWidget(RlxWindowController& window) { return static_cast<BannerWindow&>(window).Widget(); }

}  // namespace downloader
