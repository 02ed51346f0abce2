#include <string>

#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/module_params.h"

namespace {

constexpr net::Module kRecord = ovecm::Module("OVECMNIFInfo");
constexpr std::int32_t kStopLine = 355;

// Fails the command with the step's result unless it is 0.
void Check(_OVECM_RESULT result) {
  if (result != OVECM_RESULT_SUCCESS) throw result;
}

std::string Joined(const char* name, const COVString& footer) { return std::string(name) + std::string(footer.View()); }

// A pass of the reboot poll that no later pass would change: its module gives up at once on a condition that cannot
// run, or when every way failed by other than a time-out or the network, which asking again meets again. A device
// that has not yet answered times out, and one whose network is not back yet fails to communicate; both are asked
// again.
bool IsFinal(_OVECM_RESULT result) { return result == OVECM_RESULT_FAILED; }

}  // namespace

// --- starting, running and ending ---

_OVECM_RESULT COVECMNIFInfo::StartCommandAsync(_OVECM_COMMAND command, _OVECM_CONNECT_TYPE type,
                                               IOVECMCallbackIF* callback, const OVECMOptionMap* options) {
  return ovecm::Guarded([&] {
    if (callback == nullptr) return OVECM_RESULT_FAILED;
    return startCommand(command, type, callback, options);
  });
}

_OVECM_RESULT COVECMNIFInfo::startCommand(_OVECM_COMMAND command, _OVECM_CONNECT_TYPE type, IOVECMCallbackIF* callback,
                                          const OVECMOptionMap* options) {
  StopCommand();
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) {
    OnThread(nullptr);
    return commandResult_;
  }
  if (IsStarted()) return OVECM_RESULT_FAILED;
  command_ = command;
  commandCallback_ = callback;
  commandConnectType_ = type;
  commandResult_ = OVECM_RESULT_SUCCESS;
  commandOptions_.clear();
  if (options) commandOptions_ = *options;
  if (callback != nullptr) {
    COVThread::Start(nullptr);
    return OVECM_RESULT_SUCCESS;
  }
  lock.Unlock();
  OnThread(nullptr);
  return commandResult_;
}

void COVECMNIFInfo::OnThread(void*) {
  net::Succeeds([this] {
    _OVECM_RESULT result;
    if (IsDummyNIFInfo()) {
      result = execDummyCommand(commandConnectType_, command_);
    } else if (commandConnectType_ == OVECM_CONNECT_TYPE_OVPC) {
      result = execTessel2Command(commandConnectType_, command_);
    } else if (commandConnectType_ == OVECM_CONNECT_TYPE_OCSS_USB ||
               commandConnectType_ == OVECM_CONNECT_TYPE_OCSS_HTTP) {
      result = execOCCSCommand(commandConnectType_, command_);
    } else {
      result = OVECM_RESULT_NOT_SUPPORTED;
    }
    {
      const net::ScopedLock lock(Sync());
      commandResult_ = result;
    }
    if (isCommandRequestEnd() || result == OVECM_RESULT_STOPPED) return;
    if (GetOwnerOVECMInstance() != nullptr && commandCallback_ != nullptr) {
      GetOwnerOVECMInstance()->PostCallbackUser(this, nifCommandCallback, command_, commandCallback_);
    }
  });
}

