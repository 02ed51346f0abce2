// The one owner of the setup framework in the program. It checks the start options, starts the framework on the
// framework's own thread, turns the framework's later answer to the start into one error code for the whole process,
// and keeps the bridges through which the window controller and the device list hear the framework.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "netsetup/framework/api/callback_bridge.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "platform/core/api/property_list.h"

namespace netsetup {

// The handle's error codes, beside the framework's own results, which pass through.
enum : int {
  kHandleInvalidOption = 11,  // "InvalidKey" or "CheckResult" in the error information says which
  kHandleNotStarted = 16,     // set-up began and got no further, or the owner could not be registered
  kHandleNoResult = 18,
};

class OVEFWHandle final : public IOVEFWCallbackObserver {
 public:
  // Makes the framework. Tests give a scripted one; the program takes the real one.
  using CoreFactory = std::function<std::unique_ptr<COVEFW>()>;

  // Null when the options are refused or the framework cannot start its thread; ErrorCode() then says why. The owner
  // hears the framework's callbacks once the start has succeeded; it must outlive the handle, or, when it owns the
  // handle, take its bridge out (RemoveCallbackWithOwner) before any part of it goes.
  static std::unique_ptr<OVEFWHandle> Create(IOVEFWCallbackObserver* owner, const platform::PropertyList& options,
                                             CoreFactory makeCore = {});
  ~OVEFWHandle();
  OVEFWHandle(const OVEFWHandle&) = delete;
  OVEFWHandle& operator=(const OVEFWHandle&) = delete;

  // The process's error code and its details ("InvalidKey", "CheckResult"); details are only ever added.
  static int ErrorCode();
  static platform::PropertyList ErrorInfo();

  COVEFW* GetOVEFW() const { return m_poOVEFW.get(); }

  // A bridge of its own for the observer, added to the framework's receivers; an observer may be added twice.
  bool AddCallbackWithOwner(IOVEFWCallbackObserver* observer);
  // The first bridge of the observer, taken from the framework and deleted; nothing when there is none.
  void RemoveCallbackWithOwner(IOVEFWCallbackObserver* observer);
  // Unregisters every bridge and asks the framework to shut down; true when it began to.
  bool Terminate();

  // What the handle's own bridge hears. The answer to the start is handled, and OVInitializeFrameworkCompleted-
  // Notification posted, on the main loop.
  void OnInitializeWithResult(int result) override;
  void OnTerminate() override;
  void OnInternalErrorWithInfoProperty(const OVEFWErrorProperty& property) override;

 private:
  OVEFWHandle(IOVEFWCallbackObserver* owner, CoreFactory makeCore);
  bool CheckOptions(const platform::PropertyList& options);
  bool SetupWithOptions(const platform::PropertyList& options);
  // On the main loop: the framework's answer to the start.
  void InitializeCompleted(int result);

  IOVEFWCallbackObserver* m_objOwner;
  CoreFactory m_makeCore;
  struct Registration {
    IOVEFWCallbackObserver* observer;
    std::unique_ptr<OVEFWCallbackBridge> bridge;
  };
  std::list<Registration> m_objCallbackList;  // in order of addition
  std::optional<platform::PropertyList> m_objOptions;
  std::atomic<bool> m_bIsInitialized = false;
  // Declared before the core, so that the core, which may still call them while it goes, goes first.
  std::unique_ptr<OVEFWCallbackBridge> m_poOVEFWCallbackCocoaBridge;
  std::unique_ptr<OVEFWStringProviderBridge> m_poOVEFWStringProviderCocoaBridge;
  std::unique_ptr<COVEFW> m_poOVEFW;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The device that the user chose in `core`: null without a framework, as before it starts or after it went, or
// without a choice.
inline const COVEFWNIFInfo* ChosenDevice(const COVEFW* core) {
  return core != nullptr ? core->GetTargetNIFInfo() : nullptr;
}

}  // namespace netsetup
