// The screen sequence and the wizard's state. Until the sequence lane builds it, it keeps the lifecycle and the
// scanner flag only.
#pragma once

#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"

class COVXmlElement;

class CEFWAppSequenceManager : public CEFWManagerBase {
 public:
  ~CEFWAppSequenceManager() override { Terminate(); }

  virtual void Initialize(COVEFW* fw, _OVEFW_APPMODE /*mode*/, const COVXmlElement* /*element*/,
                          _OVEFW_CONNECTIONMODE /*connection*/) {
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
  virtual void SetSingleScanModel(bool single) { m_bSingleScanModel = single; }
  virtual bool IsSingleScanModel() const { return m_bSingleScanModel; }
  virtual void SetProbeTimeout(bool /*timedOut*/) {}

 private:
  bool m_bSingleScanModel = false;
};
