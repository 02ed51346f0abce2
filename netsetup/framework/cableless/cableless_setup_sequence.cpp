// What the cable-less setup manager's thread runs: check the computer's network, move onto the device's setup
// network, find the device there, hand it the home network, lock it, move back, and wait until it answers on its new
// network. Every step ends the run with a result of its own; the end gives the device communication manager's reports
// back, restores the computer's network when it is still on the setup network, and reports.
#include <list>
#include <string>
#include <thread>

#include "net/base/api/mac_address.h"
#include "netsetup/base/api/trace.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/system.h"

namespace {

constexpr const char* kSource = "EFWCablelessSetupManager";

// The function set of the configuration protocol that the device commands run in; the commands are its packet lists.
constexpr const char* kFunctionSet = "SingleSocketFunction";
constexpr const char* kProbeName = "CablelessSetupProbe";
constexpr const char* kGetSimpleAPInfo = "CablelessGetSimpleAPInfo";
constexpr const char* kUnlock = "CablelessSetupUnlock";
constexpr const char* kLock = "CablelessSetupLock";
constexpr const char* kSetWirelessLAN = "CablelessSetupSetDetailWirelessLAN";
constexpr const char* kSetStorage = "CablelessSetupSetDetailStorage";

// Where the probe answer and the device's settings lie in its record.
constexpr const char* kProbeResult = "OVPC.07_0000";
constexpr const char* kHardwareType = "OVPC.07_0000.HardwareType";
constexpr const char* kSetupType = "OVPC.07_0000.CablelessSetupType";
constexpr const char* kCapability = "OVPC.07_0000.CablelessSetupCapability";
constexpr const char* kAPSSID = "OVPC.07_0030.SSID";
constexpr const char* kAPSupportClients = "OVPC.07_0030.SupportClientCount";
constexpr const char* kAPClients = "OVPC.07_0030.ClientCount";
constexpr const char* kAPSecurityMode = "OVPC.07_0030.SecurityMode";
constexpr const char* kAPPassword = "OVPC.07_0030.SecurityPassword";
constexpr const char* kSTAMode = "OVPC.07_0010.STAMode";
constexpr const char* kChannel = "OVPC.07_0010.Channel";
constexpr const char* kSSID = "OVPC.07_0010.SSID";
constexpr const char* kSecurityMode = "OVPC.07_0010.SecurityMode";
constexpr const char* kSecurityPassword = "OVPC.07_0010.SecurityPassword";
constexpr const char* kEnableShared = "OVPC.07_0020.EnableShared";
constexpr const char* kStorageReserved = "OVPC.07_0020.Reserved";
constexpr const char* kLockMode = "OVPC.LockMode";
constexpr const char* kLockTimeout = "OVPC.LockTimeout";
// The device number goes into the datagram's header from the protocol's key property.
constexpr const char* kDeviceNumber = "OVPC.DeviceNumber";
constexpr const char* kMACAddress = "MACAddress";

constexpr std::uint16_t kProbeBusy = 0x3000;
constexpr std::uint16_t kProbeSeveralClients = 0x7000;
constexpr std::uint16_t kCapabilitySharedStorage = 0x1;
constexpr std::uint16_t kCapabilityAccessPoint = 0x2;
// Sent during the commands that carry the home network, so that their data goes protected with the session's key.
constexpr std::uint8_t kSetupDeviceNumber = 128;
constexpr std::uint8_t kLockModeUnlock = 240;
constexpr std::uint8_t kLockModeApply = 1;
constexpr std::uint16_t kLockTimeoutSeconds = 60;
constexpr std::uint8_t kSetupChannel = 11;
constexpr std::int32_t kAPSecurityWPA2 = 4;

constexpr int kRetryPause = 30000;
constexpr int kReplyWindow = 8000;
constexpr int kAddressWaitSingleScanner = 180000;
constexpr int kAddressWait = 240000;
constexpr int kProbeLimit = 300000;
constexpr int kOpeningLimit = 30000;
constexpr int kOperationLimit = 270000;
constexpr int kAccessPointConnection = 240000;
constexpr int kChangeAttempts = 3;
constexpr int kPollRepetitions = 6;
constexpr std::int32_t kFirstOSWithBindAddress = 101099;

// How a device command's result becomes the run's.
_OVECS_RESULT MapCommand(_OVECM_RESULT result) {
  switch (result) {
    case OVECM_RESULT_SUCCESS: return OVECS_RESULT_SUCCESS;
    case OVECM_RESULT_COMMUNICATION: return OVECS_RESULT_COMMUNICATION;
    case OVECM_RESULT_DEVICE_ERROR: return OVECS_RESULT_DEVICE_ERROR;
    case OVECM_RESULT_TIMEOUT: return OVECS_RESULT_TIMEOUT;
    case OVECM_RESULT_STOPPED: return OVECS_RESULT_STOPPED;
    default: return OVECS_RESULT_INTERNAL;
  }
}

_OVECS_RESULT MapPolling(_OVECM_RESULT result) {
  switch (result) {
    case OVECM_RESULT_SUCCESS: return OVECS_RESULT_SUCCESS;
    case OVECM_RESULT_COMMUNICATION: return OVECS_RESULT_COMMUNICATION;
    case OVECM_RESULT_TIMEOUT: return OVECS_RESULT_NOT_BACK;
    case OVECM_RESULT_STOPPED: return OVECS_RESULT_STOPPED;
    default: return OVECS_RESULT_INTERNAL;
  }
}

// Ends the run with a result: thrown to the end of the sequence.
struct Ending {
  _OVECS_RESULT result;
};
[[noreturn]] void EndWith(_OVECS_RESULT result) { throw Ending{result}; }
void EndUnless(_OVECS_RESULT result) {
  if (result != OVECS_RESULT_SUCCESS) EndWith(result);
}

std::string Text(const COVString& text) { return std::string(text.View()); }

// Lays the lock mode and its time limit on the record for the next lock command; false if the record has no room.
bool SetLockRequest(COVEFWNIFInfo& record, std::uint8_t lockMode) {
  COVProperty* mode = record.GetProperty(kLockMode, true);
  COVProperty* timeout = record.GetProperty(kLockTimeout, true);
  if (mode == nullptr || timeout == nullptr) return false;
  mode->Set(lockMode);
  timeout->Set(kLockTimeoutSeconds);
  return true;
}

}  // namespace