void COVECMNIFInfo::nifCommandCallback(std::int32_t command, void* callback, COVCallbackInfo* info) {
  net::Succeeds([&] {
    if (info == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
    auto* record = dynamic_cast<COVECMNIFInfo*>(info->GetTarget());
    auto* to = static_cast<IOVECMCallbackIF*>(callback);
    if (record == nullptr || to == nullptr || command < 0 || command >= kOVECMCommandCount) return;
    // A new command may be starting on the caller's thread: read the members as they stand, under the lock.
    _OVECM_CONNECT_TYPE type;
    _OVECM_RESULT result;
    {
      const net::ScopedLock lock(record->Sync());
      type = record->commandConnectType_;
      result = record->commandResult_;
    }
    switch (command) {
      case OVECM_COMMAND_CheckUnicast: return to->OnCheckUnicast(record, type, result, record->IsUnicast(type));
      case OVECM_COMMAND_GetSupportInformation: return to->OnGetSupportInformation(record, type, result);
      case OVECM_COMMAND_GetListInfo: return to->OnGetListInfo(record, type, result);
      case OVECM_COMMAND_GetDetail: return to->OnGetDetail(record, type, result);
      case OVECM_COMMAND_GetWirelessLANInfo: return to->OnGetWirelessLANInfo(record, type, result);
      case OVECM_COMMAND_CheckPassword: return to->OnCheckPassword(record, type, result);
      case OVECM_COMMAND_SetDetail: return to->OnSetDetail(record, type, result);
      case OVECM_COMMAND_FactReset: return to->OnFactReset(record, type, result);
      case OVECM_COMMAND_RebootPolling: return to->OnRebootPolling(record, type, result, record->IsUnicast(type));
      case OVECM_COMMAND_GetNetworkDiagnosis: return to->OnGetNetworkDiagnosis(record, type, result);
      case OVECM_COMMAND_SetupWebService: return to->OnSetupWebService(record, type, result);
      case OVECM_COMMAND_DeleteWebService: return to->OnDeleteWebService(record, type, result);
      default: return;
    }
  });
}

bool COVECMNIFInfo::isCommandRequestEnd() { return IsStarted() && IsRequestEnd(); }

// The wait itself holds no lock, so that a stop posts at once instead of after the pause.
void COVECMNIFInfo::StopCommand() try {
  COVThread::SetRequestEnd(true);
  {
    COVThreadLock lock(&Sync());
    if (lock.Lock()) {
      stopSemaphore_.Post();
      if (occsConnection_ != nullptr) occsConnection_->Abort();
    }
  }
  COVTarget::Stop();
  COVThread::End();
} catch (...) {
  ovecm::ConvertAtBorder(net::Site(kRecord, kStopLine));
}

std::int32_t COVECMNIFInfo::sleepAllowStopCommand(std::int32_t milliseconds) {
  {
    COVThreadLock lock(&Sync());
    if (!lock.Lock()) return -1;
    stopSemaphore_.Wait(0);
    if (isCommandRequestEnd()) return 0;
  }
  return stopSemaphore_.Wait(milliseconds) == 0 ? 0 : 1;
}

// --- public commands ---

#define OVECM_PLAIN_COMMAND(Name)                                                              \
  _OVECM_RESULT COVECMNIFInfo::Name(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options) { \
    return ovecm::Guarded([&] {                                                                \
      if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_FAILED;                      \
      return startCommand(OVECM_COMMAND_##Name, type, GetOwnerOVECMInstance(), options);       \
    });                                                                                        \
  }
OVECM_PLAIN_COMMAND(CheckUnicast)
OVECM_PLAIN_COMMAND(GetSupportInformation)
OVECM_PLAIN_COMMAND(GetListInfo)
OVECM_PLAIN_COMMAND(GetDetail)
OVECM_PLAIN_COMMAND(GetWirelessLANInfo)
OVECM_PLAIN_COMMAND(RebootPolling)
OVECM_PLAIN_COMMAND(GetNetworkDiagnosis)
OVECM_PLAIN_COMMAND(SetupWebService)
OVECM_PLAIN_COMMAND(DeleteWebService)
#undef OVECM_PLAIN_COMMAND

_OVECM_RESULT COVECMNIFInfo::CheckPassword(_OVECM_CONNECT_TYPE type, const char* password,
                                           const OVECMOptionMap* options) {
  return ovecm::Guarded([&] {
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_FAILED;
    SetUserName(nullptr);
    SetPassword(password);
    return startCommand(OVECM_COMMAND_CheckPassword, type, GetOwnerOVECMInstance(), options);
  });
}

_OVECM_RESULT COVECMNIFInfo::SetDetail(_OVECM_CONNECT_TYPE type, const char* password, const char* newPassword,
                                       const OVECMOptionMap* options) {
  return ovecm::Guarded([&] {
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_FAILED;
    SetUserName(nullptr);
    SetPassword(password);
    SetNewPassword(newPassword);
    return startCommand(OVECM_COMMAND_SetDetail, type, GetOwnerOVECMInstance(), options);
  });
}

_OVECM_RESULT COVECMNIFInfo::FactReset(_OVECM_CONNECT_TYPE type, const char* password, const OVECMOptionMap* options) {
  return ovecm::Guarded([&] {
    if (GetOwnerOVECMInstance() == nullptr) return OVECM_RESULT_FAILED;
    SetUserName(nullptr);
    SetPassword(password);
    return startCommand(OVECM_COMMAND_FactReset, type, GetOwnerOVECMInstance(), options);
  });
}

// --- names and engine functions ---

COVString COVECMNIFInfo::makeFunctionName(const char* name, _OVECM_SUFFIX_TYPE suffix) {
  std::string text = name ? name : "";
  switch (suffix) {
    case OVECM_SUFFIX_AUTO:
      text += IsUnicast(OVECM_CONNECT_TYPE_OVPC) ? "_Unicast"
              : IsLimitedBroadcastEnable()       ? "_Broadcast"
              : IsLocalNetworkDBCEnable()        ? "_LocalNetworkDBC"
                                                 : "_Broadcast";
      break;
    case OVECM_SUFFIX_UNICAST: text += "_Unicast"; break;
    case OVECM_SUFFIX_BROADCAST: text += "_Broadcast"; break;
    case OVECM_SUFFIX_LOCAL_DBC: text += IsLocalNetworkDBCEnable() ? "_LocalNetworkDBC" : "_Broadcast"; break;
    default: break;
  }
  return COVString(text.c_str());
}

COVString COVECMNIFInfo::makePacketListName(const char* name, _OVECM_SUFFIX_TYPE suffix) {
  std::string text = name ? name : "";
  switch (suffix) {
    case OVECM_SUFFIX_AUTO: text += IsUnicast(OVECM_CONNECT_TYPE_OVPC) ? "_Unicast" : "_Broadcast"; break;
    case OVECM_SUFFIX_UNICAST: text += "_Unicast"; break;
    case OVECM_SUFFIX_BROADCAST:
    case OVECM_SUFFIX_LOCAL_DBC: text += "_Broadcast"; break;
    default: break;
  }
  return COVString(text.c_str());
}

_OVECM_RESULT COVECMNIFInfo::executeFunction(const char* functionName, const char* packetListName,
                                             _OVECM_TIMEOUT_TYPE timeoutType, _OVECM_SUFFIX_TYPE suffix) {
  return ovecm::Guarded([&] {
    COVModuleParamCollection params;
    setupModuleParams(timeoutType, params, "OVMDOVPC");
    setupModuleParams(timeoutType, params, "OVMDSNMP");
    return executeFunction(functionName, packetListName, params, suffix);
  });
}

_OVECM_RESULT COVECMNIFInfo::executeFunction(const char* functionName, const char* packetListName,
                                             COVModuleParamCollection& params, _OVECM_SUFFIX_TYPE suffix) {
  return ovecm::Guarded([&] {
    const COVString function = makeFunctionName(functionName, suffix);
    const COVString packetList = makePacketListName(packetListName, suffix);
    try {
      ExecFunction(function, packetList, nullptr, this, nullptr, &params, nullptr, nullptr);
    } catch (_OVECM_RESULT) {
      throw;
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      if (dynamic_cast<EOVCommunicationException*>(thrown)) return OVECM_RESULT_COMMUNICATION;
      if (auto* refused = dynamic_cast<EOVErrorResultException*>(thrown)) {
        const std::string_view protocol = refused->GetProtocolName().View();
        const bool unlock = packetListName != nullptr && std::string_view(packetListName) == "Unlock";
        const bool unlockFunction = protocol == "OVPC(00-0100 I)" || protocol == "OVPC(00-0100 S)";
        return unlock && unlockFunction && refused->GetResultCode() == 0x1000 ? OVECM_RESULT_AUTHENTICATION
                                                                              : OVECM_RESULT_DEVICE_ERROR;
      }
      if (dynamic_cast<EOVTimeoutException*>(thrown)) return OVECM_RESULT_TIMEOUT;
      if (dynamic_cast<EOVStopFunctionException*>(thrown)) return OVECM_RESULT_STOPPED;
      if (dynamic_cast<EOVNotExistException*>(thrown)) return OVECM_RESULT_NOT_EXIST;
      return OVECM_RESULT_FAILED;
    } catch (...) {
      return OVECM_RESULT_FAILED;
    }
    return OVECM_RESULT_SUCCESS;
  });
}

// --- the commands over the configuration protocol ---

_OVECM_RESULT COVECMNIFInfo::execTessel2Command(_OVECM_CONNECT_TYPE, _OVECM_COMMAND command) {
  return ovecm::Guarded([&] {
    switch (command) {
      case OVECM_COMMAND_CheckUnicast: return execCheckUnicastWithTessel2();
      case OVECM_COMMAND_GetSupportInformation: return execGetSupportInformationWithTessel2();
      case OVECM_COMMAND_GetListInfo: return execGetListInfoWithTessel2();
      case OVECM_COMMAND_GetDetail: return execGetDetailWithTessel2();
      case OVECM_COMMAND_GetWirelessLANInfo: return execGetWirelessLANInfoWithTessel2();
      case OVECM_COMMAND_CheckPassword: return execCheckPasswordWithTessel2();
      case OVECM_COMMAND_SetDetail: return execSetDetailWithTessel2();
      case OVECM_COMMAND_FactReset: return execFactResetWithTessel2();
      case OVECM_COMMAND_RebootPolling: return execRebootPollingWithTessel2();
      case OVECM_COMMAND_GetNetworkDiagnosis: return execGetNetworkDiagnosisWithTessel2();
      case OVECM_COMMAND_SetupWebService: return execSetupWebServiceWithTessel2();
      case OVECM_COMMAND_DeleteWebService: return execDeleteWebServiceWithTessel2();
      default: return OVECM_RESULT_NOT_SUPPORTED;
    }
  });
}

namespace {

// The lock time-out that an unlock or lock request carries: k times the coefficient, in seconds, kept to 16 bits.
std::uint16_t LockTimeout(std::int32_t k, std::int32_t coefficient) {
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(k * coefficient) / 1000);
}

}  // namespace

_OVECM_RESULT COVECMNIFInfo::execCheckUnicastWithTessel2() {
  return ovecm::Guarded([&] {
    COVProperty* flag = GetProperty("LAN.UnicastFlag", true);
    if (flag == nullptr) throw OVECM_RESULT_INTERNAL;
    const auto reached = [&](bool unicast, bool limited) {
      const COVTargetLock held(this);
      SetUnicast(OVECM_CONNECT_TYPE_OVPC, unicast);
      flag->Set(unicast);
      SetLimitedBroadcastEnable(limited);
      return OVECM_RESULT_SUCCESS;
    };
    _OVECM_RESULT r =
        executeFunction("MultiSocketFunction", "CheckUnicast", OVECM_TIMEOUT_CheckUnicast, OVECM_SUFFIX_UNICAST);
    if (r == OVECM_RESULT_SUCCESS) return reached(true, false);
    if (getCommandOptionBoolean("Option.CheckUnicast.NonUnicastDeviceFiltering")) return r;
    if (r != OVECM_RESULT_COMMUNICATION && r != OVECM_RESULT_TIMEOUT) return r;
    r = executeFunction("MultiSocketFunction", "CheckUnicast", OVECM_TIMEOUT_CheckUnicast, OVECM_SUFFIX_BROADCAST);
    if (r == OVECM_RESULT_SUCCESS) return reached(false, true);
    if ((r != OVECM_RESULT_COMMUNICATION && r != OVECM_RESULT_TIMEOUT) || !IsLocalNetworkDBCEnable()) return r;
    r = executeFunction("MultiSocketFunction", "CheckUnicast", OVECM_TIMEOUT_CheckUnicast, OVECM_SUFFIX_LOCAL_DBC);
    if (r == OVECM_RESULT_SUCCESS) return reached(false, false);
    return r;
  });
}

namespace {

struct LockProperties {
  COVTarget* record;
  COVProperty* mode;
  COVProperty* timeout;
  void Set(std::uint8_t modeValue, std::uint16_t timeoutValue) const {
    const COVTargetLock held(record);
    mode->Set(modeValue);
    timeout->Set(timeoutValue);
  }
};

}  // namespace

#define OVECM_RUN(list, type) Check(executeFunction("SingleSocketFunction", (list), (type), OVECM_SUFFIX_AUTO))

_OVECM_RESULT COVECMNIFInfo::execGetSupportInformationWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    COVProperty* mode = GetProperty("OVPC.LockMode", true);
    if (mode == nullptr) throw OVECM_RESULT_INTERNAL;
    {
      const COVTargetLock held(this);
      mode->Set(static_cast<std::uint8_t>(0x50));
    }
    const _OVECM_RESULT r = executeFunction("SingleSocketFunction", "GetSupportInformation",
                                            OVECM_TIMEOUT_GetSupportInformation, OVECM_SUFFIX_AUTO);
    if (r != OVECM_RESULT_SUCCESS && r != OVECM_RESULT_DEVICE_ERROR) throw r;
    return OVECM_RESULT_SUCCESS;
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetListInfoWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    OVECM_RUN(Joined("GetListInfo", GetOVPCPacketListFooter(OVECM_COMMAND_GetListInfo)).c_str(),
              OVECM_TIMEOUT_GetListInfo);
    ResetModify();
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetDetailWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    Check(recoveryFromPowerSavingMode());
    OVECM_RUN(Joined("GetDetail", GetOVPCPacketListFooter(OVECM_COMMAND_GetDetail)).c_str(), OVECM_TIMEOUT_GetDetail);
    ResetModify();
  });
}

