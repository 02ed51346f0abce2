/*
 * Starts the framework through its handle and finishes the setup when the framework reports that
 * it has started. That report may come on another thread, so it is passed to the main loop, where
 * the device list and the derived window's parts are built. One notification then gives the
 * result, for failure as well as success.
 */
#include "apps/netsetup/app/window_controller_core.h"

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/start_options.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

using platform::PropertyList;

// The alive flag is cleared first, so a completion that still waits in the main loop finds it
// false, or gone, and does not touch the controller.
MainWindowControllerCore::~MainWindowControllerCore() {
  *m_alive = false;
  StopHearingFramework();
  m_initializeObservation = {};
  // The model goes before the handle that it is registered with.
  m_objNIFList.reset();
  m_objOVEFWHandle.reset();
}

void MainWindowControllerCore::StopHearingFramework() {
  if (m_objOVEFWHandle) m_objOVEFWHandle->RemoveCallbackWithOwner(this);
}

bool MainWindowControllerCore::SetupWithOptions(const PropertyList& options) {
  // The framework tells its start on its own thread; the work moves to the main loop.
  m_initializeObservation =
      platform::Observation(OVInitializeFrameworkCompletedNotification, nullptr,
                            [this, alive = std::weak_ptr<bool>(m_alive)](const platform::Notification&) {
                              platform::RunLoop::Main()->Post([this, alive] {
                                if (const auto flag = alive.lock(); flag && *flag) InitializeFrameworkCompleted();
                              });
                            });
  for (const char* key : {"CablelessHelpPath", kCablelessManualSettingHelpPaths, "ModelName", "ScanSetting", "UI",
                          "CablelessTimeout1", "CablelessTimeout2"}) {
    if (const PropertyList* value = options.Find(key)) m_objOptionProperty.Set(key, *value);
  }
  if (const bool* local = options.Find<bool>(kLoadLocalStartOption)) m_bHasLocalStartingOptions = *local;
  // The observation above is already in place here, so a start that is reported during Create is
  // not missed.
  m_objOVEFWHandle = OVEFWHandle::Create(this, options, m_makeCore);
  return m_objOVEFWHandle != nullptr;
}

void MainWindowControllerCore::InitializeFrameworkCompleted() {
  bool started = OVEFWHandle::ErrorCode() == 0 && GetOVEFW() != nullptr;
  if (started) {
    // A model name from the start options wins; the framework's own data is asked only when there
    // is none.
    if (m_objOptionProperty.Find("ModelName") == nullptr) {
      COVString model;
      if (GetOVEFW()->GetDeviceProtertyFromXML("mn", model)) {
        m_objOptionProperty.Set("ModelName", PropertyList(StringFromCOVString(model)));
      }
    }
    m_objNIFList = OVEasyNIFList::Create(*m_objOVEFWHandle);
    started = m_objNIFList != nullptr && SetupUI();
  }
  PropertyList info;
  info.Set("Result", PropertyList(std::int64_t{started ? 0 : 1}));
  platform::NotificationCenter::Default().Post(OVSetupMainWindowControllerCompletedNotification, this, info);
}

}  // namespace netsetup
