#include "netsetup/framework/devices/api/target_nif_info_manager.h"

#include "net/base/api/exception.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/query_border.h"
#include "netsetup/framework/devices/api/border.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence/api/record_device.h"

using ovefw::QueryBorder;
using ovefw::devices::ResultOf;

namespace {

constexpr const char* kSource = "EFWTargetNIFInfoManager";
constexpr int kLocalInterfaces = 5;

}  // namespace

CEFWTargetNIFInfoManager::~CEFWTargetNIFInfoManager() {
  net::Succeeds([&] { Terminate(); });
}

void CEFWTargetNIFInfoManager::Initialize(COVEFW* fw, const COVXmlElement* /*element*/) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(fw);
  setInitialize(true);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 58);
}

void CEFWTargetNIFInfoManager::Terminate() try {
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock() || !isInitialize()) return;
  ClearTargetNIFInfo();
  setInitialize(false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, 77);
}

// --- the chosen device ---

COVEFWNIFInfo& CEFWTargetNIFInfoManager::getTargeNIFInfo() const {
  if (!isInitialize()) throw OVEFW_RESULT_NOT_INITIALIZED;
  CEFWCommunicationManager* communication = getFW()->GetCommunicationManager();
  COVEFWNIFInfo* record = communication ? communication->GetNIFInfo(m_strTargeNIFMACAddress) : nullptr;
  if (record == nullptr) throw OVEFW_RESULT_NOT_IN_LIST;
  return *record;
}

COVEFWNIFInfo* CEFWTargetNIFInfoManager::GetTargetNIFInfo() const {
  return QueryBorder<COVEFWNIFInfo*>(nullptr, [&] { return &getTargeNIFInfo(); });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::SetTargetNIFInfo(const char* mac) {
  // The code tells the caller that nothing was chosen; the wizard acts only on a device that was.
  return ResultOf([&] {
    COVThreadLock lock(getAccessSyncObject());
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    if (!isInitialize()) return OVEFW_RESULT_NOT_INITIALIZED;
    if (mac == nullptr) return OVEFW_RESULT_INVALID_PARAM;
    if (m_strTargeNIFMACAddress.GetLength() > 0 && m_strTargeNIFMACAddress.CompareNoCase(mac) == 0) {
      return OVEFW_RESULT_SUCCESS;
    }
    COVEFWNIFInfo* record = getFW()->GetCommunicationManager()->GetNIFInfo(mac);
    if (record == nullptr) return OVEFW_RESULT_NOT_IN_LIST;
    CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager();
    const CEFWRecordSequenceDevice device(*record);
    if (sequence->ConnectSetupSequence(&device) != OVEFW_RESULT_SUCCESS) {
      getFW()->OnInternalError(static_cast<_OVEFW_ERROR>(sequence->GetLastSequenceError()));
      return OVEFW_RESULT_FAILED;
    }
    m_strTargeNIFMACAddress = record->GetMACAddress();
    sequence->SequenceStatusReset();
    return OVEFW_RESULT_SUCCESS;
  });
}

void CEFWTargetNIFInfoManager::ClearTargetNIFInfo() {
  net::Succeeds([&] {
    COVThreadLock lock(getAccessSyncObject());
    if (!lock.Lock()) return;
    m_strTargeNIFMACAddress.Clear();
    if (CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager()) sequence->DisconnectSetupSequence();
  });
}

// --- values ---

COVString CEFWTargetNIFInfoManager::GetCurrentValue(const char* item) const {
  return QueryBorder(COVString(""), [&] { return getTargeNIFInfo().GetCurrentValue(item); });
}
COVString CEFWTargetNIFInfoManager::GetSetupValue(const char* item) const {
  return QueryBorder(COVString(""), [&] { return getTargeNIFInfo().GetSetupValue(item); });
}
_OVEFW_RESULT CEFWTargetNIFInfoManager::CheckSetupValue(const char* item, const char* value, COVString& msg) const {
  return ResultOf([&] { return getTargeNIFInfo().CheckSetupValue(item, value, msg); });
}
_OVEFW_RESULT CEFWTargetNIFInfoManager::CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group,
                                                         const std::map<COVString, COVString>& values, COVString& item,
                                                         COVString& msg) const {
  return ResultOf([&] { return getTargeNIFInfo().CheckSetupValues(group, values, item, msg); });
}
_OVEFW_RESULT CEFWTargetNIFInfoManager::SetSetupValue(const char* item, const char* value, COVString& msg) {
  return ResultOf([&] { return getTargeNIFInfo().SetSetupValue(item, value, msg); });
}
void CEFWTargetNIFInfoManager::DeleteSetupValue(const char* item) {
  net::Succeeds([&] { getTargeNIFInfo().DeleteSetupValue(item); });
}
void CEFWTargetNIFInfoManager::DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group) {
  net::Succeeds([&] { getTargeNIFInfo().DeleteSetupValues(group); });
}
bool CEFWTargetNIFInfoManager::IsExistSetupValue(const char* item) const {
  return QueryBorder(false, [&] { return getTargeNIFInfo().IsExistSetupValue(item); });
}
bool CEFWTargetNIFInfoManager::IsGetDetailComplete() const {
  return QueryBorder(false, [&] { return getTargeNIFInfo().IsGetDetailComplete(); });
}

