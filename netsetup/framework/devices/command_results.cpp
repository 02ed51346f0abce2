// The completions of device commands: the record's data made ready for the wizard, the command's status stored, and
// the result handed on to every receiver.
#include "net/base/api/exception.h"
#include "net/base/api/thread.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/api/communication_manager.h"

namespace path = ovefw::path;

namespace {

// A device that has just taken new settings or its factory state needs a moment before it answers again.
constexpr int kSettleMs = 3000;

using Conversion = _OVEFW_RESULT (COVEFWNIFInfo::*)();

// After a success, the conversions in order; the first that fails makes the result 15.
_OVEFW_RESULT Converted(COVEFWNIFInfo& record, _OVEFW_RESULT result, std::initializer_list<Conversion> conversions) {
  if (result != OVEFW_RESULT_SUCCESS) return result;
  for (const Conversion conversion : conversions) {
    if ((record.*conversion)() != OVEFW_RESULT_SUCCESS) return OVEFW_RESULT_FAILED;
  }
  return result;
}

constexpr auto kAllConversions = {&COVEFWNIFInfo::CreateOptimizeSSIDList, &COVEFWNIFInfo::ConvertCurrentSSID,
                                  &COVEFWNIFInfo::ConvertDefaultGateway};

// The result as the device gave it, the record untouched.
_OVEFW_RESULT AsReported(COVEFWNIFInfo& /*record*/, _OVEFW_RESULT result) { return result; }

// The default gateway made ready, and no value of the record marked for sending any more.
_OVEFW_RESULT GatewayConverted(COVEFWNIFInfo& record, _OVEFW_RESULT result) {
  result = Converted(record, result, {&COVEFWNIFInfo::ConvertDefaultGateway});
  record.ResetModify();
  return result;
}

// A completion that only stores its command's status.
auto StatusOf(_TARGETNIF_COMMAND command) {
  return [command](COVEFWNIFInfo& record, _OVEFW_RESULT result) {
    record.SetCommandStatus(command, result);
    return result;
  };
}

// The receivers' operation for a command's completion.
using Delivery = void (IOVEFWCallbackIF::*)(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT);

auto To(Delivery operation) {
  return
      [operation](IOVEFWCallbackIF& receiver, COVEFWNIFInfo& record, const COVString& mac, _OVEFW_CONNECT_TYPE connect,
                  _OVEFW_RESULT result) { (receiver.*operation)(&record, mac, connect, result); };
}

}  // namespace

void CEFWCommunicationManager::complete(COVECMNIFInfo* base, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result,
                                        const std::function<_OVEFW_RESULT(COVEFWNIFInfo&, _OVEFW_RESULT)>& post,
                                        const std::function<void(IOVEFWCallbackIF&, COVEFWNIFInfo&, const COVString&,
                                                                 _OVEFW_CONNECT_TYPE, _OVEFW_RESULT)>& deliver) {
  auto* record = dynamic_cast<COVEFWNIFInfo*>(base);
  if (record == nullptr) return;
  _OVEFW_RESULT final = static_cast<_OVEFW_RESULT>(result);
  COVString mac;
  _OVEFW_CONNECT_TYPE reported{};
  // A failure before the report ends the completion quietly.
  if (!net::Succeeds([&] {
        final = post(*record, final);
        mac = record->GetMACAddress();
        reported = getConnectType(*record, type);
      })) {
    return;
  }
  report([&](IOVEFWCallbackIF& receiver) { deliver(receiver, *record, mac, reported, final); });
}

void CEFWCommunicationManager::OnCheckUnicast(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result,
                                              bool unicast) {
  complete(record, type, result, GatewayConverted,
           [unicast](IOVEFWCallbackIF& receiver, COVEFWNIFInfo& nif, const COVString& mac, _OVEFW_CONNECT_TYPE connect,
                     _OVEFW_RESULT final) { receiver.OnCheckUnicast(&nif, mac, connect, final, unicast); });
}