_OVECM_RESULT COVECMNIFInfo::execGetWirelessLANInfoWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    Check(recoveryFromPowerSavingMode());
    const std::string info = Joined("GetWirelessLANInfo", GetOVPCPacketListFooter(OVECM_COMMAND_GetWirelessLANInfo));
    if (!IsSupportSSIDTriggerScanForOVPC()) {
      OVECM_RUN(info.c_str(), OVECM_TIMEOUT_GetWirelessLANInfo);
      return;
    }
    const std::int32_t interval = getCommandOptionInt("Option.GetWirelessLANInfo.SSIDScanInterval");
    COVStopWatch watch(getCommandOptionInt("Option.GetWirelessLANInfo.SSIDScanTimeout"));
    watch.Start();
    OVECM_RUN(Joined("RefreshSSIDList", GetOVPCPacketListFooter(OVECM_COMMAND_RefreshSSIDList)).c_str(),
              OVECM_TIMEOUT_RefreshSSIDList);
    if (!IsSSIDTriggerScanStartedForOVPC()) throw OVECM_RESULT_FAILED;
    for (;;) {
      if (isCommandRequestEnd()) throw OVECM_RESULT_STOPPED;
      if (interval > 0 && (sleepAllowStopCommand(interval) == 0 || isCommandRequestEnd())) throw OVECM_RESULT_STOPPED;
      OVECM_RUN(info.c_str(), OVECM_TIMEOUT_GetWirelessLANInfo);
      if (IsSSIDTriggerScanFinishedForOVPC()) return;
      watch.Stop();
      if (watch.IsTimeout()) throw OVECM_RESULT_TIMEOUT;
    }
  });
}

