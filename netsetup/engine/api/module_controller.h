// The state of one engine: its definitions, modules, instance definitions, constants, callback queue, and the
// factories of its targets, lists and property nodes.
//
// Locks: the controller lock (recursive) guards Initialize, Terminate, the callback queue, the barred sets and the
// first phase of deletions; the constants lock guards the constants and both create-flag sets, and is taken after the
// controller lock, never before it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/base/api/script.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/engine/api/api_object.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/define_loader.h"
#include "netsetup/engine/api/module.h"
#include "netsetup/engine/api/subnet_info.h"
#include "netsetup/engine/api/target.h"

class COVModuleController : public COVLockableObject, public COVApiObject {
 public:
  COVModuleController();
  COVModuleController(const COVModuleController&) = delete;
  COVModuleController& operator=(const COVModuleController&) = delete;
  ~COVModuleController() override;

  // Does nothing when initialised already. A failure leaves the engine terminated and not initialised.
  virtual void Initialize(COVCMApi* api, COVCMApiConfig* config, IOVCustomCallbackIF* custom);
  // Stops every instance that still runs and waits for the calls on other threads to end before the modules and
  // definitions go; an instance that its host gives back afterwards is only deleted.
  virtual void Terminate();
  bool IsInitialized() const { return initialised_; }
  virtual void LockOptions();
  virtual void UnlockOptions();
  virtual COVMargeConditionList* GetMargeConditionList() { return &margeConditions_; }
  COVSubnetInfoList* GetSubnetInfoList() { return &subnets_; }
  virtual COVProperty* GetOptions();

  // Null when the create flags bar the definition. A name that is no top-level definition throws
  // EOVNotExistException.
  virtual COVModuleInstance* CreateModuleInstance(COVTarget* target, const char* name,
                                                  COVModuleParamCollection* params);
  // Runs the instance's method on the calling thread. With a listener the instance keeps running and is returned;
  // without one it is destroyed and null returned. A barred definition gives null.
  virtual COVModuleInstance* ExecFunction(COVTarget* target, const char* instanceName, const char* packetListName,
                                          IOVFunctionListener* listener, IOVProgressListener* progress,
                                          COVTargetList* targetList, COVModuleParamCollection* params,
                                          COVStreamCollection* streams, const char* templateName);
  virtual bool CheckCreateInstance(COVModInstanceInfo* definition);
  virtual void SetModuleCraeteFlag(const char* name, bool create);
  virtual void SetModuleInstanceCraeteFlag(const char* name, bool create);
  virtual void DeleteModuleInstance(COVModuleInstance* instance);
  virtual std::int32_t GetPacketCount(const char* name, const char* packetListName);

  virtual COVTarget* CreateTarget();
  virtual void DeleteTarget(COVTarget* target, bool byList);
  virtual COVTargetList* CreateTargetList();
  virtual void DeleteTargetList(COVTargetList* list);
  virtual COVProperty* CreateProperty(COVProperty* parent);
  virtual void DeleteProperty(COVProperty* property);
  virtual COVPropertyCollection* CreatePropertyCollection(COVProperty* owner);
  virtual void DeletePropertyCollection(COVPropertyCollection* collection);
  // A new root shaped by the "PropertyRoot" document; the caller owns it.
  COVProperty* CreatePropertyTree();

  // A null value removes the override. The scope is the instance's when a path is given, else the module's, else the
  // common one. An empty name throws EOVInvalidParamException.
  virtual void SetConst(const char* name, const char* value, const char* moduleName, const char* instancePath);
  virtual bool GetConst(const char* name, COVString& out, const char* moduleName, const char* instancePath);
  virtual COVXmlDocument* GetDocument(const char* name, bool create);
  // The controller owns the module from here on; a module replaced under its name is terminated and deleted.
  virtual void AddModuleStaticLibrary(const char* name, COVModule* module);
  virtual void RemoveAllModuleStaticLibraries();

