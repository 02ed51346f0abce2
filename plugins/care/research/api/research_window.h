// The research invitation's window: the banner page, "Agree", a cancel button, an optional "do not display again"
// box, and a progress panel that comes down as a sheet while the installer downloads. The header holds no Qt, so the
// plug-ins that own the window need none.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QProgressBar;
class QWidget;

namespace care {

class APLIMainWindowController;

// What the owner of the window hears. Each message has an empty default.
class APLIMainWindowDelegate {
 public:
  virtual ~APLIMainWindowDelegate() = default;
  virtual void InstallButtonPushed(APLIMainWindowController&) {}
  virtual void CloseButtonPushed(APLIMainWindowController&) {}
  virtual void DownloadCancelButtonPushed(APLIMainWindowController&) {}
  virtual void MainWindowWillClose(APLIMainWindowController&) {}
  virtual void DidFailLoadWithError(APLIMainWindowController&, const std::string& /*error*/) {}
};

// The stored choice behind the box, kept by the owner's preferences.
struct APLIRemindChoice {
  std::function<bool()> doNotDisplayThisMessageAgain;
  std::function<void(bool)> setDoNotDisplayThisMessageAgain;
};

class APLIMainWindowController {
 public:
  // Texts come from `localize`, key to text; without one, a key shows as itself.
  explicit APLIMainWindowController(std::function<std::string(std::string_view)> localize = {});
  ~APLIMainWindowController();
  APLIMainWindowController(const APLIMainWindowController&) = delete;
  APLIMainWindowController& operator=(const APLIMainWindowController&) = delete;

  // Before LoadNib.
  void SetShowDisplayRemindCheckBox(bool show) { _isShowDoNotDisplayThisMessageAgain = show; }
  void SetRemindChoice(APLIRemindChoice choice) { remindChoice_ = std::move(choice); }
  // Makes the window and gives it its texts; false when no window can be made.
  bool LoadNib();

  // Not owned; a null delegate is ignored.
  void SetDelegate(APLIMainWindowDelegate* delegate);
  // An empty title is ignored.
  void SetWindowTitle(const std::string& title);
  // Shows the page at a file:// or http(s):// address; a page that does not load is told to the delegate.
  void LoadHTMLToView(const std::optional<std::string>& url);

  void BeginSheetMainWindow();
  void EndSheetMainWindow();
  void OrderoutWindow();
  void OrderFrontWindow();

  QDialog* Panel();
  QProgressBar* ProgressIndicator();
  // The progress panel as a sheet on the window, and its end.
  void StartPanelSheet();
  void EndPanelSheet();

  QWidget* Window();
  bool IsSendNotification() const { return _isSendNotification; }

  // What the window's controls do; the window's own signals call these.
  void OkButtonPushed();
  void CancelButtonPushed();
  void DownloadCancelButtonPushed();
  void CheckBoxChanged(bool checked);
  // The close box: true lets the window close.
  bool WindowShouldClose();

 private:
  struct Widgets;
  void LocalizeLaterButton(bool checked);
  std::string Text(std::string_view key) const;
  void FailLoad(const std::string& error);

  std::function<std::string(std::string_view)> localize_;
  std::unique_ptr<Widgets> widgets_;
  APLIRemindChoice remindChoice_;
  bool _isSendNotification = false;
  bool _isShowDoNotDisplayThisMessageAgain = false;
  APLIMainWindowDelegate* _delegate = nullptr;
};

}  // namespace care
