// The shared research invitation window, as the survey plug-in's window.
#include "plugins/care/survey/invitation_window_qt.h"

#include <QProgressBar>

#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/research/api/research_window.h"

namespace survey {
namespace {

class Bar final : public care::ProgressIndicator {
 public:
  explicit Bar(care::APLIMainWindowController& window) : window_(window) {}
  void SetIndeterminate(bool indeterminate) override {
    if (QProgressBar* bar = window_.ProgressIndicator()) bar->setRange(0, indeterminate ? 0 : kSteps);
  }
  void SetDoubleValue(double value) override {
    if (QProgressBar* bar = window_.ProgressIndicator()) bar->setValue(static_cast<int>(value * kSteps));
  }
  void StartAnimation() override {}
  void StopAnimation() override {}

 private:
  static constexpr int kSteps = 1000;
  care::APLIMainWindowController& window_;
};

class SharedInvitationWindow final : public InvitationWindow, public care::APLIMainWindowDelegate {
 public:
  explicit SharedInvitationWindow(std::function<std::string(std::string_view)> localize)
      : window_(std::move(localize)), bar_(window_) {
    window_.SetRemindChoice(
        {.doNotDisplayThisMessageAgain =
             [] { return care::APLIPreferenceDataModel::DoNotDisplayThisMessageAgainInFile(); },
         .setDoNotDisplayThisMessageAgain =
             [](bool value) { care::APLIPreferenceDataModel::SetDoNotDisplayThisMessageAgainInFile(value); }});
  }

  void SetShowDisplayRemindCheckBox(bool show) override { window_.SetShowDisplayRemindCheckBox(show); }
  bool LoadNib() override {
    if (!window_.LoadNib()) return false;
    window_.SetDelegate(this);
    if (QProgressBar* bar = window_.ProgressIndicator()) bar->setRange(0, 1000);
    return true;
  }
  void SetDelegate(InvitationWindowDelegate* delegate) override { delegate_ = delegate; }
  void SetWindowTitle(const std::string& title) override { window_.SetWindowTitle(title); }
  void LoadHTMLToView(const std::optional<std::string>& url) override { window_.LoadHTMLToView(url); }
  void BeginSheetMainWindow() override { window_.BeginSheetMainWindow(); }
  void OrderoutWindow() override { window_.OrderoutWindow(); }
  care::ProgressIndicator* ProgressIndicator() override { return &bar_; }
  void StartPanelSheet() override { window_.StartPanelSheet(); }
  void EndPanelSheet() override { window_.EndPanelSheet(); }

  void InstallButtonPushed(care::APLIMainWindowController&) override {
    if (delegate_) delegate_->InstallButtonPushed(*this);
  }
  void CloseButtonPushed(care::APLIMainWindowController&) override {
    if (delegate_) delegate_->CloseButtonPushed(*this);
  }
  void DownloadCancelButtonPushed(care::APLIMainWindowController&) override {
    if (delegate_) delegate_->DownloadCancelButtonPushed(*this);
  }
  void MainWindowWillClose(care::APLIMainWindowController&) override {
    if (delegate_) delegate_->MainWindowWillClose(*this);
  }
  void DidFailLoadWithError(care::APLIMainWindowController&, const std::string& error) override {
    if (delegate_) delegate_->DidFailLoadWithError(*this, error);
  }

 private:
  care::APLIMainWindowController window_;
  Bar bar_;
  InvitationWindowDelegate* delegate_ = nullptr;
};

}  // namespace

std::unique_ptr<InvitationWindow> MakeInvitationWindow(std::function<std::string(std::string_view)> localize) {
  return std::make_unique<SharedInvitationWindow>(std::move(localize));
}

}  // namespace survey
