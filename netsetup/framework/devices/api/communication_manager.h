// The framework's communication manager: starts the device communication manager, probes and filters devices, and
// hands their reports on. Until the device lane builds it, it keeps the lifecycle, expands paths and does nothing
// else.
#pragma once

#include "netsetup/devices/api/ecm.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"

class COVXmlElement;

class CEFWCommunicationManager : public CEFWManagerBase {
 public:
  ~CEFWCommunicationManager() override { Terminate(); }

  virtual void Initialize(COVEFW* fw, const COVXmlElement* /*element*/) {
    Terminate();
    COVThreadLock lock(getAccessSyncObject());
    if (!lock.Lock()) return;
    setFW(fw);
    setInitialize(true);
  }
  virtual void Terminate() {
    COVThreadLock lock(getAccessSyncObject());
    if (lock.Lock()) setInitialize(false);
  }
  virtual void Probe() {}
  virtual void StopProbe() {}
  virtual void SetCallbackNotification(bool /*on*/) {}
  virtual void SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& /*filter*/) {}
  // A leading "$(APP_DIR)", "$(DEFAULT_DIR)" or "$(LIBROOT_DIR)" expanded, back-slashes made slashes.
  virtual COVString GetPathString(const char* path) const { return m_OVECM.GetPathString(path); }

 private:
  COVECM m_OVECM;
};