_OVECM_RESULT COVECMNIFInfo::execCheckPasswordWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    Check(recoveryFromPowerSavingMode());
    OVECM_RUN("CheckPassword", OVECM_TIMEOUT_Unlock);
    const LockProperties lock{this, GetProperty("OVPC.LockMode", true), GetProperty("OVPC.LockTimeout", true)};
    if (lock.mode == nullptr || lock.timeout == nullptr) throw OVECM_RESULT_INTERNAL;
    lock.Set(0xF0, LockTimeout(2, getCommandOptionInt("Option.Unlock.UnlockTimeoutCoefficient")));
    OVECM_RUN("Unlock", OVECM_TIMEOUT_Unlock);
    lock.Set(0, 0);
    OVECM_RUN("Lock", OVECM_TIMEOUT_Unlock);
  });
}

_OVECM_RESULT COVECMNIFInfo::execSetDetailWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    Check(recoveryFromPowerSavingMode());
    const std::string list = Joined("SetDetail", GetOVPCPacketListFooter(OVECM_COMMAND_SetDetail));
    COVCMApi* engine = GetApi();
    if (engine == nullptr) throw OVECM_RESULT_INTERNAL;
    const std::int32_t packets = engine->GetPacketCount(makeFunctionName("SingleSocketFunction", OVECM_SUFFIX_AUTO),
                                                        makePacketListName(list.c_str(), OVECM_SUFFIX_AUTO));
    const LockProperties lock{this, GetProperty("OVPC.LockMode", true), GetProperty("OVPC.LockTimeout", true)};
    if (lock.mode == nullptr || lock.timeout == nullptr) throw OVECM_RESULT_INTERNAL;
    const std::uint16_t timeout =
        LockTimeout(packets + 2, getCommandOptionInt("Option.Unlock.UnlockTimeoutCoefficient"));
    lock.Set(0xF0, timeout);
    OVECM_RUN("Unlock", OVECM_TIMEOUT_Unlock);
    OVECM_RUN(list.c_str(), OVECM_TIMEOUT_SetDetail);
    const COVString kept = GetPassword();
    if (kept != GetNewPassword()) SetPassword(GetNewPassword());
    COVProperty* encryption = GetConstProperty("EncryptionMode");
    const bool encrypted = COVECM::OptionToBoolean(GetPropertyString("EncryptionMode"));
    lock.Set(encrypted ? 0x81 : 0x01, timeout);
    const _OVECM_RESULT r = executeFunction("SingleSocketFunction", "Lock", OVECM_TIMEOUT_Lock, OVECM_SUFFIX_AUTO);
    if (r != OVECM_RESULT_SUCCESS) {
      SetPassword(kept);
      throw r;
    }
    if (encrypted) {
      const COVTargetLock held(this);
      encryption->Set(false);
    }
    ResetModify();
  });
}

