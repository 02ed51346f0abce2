// The cable-less wireless setup. Not built yet: it keeps the lifecycle and answers every other operation as a
// manager that is not initialised.
#pragma once

#include <map>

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
  virtual bool IsAvailable() const { ovefw::ThrowNotInitialized(); }
  virtual void SetSingleScannerModel(bool /*single*/) {}
  virtual _OVEFW_RESULT Execute(int /*openingTimeout*/, int /*operationTimeout*/) { ovefw::ThrowNotInitialized(); }
  virtual void Stop() { ovefw::ThrowNotInitialized(); }
  virtual _OVEFW_RESULT StopAsync() { ovefw::ThrowNotInitialized(); }
  virtual bool IsWLanUse5GHzFrequencyBand() const { ovefw::ThrowNotInitialized(); }
  virtual bool IsWLanUseWPASecurityInAdhoc() const { ovefw::ThrowNotInitialized(); }
  virtual bool IsWLanUseUnsupportedWEPKeyIndex() const { ovefw::ThrowNotInitialized(); }
  virtual bool GetStartupWLanInfo(std::map<COVString, COVString>& /*info*/) const { ovefw::ThrowNotInitialized(); }
  virtual bool GetCurrentWLanInfo(std::map<COVString, COVString>& /*info*/, bool /*refresh*/) {
    ovefw::ThrowNotInitialized();
  }
};
