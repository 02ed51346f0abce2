// The device layer's entry object. A host makes one COVECM, initialises it with its options and its callback, and
// receives every result on the manager's dispatch thread:
//
//   COVECM manager;
//   std::map<COVString, COVString> options{{"Initialize.RootDir", root}};
//   if (manager.Initialize(&callback, nullptr, nullptr, &options) != OVECM_RESULT_SUCCESS) ...
//   ...
//   manager.Terminate();
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "net/base/api/lock.h"
#include "net/base/api/thread.h"
#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/devices/api/nif_info.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "netsetup/devices/api/probe_instance.h"
#include "netsetup/devices/api/usb_connection.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"

class COVECM;
class COVCallbackInfo;

using OVECMOptionMap = std::map<COVString, COVString>;

// The engine of one manager: its factories find the manager through it.
class COVECMApi : public COVCMApi {
 public:
  virtual void SetOwnerOVECMInstance(COVECM* owner) { owner_ = owner; }
  virtual COVECM* GetOwnerOVECMInstance() const { return owner_; }
  using COVCMApi::RemoveUserCallbackInfo;
  // Withdraws every queued callback of the target.
  virtual void RemoveUserCallbackInfo(COVTarget* target);

 private:
  COVECM* owner_ = nullptr;
};

// Every property node of the manager's targets: lookups that never create a node.
class COVECMProperty : public COVProperty {
 public:
  COVECMProperty(COVCMApi* engine, COVProperty* parent) : COVProperty(engine, parent) {}

  // The direct child, or null; never throws.
  virtual COVProperty* GetConstProperty(const char* name) const;
  // Null for an empty path, one that starts with ".", or one with a missing component.
  virtual COVProperty* PathToConstProperty(const char* path) const;
  // Removes the node at `path` below this one (never a direct child of this node); with `removeEmptyParents`, also
  // the parents that it leaves without children.
  virtual void RemoveProperty(const char* path, bool removeEmptyParents);
};

// Makes and gives back the host's records.
class IOVECMNIFInfoFactoryIF {
 public:
  virtual COVECMNIFInfo* CreateNIFInfo(COVECM* manager, COVECMApi* engine) = 0;
  virtual void DestroyNIFInfo(COVECM* manager, COVECMApi* engine, COVECMNIFInfo* record) = 0;
  virtual ~IOVECMNIFInfoFactoryIF() = default;
};

class IOVECMNIFInfoListFactoryIF {
 public:
  virtual COVTargetList* CreateNIFInfoList(COVECM* manager, COVECMApi* engine) = 0;
  virtual void DestroyNIFInfoList(COVECM* manager, COVECMApi* engine, COVTargetList* list) = 0;
  virtual ~IOVECMNIFInfoListFactoryIF() = default;
};

class COVECM : public COVThread, public IOVECMCallbackIF {
 public:
  COVECM();
  COVECM(const COVECM&) = delete;
  COVECM& operator=(const COVECM&) = delete;
  ~COVECM() override;

  // 0, or why not: 4 without a callback, 12 when the root folder is missing, 18 when the lock is not taken, or the
  // code of an engine failure. After a failure the manager is terminated.
  virtual _OVECM_RESULT Initialize(IOVECMCallbackIF* callback, IOVECMNIFInfoFactoryIF* nifFactory,
                                   IOVECMNIFInfoListFactoryIF* listFactory, const OVECMOptionMap* options);
  virtual void Terminate();

  // The manager's own options, without call options or the defaults behind them.
  virtual const OVECMOptionMap* GetProperties() const { return &options_; }
  virtual const COVString& GetProperty(const char* key) const;
  // False for a null key or value, and for the "Initialize." options, which only Initialize takes.
  virtual bool SetProperty(const char* key, const char* value);
  virtual std::int32_t GetPropertyInt(const char* key) const;
  virtual bool SetPropertyInt(const char* key, std::int32_t value);
  virtual bool GetPropertyBoolean(const char* key) const;
  virtual bool SetPropertyBoolean(const char* key, bool value);

  virtual bool SetCallbackIF(IOVECMCallbackIF* callback);
  virtual void SetCallbackNotification(bool on);
  virtual bool IsCallbackNotification() const { return notification_; }
  virtual COVECMApi* GetOVECMApi() { return &engine_; }
  virtual COCSSManager* GetOCSSManager() { return &ocss_; }

  // The configuration service's converters, by name (a binding name unless a record asks for another); the answers
  // and failures are those of the configuration-service manager.
  virtual _OVECM_RESULT SetXMLConverter(const char* name, IOCSSXMLConverterIF* converter);
  virtual IOCSSXMLConverterIF* GetXMLConverter(const char* name);
  virtual CUSBDriverWrapper* GetUSBDriverWrapper() { return &usbDriverWrapper_; }

  // Queues `function` for the dispatch thread, which calls it with `value`, `data` and a record giving `target` back.
  virtual void PostCallbackUser(COVTarget* target, void (*function)(std::int32_t, void*, COVCallbackInfo*),
                                std::int32_t value, void* data);
  // Withdraws the record's queued callbacks and destroys it, never while a callback is being delivered.
  virtual void RemoveNIFInfo(COVECMNIFInfo* record);
  // Stops a search, withdraws every queued callback and destroys every record.
  virtual void RemoveAllNIFInfo();