  // Callbacks: posted from any thread, delivered on the one that dispatches.
  virtual bool DispatchCallback(std::int32_t milliseconds);
  virtual void PostCallbackUser(COVModuleInstance* instance, COVTarget* target, OVUserCallbackFunc function,
                                std::int32_t id, void* argument, EOVException* exception);
  virtual void PostCallbackUser(COVCallbackInfo* record);
  virtual void PostCallbackProbe(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target,
                                 bool merged);
  virtual void PostCallbackDone(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target);
  virtual void PostCallbackStop(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target);
  virtual void PostCallbackTimeout(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target);
  virtual void PostCallbackProgress(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target,
                                    const char* event, std::int32_t value);
  virtual void PostCallbackException(COVModuleInstance* instance, COVModuleParamCollection* params, COVTarget* target,
                                     EOVException* exception);
  // Purges the queued records of what is named and bars new ones, until UnlockCallbackInfo names it.
  virtual void RemoveCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument);
  virtual void UnlockCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument);

  // Runs a script of the definitions for an instance; its result as a truth value. An empty name gives true, an
  // unknown one false.
  virtual bool ExecScript(const char* name, COVModuleInstance* instance, COVModuleParamCollection* params,
                          const COVScriptParams* scriptParams);

  virtual bool findConst(const COVString& key, COVString& out);
  // The lookup itself, by the key's bytes.
  bool lookUpConst(std::string_view key, COVString& out);
  virtual void analyzesModuleMappingElements(COVModule* module, COVModInstanceInfo* definition, IOVXmlNode* element,
                                             const char* kind);
  virtual void analyzesScripts() {}
  virtual COVModInstanceInfo* getModInstanceInfo(const char* fullName);
  virtual COVModule* getModule(const char* name);
  virtual void initModule(COVModule* module);

  COVDefineLoader& GetLoader() { return loader_; }
  const COVCMApiConfig& GetConfig() const { return config_; }
  std::size_t GetQueuedCount();

 protected:
  virtual COVCallbackInfo* pushCallbackInfo(OV_CALLBACK_TYPE type, COVModuleInstance* instance,
                                            COVModuleParamCollection* params, COVTarget* target,
                                            EOVException* exception, bool merged, const char* event, std::int32_t value,
                                            OVUserCallbackFunc function, std::int32_t id, void* argument,
                                            COVCallbackInfo* record);
  virtual void removeCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument);

 private:
  bool IsBarred(COVModuleInstance* instance, COVTarget* target);
  void TerminateSteps();
  void releaseRunningInstances();

  COVCMApiConfig config_;
  bool initialised_ = false;
  // The root instances between their creation and their deletion, under the controller lock, for Terminate; and
  // whether a Terminate is under way, when a new instance is stopped before it runs.
  std::set<COVModuleInstance*> live_;
  bool terminating_ = false;
  // Functions running on any thread, which Terminate refuses and waits for; and deletions of instances, which it
  // never refuses but waits for too.
  COVCallGate calls_;
  COVCallGate deletions_;
  std::map<COVString, COVString, TOVKeyBytesOrder> defined_;
  std::map<COVString, COVString, TOVKeyBytesOrder> overrides_;
  // The answers that GetConst gave, by instance, module and name; emptied whenever a constant changes.
  static constexpr std::size_t kKeptAnswers = 4096;
  std::map<std::string, std::optional<COVString>, std::less<>> answers_;
  std::map<COVString, COVModInstanceInfo*> index_;
  COVDefineLoader loader_;
  COVXmlDocument* propertyRoot_ = nullptr;
  COVModInstanceInfo root_;
  std::map<COVString, COVModule*> modules_;
  COVCallbackInfoList queue_;
  std::set<COVTarget*> barredTargets_;
  std::set<COVModuleInstance*> barredInstances_;
  std::set<void*> barredArguments_;
  IOVCustomCallbackIF* custom_ = nullptr;
  COVSemaphore semaphore_;
  COVProperty* options_ = nullptr;
  COVSubnetInfoList subnets_;
  COVMargeConditionList margeConditions_;
  std::map<COVString, COVString> disabledModules_;
  std::map<COVString, COVString> disabledInstances_;
  COVThreadSync constantsLock_;
  OVNewTargetFunc newTarget_;
  OVNewTargetListFunc newTargetList_;
  OVNewPropertyFunc newProperty_;
  OVNewPropertyCollectionFunc newPropertyCollection_;
  OVDeleteTargetFunc deleteTarget_;
  OVDeleteTargetListFunc deleteTargetList_;
  OVDeletePropertyFunc deleteProperty_;
  OVDeletePropertyCollectionFunc deletePropertyCollection_;
};
