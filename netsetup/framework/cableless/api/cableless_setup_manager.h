// The cable-less wireless setup. Not built yet: it keeps the lifecycle only.
#pragma once

#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"

class COVXmlElement;

class CEFWCablelessSetupManager : public CEFWManagerBase {
 public:
  ~CEFWCablelessSetupManager() override { Terminate(); }

  virtual void Initialize(COVEFW* fw, const COVXmlElement* /*element*/, _OVEFW_CONNECTIONMODE /*connection*/) {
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
  // Whether a cable-less setup is under way on the manager's thread; none runs until the manager is built.
  virtual bool IsStarted() const { return false; }
};