_OVECM_RESULT COVECMNIFInfo::execFactResetWithTessel2() {
  return ovecm::Guarded([&] {
    Check(refreshNetworkInfo());
    Check(recoveryFromPowerSavingMode());
    const LockProperties lock{this, GetProperty("OVPC.LockMode", true), GetProperty("OVPC.LockTimeout", true)};
    if (lock.mode == nullptr || lock.timeout == nullptr) throw OVECM_RESULT_INTERNAL;
    const std::uint16_t timeout = LockTimeout(3, getCommandOptionInt("Option.Unlock.UnlockTimeoutCoefficient"));
    lock.Set(0xF0, timeout);
    OVECM_RUN("Unlock", OVECM_TIMEOUT_Unlock);
    lock.Set(0xFE, timeout);
    OVECM_RUN("Lock", OVECM_TIMEOUT_Lock);
    const COVString kept = GetPassword();
    SetPassword("");
    lock.Set(0, timeout);
    const _OVECM_RESULT r = executeFunction("SingleSocketFunction", "Lock", OVECM_TIMEOUT_Lock, OVECM_SUFFIX_AUTO);
    if (r != OVECM_RESULT_SUCCESS) {
      SetPassword(kept);
      throw r;
    }
    ResetModify();
  });
}

// --- refresh and wake-up before a command ---