// --- commands ---

bool CEFWTargetNIFInfoManager::inPhaseOfSending() const {
  CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager();
  return sequence != nullptr && sequence->GetPhaseID() == ESEQ_PHASE_SEND_SETTINGS;
}

_OVECM_CONNECT_TYPE CEFWTargetNIFInfoManager::getConnectType(COVEFWNIFInfo& record, _OVECM_COMMAND command,
                                                             _OVEFW_USE_CONNECT_TYPE requested) const {
  if (requested == OVEFW_USE_CONNECT_NETWORK) return OVECM_CONNECT_TYPE_OVPC;
  if (requested == OVEFW_USE_CONNECT_USB) return OVECM_CONNECT_TYPE_OCSS_USB;
  if (command == OVECM_COMMAND_RebootPolling) return OVECM_CONNECT_TYPE_OVPC;
  if (command == OVECM_COMMAND_GetNetworkDiagnosis) return OVECM_CONNECT_TYPE_OCSS_USB;
  // Outside the phase of sending, the password goes where the device was found on the network.
  if ((command == OVECM_COMMAND_CheckPassword || command == OVECM_COMMAND_SetDetail) && !inPhaseOfSending()) {
    return OVECM_CONNECT_TYPE_OVPC;
  }
  return record.IsUSBConnected() ? OVECM_CONNECT_TYPE_OCSS_USB : OVECM_CONNECT_TYPE_OVPC;
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::run(COVEFWNIFInfo& record, _TARGETNIF_COMMAND slot, _OVECM_CONNECT_TYPE type,
                                            const Start& start) {
  record.SetCommandStatus(slot, static_cast<_OVEFW_RESULT>(TARGETNIF_STATUS_RUNNING));
  // A start that throws did not start either: its code goes to the slot, which must not read as running.
  const _OVEFW_RESULT result = ResultOf([&] { return start(record, type); });
  if (result != OVEFW_RESULT_SUCCESS) record.SetCommandStatus(slot, result);
  return result;
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::GetDetail(_OVEFW_USE_CONNECT_TYPE requested) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    record.StopProbe();
    record.ClearSetupProperty();
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_GetDetail, requested);
    return run(record, TARGETNIF_COMMAND_GETDETAIL, type,
               [](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) { return nif.GetDetail(connect, nullptr); });
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::GetDetailRetry(_OVEFW_USE_CONNECT_TYPE /*requested*/) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    record.ClearSetupProperty();
    OVECMOptionMap options{{"Option.RefreshNetworkInfo.RoutingInfo", "true"},
                           {"Option.RefreshNetworkInfo.UnicastInfo", "true"},
                           {"Option.RebootPolling.EnableLocalDBCInfo", "true"}};
    getFW()->GetCommunicationManager()->AddLocalDBCInfoOption(kLocalInterfaces, options, true);
    // The retry goes where the settings went.
    const _OVECM_CONNECT_TYPE type = record.GetLastSetupConnectType();
    if (type == OVECM_CONNECT_TYPE_OVPC) record.SetForceUDPBroadcast();
    return run(record, TARGETNIF_COMMAND_GETDETAIL_RETRY, type,
               [&](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) { return nif.GetDetail(connect, &options); });
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::GetWirelessLANInfo(_OVEFW_USE_CONNECT_TYPE requested) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    if (record.IsSupportSSIDTriggerScanForOVPC()) {
      if (const _OVEFW_RESULT made = record.MakeSSIDListRefreshCommandForOVPC(); made != OVEFW_RESULT_SUCCESS) {
        return made;
      }
    }
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_GetWirelessLANInfo, requested);
    const _OVEFW_RESULT result =
        run(record, TARGETNIF_COMMAND_GETWIRELESSLANINFO, type,
            [](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) { return nif.GetWirelessLANInfo(connect, nullptr); });
    if (result != OVEFW_RESULT_SUCCESS) record.SetPropertyString(ovefw::path::kUI_SSIDList_RefreshFlag, "true");
    return result;
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::CheckPassword(_OVEFW_USE_CONNECT_TYPE requested, const char* password) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_CheckPassword, requested);
    return run(record, TARGETNIF_COMMAND_CHECKPASSWORD, type, [&](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) {
      return nif.CheckPassword(connect, password, nullptr);
    });
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::SetDetail(_OVEFW_USE_CONNECT_TYPE requested, const char* password,
                                                  const char* newPassword) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    CEFWAppSequenceManager* sequence = getFW()->GetAppSequenceManager();
    const std::uint32_t category = sequence ? sequence->GetSetupCategory() : 0;
    if (const _OVEFW_RESULT made = record.MakeSetupData(category); made != OVEFW_RESULT_SUCCESS) return made;
    record.SetPropertyString("DebugMode.Dummy.SetDetailPrefix", inPhaseOfSending() ? "Connect" : "Network");
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_SetDetail, requested);
    record.SetLastSetupConnectType(type);
    return run(record, TARGETNIF_COMMAND_SETDETAIL, type, [&](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) {
      return nif.SetDetail(connect, password, newPassword, nullptr);
    });
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::RebootPolling(_OVEFW_USE_CONNECT_TYPE requested) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    record.ClearSetupProperty();
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_RebootPolling, requested);
    OVECMOptionMap options{{"Option.RebootPolling.FirstWait", "12000"},
                           {"Option.RebootPolling.ExecGetNetworkDiagnosis", "true"},
                           {"Option.GetNetworkDiagnosis.ExecUDPTest", "false"},
                           {"Option.RebootPolling.EnableLocalDBCInfo", "true"}};
    getFW()->GetCommunicationManager()->AddLocalDBCInfoOption(kLocalInterfaces, options, true);
    if (inPhaseOfSending()) {
      options["Option.RebootPolling.ExecGetDetail"] = "true";
      options["Option.RebootPolling.WaitForAutoIP"] = "30000";
    }
    record.SetIPAddrssConflict(false);
    return run(record, TARGETNIF_COMMAND_REBOOTPOLLING, type,
               [&](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) { return nif.RebootPolling(connect, &options); });
  });
}

_OVEFW_RESULT CEFWTargetNIFInfoManager::GetNetworkDiagnosis(_OVEFW_USE_CONNECT_TYPE requested) {
  return ResultOf([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    const _OVECM_CONNECT_TYPE type = getConnectType(record, OVECM_COMMAND_GetNetworkDiagnosis, requested);
    return run(
        record, TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS, type,
        [](COVEFWNIFInfo& nif, _OVECM_CONNECT_TYPE connect) { return nif.GetNetworkDiagnosis(connect, nullptr); });
  });
}

void CEFWTargetNIFInfoManager::StopCommand() {
  net::Succeeds([&] {
    COVEFWNIFInfo& record = getTargeNIFInfo();
    record.StopCommand();
    for (int slot = 0; slot < kTargetNIFCommandCount; ++slot) {
      const auto command = static_cast<_TARGETNIF_COMMAND>(slot);
      if (record.GetCommandStatus(command) == TARGETNIF_STATUS_RUNNING) {
        record.SetCommandStatus(command, static_cast<_OVEFW_RESULT>(TARGETNIF_STATUS_STOPPED));
      }
    }
  });
}
