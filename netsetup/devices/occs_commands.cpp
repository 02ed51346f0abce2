// The commands of a record over the configuration service: GetData and SetData exchanges of named data sets, over
// HTTP to the device's port 80 or over its USB connection, converted to and from the record's properties.
#include <functional>
#include <memory>
#include <string>

#include "net/base/api/memory_stream.h"
#include "net/base/api/stop_watch.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/devices/api/ocss_binding.h"
#include "netsetup/devices/api/usb_connection.h"

namespace {

bool IsTrue(const COVString& text) { return text.CompareNoCase("true") == 0; }

// Ends one pass of a loop under an overall limit: true once the limit is spent; otherwise the watch counts on from
// here with what is left.
bool Spent(COVStopWatch& watch) {
  watch.Stop();
  return watch.IsTimeout();
}

// Sets a result property, created when absent, under the record's lock; 15 when it cannot be had.
template <typename Value>
void SetResultProperty(COVECMNIFInfo& record, const char* path, Value value) {
  const COVTargetLock held(&record);
  COVProperty* property = record.GetProperty(path, true);
  if (property == nullptr) throw OVECM_RESULT_INTERNAL;
  property->Set(value);
}

}  // namespace

void COVECMNIFInfo::MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  names.clear();
  const bool http = type == OVECM_CONNECT_TYPE_OCSS_HTTP;
  switch (command) {
    case OVECM_COMMAND_GetListInfo: names = {http ? "WEBSETUPDataInfo" : "NWDataInfo"}; break;
    case OVECM_COMMAND_GetDetail:
      names = http ? OCSSNameList{"NWDataInfo", "NWPROXYDataInfo", "WEBSETUPDataInfo"}
                   : OCSSNameList{"NWDataInfo", "WLANDataInfo", "STORAGEDataInfo"};
      break;
    case OVECM_COMMAND_RefreshSSIDList: names = {"SSIDScan"}; break;
    case OVECM_COMMAND_GetWirelessLANInfo: names = {"SSIDList"}; break;
    case OVECM_COMMAND_CheckPassword: names = {"AUTHENTICATIONDataInfo"}; break;
    case OVECM_COMMAND_GetNetworkDiagnosis: names = {"DIAGNOSISDataInfo"}; break;
    case OVECM_COMMAND_SetupWebService: names = {"WEBSETUPDataInfo"}; break;
    case OVECM_COMMAND_DeleteWebService: names = {"WEBDELETEDataInfo"}; break;
    default: break;
  }
}

