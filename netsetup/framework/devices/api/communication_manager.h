// The framework's communication manager: it owns the device communication manager, starts it with the options of its
// configuration element, probes, drops the devices that the filters refuse, marks devices that share an IP address,
// and hands every accepted device and every command completion on to the framework's receivers.
//
// Threads: the wizard's and the framework's worker thread come through COVEFW; reports and completions come on the
// device communication manager's threads, one at a time. The filter, address and MAC locks are never held together,
// and none is held while a receiver is called.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>

#include "net/base/api/lock.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/framework/api/callback.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"

class COVXmlElement;

class CEFWCommunicationManager : public CEFWManagerBase, public IOVECMCallbackIF {
 public:
  CEFWCommunicationManager() = default;
  ~CEFWCommunicationManager() override;

  // Starts the device communication manager; a failure leaves as EOVException.
  virtual void Initialize(COVEFW* fw, const COVXmlElement* element);
  virtual void Terminate();
  virtual void SetCallbackNotification(bool on);
  virtual bool IsCallbackNotification() { return m_OVECMLib.IsCallbackNotification(); }

  // --- filters: the configured ones, and those of the running discovery ---
  virtual void SetSupportDeviceFilterList(const std::list<COVEFWDeviceFilterInfo>& filters);
  virtual void ClearSupportDeviceFilterList();
  virtual void GetSupportDeviceFilterList(std::list<COVEFWDeviceFilterInfo>& filters);
  virtual bool IsSupportDeviceFiltering();
  virtual void GetSupportDeviceFilterListCurrent(std::list<COVEFWDeviceFilterInfo>& filters);
  virtual bool IsSupportDeviceFilteringCurrent();
  virtual void SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& filter);
  virtual void ClearDisplayDeviceFilter();
  virtual void GetDisplayDeviceFilter(COVEFWDeviceFilterInfo& filter);
  virtual bool IsDisplayDeviceFiltering();
  virtual void GetDisplayDeviceFilterCurrent(COVEFWDeviceFilterInfo& filter);
  virtual bool IsDisplayDeviceFilteringCurrent();

  // --- discovery and the devices found ---
  virtual void Probe();
  virtual void StopProbe();
  virtual COVEFWNIFInfo* GetNIFInfo(const char* mac);
  virtual void GetProbeNIFInfoMACAddressList(std::list<COVString>& macs);
  virtual void RemoveAllNIFInfo();
  // A record that no discovery reported; null when that address is known already.
  virtual COVEFWNIFInfo* CreateDummyNIFInfo(const char* mac, const char* family, const char* hardwareType,
                                            const char* modelName, unsigned int supportDevice);
  virtual bool RegisterProbeNIFInfoMACAddress(const char* mac);

  // --- the device communication manager's options ---
  virtual const std::map<COVString, COVString>* GetProperties() { return m_OVECMLib.GetProperties(); }
  virtual const COVString& GetProperty(const char* name) { return m_OVECMLib.GetProperty(name); }
  virtual bool SetProperty(const char* name, const char* value) { return m_OVECMLib.SetProperty(name, value); }
  virtual int GetPropertyInt(const char* name) { return m_OVECMLib.GetPropertyInt(name); }
  virtual bool SetPropertyInt(const char* name, int value) { return m_OVECMLib.SetPropertyInt(name, value); }
  // The options of the local directed broadcasts: `count` interfaces, with the record path of each address or not.
  virtual void AddLocalDBCInfoOption(int count, std::map<COVString, COVString>& options, bool withAddressPath) const;
  virtual COVString GetPathString(const char* path) const { return m_OVECMLib.GetPathString(path); }
  virtual COVECM* GetOVECMLibraryInstance() { return &m_OVECMLib; }

  // --- what the device communication manager reports ---
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool updated) override;
  void OnCheckUnicast(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result, bool unicast) override;
  void OnGetSupportInformation(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnGetListInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnGetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnGetWirelessLANInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnCheckPassword(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnSetDetail(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnFactReset(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnRebootPolling(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result, bool unicast) override;
  void OnGetNetworkDiagnosis(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;

 protected:
  virtual void analyzeSupportDeviceFilteringElement(const COVXmlElement& element);
  virtual void analyzeDisplayDeviceFilteringElement(const COVXmlElement& element);
  virtual COVEFWDeviceFilterInfo analyzeFilterInfoElement(const COVXmlElement& element) const;
  virtual void analyzeOVECMConfigElement(const COVXmlElement& element, std::map<COVString, COVString>& options) const;
  virtual _OVEFW_CONNECT_TYPE getConnectType(COVEFWNIFInfo& record, _OVECM_CONNECT_TYPE type) const;
  virtual bool checkFilteringNIFInfo(COVEFWNIFInfo& record);
  // Flags and reports again the earlier records of `ip`, all but `record`.
  virtual void notifyDetectedIPAddressNIFInfo(const COVString& ip, COVEFWNIFInfo* record);
  // Whether `ip` was reported before in this discovery; records `record` (null for a refused device) under it.
  virtual bool registerDetectedIPAddressMap(const COVString& ip, COVEFWNIFInfo* record);

 private:
  // The connection type of the start options, read each time.
  _OVEFW_CONNECTIONMODE connectionMode() const;
  // Leaves a null entry wherever `record` is recorded under an address.
  void forgetDetectedIPAddressNIFInfo(const COVEFWNIFInfo* record);
  // Tells every receiver, by the framework's delivery rule.
  void report(const std::function<void(IOVEFWCallbackIF&)>& call);
  // The common steps of a completion: `post` finishes the record and stores the status, then every receiver is told.
  void complete(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result,
                const std::function<_OVEFW_RESULT(COVEFWNIFInfo&, _OVEFW_RESULT)>& post,
                const std::function<void(IOVEFWCallbackIF&, COVEFWNIFInfo&, const COVString&, _OVEFW_CONNECT_TYPE,
                                         _OVEFW_RESULT)>& deliver);

  COVECM m_OVECMLib;
  COVEFWOCSSXMLConverter m_OVEFWOCSSXMLConverter;
  COVEFWNIFInfoFactory m_NIFInfoFactory;
  std::list<COVEFWDeviceFilterInfo> m_SupportDeviceFilterInfoList;
  std::list<COVEFWDeviceFilterInfo> m_SupportDeviceFilterInfoListCurrent;
  COVEFWDeviceFilterInfo m_DisplayDeviceFilterInfo;
  COVEFWDeviceFilterInfo m_DisplayDeviceFilterInfoCurrent;
  COVThreadSync m_DeviceFilterInfoSync;
  std::map<COVString, std::list<COVEFWNIFInfo*>> m_DetectedIPAddressMap;
  COVThreadSync m_DetectedIPAddressMapSync;
  std::list<COVString> m_ProbeNIFInfoMACAddressList;
  COVThreadSync m_ProbeNIFInfoMACAddressListSync;
  std::uint32_t m_ulC10MinSupportHardwareType = 0;
};