// --- the run ---

bool CEFWCablelessSetupManager::stopRequested() const {
  if (!IsRequestEnd()) return false;
  COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0, "OVECS_CHECK_USER_STOP_AND_THROW_EXCEPTION");
  return true;
}

void CEFWCablelessSetupManager::OnThread(void*) {
  m_RunThread = std::this_thread::get_id();
  // Every step of the run ends at a stop, each wait included: the person may stop it from its start to its end,
  // rather than sit out minutes of a search for a device that is not there.
  if (!IsRequestEnd()) {
    m_bCanDoStop = true;
    callOnUpdateButtonsInCablelessSetup();
  }
  _OVECS_RESULT result = OVECS_RESULT_INTERNAL;
  COVEFWNIFInfo* record = nullptr;
  bool serious = false;
  bool locked = false;
  try {
    result = sequence(record, serious, locked);
  } catch (const Ending& ending) {
    result = ending.result;
  } catch (EOVException* thrown) {
    net::Succeeds([&] { thrown->Destroy(); });
    result = OVECS_RESULT_INTERNAL;
  } catch (...) {
    result = OVECS_RESULT_INTERNAL;
  }
  try {
    if (!finalizeCablelessSetupProcess(serious)) result = OVECS_RESULT_INTERNAL;
  } catch (...) {
    result = OVECS_RESULT_INTERNAL;
  }
  if (m_bUserStop) result = OVECS_RESULT_STOPPED;
  if (m_bCanDoStop.exchange(false)) callOnUpdateButtonsInCablelessSetup();

  _OVEASYAPP_EXIT_CODE code = OVEASYAPP_EXIT_SUCCESS;
  if (result == OVECS_RESULT_SUCCESS) {
    callOnCablelessSetupProgress(OVECS_STEP_SUCCEEDED);
  } else if (m_eConnectionType == 10) {
    code = OVEASYAPP_EXIT_DEVICE_FAILED;
  } else if (serious) {
    code = locked ? OVEASYAPP_EXIT_WIFI_LOST_LOCKED : OVEASYAPP_EXIT_WIFI_LOST;
  } else {
    switch (static_cast<int>(result)) {
      case 4:
      case 13:
      case 15:
      case 16:
      case 17:
      case 18:
      case 19: code = OVEASYAPP_EXIT_FAILED; break;
      default: code = OVEASYAPP_EXIT_DEVICE_FAILED; break;
    }
  }
  callOnExecuteCablelessSetup(result, record, code);
  m_RunThread = std::thread::id();
}

