// One network interface of a found device: an engine target, made through the manager's factory, with the flags that
// tell how it was found and how it can be reached, and the state of the one command that may run on it.
#pragma once

#include <cstdint>
#include <map>

#include "net/base/api/thread.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/devices/api/ecm_types.h"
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
  // Asks the running command to end. Without a running command it does nothing.
  virtual void StopCommand() {}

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
  void onAssign(void* other) override;

  OVECMOptionMap commandOptions_;
  IOVECMCallbackIF* commandCallback_ = nullptr;
  _OVECM_COMMAND command_ = static_cast<_OVECM_COMMAND>(-1);
  _OVECM_CONNECT_TYPE commandConnectType_ = OVECM_CONNECT_TYPE_OVPC;
  _OVECM_RESULT commandResult_ = OVECM_RESULT_SUCCESS;
  IOVECMUSBConnectionIF* usb_ = nullptr;
  COVSemaphore stopSemaphore_;
  std::int32_t dummyCalls_[kOVECMCommandCount] = {};

 private:
  static std::int32_t Slot(_OVECM_CONNECT_TYPE type);
  void makeSemaphore();

  COVECM* manager_ = nullptr;
  COVECMProbeInstance* probe_ = nullptr;
  COVString macAddress_;
  bool discovered_[2] = {};
  bool connected_[2] = {};
  bool unicast_[2] = {};
  bool bindAddress_ = false;
  bool localDBC_ = false;
  bool limitedBroadcast_ = false;
  bool probeReported_ = false;
  bool stopProbe_ = false;
  bool dummy_ = false;
};

class COVECMNIFInfoList : public COVTargetList {
 public:
  COVECMNIFInfoList() = default;
};
