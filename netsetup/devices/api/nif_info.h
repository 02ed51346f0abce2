// One network interface of a found device: an engine target, made through the manager's factory, with the flags that
// tell how it was found and how it can be reached, and the state of the one command that may run on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "net/base/api/thread.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/devices/api/ocss.h"
#include "netsetup/engine/api/module_params.h"
#include "netsetup/engine/api/target.h"

class COVECM;
class COVECMProbeInstance;
class IOVECMUSBConnectionIF;

// Which options give the time-out and the retry count of one configuration-protocol exchange.
enum _OVECM_TIMEOUT_TYPE : std::int32_t {
  OVECM_TIMEOUT_CheckUnicast = 0,
  OVECM_TIMEOUT_GetSupportInformation = 1,
  OVECM_TIMEOUT_GetListInfo = 2,
  OVECM_TIMEOUT_GetPowerMgmtState = 3,
  OVECM_TIMEOUT_ExecutePowerMgmtCommand = 4,
  OVECM_TIMEOUT_GetDetail = 5,
  OVECM_TIMEOUT_RefreshSSIDList = 6,
  OVECM_TIMEOUT_GetWirelessLANInfo = 7,
  OVECM_TIMEOUT_CheckPassword = 8,
  OVECM_TIMEOUT_Unlock = 9,
  OVECM_TIMEOUT_Lock = 10,
  OVECM_TIMEOUT_SetDetail = 11,
  OVECM_TIMEOUT_FactReset = 12,
  OVECM_TIMEOUT_RebootPolling = 13,
  OVECM_TIMEOUT_GetNetworkDiagnosis = 14,
};

// Which suffix a function or packet-list name takes: from the record's flags, or the one named; 4 for none.
enum _OVECM_SUFFIX_TYPE : std::int32_t {
  OVECM_SUFFIX_AUTO = 0,
  OVECM_SUFFIX_UNICAST = 1,
  OVECM_SUFFIX_BROADCAST = 2,
  OVECM_SUFFIX_LOCAL_DBC = 3,
  OVECM_SUFFIX_NONE = 4,
};

using OVECMOptionMap = std::map<COVString, COVString>;

class COVECMNIFInfo : public COVTarget, public IOVProgressListener, public COVThread {
  // A search runs CheckUnicast over USB on the record of a printer that it found, before it reports it.
  friend class COVECMProbeInstance;

 public:
  // Throws OVECM_RESULT_INTERNAL when its stop semaphore cannot be made.
  COVECMNIFInfo();
  explicit COVECMNIFInfo(COVCMApi* api);
  ~COVECMNIFInfo() override = default;

  void* GetObject() override { return this; }

  virtual COVECM* GetOwnerOVECMInstance() const { return manager_; }
  virtual void SetOwnerOVECMInstance(COVECM* manager) { manager_ = manager; }
  virtual COVECMProbeInstance* GetOwnerProbeInstance() const { return probe_; }
  virtual void SetOwnerProbeInstance(COVECMProbeInstance* probe) { probe_ = probe; }
  virtual const COVString& GetMACAddress() const { return macAddress_; }
  virtual void SetMACAddress(const char* address) { macAddress_ = address ? address : ""; }

  // The flags by connect type: the configuration service over HTTP shares the USB slot; other types read false and
  // write nothing.
  virtual bool IsLANConnected() const { return connected_[0]; }
  virtual void SetLANConnected(bool on) { connected_[0] = on; }
  virtual bool IsUSBConnected() const { return connected_[1]; }
  virtual void SetUSBConnected(bool on) { connected_[1] = on; }
  virtual bool IsDiscovery(_OVECM_CONNECT_TYPE type) const;
  virtual void SetDiscovery(_OVECM_CONNECT_TYPE type, bool on);
  virtual bool IsUnicast(_OVECM_CONNECT_TYPE type) const;
  virtual void SetUnicast(_OVECM_CONNECT_TYPE type, bool on);

