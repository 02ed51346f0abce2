// Finds devices on the local network for the manager and keeps one record per MAC address. A device is reported
// once CheckUnicast, GetSupportInformation and GetListInfo have passed on its record.
#pragma once

#include <atomic>

#include <list>
#include <map>

#include "net/base/api/lock.h"
#include "netsetup/devices/api/dummy_probe.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/devices/api/usb_probe.h"
#include "netsetup/engine/api/api_object.h"

class COVECM;

class COVECMProbeInstance : public IOVFunctionListener,
                            public IOVECMUSBProbeCallbackIF,
                            public IOVECMDummyProbeCallbackIF,
                            public IOVECMCallbackIF {
 public:
  COVECMProbeInstance() = default;
  COVECMProbeInstance(const COVECMProbeInstance&) = delete;
  COVECMProbeInstance& operator=(const COVECMProbeInstance&) = delete;
  ~COVECMProbeInstance() override;

  // Throws OVECM_RESULT_INVALID_ARGUMENT for a null argument.
  virtual void Initialize(COVECM* owner, IOVECMCallbackIF* callback);
  virtual void Terminate();
  virtual COVECM* GetOwnerOVECMInstance() const { return owner_; }

  // Ends the previous search and drops its records first. Throws 4 for an unknown type, 2 before Initialize.
  virtual void StartProbe(_OVECM_PROBE_CONNECT_TYPE type, const OVECMOptionMap* options);
  // Keeps the records.
  virtual void StopProbe();
  virtual bool IsRunningProbeProcess() const {
    return network_ != nullptr || usbProbe_.IsStarted() || dummyProbe_.IsStarted();
  }

  virtual COVECMNIFInfo* GetNIFInfo(const char* macAddress);
  virtual COVTargetList* GetNIFInfoList() { return list_; }
  virtual void ClearNIFList();
  virtual void DestroyNIFInfo(COVECMNIFInfo* record);
  // Null when the address is held already.
  virtual COVECMNIFInfo* CreateDummyNIFInfo(const char* macAddress);

  // One answer of the network search, on the dispatch thread.
  void OnProbe(COVCMApi* engine, COVModuleInstance* instance, COVTarget* target, COVCallbackInfo* info) override;
  using IOVECMCallbackIF::OnProbe;
  // A failure of the network search, on the dispatch thread: told to the host as the search's failure.
  void OnException(COVCMApi* engine, COVModuleInstance* instance, COVTarget* target, COVCallbackInfo* info) override;
  // One printer on USB, on the USB search's thread: read over the configuration service and reported.
  void OnUSBProbe(COVECMUSBProbe* probe, IOVECMUSBConnectionIF* connection) override;
  // One device of the dummy list, on the dummy search's thread.
  void OnDummyProbe(COVECMDummyProbe* probe, COVECMNIFInfo& record, _OVECM_CONNECT_TYPE type) override;
  void OnCheckUnicast(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result, bool) override;
  void OnGetSupportInformation(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnGetListInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;

  // A copy, so that a new search cannot change it under its reader.
  virtual COVString getProbeOption(const char* name);
  virtual std::int32_t getProbeOptionInt(const char* name);
  virtual bool getProbeOptionBoolean(const char* name);

 protected:
  // The record that a network answer continues with, or null; `merged` when it was folded into a known one.
  virtual COVECMNIFInfo* probeFilteringForLANConnect(COVECMNIFInfo* record, bool& merged);

 private:
  COVECMNIFInfo* createRecord();
  void startNetworkProbe(const OVECMOptionMap* options);
  // Reads the printer's network data over USB and fills its record; 0, or why it is not reported.
  _OVECM_RESULT readUSBPrinter(IOVECMUSBConnectionIF* connection, COVECMNIFInfo*& reported);
  OVECMOptionMap optionsCopy();
  void startNext(COVECMNIFInfo* record, _OVECM_COMMAND next, _OVECM_CONNECT_TYPE type);

  COVECM* owner_ = nullptr;
  IOVECMCallbackIF* callback_ = nullptr;
  // Started on the searching thread and stopped from any: a stop takes it away whole.
  std::atomic<COVModuleInstance*> network_ = nullptr;
  COVECMUSBProbe usbProbe_;
  COVECMDummyProbe dummyProbe_;
  // The USB printer that the search reads now, which a stop aborts.
  IOVECMUSBConnectionIF* usbConnection_ = nullptr;
  COVThreadSync usbSync_;
  COVTargetList* list_ = nullptr;
  std::map<COVString, COVECMNIFInfo*> records_;
  // The address each record of a network answer came from when it was filed, under the record lock.
  std::map<const COVECMNIFInfo*, COVString> filedFrom_;
  COVThreadSync recordSync_;
  // What is read of a printer found on USB.
  const std::list<COVString> dataSetNames_{"NWDataInfo"};
  OVECMOptionMap options_;
  COVThreadSync optionsSync_;
  // Protocol instance name to the directed-broadcast address of its interface, for this search.
  OVECMOptionMap bindAddresses_;
  OVECMOptionMap localAddresses_;
};