_OVECM_RESULT COVECMNIFInfo::execOCCSCommand(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) {
  COVECM* owner = GetOwnerOVECMInstance();
  if (owner == nullptr) return OVECM_RESULT_INTERNAL;
  IOCSSConnectionIF* connection = nullptr;
  std::unique_ptr<COCSSTCPConnection> made;
  const char* binding = nullptr;
  IOCSSEndPointIF* endPoint = nullptr;
  const auto release = [&] {
    {
      COVThreadLock lock(&Sync());
      if (lock.Lock()) occsConnection_ = nullptr;
    }
    if (endPoint != nullptr) endPoint->Destroy();
    endPoint = nullptr;
    made.reset();
  };
  const _OVECM_RESULT result = ovecm::Guarded([&] {
    if (type == OVECM_CONNECT_TYPE_OCSS_USB) {
      binding = ocss::kUSBBinding;
      connection = usb_;
    } else if (type == OVECM_CONNECT_TYPE_OCSS_HTTP) {
      if (getCommandOptionBoolean("Option.OCCS.CheckMACAddress")) {
        COVProperty* mode = GetProperty("OVPC.LockMode", true);
        COVProperty* timeout = GetProperty("OVPC.LockTimeout", true);
        if (mode == nullptr || timeout == nullptr) throw OVECM_RESULT_INTERNAL;
        {
          const COVTargetLock held(this);
          mode->Set(static_cast<std::uint8_t>(0));
          timeout->Set(static_cast<std::uint16_t>(0));
        }
        const _OVECM_RESULT r = executeFunction(makeFunctionName("SingleSocketFunction", OVECM_SUFFIX_UNICAST),
                                                getCommandOption("Option.RebootPolling.PacketListName"),
                                                OVECM_TIMEOUT_Lock, OVECM_SUFFIX_NONE);
        if (r != OVECM_RESULT_SUCCESS) throw r;
      }
      binding = ocss::kHTTPBinding;
      const COVString address = GetPropertyString(owner->GetProperty("Config.NIFPropTree.FromIPAddressPath"));
      made.reset(new (std::nothrow) COCSSTCPConnection(COVSocketAddress(OV_PROTOCOL_TCP, address, ocss::kServicePort)));
      if (made == nullptr) throw OVECM_RESULT_MEMORY;
      connection = made.get();
    } else {
      throw OVECM_RESULT_NOT_SUPPORTED;
    }
    endPoint =
        owner->GetOCSSManager()->CreateEndPoint(binding, connection, GetOCSSXMLConverterName(binding, type, command));
    if (endPoint == nullptr) throw OVECM_RESULT_INTERNAL;
    {
      // A stop that came before the connection was known aborts it now.
      COVThreadLock lock(&Sync());
      if (lock.Lock()) occsConnection_ = connection;
      if (isCommandRequestEnd()) throw OVECM_RESULT_STOPPED;
    }
    _OVECM_RESULT r = OVECM_RESULT_NOT_SUPPORTED;
    try {
      switch (command) {
        case OVECM_COMMAND_CheckUnicast: r = execCheckUnicastWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_GetSupportInformation: r = execGetSupportInformationWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_GetListInfo:
          r = execGetListInfoWithOCCS(type, endPoint);
          if (r == OVECM_RESULT_SUCCESS) r = execCheckPasswordWithOCCS(type, endPoint);
          break;
        case OVECM_COMMAND_GetDetail: r = execGetDetailWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_GetWirelessLANInfo: r = execGetWirelessLANInfoWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_CheckPassword: r = execCheckPasswordWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_SetDetail: r = execSetDetailWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_FactReset: r = execFactResetWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_RebootPolling: r = execRebootPollingWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_GetNetworkDiagnosis: r = execGetNetworkDiagnosisWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_SetupWebService: r = execSetupWebServiceWithOCCS(type, endPoint); break;
        case OVECM_COMMAND_DeleteWebService: r = execDeleteWebServiceWithOCCS(type, endPoint); break;
        default: break;
      }
    } catch (EOVException* thrown) {
      thrown->Destroy();
    } catch (...) {
    }
    return r;
  });
  release();
  return result;
}

_OVECM_RESULT COVECMNIFInfo::executeGetDataOperation(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command,
                                                     IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (GetOwnerOVECMInstance() == nullptr || endPoint == nullptr || endPoint->GetXMLConverter() == nullptr)
      return OVECM_RESULT_INTERNAL;
    OCSSNameList names;
    MakeOCSSDataSetList(names, type, command);
    if (names.empty()) return OVECM_RESULT_NOT_SUPPORTED;
    COVMemoryStream answer;
    bool isFault = false;
    IOCSSOperationIF* operation = endPoint->GetOperation();
    if (const _OVECM_RESULT r = operation->GetData(*endPoint, names, answer, isFault); r != OVECM_RESULT_SUCCESS)
      return r;
    if (isFault) {
      operation->GetLastSOAPFaultCode();
      operation->GetLastSOAPFaultSubCode();
      return OVECM_RESULT_FAILED;
    }
    COVThreadLock lock(&Sync());
    if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
    const _OVECM_RESULT r =
        endPoint->GetXMLConverter()->CreatePropertyTree(answer, *this, type, command, OCSS_OPERATION_GetData);
    if (r != OVECM_RESULT_SUCCESS) return r;
    ResetModify();
    return OVECM_RESULT_SUCCESS;
  });
}