_OVECM_RESULT COVECMNIFInfo::refreshNetworkInfo() {
  return ovecm::Guarded([&] {
    if (getCommandOptionBoolean("Option.RefreshNetworkInfo.RoutingInfo")) {
      const _OVECM_RESULT r = executeRebootPollingModule();
      if (r != OVECM_RESULT_SUCCESS && !IsSupportPowerSavingModeForOVPC()) throw r;
    }
    if (getCommandOptionBoolean("Option.RefreshNetworkInfo.UnicastInfo")) Check(execCheckUnicastWithTessel2());
  });
}

_OVECM_RESULT COVECMNIFInfo::executeRebootPollingModule() {
  return ovecm::Guarded([&] {
    const COVString instance = getCommandOption("Option.RebootPolling.ModuleInstanceName");
    const COVString packetList = getCommandOption("Option.RebootPolling.PacketListName");
    COVECM* owner = GetOwnerOVECMInstance();
    OVECMOptionMap bind;
    OVECMOptionMap local;
    const bool useBind = getCommandOptionBoolean("Option.RebootPolling.EnableBindAddress");
    const bool useLocal = getCommandOptionBoolean("Option.RebootPolling.EnableLocalDBCInfo");
    if (useBind) {
      if (owner == nullptr || !owner->SetupBindAddressInfo(bind, instance, &commandOptions_, this))
        throw OVECM_RESULT_INTERNAL;
      SetLocalNetworkDBCEnable(false);
    }
    if (useLocal) {
      if (owner == nullptr || !owner->SetupLocalDBCInfo(local, instance, &commandOptions_, this))
        throw OVECM_RESULT_INTERNAL;
      SetLocalNetworkDBCEnable(false);
    }
    const LockProperties lock{this, GetProperty("OVPC.LockMode", true), GetProperty("OVPC.LockTimeout", true)};
    if (lock.mode == nullptr || lock.timeout == nullptr) throw OVECM_RESULT_INTERNAL;
    lock.Set(0, 0);
    COVModuleParamCollection params;
    Check(executeFunction(instance, packetList, params, OVECM_SUFFIX_NONE));
    // The pass answers the protocol instance that heard the device.
    const COVString answered = params.GetReturn().ToString();
    for (const auto& [used, table] : {std::pair{useBind, &bind}, std::pair{useLocal, &local}}) {
      if (!used || IsLocalNetworkDBCEnable()) continue;
      const auto it = table->find(answered);
      if (it == table->end()) continue;
      const COVString path = owner ? owner->GetProperty("Config.NIFPropTree.LDBCAddress")
                                   : COVECM::GetDefaultProperty("Config.NIFPropTree.LDBCAddress");
      if (!SetPropertyString(path, it->second)) throw OVECM_RESULT_INTERNAL;
      SetLocalNetworkDBCEnable(true);
    }
  });
}

