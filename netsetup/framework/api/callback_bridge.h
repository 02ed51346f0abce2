// The framework's callbacks as messages to a window-side observer: one operation per message, each with one record of
// named values. The observer implements what it wants; the rest do nothing. Messages arrive on framework threads,
// and the observer moves them to its main thread itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/base/api/lock.h"
#include "netsetup/framework/api/callback.h"

// A device record, as a value the observer may hand back to the framework while the call lasts.
using OVEFWNIFInfoObject = std::uintptr_t;

struct OVEFWErrorProperty {
  int Error = 0;
};

struct OVEFWProbeProperty {
  OVEFWNIFInfoObject NIFInfoObject = 0;
  std::string MACAddress;
  int ConnectType = 0;
  bool IsUnicast = false;
  bool NIFInfoUpdated = false;
};

// The completion of a device command.
struct OVEFWNIFInfoProperty {
  OVEFWNIFInfoObject NIFInfoObject = 0;
  std::string MACAddress;
  int ConnectType = 0;
  int Result = 0;
};

// The completion of a command that also tells how the device was reached.
struct OVEFWUnicastNIFInfoProperty : OVEFWNIFInfoProperty {
  bool IsUnicast = false;
};

struct OVEFWCablelessSetupProperty {
  std::optional<OVEFWNIFInfoObject> NIFInfoObject;  // only when a device took part
  int Result = 0;
  int ExitCode = 0;
};

struct OVEFWCablelessStepProperty {
  int Step = 0;
};

class IOVEFWCallbackObserver {
 public:
  virtual void OnInitializeWithResult(int /*result*/) {}
  virtual void OnTerminate() {}
  virtual void OnInternalErrorWithInfoProperty(const OVEFWErrorProperty&) {}
  virtual void OnProbeWithNIFInfoProperty(const OVEFWProbeProperty&) {}
  virtual void OnCheckUnicastWithNIFInfoProperty(const OVEFWUnicastNIFInfoProperty&) {}
  virtual void OnGetListInfoWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnGetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnGetWirelessLANInfoWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnCheckPasswordWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnSetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnRebootPollingWithNIFInfoProperty(const OVEFWUnicastNIFInfoProperty&) {}
  virtual void OnGetNetworkDiagnosisWithNIFInfoProperty(const OVEFWNIFInfoProperty&) {}
  virtual void OnExecuteCablelessSetupWithNIFInfoProperty(const OVEFWCablelessSetupProperty&) {}
  virtual void OnCablelessSetupProgressWithInfoProperty(const OVEFWCablelessStepProperty&) {}
  virtual void OnUpdateButtonsInCablelessSetup() {}

 protected:
  ~IOVEFWCallbackObserver() = default;
};

// A receiver of the framework that passes each callback on to one observer, which it does not own. Remove the bridge
// from the framework before destroying it; the observer must outlive the bridge.
class OVEFWCallbackBridge : public IOVEFWCallbackIF, public COVLockableObject {
 public:
  explicit OVEFWCallbackBridge(IOVEFWCallbackObserver* observer) : m_objObserver(observer) {}

  void OnInitialize(_OVEFW_RESULT result) override;
  void OnTerminate() override;
  void OnInternalError(_OVEFW_ERROR error) override;
  void OnProbe(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, bool isUnicast,
               bool nifInfoUpdated) override;
  void OnCheckUnicast(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, _OVEFW_RESULT result,
                      bool isUnicast) override;
  void OnGetListInfo(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, _OVEFW_RESULT result) override;
  void OnGetDetail(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, _OVEFW_RESULT result) override;
  void OnGetWirelessLANInfo(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                            _OVEFW_RESULT result) override;
  void OnCheckPassword(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                       _OVEFW_RESULT result) override;
  void OnSetDetail(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, _OVEFW_RESULT result) override;
  void OnRebootPolling(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, _OVEFW_RESULT result,
                       bool isUnicast) override;
  void OnGetNetworkDiagnosis(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                             _OVEFW_RESULT result) override;
  void OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo* nif, _OVEASYAPP_EXIT_CODE exitCode) override;
  void OnCablelessSetupProgress(_OVECS_STEP step) override;
  void OnUpdateButtonsInCablelessSetup() override;

 private:
  // Runs `send` under the bridge's own lock; nothing happens when it cannot be taken.
  template <class Send>
  void underLock(Send send);
  // Hands one property to one operation of the observer, under the lock.
  template <class Property>
  void send(void (IOVEFWCallbackObserver::*operation)(const Property&), const Property& property);

  IOVEFWCallbackObserver* m_objObserver;
};