_OVECS_RESULT CEFWCablelessSetupManager::sequence(COVEFWNIFInfo*& record, bool& serious, bool& locked) {
  const _OVEFW_CONNECTIONMODE type = m_eConnectionType;
  const bool accessPoint = cableless::IsAccessPointType(type);
  const auto stopCheck = [this] {
    if (stopRequested()) EndWith(OVECS_RESULT_STOPPED);
  };

  stopCheck();
  callOnCablelessSetupProgress(OVECS_STEP_STARTED);
  if (!initializeCablelessSetupProcess()) EndWith(OVECS_RESULT_INTERNAL);
  stopCheck();

  // The network information carries the home network's key from the change to the device: it is wiped on every
  // way out of the run.
  struct Secrets {
    _EFWCSH_WLANINFO info{};
    _EFWCSH_WLANSETUPINFO accessPoint{};
    ~Secrets() {
      cableless::Wipe(info);
      cableless::Wipe(accessPoint);
    }
  } secrets;
  _EFWCSH_WLANINFO& info = secrets.info;
  if (accessPoint) {
    info.eSTAMode = 3;
  } else {
    if (!getCurrentWirelessLANInfo(&info, false)) EndWith(OVECS_RESULT_WLAN_INFO);
    stopCheck();
    if (info.uiErrorFlags != 0) EndWith(OVECS_RESULT_WLAN_UNUSABLE);
    stopCheck();
  }
  callOnCablelessSetupProgress(OVECS_STEP_NETWORK_CHECKED);

  COVEFWDeviceFilterInfo filter;
  getFW()->GetCommunicationManager()->GetDisplayDeviceFilter(filter);
  if (!filter.IsEnableHardwareTypeFiltering()) filter.SetHardwareTypeFilter("00000000");
  const std::string hardwareType = Text(filter.GetHardwareTypeFilter());

  if (!accessPoint) cableless::Wipe(info);
  EndUnless(changeWirelessLANConnectionWithRetry(hardwareType.c_str(), &serious, accessPoint ? nullptr : &info));
  stopCheck();
  if (type == 5 || type == 6 || (type == 10 && m_bSingleScannerModel)) {
    callOnCablelessSetupProgress(OVECS_STEP_NETWORK_CHANGED);
  }

  _EFWCSH_IPADDRESSINFO usable{};
  if (!getUsableIPAddressInfo(&usable, m_bSingleScannerModel ? kAddressWaitSingleScanner : kAddressWait)) {
    EndWith(OVECS_RESULT_NO_ADDRESS);
  }
  stopCheck();
  callOnCablelessSetupProgress(OVECS_STEP_ADDRESS_OBTAINED);
  callOnCablelessSetupProgress(OVECS_STEP_PROBING);

  const bool twoProbes = cableless::IsTwoProbeType(type);
  const std::uint32_t wantedType = filter.GetHardwareTypeFilterUInt32();
  const int firstLimit = twoProbes ? (m_nWACOpeningTimeout > 0 ? m_nWACOpeningTimeout : kOpeningLimit) : kProbeLimit;
  _OVECS_RESULT probed = probeTargetDevice(usable, record, wantedType, firstLimit);
  if (probed != OVECS_RESULT_SUCCESS) {
    if (!twoProbes) EndWith(probed);
    // A stop asked for during the first probe ends the run here, rather than after a second probe of minutes.
    if (IsRequestEnd()) EndWith(OVECS_RESULT_STOPPED);
    callOnCablelessSetupProgress(OVECS_STEP_NETWORK_CHANGED);
    probed = probeTargetDevice(usable, record, wantedType,
                               m_nWACOperationTimeout > 0 ? m_nWACOperationTimeout : kOperationLimit);
    EndUnless(probed);
  }
  stopCheck();

  if (accessPoint) {
    EndUnless(getSimpleAPInfoTargetDevice(*record, secrets.accessPoint));
    stopCheck();
  }
  EndUnless(unlockTargetDevice(*record));
  stopCheck();
  if (getFW()->SetTargetNIFInfo(Text(record->GetMACAddress()).c_str()) != OVEFW_RESULT_SUCCESS) {
    EndWith(OVECS_RESULT_INTERNAL);
  }
  stopCheck();
  callOnCablelessSetupProgress(OVECS_STEP_DEVICE_UNLOCKED);
  EndUnless(setDetailTargetDevice(*record, info));
  cableless::Wipe(info);
  stopCheck();
  EndUnless(lockTargetDevice(*record));
  stopCheck();
  locked = true;
  callOnCablelessSetupProgress(OVECS_STEP_DEVICE_LOCKED);

  const bool bindAddress = platform::OSVersion() > kFirstOSWithBindAddress;
  _EFWCSH_IPADDRESSINFO before{};
  if (bindAddress && !getCurrentIPAddressInfo(&before, 0)) EndWith(OVECS_RESULT_NOT_BACK);

  if (accessPoint) {
    bool userCancel = false;
    if (!createWirelessLANConnection(&secrets.accessPoint, kAccessPointConnection, &userCancel, true, true)) {
      EndWith(userCancel ? OVECS_RESULT_STOPPED : OVECS_RESULT_RESTORE_FAILED);
    }
  } else if (!restoreWirelessLANConnection(&serious)) {
    EndWith(OVECS_RESULT_RESTORE_FAILED);
  }
  cableless::Wipe(secrets.accessPoint);
  callOnCablelessSetupProgress(OVECS_STEP_NETWORK_RESTORED);
  callOnCablelessSetupProgress(OVECS_STEP_POLLING);

  COVVariant macValue;
  if (!record->GetPropertyValue(kMACAddress, macValue)) EndWith(OVECS_RESULT_NOT_BACK);
  COVMACAddress mac1;
  mac1.SetAddress(Text(macValue.ToString()).c_str());
  COVMACAddress mac2 = mac1;
  mac2.GetAddressBytes()[0] |= 0x02;
  mac2.GetAddressBytes()[4] = static_cast<std::uint8_t>(mac2.GetAddressBytes()[4] + 0x80);

  _EFWCSH_IPADDRESSINFO* bind = nullptr;
  if (bindAddress) {
    const platform::Deadline deadline(std::chrono::seconds(20));
    for (;;) {
      cableless::Wipe(usable);
      const bool read = getCurrentIPAddressInfo(&usable, 1);
      if ((read && std::string(usable.szIPAddress) != before.szIPAddress) || deadline.Passed()) break;
      COVThread::Sleep(2000);
    }
    if (usable.szIPAddress[0] != '\0' && usable.szSubnetMask[0] != '\0') bind = &usable;
  }

  _OVECS_RESULT polled = rebootPollingTargetDevice(bind, *record, true);
  if (polled != OVECS_RESULT_SUCCESS) {
    if (!accessPoint) EndWith(polled);
    // A device on its own access point may answer under the address of its access-point side.
    for (int repetition = 0; repetition < kPollRepetitions && polled != OVECS_RESULT_SUCCESS; ++repetition) {
      for (const COVMACAddress* mac : {&mac2, &mac1}) {
        stopCheck();
        const COVString text = mac->GetAddressString(nullptr, true);
        record->SetPropertyString(kMACAddress, Text(text).c_str());
        record->SetMACAddress(Text(text).c_str());
        polled = rebootPollingTargetDevice(bind, *record, false);
        if (polled == OVECS_RESULT_SUCCESS) break;
      }
    }
    EndUnless(polled);
    // The chosen device is looked up by its address on every use: once it answered under another one, it is chosen
    // again by that, or the wizard would find no device after the setup.
    if (getFW()->SetTargetNIFInfo(Text(record->GetMACAddress()).c_str()) != OVEFW_RESULT_SUCCESS) {
      EndWith(OVECS_RESULT_INTERNAL);
    }
  }
  return OVECS_RESULT_SUCCESS;
}

