// The framework's device record: one network interface of a device as the framework and the wizard see it. The
// device communication manager makes every record through the factory below, so every device the framework meets is
// a COVEFWNIFInfo. Beside the device's own property tree the record keeps the values that the user entered (the setup
// tree), one status per framework command, and the tests the screens and managers ask of the device.
//
// Threads: the device communication manager fills and merges records on its threads and runs commands on the
// record's own; every read and write of the two trees here holds the record's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/framework/api/types.h"

class COVEFW;
class COVECMProperty;

// Items of a network diagnosis: the letters 'A' to 'H'; a result 0 is good.
using _OVEFW_DIAGNOSIS_ITEM = std::int32_t;
using _OVEFW_DIAGNOSIS_RESULT = std::int32_t;
using OVEFWDiagnosisMap = std::map<_OVEFW_DIAGNOSIS_ITEM, _OVEFW_DIAGNOSIS_RESULT>;
using OVEFWSetupValueMap = std::map<COVString, COVString>;

namespace ovefw {

// Values of the point-of-sale printer family that the maker fixes.
inline constexpr const char* kPOSModelNameFallback = "Olvex Receipt Printer";
inline constexpr const char* kPOSNICNamePrefix = "RP";
inline constexpr const char* kOEMPOSInterfaceName = "RP-N10";

}  // namespace ovefw

class COVEFWNIFInfo : public COVECMNIFInfo {
 public:
  explicit COVEFWNIFInfo(COVCMApi* api = nullptr);
  ~COVEFWNIFInfo() override;

  void* GetObject() override { return this; }

