// The part of the wizard's window controller that needs no window: it owns the framework handle and, once the
// framework has started, the device list model, and it keeps the program's return code. The window derives from it.
#pragma once

#include <memory>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {

class OVEasyAppDelegate;

class MainWindowControllerCore : public IOVEFWCallbackObserver {
 public:
  // The framework core that the handle makes; tests give a scripted one.
  explicit MainWindowControllerCore(OVEFWHandle::CoreFactory makeCore = {}) : m_makeCore(std::move(makeCore)) {}
  virtual ~MainWindowControllerCore();

  // Starts the framework with the start options; false when the handle could not be made (OVEFWHandle::ErrorCode
  // says why). Once the framework has started, OVSetupMainWindowControllerCompletedNotification follows on the main
  // loop with "Result" 0, or 1 when it could not.
  bool SetupWithOptions(const platform::PropertyList& options);

  COVEFW* GetOVEFW() const { return m_objOVEFWHandle ? m_objOVEFWHandle->GetOVEFW() : nullptr; }
  OVEFWHandle* GetOVEFWHandle() const { return m_objOVEFWHandle.get(); }
  OVEasyNIFList* NIFList() const { return m_objNIFList.get(); }
  int ExitStatus() const { return m_iExitStatus; }
  const platform::PropertyList& OptionProperty() const { return m_objOptionProperty; }
  bool HasLocalStartingOptions() const { return m_bHasLocalStartingOptions; }

  // Shows the wizard; the window's own class does.
  virtual void ShowWindow() = 0;
  // What the application's quit asks of the window: whether there is one, whether it is on the screen (shown or in
  // the dock), whether it may close now, and to carry out a quit that the application then waits for.
  virtual bool HasWindow() const { return false; }
  virtual bool IsWindowOnScreen() const { return false; }
  virtual bool ShouldClose() { return true; }
  virtual void QuitRequestWithApplicationDelegate(OVEasyAppDelegate& /*delegate*/) {}
  // The translators' walk over every page, once the window is shown.
  virtual void LocalizeCheck() {}

 protected:
  // Takes the controller's own bridge out of the framework: once this returns, no callback reaches the controller,
  // and none is under way. The window calls it first thing as it goes, before any part of it does, since the
  // framework's threads could otherwise still reach an object half destroyed.
  void StopHearingFramework();
  void SetExitStatus(int status) { m_iExitStatus = status; }
  // On the main loop, once the framework has told its start; builds what the pages need.
  virtual void InitializeFrameworkCompleted();
  // Then, with the framework started and the device list made: what the window builds on them. False when a part of
  // it cannot be made, and the start fails.
  virtual bool SetupUI() { return true; }

 private:
  OVEFWHandle::CoreFactory m_makeCore;
  std::unique_ptr<OVEFWHandle> m_objOVEFWHandle;
  std::unique_ptr<OVEasyNIFList> m_objNIFList;
  platform::PropertyList m_objOptionProperty;
  int m_iExitStatus = -1;
  bool m_bHasLocalStartingOptions = false;
  platform::Observation m_initializeObservation;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace netsetup