// --- taking the device communication manager over and giving it back ---

bool CEFWCablelessSetupManager::initializeCablelessSetupProcess() {
  try {
    CEFWCommunicationManager* communication = getFW()->GetCommunicationManager();
    communication->RemoveAllNIFInfo();
    if (!communication->GetOVECMLibraryInstance()->SetCallbackIF(this)) {
      COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                            "CEFWCablelessSetupManager::initializeCablelessSetupProcess(): SetCallbackIF error!");
      return false;
    }
    return true;
  } catch (EOVException* thrown) {
    net::Succeeds([&] { thrown->Destroy(); });
    return false;
  } catch (...) {
    return false;
  }
}

bool CEFWCablelessSetupManager::finalizeCablelessSetupProcess(bool& serious) {
  bool answer = true;
  COVECM* manager = ecm();
  if (manager->IsRunningProbeProcess()) manager->StopProbe();
  IEFWCablelessSetupHelperIF* helper = m_pActiveHelper.load();
  if (helper != nullptr && helper->IsWirelessLANConnectionChanged() && !serious) {
    if (!restoreWirelessLANConnection(&serious)) {
      COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                            "CEFWCablelessSetupManager::finalizeCablelessSetupProcess(): second restore error!");
      answer = false;
    }
  }
  if (!manager->SetCallbackIF(getFW()->GetCommunicationManager())) {
    COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                          "CEFWCablelessSetupManager::finalizeCablelessSetupProcess(): SetCallbackIF error!");
    answer = false;
  }
  return answer;
}

