// The device chosen for setup and its commands. Until the device lane builds it, it keeps the lifecycle only.
#pragma once

#include "netsetup/framework/api/manager_base.h"

class COVXmlElement;

class CEFWTargetNIFInfoManager : public CEFWManagerBase {
 public:
  ~CEFWTargetNIFInfoManager() override { Terminate(); }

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
  virtual void ClearTargetNIFInfo() {}
};
