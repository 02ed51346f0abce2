// The callback bridge. The device and cable-less callbacks hold the bridge's own lock while they send, so that an
// observer meets them one at a time; the framework's callback lock is already held around each, and comes first.
#include "netsetup/framework/api/callback_bridge.h"

#include "netsetup/framework/api/string_bridge.h"

namespace {

OVEFWNIFInfoObject Object(COVEFWNIFInfo* nif) { return reinterpret_cast<OVEFWNIFInfoObject>(nif); }

OVEFWNIFInfoProperty Completion(COVEFWNIFInfo* nif, const COVString& mac, _OVEFW_CONNECT_TYPE type,
                                _OVEFW_RESULT result) {
  return {.NIFInfoObject = Object(nif), .MACAddress = StringFromCOVString(mac), .ConnectType = type, .Result = result};
}

OVEFWUnicastNIFInfoProperty UnicastCompletion(COVEFWNIFInfo* nif, const COVString& mac, _OVEFW_CONNECT_TYPE type,
                                              _OVEFW_RESULT result, bool isUnicast) {
  OVEFWUnicastNIFInfoProperty property;
  static_cast<OVEFWNIFInfoProperty&>(property) = Completion(nif, mac, type, result);
  property.IsUnicast = isUnicast;
  return property;
}

}  // namespace

template <class Send>
void OVEFWCallbackBridge::underLock(Send send) {
  COVThreadLock lock(&Sync());
  if (!lock.Lock() || m_objObserver == nullptr) return;
  send(*m_objObserver);
}

template <class Property>
void OVEFWCallbackBridge::send(void (IOVEFWCallbackObserver::*operation)(const Property&), const Property& property) {
  underLock([&](IOVEFWCallbackObserver& observer) { (observer.*operation)(property); });
}

void OVEFWCallbackBridge::OnInitialize(_OVEFW_RESULT result) {
  if (m_objObserver != nullptr) m_objObserver->OnInitializeWithResult(result);
}

void OVEFWCallbackBridge::OnTerminate() {
  if (m_objObserver != nullptr) m_objObserver->OnTerminate();
}

void OVEFWCallbackBridge::OnInternalError(_OVEFW_ERROR error) {
  if (m_objObserver != nullptr) m_objObserver->OnInternalErrorWithInfoProperty({.Error = error});
}

void OVEFWCallbackBridge::OnProbe(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType, bool isUnicast,
                                  bool nifInfoUpdated) {
  send(&IOVEFWCallbackObserver::OnProbeWithNIFInfoProperty, OVEFWProbeProperty{.NIFInfoObject = Object(nif),
                                                                               .MACAddress = StringFromCOVString(mac),
                                                                               .ConnectType = connectType,
                                                                               .IsUnicast = isUnicast,
                                                                               .NIFInfoUpdated = nifInfoUpdated});
}

void OVEFWCallbackBridge::OnCheckUnicast(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                         _OVEFW_RESULT result, bool isUnicast) {
  send(&IOVEFWCallbackObserver::OnCheckUnicastWithNIFInfoProperty,
       UnicastCompletion(nif, mac, connectType, result, isUnicast));
}

void OVEFWCallbackBridge::OnGetListInfo(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                        _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnGetListInfoWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnGetDetail(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                      _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnGetDetailWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnGetWirelessLANInfo(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                               _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnGetWirelessLANInfoWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnCheckPassword(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                          _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnCheckPasswordWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnSetDetail(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                      _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnSetDetailWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnRebootPolling(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                          _OVEFW_RESULT result, bool isUnicast) {
  send(&IOVEFWCallbackObserver::OnRebootPollingWithNIFInfoProperty,
       UnicastCompletion(nif, mac, connectType, result, isUnicast));
}

void OVEFWCallbackBridge::OnGetNetworkDiagnosis(COVEFWNIFInfo* nif, COVString mac, _OVEFW_CONNECT_TYPE connectType,
                                                _OVEFW_RESULT result) {
  send(&IOVEFWCallbackObserver::OnGetNetworkDiagnosisWithNIFInfoProperty, Completion(nif, mac, connectType, result));
}

void OVEFWCallbackBridge::OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo* nif,
                                                  _OVEASYAPP_EXIT_CODE exitCode) {
  underLock([&](IOVEFWCallbackObserver& observer) {
    OVEFWCablelessSetupProperty property{.Result = result, .ExitCode = exitCode};
    if (nif != nullptr) property.NIFInfoObject = Object(nif);
    observer.OnExecuteCablelessSetupWithNIFInfoProperty(property);
  });
}

void OVEFWCallbackBridge::OnCablelessSetupProgress(_OVECS_STEP step) {
  send(&IOVEFWCallbackObserver::OnCablelessSetupProgressWithInfoProperty, OVEFWCablelessStepProperty{.Step = step});
}

void OVEFWCallbackBridge::OnUpdateButtonsInCablelessSetup() {
  underLock([](IOVEFWCallbackObserver& observer) { observer.OnUpdateButtonsInCablelessSetup(); });
}