// --- the network change ---

_OVECS_RESULT CEFWCablelessSetupManager::changeWirelessLANConnectionWithRetry(const char* hardwareType, bool* serious,
                                                                              _EFWCSH_WLANINFO* info) {
  if (!renew(m_RetryWait)) return OVECS_RESULT_INTERNAL;
  struct DropOnLeave {
    CEFWCablelessSetupManager& manager;
    ~DropOnLeave() { drop(manager.m_RetryWait); }
  } dropOnLeave{*this};

  bool adhocExists = false;
  for (int attempt = 1;; ++attempt) {
    if (changeWirelessLANConnection(hardwareType, &adhocExists, serious, info)) return OVECS_RESULT_SUCCESS;
    if (!adhocExists) break;
    if (stopRequested()) return OVECS_RESULT_STOPPED;
    if (attempt == kChangeAttempts) return OVECS_RESULT_CHANGE_RETRIES;
    // An ad hoc network of another setup may still be in the air; it goes away within a while.
    const int waited = wait(m_RetryWait, kRetryPause);
    if (waited == 0) return OVECS_RESULT_STOPPED;
    if (waited != 1) return OVECS_RESULT_INTERNAL;
    if (stopRequested()) return OVECS_RESULT_STOPPED;
  }
  if (info != nullptr && info->uiErrorFlags != 0) {
    return (info->uiErrorFlags & EFWCSH_ERROR_PASSWORD_REQUEST) != 0 ? OVECS_RESULT_STOPPED : OVECS_RESULT_WLAN_INFO;
  }
  return OVECS_RESULT_CHANGE_FAILED;
}

// --- finding the device ---

_OVECS_RESULT CEFWCablelessSetupManager::probeTargetDevice(const _EFWCSH_IPADDRESSINFO& address, COVEFWNIFInfo*& record,
                                                           std::uint32_t hardwareType, int timeout) {
  struct DropOnLeave {
    CEFWCablelessSetupManager& manager;
    ~DropOnLeave() {
      drop(manager.m_ProbeWait);
      drop(manager.m_ProbeReplyWait);
    }
  } dropOnLeave{*this};
  if (!renew(m_ProbeWait) || !renew(m_ProbeReplyWait)) return OVECS_RESULT_INTERNAL;
  // A stop that came before the semaphores were there released nothing: it is seen here instead.
  if (stopRequested()) return OVECS_RESULT_STOPPED;

  OVECMOptionMap options;
  options["Option.Probe.ModuleInstanceName"] = kProbeName;
  options["Option.Probe.EnableBindAddress"] = "true";
  options["Option.BindAddress.1.OVMDSockModulePath"] = "OVPC.UDP";
  options["Option.BindAddress.1.IPAddress"] = address.szIPAddress;
  options["Option.BindAddress.1.SubNetmask"] = address.szSubnetMask;
  options["Option.Probe.PacketListName"] = kProbeName;
  options["Option.Probe.OmitGetMoreInfo"] = "true";
  CEFWCommunicationManager* communication = getFW()->GetCommunicationManager();
  COVECM* manager = communication->GetOVECMLibraryInstance();
  if (manager->Probe(OVECM_PROBE_CONNECT_TYPE_LAN, &options) != OVECM_RESULT_SUCCESS) return OVECS_RESULT_INTERNAL;

  const int answered = wait(m_ProbeWait, timeout);
  if (answered == 1) return OVECS_RESULT_NO_DEVICE;
  if (answered != 0) return OVECS_RESULT_INTERNAL;
  if (stopRequested()) return OVECS_RESULT_STOPPED;
  // Further devices may still answer in a short window; only Stop ends it early.
  const int window = wait(m_ProbeReplyWait, kReplyWindow);
  if (window == 0) return OVECS_RESULT_STOPPED;
  if (window != 1) return OVECS_RESULT_INTERNAL;
  if (stopRequested()) return OVECS_RESULT_STOPPED;
  manager->StopProbe();
  if (stopRequested()) return OVECS_RESULT_STOPPED;

  std::list<COVString> macs;
  communication->GetProbeNIFInfoMACAddressList(macs);
  if (macs.size() > 1) return OVECS_RESULT_MULTIPLE_DEVICES;
  if (macs.empty()) return OVECS_RESULT_INTERNAL;
  record = communication->GetNIFInfo(Text(macs.front()).c_str());
  if (record == nullptr) return OVECS_RESULT_INTERNAL;

  const COVProperty* probeResult = record->GetConstProperty(kProbeResult);
  if (probeResult == nullptr) return OVECS_RESULT_INTERNAL;
  switch (probeResult->ToUShort(0xFFFF)) {
    case 0: break;
    case kProbeBusy: return OVECS_RESULT_DEVICE_BUSY;
    case kProbeSeveralClients: return OVECS_RESULT_SEVERAL_CLIENTS;
    default: return OVECS_RESULT_COMMUNICATION;
  }
  const COVProperty* found = record->GetConstProperty(kHardwareType);
  if (found == nullptr) return OVECS_RESULT_INTERNAL;
  if (found->ToULong(0) != hardwareType) return OVECS_RESULT_NO_DEVICE;
  const COVProperty* setupType = record->GetConstProperty(kSetupType);
  if (setupType == nullptr) return OVECS_RESULT_INTERNAL;
  unsigned short supported = 0;
  getFW()->GetSupportCablelessTypeVersion(supported);
  if (setupType->ToUShort(0xFFFF) > supported) return OVECS_RESULT_NEWER_SETUP_TYPE;
  return OVECS_RESULT_SUCCESS;
}