  // --- hooks of the base record ---
  void MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) override;
  bool IsIPAddressAvailable() override;
  bool IsGetNetworkDiagnosisError() override;
  bool IsSupportSSIDTriggerScanForOVPC() override;
  bool IsSSIDTriggerScanStartedForOVPC() override;
  bool IsSSIDTriggerScanFinishedForOVPC() override;
  bool IsSupportPowerSavingModeForOVPC() override;
  bool IsPowerSavingModeForOVPC() override;
  std::int32_t GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() override;
  bool MakeRecoveryFromPowerSavingModePacketForOVPC() override;
  bool IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC() override;
  bool IsEnableAdminPasswordForOCCS() override;
  bool IsAdminPasswordAuthenticationSuccessForOCCS() override;
  // Takes the other's owner when this has none and keeps a conflict either saw, then merges as the base does.
  void MargeNIFInfo(const COVECMNIFInfo& other) override;

  // --- what the cable-less setup runs on the record, on the caller's thread ---
  // One function of `functionSet` with the packet list `packetList`; `options`, when given, replace the command
  // options first. StopCommand ends it.
  virtual _OVECM_RESULT ExecuteCablelessFunction(const char* functionSet, const char* packetList,
                                                 _OVECM_TIMEOUT_TYPE timeoutType, _OVECM_SUFFIX_TYPE suffix,
                                                 const OVECMOptionMap* options) {
    if (options != nullptr) commandOptions_ = *options;
    return executeFunction(functionSet, packetList, timeoutType, suffix);
  }
  // A command run to its end without a receiver.
  virtual _OVECM_RESULT RunCablelessCommand(_OVECM_COMMAND command, _OVECM_CONNECT_TYPE type,
                                            const OVECMOptionMap* options) {
    return startCommand(command, type, nullptr, options);
  }

  // --- bookkeeping ---
  virtual COVEFW* GetOwnerOVEFWInstance() const { return m_pOwnerOVEFWInstance; }
  virtual void SetOwnerOVEFWInstance(COVEFW* fw) { m_pOwnerOVEFWInstance = fw; }
  virtual bool IsUserCreatedNIFInfo() const { return m_bUserCreatedNIFInfo; }
  virtual void SetUserCreatedNIFInfo(bool on) { m_bUserCreatedNIFInfo = on; }
  virtual bool IsVersionSupported() const { return m_bVersionSupported; }
  virtual void SetVersionSupported(bool on) { m_bVersionSupported = on; }
  virtual void SetIPAddrssConflict(bool on) { m_bIPAddrssConflict = on; }
  // Slots 0..6; another index is ignored, and reads 4.
  virtual void SetCommandStatus(_TARGETNIF_COMMAND command, _OVEFW_RESULT status);
  virtual _OVEFW_RESULT GetCommandStatus(_TARGETNIF_COMMAND command) const;
  virtual bool IsGetDetailComplete() const { return GetCommandStatus(TARGETNIF_COMMAND_GETDETAIL) == 0; }
  virtual void SetLastSetupConnectType(_OVECM_CONNECT_TYPE type) { m_eLastSetupConnectType = type; }
  virtual _OVECM_CONNECT_TYPE GetLastSetupConnectType() const { return m_eLastSetupConnectType; }
  // The next network command goes out as a broadcast.
  virtual void SetForceUDPBroadcast() { SetUnicast(OVECM_CONNECT_TYPE_OVPC, false); }
  virtual void SetDeviceFamily(const char* family);

  // --- names and addresses ---
  virtual COVString GetModelname() const;
  virtual COVString GetDeviceFamily() const;
  virtual COVString GetCurrentIPAddress() const { return GetCurrentValue("IPAddress"); }
  virtual COVString GetDisplayIPAddress() const;
  virtual COVString GetNICName() const { return GetCurrentValue("NICName"); }
  virtual std::uint32_t GetHardwareType() const;
  virtual COVString GetCurrentValue(const char* path) const;

  // --- capabilities and state ---
  virtual bool IsCurrentTopologyWired() const;
  virtual bool IsCurrentTopologyWireless() const;
  virtual bool IsUDPUnicast() const;
  virtual bool IsWiredLANConnected() const;
  virtual bool IsWirelessLANConnected() const;
  virtual bool IsWiFiDirectConnected() const;
  virtual bool IsIPAddrssConflict() const;
  virtual bool IsAutoIPAddressSetup() const;
  virtual bool IsUsingAPIPA() const;
  virtual bool IsWiredLANSupport() const;
  virtual bool IsWirelessLANSupport() const;
  virtual bool IsWirelessLANType2Support() const;
  virtual bool IsPOSPrinter() const;
  virtual bool IsPrinterSupport() const;
  virtual bool IsScannerSupport() const;
  virtual bool IsStorageSupport() const;
  virtual bool IsExtStorageSupport() const;
  virtual bool IsWSDSupport() const;
  virtual bool IsWSDEnable() const;
  bool IsOEMPOSPrinter() const;
  bool IsEnableOVPC() const;

  // --- protocol versions ---
  virtual bool IsOVPCVersionSupported() const;
  virtual bool IsAuthenticationVersionSupported() const;
  virtual COVString GetAuthenticationVersionString() const;
  // Throws the value 4 when the device's text is not digit, point, digit (both then -1).
  virtual void GetAuthenticationVersion(int& major, int& minor) const;
  virtual COVString GetAuthenticationMACAddress() const;

  // --- diagnosis ---
  virtual bool GetDiagnosisData(OVEFWDiagnosisMap& items) const;

  // --- setup values ---
  virtual COVString GetSetupValue(const char* item) const;
  virtual _OVEFW_RESULT CheckSetupValue(const char* item, const char* value, COVString& msg) const;
  virtual _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const OVEFWSetupValueMap& values,
                                         COVString& item, COVString& msg) const;
  virtual _OVEFW_RESULT SetSetupValue(const char* item, const char* value, COVString& msg);
  virtual bool ModifySetupValue(const char* item) const;
  virtual bool ModifySetupValues(_OVEFW_SETUP_ITEM_GROUP group) const;
  virtual void DeleteSetupValue(const char* item);
  virtual void DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group);
  virtual bool IsExistSetupValue(const char* item) const;
  // Turns the stored values of the categories (a bit set) into device properties marked for sending.
  virtual _OVEFW_RESULT MakeSetupData(unsigned int category);
  // Discards every setup value; the keys among them are overwritten before they go.
  virtual void ClearSetupProperty();

  // --- the display network list and displayable values ---
  virtual _OVEFW_RESULT CreateOptimizeSSIDList();
  virtual _OVEFW_RESULT ConvertCurrentSSID();
  virtual _OVEFW_RESULT ConvertDefaultGateway();
  virtual _OVEFW_RESULT MakeSSIDListRefreshCommandForOVPC();
  // Over the configuration protocol each of a kind's two lists counts only its own networks; this writes the whole
  // count into both, as the configuration service's answers carry it and the display list reads it.
  virtual _OVEFW_RESULT MakeWholeSSIDListCountForOVPC();

  // --- checks (refusal 5 with the owner's message text) ---
  virtual _OVEFW_RESULT checkIPAddressFormat(const char* text, COVString& msg, int kind) const;
  virtual _OVEFW_RESULT checkMaskedAddress(const char* address, const char* mask, COVString& msg) const;
  virtual _OVEFW_RESULT checkMaskedAddressCompare(const char* address1, const char* address2, const char* mask,
                                                  COVString& msg) const;
  virtual _OVEFW_RESULT checkSSIDFormat(const char* text, COVString& msg) const;
  virtual _OVEFW_RESULT checkWEPFormat(const char* text, COVString& msg, int length) const;
  virtual _OVEFW_RESULT checkWPAFormat(const char* text, COVString& msg, int length, bool automatic) const;
  virtual void checkIPAddressGroup(const OVEFWSetupValueMap& values, COVString& item, COVString& msg) const;
  virtual void checkWirelessLANGroup(const OVEFWSetupValueMap& values, COVString& item, COVString& msg) const;
  static std::uint32_t converAddressStrToUInt32(const char* text);
  static bool convertIPv4AddressToUInt32(const char* text, std::uint32_t& value);

  virtual bool getSetupPropertyValue(const char* path, COVVariant& value) const;
  virtual COVString getSetupPropertyString(const char* path) const;
  virtual bool setSetupPropertyValue(const char* path, const COVVariant& value);
  virtual bool setSetupPropertyString(const char* path, const char* text);
  // The setup tree's node at `path`, made with its parents when `create`; null when absent or on failure.
  virtual COVProperty* getSetupProperty(const char* path, bool create);
  virtual COVProperty* getConstSetupProperty(const char* path) const;

 protected:
  virtual COVProperty* getSetupRootProperty();
  virtual void makeSendProperty(const char* path);

 private:
  // A device property as a number; `fallback` when absent.
  std::uint32_t number(const char* path, std::uint32_t fallback = 0) const;
  bool exists(const char* path) const;
  COVString message(const char* id) const;
  COVEFW* owner() const { return m_pOwnerOVEFWInstance.load(); }
  bool hasOwner() const { return owner() != nullptr; }
  void destroySetupTree();

  // The owner, the conflict and version flags and the statuses are written on the device communication manager's
  // threads and read on the wizard's.
  std::atomic<COVEFW*> m_pOwnerOVEFWInstance = nullptr;
  bool m_bUserCreatedNIFInfo = false;
  std::atomic<bool> m_bIPAddrssConflict = false;
  COVProperty* m_pSetupRootProperty = nullptr;
  COVString m_strDeviceFamily{OV_CHARSET_UTF8};
  _OVECM_CONNECT_TYPE m_eLastSetupConnectType = OVECM_CONNECT_TYPE_OVPC;
  std::atomic<_OVEFW_RESULT> m_eCommandStatus[kTargetNIFCommandCount];
  std::atomic<bool> m_bVersionSupported = true;
};

// Makes the device communication manager's records; while a cable-less setup runs, each new record asks the device's
// setup network for the framework's display filter.
class COVEFWNIFInfoFactory : public IOVECMNIFInfoFactoryIF {
 public:
  COVECMNIFInfo* CreateNIFInfo(COVECM* manager, COVECMApi* api) override;
  void DestroyNIFInfo(COVECM* manager, COVECMApi* api, COVECMNIFInfo* record) override;
  virtual void SetOwnerOVEFWInstance(COVEFW* fw) { m_pOwnerOVEFWInstance = fw; }
  virtual COVEFW* GetOwnerOVEFWInstance() const { return m_pOwnerOVEFWInstance; }

 private:
  COVEFW* m_pOwnerOVEFWInstance = nullptr;
};