_OVECM_RESULT COVECMNIFInfo::executeSetDataOperation(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command,
                                                     IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (GetOwnerOVECMInstance() == nullptr || endPoint == nullptr || endPoint->GetXMLConverter() == nullptr)
      return OVECM_RESULT_INTERNAL;
    IOCSSXMLConverterIF* converter = endPoint->GetXMLConverter();
    COVMemoryStream data;
    if (const _OVECM_RESULT r = converter->CreateDeviceInfoXML(*this, data, type, command); r != OVECM_RESULT_SUCCESS)
      return r;
    std::int32_t retries = getCommandOptionInt("Option.OCCS.SetData.ReceiverFault.RetryCount");
    const std::int32_t interval = getCommandOptionInt("Option.OCCS.SetData.ReceiverFault.Interval");
    IOCSSOperationIF* operation = endPoint->GetOperation();
    for (;;) {
      bool isFault = false;
      if (const _OVECM_RESULT r = operation->SetData(*endPoint, data, isFault); r != OVECM_RESULT_SUCCESS) return r;
      if (!isFault) break;
      if (operation->GetLastSOAPFaultCode() != "soap:Receiver" || retries <= 0) return OVECM_RESULT_FAILED;
      if (interval > 0 && (sleepAllowStopCommand(interval) == 0 || isCommandRequestEnd())) return OVECM_RESULT_STOPPED;
      --retries;
    }
    COVThreadLock lock(&Sync());
    if (!lock.Lock()) return OVECM_RESULT_SUCCESS;
    const _OVECM_RESULT r = converter->CreatePropertyTree(data, *this, type, command, OCSS_OPERATION_SetData);
    if (r != OVECM_RESULT_SUCCESS) return r;
    ResetModify();
    return OVECM_RESULT_SUCCESS;
  });
}

// --- the bodies ---

_OVECM_RESULT COVECMNIFInfo::execCheckUnicastWithOCCS(_OVECM_CONNECT_TYPE, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    SetResultProperty(*this, "USB.UnicastFlag", true);
    SetUnicast(OVECM_CONNECT_TYPE_OCSS_USB, true);
    return OVECM_RESULT_SUCCESS;
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetSupportInformationWithOCCS(_OVECM_CONNECT_TYPE, IOCSSEndPointIF* endPoint) {
  return endPoint == nullptr ? OVECM_RESULT_COMMUNICATION : OVECM_RESULT_NOT_SUPPORTED;
}

_OVECM_RESULT COVECMNIFInfo::execGetListInfoWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
  return executeGetDataOperation(type, OVECM_COMMAND_GetListInfo, endPoint);
}

_OVECM_RESULT COVECMNIFInfo::execGetDetailWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
  return executeGetDataOperation(type, OVECM_COMMAND_GetDetail, endPoint);
}

_OVECM_RESULT COVECMNIFInfo::execSetDetailWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
  return executeSetDataOperation(type, OVECM_COMMAND_SetDetail, endPoint);
}

_OVECM_RESULT COVECMNIFInfo::execFactResetWithOCCS(_OVECM_CONNECT_TYPE, IOCSSEndPointIF* endPoint) {
  return endPoint == nullptr ? OVECM_RESULT_COMMUNICATION : OVECM_RESULT_NOT_SUPPORTED;
}

_OVECM_RESULT COVECMNIFInfo::execCheckPasswordWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    const COVString kept = GetPassword();
    const _OVECM_RESULT r = executeGetDataOperation(type, OVECM_COMMAND_CheckPassword, endPoint);
    if (r == OVECM_RESULT_SUCCESS && IsEnableAdminPasswordForOCCS()) {
      if (const _OVECM_RESULT s = executeSetDataOperation(type, OVECM_COMMAND_CheckPassword, endPoint);
          s != OVECM_RESULT_SUCCESS)
        return s;
      return IsAdminPasswordAuthenticationSuccessForOCCS() ? OVECM_RESULT_SUCCESS : OVECM_RESULT_AUTHENTICATION;
    }
    if (r == OVECM_RESULT_SUCCESS || r == OVECM_RESULT_DEVICE_ERROR)
      return kept.GetLength() > 0 ? OVECM_RESULT_AUTHENTICATION : OVECM_RESULT_SUCCESS;
    return r;
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetWirelessLANInfoWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    if (executeGetDataOperation(type, OVECM_COMMAND_RefreshSSIDList, endPoint) != OVECM_RESULT_SUCCESS)
      return executeGetDataOperation(type, OVECM_COMMAND_GetWirelessLANInfo, endPoint);
    const std::int32_t interval = getCommandOptionInt("Option.GetWirelessLANInfo.SSIDScanInterval");
    COVStopWatch watch(getCommandOptionInt("Option.GetWirelessLANInfo.SSIDScanTimeout"));
    watch.Start();
    if (const _OVECM_RESULT r = executeSetDataOperation(type, OVECM_COMMAND_RefreshSSIDList, endPoint);
        r != OVECM_RESULT_SUCCESS)
      return r;
    if (!IsTrue(GetPropertyString("OCCS.SSIDScanStarted"))) return OVECM_RESULT_FAILED;
    for (;;) {
      if (isCommandRequestEnd()) return OVECM_RESULT_STOPPED;
      if (interval > 0 && (sleepAllowStopCommand(interval) == 0 || isCommandRequestEnd())) return OVECM_RESULT_STOPPED;
      if (const _OVECM_RESULT r = executeGetDataOperation(type, OVECM_COMMAND_RefreshSSIDList, endPoint);
          r != OVECM_RESULT_SUCCESS)
        return r;
      if (IsTrue(GetPropertyString("OCCS.SSIDScanFinished"))) {
        if (!IsTrue(GetPropertyString("OCCS.SSIDScanResult"))) return OVECM_RESULT_FAILED;
        return executeGetDataOperation(type, OVECM_COMMAND_GetWirelessLANInfo, endPoint);
      }
      if (Spent(watch)) return OVECM_RESULT_TIMEOUT;
    }
  });
}