// --- the device's commands ---

_OVECM_RESULT CEFWCablelessSetupManager::runOnRecord(COVEFWNIFInfo& record,
                                                     const std::function<_OVECM_RESULT()>& command) {
  {
    const std::lock_guard lock(m_RecordSync);
    // Stop looks for the record under this lock: a command that starts after a stop would not be ended by it.
    if (IsRequestEnd()) return OVECM_RESULT_STOPPED;
    m_pCommandRecord = &record;
  }
  struct Forget {
    CEFWCablelessSetupManager& manager;
    ~Forget() {
      const std::lock_guard lock(manager.m_RecordSync);
      manager.m_pCommandRecord = nullptr;
    }
  } forget{*this};
  return command();
}

_OVECS_RESULT CEFWCablelessSetupManager::getSimpleAPInfoTargetDevice(COVEFWNIFInfo& record,
                                                                     _EFWCSH_WLANSETUPINFO& out) {
  cableless::Wipe(out);
  const COVProperty* capability = record.GetConstProperty(kCapability);
  if (capability == nullptr) return OVECS_RESULT_INTERNAL;
  if ((capability->ToUShort(0) & kCapabilityAccessPoint) == 0) return OVECS_RESULT_NO_ACCESS_POINT;
  if (record.IsDummyNIFInfo()) return OVECS_RESULT_SUCCESS;

  COVProperty* number = record.GetProperty(kDeviceNumber, false);
  if (number == nullptr) return OVECS_RESULT_INTERNAL;
  const std::uint8_t kept = number->ToByte(0);
  number->Set(kSetupDeviceNumber);
  record.SetUnicast(OVECM_CONNECT_TYPE_OVPC, false);
  const _OVECM_RESULT raw = runOnRecord(record, [&] {
    return record.ExecuteCablelessFunction(kFunctionSet, kGetSimpleAPInfo, OVECM_TIMEOUT_GetDetail, OVECM_SUFFIX_AUTO,
                                           nullptr);
  });
  number->Set(kept);
  if (raw != OVECM_RESULT_SUCCESS) return MapCommand(raw);

  const COVProperty* ssid = record.GetConstProperty(kAPSSID);
  if (ssid == nullptr) return OVECS_RESULT_INTERNAL;
  const std::string ssidText = Text(ssid->ToString());
  if (ssidText.empty() || ssidText.size() > 32) return OVECS_RESULT_ACCESS_POINT_INVALID;
  const COVProperty* supported = record.GetConstProperty(kAPSupportClients);
  const COVProperty* clients = record.GetConstProperty(kAPClients);
  if (supported == nullptr || clients == nullptr) return OVECS_RESULT_INTERNAL;
  if (clients->ToInt(0) >= supported->ToInt(0)) return OVECS_RESULT_ACCESS_POINT_FULL;
  const COVProperty* security = record.GetConstProperty(kAPSecurityMode);
  if (security == nullptr) return OVECS_RESULT_INTERNAL;
  if (security->ToInt(-1) != kAPSecurityWPA2) return OVECS_RESULT_ACCESS_POINT_INVALID;
  const COVProperty* password = record.GetConstProperty(kAPPassword);
  if (password == nullptr) return OVECS_RESULT_INTERNAL;
  std::string key = Text(password->ToString());
  if (key.size() < 8 || key.size() > 64) {
    cableless::Wipe(key);
    return OVECS_RESULT_ACCESS_POINT_INVALID;
  }
  cableless::CopyText(out.szSSID, ssidText);
  out.eSTAMode = 1;
  out.eSecurityType = kAPSecurityWPA2;
  cableless::CopyText(out.szPassword, key);
  cableless::Wipe(key);
  return OVECS_RESULT_SUCCESS;
}