_OVECM_RESULT COVECMNIFInfo::recoveryFromPowerSavingMode() {
  return ovecm::Guarded([&] {
    if (!getCommandOptionBoolean("Option.RecoveryFromPowerSavingMode.Enable") || !IsSupportPowerSavingModeForOVPC())
      return;
    const std::string state = Joined("GetPowerMgmtState", GetOVPCPacketListFooter(OVECM_COMMAND_GetPowerMgmtState));
    OVECM_RUN(state.c_str(), OVECM_TIMEOUT_GetPowerMgmtState);
    if (!IsPowerSavingModeForOVPC()) return;
    const std::int32_t interval = getCommandOptionInt("Option.RecoveryFromPowerSavingMode.Interval");
    const std::int32_t limit = std::max(getCommandOptionInt("Option.RecoveryFromPowerSavingMode.Timeout"),
                                        GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC());
    if (!MakeRecoveryFromPowerSavingModePacketForOVPC()) throw OVECM_RESULT_FAILED;
    OVECM_RUN(Joined("ExecutePowerMgmtCommand", GetOVPCPacketListFooter(OVECM_COMMAND_ExecutePowerMgmtCommand)).c_str(),
              OVECM_TIMEOUT_ExecutePowerMgmtCommand);
    if (!IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC()) throw OVECM_RESULT_FAILED;
    COVStopWatch watch(limit);
    watch.Start();
    for (;;) {
      if (isCommandRequestEnd()) throw OVECM_RESULT_STOPPED;
      if (interval > 0 && (sleepAllowStopCommand(interval) == 0 || isCommandRequestEnd())) throw OVECM_RESULT_STOPPED;
      const _OVECM_RESULT r =
          executeFunction("SingleSocketFunction", state.c_str(), OVECM_TIMEOUT_GetPowerMgmtState, OVECM_SUFFIX_AUTO);
      if (r == OVECM_RESULT_SUCCESS && !IsPowerSavingModeForOVPC()) return;
      watch.Stop();
      if (watch.IsTimeout()) throw OVECM_RESULT_TIMEOUT;
    }
  });
}

#undef OVECM_RUN

// --- waiting for a device to come back ---

_OVECM_RESULT COVECMNIFInfo::execRebootPollingWithTessel2() {
  return ovecm::Guarded([&] {
    const auto option = [&](const char* name) {
      return getCommandOptionInt((std::string("Option.RebootPolling.") + name).c_str());
    };
    const auto flag = [&](const char* name) {
      return getCommandOptionBoolean((std::string("Option.RebootPolling.") + name).c_str());
    };
    const std::int32_t firstWait = option("FirstWait");
    const std::int32_t secondWait = option("SecondWait");
    const std::int32_t retryWait = option("SecondRetryWait");
    std::int32_t autoIP = option("WaitForAutoIP");
    const std::int32_t cancelRemaining = option("WaitCancelRem");
    const std::int32_t diagnosisWait = option("WaitForGetNetworkDiagnosis");
    const bool diagnose = flag("ExecGetNetworkDiagnosis");

    // The total stopwatch spends the overall limit lap by lap; each lap that overruns it ends the command.
    COVStopWatch total(option("MaxTimeout"));
    const auto lap = [&] {
      total.Stop();
      if (total.IsTimeout()) throw OVECM_RESULT_TIMEOUT;
      return total.GetElapsedTime();
    };
    const auto pause = [&](std::int32_t milliseconds) {
      if (milliseconds > 0 && (sleepAllowStopCommand(milliseconds) == 0 || isCommandRequestEnd()))
        throw OVECM_RESULT_STOPPED;
    };

    SetLANConnected(false);
    SetUnicast(OVECM_CONNECT_TYPE_OVPC, false);
    total.Start();
    pause(firstWait);
    lap();

    // First phase: poll until the device answers at all.
    COVStopWatch first(option("FirstResponseTimeout"));
    first.Start();
    std::int32_t waited = 0;
    bool diagnosed = false;
    for (;;) {
      if (isCommandRequestEnd()) throw OVECM_RESULT_STOPPED;
      if (diagnose && !diagnosed && waited > diagnosisWait && IsUSBConnected()) {
        const _OVECM_RESULT r = execOCCSCommand(OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_GetNetworkDiagnosis);
        if (r == OVECM_RESULT_STOPPED) throw r;
        if (r == OVECM_RESULT_SUCCESS && IsGetNetworkDiagnosisError()) throw OVECM_RESULT_COMMUNICATION;
        waited += lap();
        diagnosed = true;
      }
      const _OVECM_RESULT r = executeRebootPollingModule();
      if (r == OVECM_RESULT_STOPPED || IsFinal(r)) throw r;
      first.Stop();
      if (first.IsTimeout()) throw OVECM_RESULT_TIMEOUT;
      waited += lap();
      if (r == OVECM_RESULT_SUCCESS) break;
    }
    if (flag("CompletedInFirstResponse")) {
      SetLANConnected(true);
      return;
    }
    pause(secondWait);
    lap();

    // Second phase: read the device again until every step passes.
    COVStopWatch addressWait(autoIP);
    addressWait.Start();
    bool givenUp = false;
    for (;;) {
      if (isCommandRequestEnd()) throw OVECM_RESULT_STOPPED;
      _OVECM_RESULT r = executeRebootPollingModule();
      if (IsFinal(r)) throw r;
      if (r == OVECM_RESULT_SUCCESS) r = execCheckUnicastWithTessel2();
      bool keepWaiting = false;
      if (r == OVECM_RESULT_SUCCESS && !IsIPAddressAvailable() && !IsUnicast(OVECM_CONNECT_TYPE_OVPC) &&
          total.GetTimeout() > cancelRemaining && !givenUp) {
        addressWait.Stop();
        if (addressWait.IsTimeout()) {
          givenUp = true;
        } else {
          autoIP = addressWait.GetTimeout();
          keepWaiting = true;
        }
      }
      if (r == OVECM_RESULT_SUCCESS && !keepWaiting) {
        r = execGetSupportInformationWithTessel2();
        if (r == OVECM_RESULT_SUCCESS) r = execGetListInfoWithTessel2();
        if (r == OVECM_RESULT_SUCCESS && flag("ExecGetDetail")) r = execGetDetailWithTessel2();
        if (r == OVECM_RESULT_SUCCESS) {
          if (flag("ExecRebootPollingExtension")) Check(RebootPollingExtension());
          SetLANConnected(true);
          return;
        }
      }
      if (r == OVECM_RESULT_STOPPED) throw r;
      lap();
      if (retryWait > 0) {
        pause(retryWait);
        lap();
      }
    }
  });
}