namespace {

struct WebServiceSteps {
  const char* firstWait;
  const char* pollingInterval;
  const char* maxTimeout;
  const char* result;
};

}  // namespace

// Writes the request, then reads until the device reports its result or the time runs out.
static _OVECM_RESULT RunWebServiceSteps(COVECMNIFInfo& record, const WebServiceSteps& steps,
                                        const std::function<std::int32_t(const char*)>& option,
                                        const std::function<_OVECM_RESULT(bool)>& exchange,
                                        const std::function<std::int32_t(std::int32_t)>& pause,
                                        const std::function<bool()>& ended) {
  COVStopWatch watch(option(steps.maxTimeout));
  watch.Start();
  SetResultProperty(record, steps.result, "false");
  if (const _OVECM_RESULT r = exchange(true); r != OVECM_RESULT_SUCCESS) return r;
  for (bool first = true;; first = false) {
    if (ended()) return OVECM_RESULT_STOPPED;
    const std::int32_t wait = option(first ? steps.firstWait : steps.pollingInterval);
    if (wait > 0 && (pause(wait) == 0 || ended())) return OVECM_RESULT_STOPPED;
    if (exchange(false) == OVECM_RESULT_SUCCESS && IsTrue(record.GetPropertyString(steps.result)))
      return OVECM_RESULT_SUCCESS;
    if (Spent(watch)) return OVECM_RESULT_TIMEOUT;
  }
}

_OVECM_RESULT COVECMNIFInfo::execSetupWebServiceWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_INTERNAL;
    return RunWebServiceSteps(
        *this,
        {"Option.SetupWebService.FirstWait", "Option.SetupWebService.PollingInterval",
         "Option.SetupWebService.MaxTimeout", "OCCS.SetupWebServiceResult"},
        [&](const char* key) { return getCommandOptionInt(key); },
        [&](bool write) {
          return write ? executeSetDataOperation(type, OVECM_COMMAND_SetupWebService, endPoint)
                       : executeGetDataOperation(type, OVECM_COMMAND_SetupWebService, endPoint);
        },
        [&](std::int32_t ms) { return sleepAllowStopCommand(ms); }, [&] { return isCommandRequestEnd(); });
  });
}