_OVECS_RESULT CEFWCablelessSetupManager::unlockTargetDevice(COVEFWNIFInfo& record) {
  if (record.IsDummyNIFInfo()) return OVECS_RESULT_SUCCESS;
  if (!SetLockRequest(record, kLockModeUnlock)) return OVECS_RESULT_INTERNAL;
  const OVECMOptionMap options{{"Option.Unlock.Timeout", "500"}, {"Option.Unlock.Retry", "9"}};
  record.SetUnicast(OVECM_CONNECT_TYPE_OVPC, true);
  const _OVECM_RESULT raw = runOnRecord(record, [&] {
    return record.ExecuteCablelessFunction(kFunctionSet, kUnlock, OVECM_TIMEOUT_Unlock, OVECM_SUFFIX_UNICAST, &options);
  });
  if (raw == OVECM_RESULT_COMMUNICATION || raw == OVECM_RESULT_TIMEOUT) {
    // The device may not take a request to its own address yet: once more, sent to all.
    record.SetUnicast(OVECM_CONNECT_TYPE_OVPC, false);
    return MapCommand(runOnRecord(record, [&] {
      return record.ExecuteCablelessFunction(kFunctionSet, kUnlock, OVECM_TIMEOUT_Unlock, OVECM_SUFFIX_AUTO, &options);
    }));
  }
  switch (raw) {
    case OVECM_RESULT_SUCCESS: return OVECS_RESULT_SUCCESS;
    case OVECM_RESULT_DEVICE_ERROR: return OVECS_RESULT_DEVICE_ERROR;
    case OVECM_RESULT_STOPPED: return OVECS_RESULT_STOPPED;
    default: return OVECS_RESULT_INTERNAL;
  }
}

_OVECS_RESULT CEFWCablelessSetupManager::lockTargetDevice(COVEFWNIFInfo& record) {
  if (record.IsDummyNIFInfo()) return OVECS_RESULT_SUCCESS;
  if (!SetLockRequest(record, kLockModeApply)) return OVECS_RESULT_INTERNAL;
  const OVECMOptionMap options{{"Option.Lock.Timeout", "1000"}, {"Option.Lock.Retry", "9"}};
  return MapCommand(runOnRecord(record, [&] {
    return record.ExecuteCablelessFunction(kFunctionSet, kLock, OVECM_TIMEOUT_Lock, OVECM_SUFFIX_AUTO, &options);
  }));
}