// --- dummy records ---

_OVECM_RESULT COVECMNIFInfo::execDummyCommand(_OVECM_CONNECT_TYPE, _OVECM_COMMAND command) {
  return ovecm::Guarded([&] {
    if (command < 0 || command >= kOVECMCommandCount) return OVECM_RESULT_NOT_SUPPORTED;
    COVProperty* root = GetConstRootProperty();
    if (command == OVECM_COMMAND_SetDetail && root != nullptr) {
      bool merged = false;
      if (COVProperty* changes = GetConstProperty("DebugMode.Dummy.SetDetail")) {
        root->Marge(*changes);
        merged = true;
      }
      const COVString prefix = GetPropertyString("DebugMode.Dummy.SetDetailPrefix");
      if (prefix.GetLength() > 0) {
        const std::string name = "DebugMode.Dummy.SetDetail[" + std::string(prefix.View()) + "]";
        if (COVProperty* changes = GetConstProperty(name.c_str())) {
          root->Marge(*changes);
          merged = true;
        }
      }
      if (COVProperty* connect = GetConstProperty("DebugMode.Dummy.LAN.ConnectAfterSetDetail")) {
        const bool on = COVECM::OptionToBoolean(connect->ToString());
        SetDiscovery(OVECM_CONNECT_TYPE_OVPC, on);
        SetLANConnected(on);
      }
      if (COVProperty* unicast = GetConstProperty("DebugMode.Dummy.LAN.UnicastAfterSetDetail")) {
        const bool on = COVECM::OptionToBoolean(unicast->ToString()) && IsLANConnected();
        SetUnicast(OVECM_CONNECT_TYPE_OVPC, on);
        if (COVProperty* flag = GetProperty("LAN.UnicastFlag", true)) flag->Set(on);
      }
      if (merged) {
        root->SetName("");
        ResetModify();
      }
    }
    const std::string sleep = "DebugMode.Dummy.CommandSleep." + std::to_string(command);
    COVProperty* pause = GetConstProperty(sleep.c_str());
    sleepAllowStopCommand(pause ? pause->ToString().ToLong(3000) : 3000);
    const std::int32_t count = ++dummyCalls_[command];
    const std::string answer =
        std::string("DebugMode.Dummy.CommandResult.") + m_szDummyCommandName[command] + "." + std::to_string(count);
    COVProperty* result = GetConstProperty(answer.c_str());
    return static_cast<_OVECM_RESULT>(result ? result->ToString().ToLong(0) : 0);
  });
}