_OVECM_RESULT COVECMNIFInfo::execDeleteWebServiceWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_INTERNAL;
    return RunWebServiceSteps(
        *this,
        {"Option.DeleteWebService.FirstWait", "Option.DeleteWebService.PollingInterval",
         "Option.DeleteWebService.MaxTimeout", "OCCS.DeleteWebServiceResult"},
        [&](const char* key) { return getCommandOptionInt(key); },
        [&](bool write) {
          return write ? executeSetDataOperation(type, OVECM_COMMAND_DeleteWebService, endPoint)
                       : executeGetDataOperation(type, OVECM_COMMAND_DeleteWebService, endPoint);
        },
        [&](std::int32_t ms) { return sleepAllowStopCommand(ms); }, [&] { return isCommandRequestEnd(); });
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetNetworkDiagnosisWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    if (endPoint == nullptr) return OVECM_RESULT_COMMUNICATION;
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_INTERNAL;
    const std::int32_t firstWait = getCommandOptionInt("Option.GetNetworkDiagnosis.FirstWait");
    const std::int32_t polling = getCommandOptionInt("Option.GetNetworkDiagnosis.PollingInterval");
    const bool udpTest = getCommandOptionBoolean("Option.GetNetworkDiagnosis.ExecUDPTest");
    const std::int32_t udpInterval = getCommandOptionInt("Option.GetNetworkDiagnosis.UDPTestInterval");
    COVStopWatch total(getCommandOptionInt("Option.GetNetworkDiagnosis.MaxTimeout"));
    total.Start();
    SetResultProperty(*this, "OCCS.NetworkDiagnosisResult", "false");
    if (const _OVECM_RESULT r = executeSetDataOperation(type, OVECM_COMMAND_GetNetworkDiagnosis, endPoint);
        r != OVECM_RESULT_SUCCESS)
      return r;
    COVStopWatch test(udpInterval);
    test.Start();
    for (bool first = true;; first = false) {
      if (isCommandRequestEnd()) return OVECM_RESULT_STOPPED;
      const std::int32_t wait = first ? firstWait : polling;
      if (wait > 0 && (sleepAllowStopCommand(wait) == 0 || isCommandRequestEnd())) return OVECM_RESULT_STOPPED;
      if (executeGetDataOperation(type, OVECM_COMMAND_GetNetworkDiagnosis, endPoint) == OVECM_RESULT_SUCCESS &&
          IsTrue(GetPropertyString("OCCS.NetworkDiagnosisResult")))
        return OVECM_RESULT_SUCCESS;
      if (udpTest) {
        test.Stop();
        if (test.IsTimeout()) {
          _OVECM_RESULT r = executeFunction("MultiSocketFunction", "GetNetworkDiagnosis",
                                            OVECM_TIMEOUT_GetNetworkDiagnosis, OVECM_SUFFIX_BROADCAST);
          if (r == OVECM_RESULT_STOPPED) return r;
          if (r != OVECM_RESULT_TIMEOUT) {
            r = executeFunction("MultiSocketFunction", "GetNetworkDiagnosis", OVECM_TIMEOUT_GetNetworkDiagnosis,
                                OVECM_SUFFIX_UNICAST);
            if (r == OVECM_RESULT_STOPPED) return r;
          }
          test.SetTimeout(udpInterval);
        } else {
          // The next test is due the interval after this pass, not after a running remainder.
          test.SetTimeout(udpInterval - test.GetElapsedTime());
        }
        test.Start();
      }
      if (Spent(total)) return OVECM_RESULT_TIMEOUT;
    }
  });
}

_OVECM_RESULT COVECMNIFInfo::execRebootPollingWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint) {
  return ovecm::Guarded([&] {
    SetUSBConnected(false);
    if (endPoint == nullptr || endPoint->GetConnection() == nullptr) return OVECM_RESULT_INTERNAL;
    IOCSSConnectionIF* connection = endPoint->GetConnection();
    if (const _OVECM_RESULT r = connection->Open(); r != OVECM_RESULT_SUCCESS) {
      connection->Close();
      return r;
    }
    if (const _OVECM_RESULT r = connection->Close(); r != OVECM_RESULT_SUCCESS) return r;
    if (const _OVECM_RESULT r = execCheckUnicastWithOCCS(type, endPoint); r != OVECM_RESULT_SUCCESS) return r;
    if (const _OVECM_RESULT r = execGetListInfoWithOCCS(type, endPoint); r != OVECM_RESULT_SUCCESS) return r;
    if (getCommandOptionBoolean("Option.RebootPolling.ExecGetDetail")) {
      if (const _OVECM_RESULT r = execGetDetailWithOCCS(type, endPoint); r != OVECM_RESULT_SUCCESS) return r;
    }
    if (getCommandOptionBoolean("Option.RebootPolling.ExecRebootPollingExtension")) {
      if (const _OVECM_RESULT r = RebootPollingExtension(); r != OVECM_RESULT_SUCCESS) return r;
    }
    SetUSBConnected(true);
    return OVECM_RESULT_SUCCESS;
  });
}