_OVECS_RESULT CEFWCablelessSetupManager::setDetailTargetDevice(COVEFWNIFInfo& record, const _EFWCSH_WLANINFO& info) {
  if (record.IsDummyNIFInfo()) return OVECS_RESULT_SUCCESS;
  COVProperty* number = record.GetProperty(kDeviceNumber, false);
  if (number == nullptr) return OVECS_RESULT_INTERNAL;
  const std::uint8_t kept = number->ToByte(0);
  COVProperty* staMode = record.GetProperty(kSTAMode, true);
  COVProperty* channel = record.GetProperty(kChannel, true);
  COVProperty* ssid = record.GetProperty(kSSID, true);
  COVProperty* security = record.GetProperty(kSecurityMode, true);
  COVProperty* password = record.GetProperty(kSecurityPassword, true);
  if (!staMode || !channel || !ssid || !security || !password) return OVECS_RESULT_INTERNAL;

  const std::size_t keyLength = info.bGetPassword ? strnlen(info.szPassword, sizeof(info.szPassword)) : 0;
  const auto wepByKey = [&]() -> int {
    if (keyLength == 5 || keyLength == 10) return 1;
    if (keyLength == 13 || keyLength == 26) return 2;
    return -1;
  };
  int securityByte = 0;
  if (info.eSecurityType == 6) {
    securityByte = wepByKey();
    if (securityByte < 0) {
      if (info.eSTAMode != 1) return OVECS_RESULT_WLAN_UNUSABLE;
      securityByte = 254;
    }
  } else if (info.eSecurityType == -1) {
    if (keyLength == 0) {
      securityByte = 0;
    } else if (info.eSTAMode == 1) {
      securityByte = 254;
    } else {
      securityByte = wepByKey();
      if (securityByte < 0) return OVECS_RESULT_WLAN_UNUSABLE;
    }
  } else {
    securityByte = info.eSecurityType & 0xFF;
  }
  staMode->Set(static_cast<std::uint8_t>(info.eSTAMode & 0xFF));
  channel->Set(kSetupChannel);
  std::uint8_t ssidBytes[32] = {};
  std::memcpy(ssidBytes, info.szSSID, strnlen(info.szSSID, sizeof(ssidBytes)));
  ssid->Set(ssidBytes, sizeof(ssidBytes));
  security->Set(static_cast<std::uint8_t>(securityByte));
  password->Set(reinterpret_cast<const std::uint8_t*>(info.szPassword), static_cast<std::int32_t>(keyLength));

  bool storageDue = false;
  if (getFW()->GetProductType() == 0) {
    const COVProperty* capability = record.GetConstProperty(kCapability);
    if (capability == nullptr) return OVECS_RESULT_INTERNAL;
    if ((capability->ToUShort(0) & kCapabilitySharedStorage) != 0) {
      COVProperty* shared = record.GetProperty(kEnableShared, true);
      COVProperty* reserved = record.GetProperty(kStorageReserved, true);
      if (shared == nullptr || reserved == nullptr) return OVECS_RESULT_INTERNAL;
      shared->Set(static_cast<std::uint8_t>(Text(getFW()->GetDestinationCode()) == "JP" ? 0 : 1));
      reserved->Set(static_cast<std::uint8_t>(0));
      storageDue = true;
    }
  }

  const OVECMOptionMap options{{"Option.SetDetail.Timeout", "1000"}, {"Option.SetDetail.Retry", "9"}};
  _OVECM_RESULT raw = OVECM_RESULT_FAILED;
  {
    // The device number and the key are the command's alone: both go back whatever happens.
    struct Restore {
      COVProperty& number;
      COVProperty& password;
      std::uint8_t kept;
      ~Restore() {
        number.Set(kept);
        password.Set(static_cast<const std::uint8_t*>(nullptr), 0);
      }
    } restore{*number, *password, kept};
    number->Set(kSetupDeviceNumber);
    raw = runOnRecord(record, [&] {
      return record.ExecuteCablelessFunction(kFunctionSet, kSetWirelessLAN, OVECM_TIMEOUT_SetDetail, OVECM_SUFFIX_AUTO,
                                             &options);
    });
  }
  if (raw != OVECM_RESULT_SUCCESS) return MapCommand(raw);
  if (!storageDue) return OVECS_RESULT_SUCCESS;
  return MapCommand(runOnRecord(record, [&] {
    return record.ExecuteCablelessFunction(kFunctionSet, kSetStorage, OVECM_TIMEOUT_SetDetail, OVECM_SUFFIX_AUTO,
                                           &options);
  }));
}

_OVECS_RESULT CEFWCablelessSetupManager::rebootPollingTargetDevice(const _EFWCSH_IPADDRESSINFO* bind,
                                                                   COVEFWNIFInfo& record, bool first) {
  OVECMOptionMap options;
  if (!first) options["Option.RebootPolling.FirstWait"] = "0";
  if (cableless::IsAccessPointType(m_eConnectionType)) options["Option.RebootPolling.FirstResponseTimeout"] = "15000";
  options["Option.CheckUnicast.Retry"] = "7";
  options["Option.RebootPolling.ExecGetDetail"] = "true";
  options["Option.RebootPolling.WaitForAutoIP"] = "30000";
  options["Option.RebootPolling.EnableLocalDBCInfo"] = "true";
  getFW()->GetCommunicationManager()->AddLocalDBCInfoOption(5, options, true);
  if (bind != nullptr) {
    options["Option.RebootPolling.EnableBindAddress"] = "true";
    options["Option.BindAddress.1.OVMDSockModulePath"] = "OVPC.UDP";
    options["Option.BindAddress.1.IPAddress"] = bind->szIPAddress;
    options["Option.BindAddress.1.SubNetmask"] = bind->szSubnetMask;
  }
  const _OVECM_RESULT raw = runOnRecord(record, [&] {
    return record.RunCablelessCommand(OVECM_COMMAND_RebootPolling, OVECM_CONNECT_TYPE_OVPC, &options);
  });
  if (raw != OVECM_RESULT_SUCCESS) return MapPolling(raw);
  if (record.CreateOptimizeSSIDList() != 0 || record.ConvertCurrentSSID() != 0 || record.ConvertDefaultGateway() != 0) {
    return OVECS_RESULT_INTERNAL;
  }
  return OVECS_RESULT_SUCCESS;
}
