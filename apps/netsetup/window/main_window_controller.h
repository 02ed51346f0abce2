// The wizard window's controller. The framework keeps the sequence: it names the current page and answers each move
// with the next page. The controller keeps one page object per page id, swaps their root views, keeps the buttons and
// the step band in step with what the framework allows, passes the values of pages left with Next on to the pages
// that follow, carries out what pages request, and ends the program with its exit status.
//
// Main thread only. What arrives on the framework's threads is moved to the main loop first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/netsetup/app/ovefw_handle.h"
#include "apps/netsetup/app/window_controller_core.h"
#include "apps/netsetup/window/main_window.h"
#include "apps/netsetup/window/operation_panes.h"
#include "apps/netsetup/window/window_parts.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

class OVMainWindowController final : public MainWindowControllerCore,
                                     public OVOperationPaneOwner,
                                     public OVMainWindowDelegate {
 public:
  struct Parts {
    PageTable pages;
    OVWindowHelpers helpers;
    OVEFWHandle::CoreFactory makeCore;  // empty: the real framework
    bool rightToLeft = false;           // the mirrored layout, for a language written right to left
  };

  // SetupWithOptions starts the framework; once it has started, the pages are built before
  // OVSetupMainWindowControllerCompletedNotification tells the program.
  OVMainWindowController(OVApplicationLink& application, Parts parts);
  ~OVMainWindowController() override;
  OVMainWindowController(const OVMainWindowController&) = delete;
  OVMainWindowController& operator=(const OVMainWindowController&) = delete;

  OVBaseViewController* CurrentViewController() const;
  OVBaseViewController* ViewController(int pageID) const { return PageFor(m_objViewControllers, pageID); }
  const platform::PropertyList& AcceptedViewProperty() const { return m_objAcceptedViewProperty; }

  // Builds the window on first use, puts the current page in and shows it.
  void ShowWindow() override;
  OVMainWindow* Window() const { return m_window.get(); }

  // Whether closing or quitting is allowed now.
  bool ShouldClose() override;
  bool HasWindow() const override { return m_window != nullptr; }
  bool IsWindowOnScreen() const override;
  // The program's quit, which waits for ReplyToApplicationShouldTerminate.
  void QuitRequestWithApplicationDelegate(OVEasyAppDelegate& delegate) override;
  // Fixes the exit status, asks when the person started the program, and ends the framework; `fromApplication`
  // when the program waits for ReplyToApplicationShouldTerminate.
  void QuitRequestWithApplicationDelegate(bool fromApplication);

  // Walks every page once in the window and writes to standard error the key of each text that does not fit.
  void LocalizeCheck() override;

  // ---- page changes (the panes' owner)
  void ShowPageView(QWidget* root) override;
  void RemovePageView(QWidget* root) override;
  void UpdateBeforeOperationPaneChanged(const OVOperationPane* pane) override;
  void UpdateAfterOperationPaneChanged(const OVOperationPane* pane) override;
  void AbortOperationPaneChanged(const OVOperationPane* pane) override;
  void UpdateControls();
  void UpdateSelectionPrinterInfo();
  OVOperationPane* Pane(OperationPaneIndex index) const;

  // ---- the window's buttons, keys and menu
  void ActNextBtn() override;
  void ActBackBtn() override;
  void ActEditBtn() override;
  void ActSkipBtn() override;
  void ActCancelBtn() override;
  void ActHelpBtn() override {}
  void WindowShouldClose() override;
  void QuitRequested() override;
  void WindowWillClose() override;
  void WindowDidEndSheet() override;

  // ---- the working indicator
  bool IsShowWorkerProgress() const;
  void ShowWorkerProgress();
  void HideWorkerProgress();

  // ---- the framework's callbacks through the controller's own bridge (framework threads)
  void OnInternalErrorWithInfoProperty(const OVEFWErrorProperty& property) override;

 private:
  using Handler = void (OVMainWindowController::*)(const platform::Notification&);

  void Observe(const char* name, Handler handler, const void* sender = nullptr);
  // Runs `task` on the main loop later, unless the controller has gone by then.
  void OnMainLoop(std::function<void()> task);
  // Runs `task` once on the main loop after `delay`, unless the controller has gone by then.
  void After(platform::Duration delay, std::function<void()> task);

  // ---- construction
  bool SetupUI() override;
  bool MakeViewControllers();
  void MakeOperations();
  void SetupHelpers();
  void BuildWindow();
  void MakeStepPaneCategories();
  void SetupButtonPane();
  void RegisterObservers();
  std::string FrameworkString(const char* key) const;
  std::string ResourcePath(const char* key) const;
  void ChangeOperation(OperationPaneIndex index);
  void FocusFirstKeyOwner();

  // ---- navigation handlers
  void NextViewAutoChanged(const platform::Notification&);
  void BackViewAutoChanged(const platform::Notification&);
  void CurrentViewAutoChangeFailed(const platform::Notification&);
  void SetupFailed(const platform::Notification&);
  void DoSetupAgainRequest(const platform::Notification&);
  void DoDiagnosisViewAutoChangeRequest(const platform::Notification&);
  void DoCablelessSetupViewAutoChangeRequest(const platform::Notification&);
  void NIFListSelectionChanged(const platform::Notification&);
  void SetDetailCompleted(const platform::Notification&);
  void RefreshControls(const platform::Notification&);
  void ChangeLicenseAgreementState(const platform::Notification&);
  void DoGetAcceptedViewPropertyRequest(const platform::Notification&);

  // ---- requests
  void DoFirstProbeRequest(const platform::Notification&);
  void DoReprobeRequest(const platform::Notification&);
  void DoGetDetailRequest(const platform::Notification&);
  void DoGetWirelessLANInfoRequest(const platform::Notification&);
  void DoSetDetailRequest(const platform::Notification&);
  void DoRebootPollingRequest(const platform::Notification&);
  void DoGetNetworkDiagnosisRequest(const platform::Notification&);
  void DoInputPasswordRequest(const platform::Notification&);
  void ShowInputPasswordPanelForTimer();
  void DoDriverSettingRequest(const platform::Notification&);
  void DoOpenMemoryCardRequest(const platform::Notification&);
  void DoSaveMCMountAppRequest(const platform::Notification&);
  void DoConfirmAutoSSIDSettingsRequest(const platform::Notification&);
  void DoConfirmConnectedMethodRequest(const platform::Notification&);
  void DoShowHelpRequest(const platform::Notification&) {}
  void DoPrinterDiagnosisRequest(const platform::Notification&);
  void DoCablelessSetupRequest(const platform::Notification&);
  void ExecuteCablelessSetupForTimer();
  void CablelessSetupCompleted(const platform::Notification&);
  void ProbeCompleteNotFound(const platform::Notification&);
  void DisableCurrentPage();

  // ---- closing
  void ConfirmCloseMessageEnded(int returnCode, bool fromApplication);
  void TerminateWithConfirmReturnCode(bool confirmed);
  void CloseWithConfirmReturnCode(bool confirmed);
  void TerminateVelvaneFramework();
  void TerminateFrameworkCompleted(const platform::Notification&);
  // Ends the program without a pending quit: the framework first.
  void TerminateWithoutPendingQuit();
  void ForceQuit();

  // ---- localisation check
  void LocalizeCheckForTimer(int pageID);
  bool CheckWindowControl(QWidget* control, const char* key);

  OVApplicationLink& m_application;
  Parts m_parts;
  std::unique_ptr<OVMainWindow> m_window;
  std::vector<std::unique_ptr<OVOperationPane>> m_objOperations;
  PageMap m_objViewControllers;
  platform::PropertyList m_objAcceptedViewProperty;
  bool m_bIsTerminateLater = false;
  // Once an unrecoverable error has begun ending the program, later ones add no second alert.
  bool m_bForceQuitStarted = false;
  std::vector<platform::Observation> m_observations;
  std::map<std::uint64_t, std::unique_ptr<platform::Timer>> m_timers;
  std::uint64_t m_lastTimer = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace netsetup