  // Starts a search from an empty record list; each device found arrives as OnProbe.
  virtual _OVECM_RESULT Probe(_OVECM_PROBE_CONNECT_TYPE type, const OVECMOptionMap* probeOptions);
  // No OnProbe reaches the host afterwards; the records stay.
  virtual void StopProbe();
  // Stops the running search and answers false, as the hosts expect.
  virtual bool IsRunningProbeProcess();

  // Prepare the numbered per-interface and bind-address socket instances of the options: the engine is told which
  // to create, and `instanceAddresses` maps each protocol instance to its directed-broadcast address. False only for
  // an entry that is malformed or needs a record that was not given.
  virtual bool SetupLocalDBCInfo(OVECMOptionMap& instanceAddresses, const char* moduleInstanceName,
                                 const OVECMOptionMap* callOptions, COVECMNIFInfo* record);
  virtual bool SetupBindAddressInfo(OVECMOptionMap& instanceAddresses, const char* moduleInstanceName,
                                    const OVECMOptionMap* callOptions, COVECMNIFInfo* record);
  // The directed-broadcast address of every IPv4 interface of this host but loopback, each once.
  virtual void getLDBCAddressListFromPC(std::list<COVString>& list) const;
  virtual COVECMNIFInfo* GetNIFInfo(const char* macAddress) { return probe_.GetNIFInfo(macAddress); }
  virtual COVTargetList* GetNIFInfoList() { return probe_.GetNIFInfoList(); }
  virtual COVECMNIFInfo* CreateDummyNIFInfo(const char* macAddress) { return probe_.CreateDummyNIFInfo(macAddress); }

  // Results of what the manager started, passed on to the host's callback while notification is on.
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool alreadyReported) override;
  void OnCheckUnicast(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT, bool unicast) override;
  void OnGetSupportInformation(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnGetListInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnProbeFailed(_OVECM_CONNECT_TYPE type, _OVECM_RESULT result) override;
  void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnGetWirelessLANInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnCheckPassword(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnSetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnFactReset(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnRebootPolling(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT, bool unicast) override;
  void OnGetNetworkDiagnosis(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnSetupWebService(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;
  void OnDeleteWebService(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) override;

  // The text with a leading "$(APP_DIR)", "$(DEFAULT_DIR)" or "$(LIBROOT_DIR)" expanded, back-slashes made slashes.
  COVString GetPathString(const char* text) const;
  const COVString& GetRootDir() const { return rootDir_; }

  // The built-in option table, made once per process.
  static const OVECMOptionMap* GetDefaultProperties();
  static const COVString& GetDefaultProperty(const char* key);

  // The call's options, then the manager's, then the defaults; `found` tells whether any held the key.
  virtual const COVString& getOption(const char* key, const OVECMOptionMap* callOptions, bool* found) const;
  virtual std::int32_t getOptionInt(const char* key, const OVECMOptionMap* callOptions, bool* found) const;
  virtual bool getOptionBoolean(const char* key, const OVECMOptionMap* callOptions, bool* found) const;

  // The typed readings of an option text.
  static std::int32_t OptionToInt(const COVString& text);
  static bool OptionToBoolean(const COVString& text);

  // The engine's factories for this manager's objects.
  static COVTarget* newTargetFunc(COVCMApi* engine);
  static void deleteTargetFunc(COVCMApi* engine, COVTarget* target);
  static COVTargetList* newTargetListFunc(COVCMApi* engine);
  static void deleteTargetListFunc(COVCMApi* engine, COVTargetList* list);
  static COVProperty* newPropertyFunc(COVCMApi* engine, COVProperty* parent);
  static void deletePropertyFunc(COVCMApi* engine, COVProperty* property);

 protected:
  void OnThread(void* argument) override;
  virtual void dispatchCallbackLoop();

 private:
  static void makeDefaultPropertyMap();
  // Runs `forward` on the host's callback under the flag lock while notification is on; drops what it throws.
  template <class Forward>
  void forwardResult(Forward&& forward);

  // Fills the engine's merge conditions from the "MargeCondition" definition.
  void loadMargeConditions();

  COVECMApi engine_;
  COCSSManager ocss_;
  CUSBDriverWrapper usbDriverWrapper_;
  std::map<COVTarget*, void*> callbackRegistry_;
  COVThreadSync registrySync_;
  COVThreadSync dispatchSync_;
  IOVECMCallbackIF* callback_ = nullptr;
  IOVECMNIFInfoFactoryIF* nifFactory_ = nullptr;
  IOVECMNIFInfoListFactoryIF* listFactory_ = nullptr;
  COVECMProbeInstance probe_;
  OVECMOptionMap options_;
  COVThreadSync initializeSync_;
  bool initialized_ = false;
  std::atomic<bool> stopRequest_ = false;
  std::atomic<bool> notification_ = false;
  bool probeReporting_ = false;
  mutable COVThreadSync flagSync_;
  COVString rootDir_;

  static OVECMOptionMap m_DefaultPropertyMap;
  static bool m_bMakeDefaultPropertyMap;
  static COVThreadSync m_MakeDefaultPropertyMapSync;
  static const COVString m_strEmptyString;
};