void CEFWCommunicationManager::OnGetSupportInformation(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type,
                                                       _OVECM_RESULT result) {
  complete(record, type, result, AsReported, To(&IOVEFWCallbackIF::OnGetSupportInformation));
}

void CEFWCommunicationManager::OnGetListInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  complete(record, type, result, GatewayConverted, To(&IOVEFWCallbackIF::OnGetListInfo));
}

void CEFWCommunicationManager::OnGetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  complete(
      record, type, result,
      [](COVEFWNIFInfo& nif, _OVEFW_RESULT final) {
        final = Converted(nif, final, kAllConversions);
        nif.ResetModify();
        // The first GetDetail or its retry, whichever runs; a completion of neither came after a stop.
        const auto running = static_cast<_OVEFW_RESULT>(TARGETNIF_STATUS_RUNNING);
        if (nif.GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL) == running) {
          nif.SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL, final);
        } else if (nif.GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL_RETRY) == running) {
          nif.SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL_RETRY, final);
        } else {
          final = OVEFW_RESULT_FAILED;
        }
        return final;
      },
      To(&IOVEFWCallbackIF::OnGetDetail));
}

void CEFWCommunicationManager::OnGetWirelessLANInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type,
                                                    _OVECM_RESULT result) {
  complete(
      record, type, result,
      [type](COVEFWNIFInfo& nif, _OVEFW_RESULT final) {
        if (type == OVECM_CONNECT_TYPE_OVPC)
          final = Converted(nif, final, {&COVEFWNIFInfo::MakeWholeSSIDListCountForOVPC});
        final = Converted(nif, final, {&COVEFWNIFInfo::CreateOptimizeSSIDList});
        nif.SetPropertyString(path::kUI_SSIDList_RefreshFlag, final == OVEFW_RESULT_SUCCESS ? "false" : "true");
        nif.ResetModify();
        nif.SetCommandStatus(TARGETNIF_COMMAND_GETWIRELESSLANINFO, final);
        return final;
      },
      To(&IOVEFWCallbackIF::OnGetWirelessLANInfo));
}

void CEFWCommunicationManager::OnCheckPassword(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  complete(record, type, result, StatusOf(TARGETNIF_COMMAND_CHECKPASSWORD), To(&IOVEFWCallbackIF::OnCheckPassword));
}

void CEFWCommunicationManager::OnSetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  complete(
      record, type, result,
      [](COVEFWNIFInfo& nif, _OVEFW_RESULT final) {
        COVThread::Sleep(kSettleMs);
        nif.SetCommandStatus(TARGETNIF_COMMAND_SETDETAIL, final);
        return final;
      },
      To(&IOVEFWCallbackIF::OnSetDetail));
}

void CEFWCommunicationManager::OnFactReset(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) {
  complete(
      record, type, result,
      [](COVEFWNIFInfo&, _OVEFW_RESULT final) {
        COVThread::Sleep(kSettleMs);
        return final;
      },
      To(&IOVEFWCallbackIF::OnFactReset));
}

void CEFWCommunicationManager::OnRebootPolling(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result,
                                               bool unicast) {
  complete(
      record, type, result,
      [](COVEFWNIFInfo& nif, _OVEFW_RESULT final) {
        final = Converted(nif, final, kAllConversions);
        nif.SetPropertyString(path::kUI_SSIDList_RefreshFlag, "true");
        nif.ResetModify();
        nif.SetCommandStatus(TARGETNIF_COMMAND_REBOOTPOLLING, final);
        return final;
      },
      [unicast](IOVEFWCallbackIF& receiver, COVEFWNIFInfo& nif, const COVString& mac, _OVEFW_CONNECT_TYPE connect,
                _OVEFW_RESULT final) { receiver.OnRebootPolling(&nif, mac, connect, final, unicast); });
}

void CEFWCommunicationManager::OnGetNetworkDiagnosis(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type,
                                                     _OVECM_RESULT result) {
  complete(record, type, result, StatusOf(TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS),
           To(&IOVEFWCallbackIF::OnGetNetworkDiagnosis));
}