  virtual bool IsBindIPAddressEnable() const { return bindAddress_; }
  virtual void SetBindIPAddressEnable(bool on) { bindAddress_ = on; }
  virtual bool IsLocalNetworkDBCEnable() const { return localDBC_; }
  virtual void SetLocalNetworkDBCEnable(bool on) { localDBC_ = on; }
  virtual bool IsLimitedBroadcastEnable() const { return limitedBroadcast_; }
  virtual void SetLimitedBroadcastEnable(bool on) { limitedBroadcast_ = on; }
  virtual bool IsProbeCallbackCompletion() const { return probeReported_; }
  virtual void SetProbeCallbackCompletion(bool reported) { probeReported_ = reported; }
  virtual void SetUSBConnection(IOVECMUSBConnectionIF* connection) { usb_ = connection; }
  virtual bool IsDummyNIFInfo() const { return dummy_; }
  virtual void SetDummyNIFInfo(bool dummy) { dummy_ = dummy; }
  virtual bool IsStopProbe() const { return stopProbe_; }
  // The first call marks the record and stops its command; later calls do nothing.
  virtual void StopProbe();
  // Ends the running command and waits for it; a command that is stopped reports nothing.
  virtual void StopCommand();

  // Each starts the command on the record's thread, its completion going to the manager's callback; 0 when it was
  // started, 1 without a manager.
  virtual _OVECM_RESULT CheckUnicast(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT GetSupportInformation(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT GetListInfo(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT GetDetail(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT GetWirelessLANInfo(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT CheckPassword(_OVECM_CONNECT_TYPE type, const char* password, const OVECMOptionMap* options);
  virtual _OVECM_RESULT SetDetail(_OVECM_CONNECT_TYPE type, const char* password, const char* newPassword,
                                  const OVECMOptionMap* options);
  virtual _OVECM_RESULT FactReset(_OVECM_CONNECT_TYPE type, const char* password, const OVECMOptionMap* options);
  virtual _OVECM_RESULT RebootPolling(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT GetNetworkDiagnosis(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT SetupWebService(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);
  virtual _OVECM_RESULT DeleteWebService(_OVECM_CONNECT_TYPE type, const OVECMOptionMap* options);

  // 1 without a callback; otherwise as startCommand.
  virtual _OVECM_RESULT StartCommandAsync(_OVECM_COMMAND command, _OVECM_CONNECT_TYPE type, IOVECMCallbackIF* callback,
                                          const OVECMOptionMap* options);

  // Appended to the packet-list names of the commands that read or write settings; none here.
  virtual COVString GetOVPCPacketListFooter(_OVECM_COMMAND) { return COVString(""); }

  // The property tree. None of these throws or creates the tree, except the two setters, which create the path.
  virtual COVProperty* GetConstRootProperty() const { return GetRootPropertyIfAny(); }
  COVProperty* GetConstProperty(const char* path) const;
  COVProperty* GetProperty(const char* path, bool create);
  virtual bool GetPropertyValue(const char* path, COVVariant& value) const;
  virtual bool SetPropertyValue(const char* path, const COVVariant& value);
  virtual COVString GetPropertyString(const char* path) const;
  virtual bool SetPropertyString(const char* path, const char* value);

  // What the device's properties say; this class knows none of it.
  virtual bool IsIPAddressAvailable() { return false; }
  virtual bool IsGetNetworkDiagnosisError() { return false; }
  virtual bool IsSupportSSIDTriggerScanForOVPC() { return false; }
  virtual bool IsSSIDTriggerScanStartedForOVPC() { return false; }
  virtual bool IsSSIDTriggerScanFinishedForOVPC() { return false; }
  virtual bool IsSupportPowerSavingModeForOVPC() { return false; }
  virtual bool IsPowerSavingModeForOVPC() { return false; }
  virtual std::int32_t GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() { return 0; }
  virtual bool MakeRecoveryFromPowerSavingModePacketForOVPC() { return false; }
  virtual bool IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC() { return false; }
  virtual bool IsEnableAdminPasswordForOCCS() { return false; }
  virtual bool IsAdminPasswordAuthenticationSuccessForOCCS() { return false; }
  virtual _OVECM_RESULT RebootPollingExtension() { return OVECM_RESULT_NOT_SUPPORTED; }

  void OnProgress(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) override {}

  // Fills what this record lacks from `other`; a flag set in either stays set.
  virtual void MargeNIFInfo(const COVECMNIFInfo& other);

  // The command's options, then the manager's, then (without a manager) the built-in table.
  virtual const COVString& getCommandOption(const char* key) const;
  virtual std::int32_t getCommandOptionInt(const char* key) const;
  virtual bool getCommandOptionBoolean(const char* key) const;
  virtual std::int32_t getTimeout(_OVECM_TIMEOUT_TYPE type) const;
  // The number of sends: the option counts the repetitions after the first.
  virtual std::int32_t getRetryCount(_OVECM_TIMEOUT_TYPE type) const;
  // Sets MODULE.timeout and MODULE.retry for the exchange.
  virtual void setupModuleParams(_OVECM_TIMEOUT_TYPE type, COVModuleParamCollection& params,
                                 const char* moduleName) const;

  _OVECM_COMMAND GetCommand() const { return command_; }
  _OVECM_CONNECT_TYPE GetCommandConnectType() const { return commandConnectType_; }
  _OVECM_RESULT GetCommandResult() const { return commandResult_; }
  std::int32_t GetDummyCallCount(_OVECM_COMMAND command) const;

  struct TimeoutKeys {
    const char* timeout;
    const char* retry;
  };
  static const TimeoutKeys m_TimeoutKeySet[];
  static const char* const m_szDummyCommandName[kOVECMCommandCount];

 protected:
  void onDestroy() override;
  void OnThread(void* argument) override;

  // Ends the previous command, then runs this one: on the record's thread with a callback (answering 0 once
  // started), else on the caller's (answering its result).
  virtual _OVECM_RESULT startCommand(_OVECM_COMMAND command, _OVECM_CONNECT_TYPE type, IOVECMCallbackIF* callback,
                                     const OVECMOptionMap* options);
  virtual bool isCommandRequestEnd();
  // 0 when a stop came (or had been asked already), 1 when the time ran out, -1 without the record's lock.
  virtual std::int32_t sleepAllowStopCommand(std::int32_t milliseconds);
  static void nifCommandCallback(std::int32_t command, void* callback, COVCallbackInfo* info);

  virtual _OVECM_RESULT execTessel2Command(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command);
  virtual _OVECM_RESULT execOCCSCommand(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command);
  virtual _OVECM_RESULT execDummyCommand(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command);
  virtual _OVECM_RESULT execCheckUnicastWithTessel2();
  virtual _OVECM_RESULT execGetSupportInformationWithTessel2();
  virtual _OVECM_RESULT execGetListInfoWithTessel2();
  virtual _OVECM_RESULT execGetDetailWithTessel2();
  virtual _OVECM_RESULT execGetWirelessLANInfoWithTessel2();
  virtual _OVECM_RESULT execCheckPasswordWithTessel2();
  virtual _OVECM_RESULT execSetDetailWithTessel2();
  virtual _OVECM_RESULT execFactResetWithTessel2();
  virtual _OVECM_RESULT execRebootPollingWithTessel2();
  virtual _OVECM_RESULT execGetNetworkDiagnosisWithTessel2() { return OVECM_RESULT_NOT_SUPPORTED; }
  virtual _OVECM_RESULT execSetupWebServiceWithTessel2() { return OVECM_RESULT_NOT_SUPPORTED; }
  virtual _OVECM_RESULT execDeleteWebServiceWithTessel2() { return OVECM_RESULT_NOT_SUPPORTED; }

  // Over the configuration service: one body per command, each on the end point of the command.
  virtual _OVECM_RESULT execCheckUnicastWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execGetSupportInformationWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execGetListInfoWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execGetDetailWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execGetWirelessLANInfoWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execCheckPasswordWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execSetDetailWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execFactResetWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execRebootPollingWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execGetNetworkDiagnosisWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execSetupWebServiceWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT execDeleteWebServiceWithOCCS(_OVECM_CONNECT_TYPE type, IOCSSEndPointIF* endPoint);
  // One GetData, or one SetData built from the properties, its answer converted into the properties.
  virtual _OVECM_RESULT executeGetDataOperation(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command,
                                                IOCSSEndPointIF* endPoint);
  virtual _OVECM_RESULT executeSetDataOperation(_OVECM_CONNECT_TYPE type, _OVECM_COMMAND command,
                                                IOCSSEndPointIF* endPoint);

 public:
  // The data sets that a command reads or writes over the configuration service, in order.
  virtual void MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command);
  // Empty: the end point takes the converter registered under its binding name.
  virtual COVString GetOCSSXMLConverterName(const char* /*bindingName*/, _OVECM_CONNECT_TYPE, _OVECM_COMMAND) {
    return COVString("");
  }

 protected:
  virtual COVString makeFunctionName(const char* name, _OVECM_SUFFIX_TYPE suffix);
  virtual COVString makePacketListName(const char* name, _OVECM_SUFFIX_TYPE suffix);
  // One engine function on this record, synchronously; its failure as a code.
  virtual _OVECM_RESULT executeFunction(const char* functionName, const char* packetListName,
                                        _OVECM_TIMEOUT_TYPE timeoutType, _OVECM_SUFFIX_TYPE suffix);
  virtual _OVECM_RESULT executeFunction(const char* functionName, const char* packetListName,
                                        COVModuleParamCollection& params, _OVECM_SUFFIX_TYPE suffix);
  virtual _OVECM_RESULT refreshNetworkInfo();
  virtual _OVECM_RESULT executeRebootPollingModule();
  virtual _OVECM_RESULT recoveryFromPowerSavingMode();
  void onAssign(void* other) override;

  OVECMOptionMap commandOptions_;
  IOVECMCallbackIF* commandCallback_ = nullptr;
  _OVECM_COMMAND command_ = static_cast<_OVECM_COMMAND>(-1);
  _OVECM_CONNECT_TYPE commandConnectType_ = OVECM_CONNECT_TYPE_OVPC;
  _OVECM_RESULT commandResult_ = OVECM_RESULT_SUCCESS;
  IOVECMUSBConnectionIF* usb_ = nullptr;
  // The connection of the command's exchange, which a stop aborts; guarded by the record's lock.
  IOCSSConnectionIF* occsConnection_ = nullptr;
  COVSemaphore stopSemaphore_;
  std::int32_t dummyCalls_[kOVECMCommandCount] = {};

 private:
  static std::int32_t Slot(_OVECM_CONNECT_TYPE type);
  void makeSemaphore();

  COVECM* manager_ = nullptr;
  COVECMProbeInstance* probe_ = nullptr;
  COVString macAddress_;
  // Read and written from the command threads, the framework's thread that chooses a record and the callbacks that
  // report the commands and the search.
  std::atomic<bool> discovered_[2] = {};
  std::atomic<bool> connected_[2] = {};
  std::atomic<bool> unicast_[2] = {};
  std::atomic<bool> bindAddress_ = false;
  std::atomic<bool> localDBC_ = false;
  std::atomic<bool> limitedBroadcast_ = false;
  std::atomic<bool> probeReported_ = false;
  std::atomic<bool> stopProbe_ = false;
  std::atomic<bool> dummy_ = false;
};

class COVECMNIFInfoList : public COVTargetList {
 public:
  COVECMNIFInfoList() = default;
};
