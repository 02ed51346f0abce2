// The one object through which a host drives the communication module engine.
//
//   COVCMApi api;                       // or the host's class derived from it
//   COVCMApiConfig config;
//   config.SetDefineFilePath(path);
//   api.Initialize(&config, nullptr);  // registers the modules, loads and maps the definitions
//   ... a thread of the host's own calls api.DispatchCallback(0) for as long as the engine runs ...
//   api.Terminate();
#pragma once

#include <cstdint>

#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/property.h"

// Registers a compiled-in module under its name, as the generated registration does.
#define OV_ADD_MODULE_STATIC_LIBRARY(api, name, Class) (api).AddModuleStaticLibrary(name, new Class)

class COVCMApi {
 public:
  COVCMApi();
  COVCMApi(const COVCMApi&) = delete;
  COVCMApi& operator=(const COVCMApi&) = delete;
  virtual ~COVCMApi() = default;

  void Initialize(COVCMApiConfig* config, IOVCustomCallbackIF* custom);
  void Terminate();
  // Registers the compiled-in modules. The library of the modules defines it; a test program defines its own.
  static void InitializeModuleLibraries(COVCMApi& api);

  virtual void LockOptions() { controller_.LockOptions(); }
  virtual void UnlockOptions() { controller_.UnlockOptions(); }
  virtual COVSubnetInfoList* GetSubnetInfoList() { return controller_.GetSubnetInfoList(); }
  virtual COVMargeConditionList* GetMargeConditionList() { return controller_.GetMargeConditionList(); }
  virtual COVProperty* GetOptions() { return controller_.GetOptions(); }
  virtual void SetConst(const char* name, const char* value, const char* moduleName, const char* instancePath) {
    controller_.SetConst(name, value, moduleName, instancePath);
  }
  // Empty when the constant is defined nowhere.
  virtual COVString GetConst(const char* name, const char* moduleName, const char* instancePath);
  virtual void SetModuleCraeteFlag(const char* name, bool create) { controller_.SetModuleCraeteFlag(name, create); }
  virtual void SetModuleInstanceCraeteFlag(const char* name, bool create) {
    controller_.SetModuleInstanceCraeteFlag(name, create);
  }
  virtual COVTarget* CreateTarget() { return controller_.CreateTarget(); }
  virtual COVTargetList* CreateTargetList() { return controller_.CreateTargetList(); }
  virtual COVProperty* CreateProperty(COVProperty* parent) { return controller_.CreateProperty(parent); }
  virtual COVPropertyCollection* CreatePropertyCollection(COVProperty* owner) {
    return controller_.CreatePropertyCollection(owner);
  }
  virtual void PostCallbackUser(COVModuleInstance* instance, COVTarget* target, OVUserCallbackFunc function,
                                std::int32_t id, void* argument, EOVException* exception) {
    controller_.PostCallbackUser(instance, target, function, id, argument, exception);
  }
  virtual void PostCallbackUser(COVCallbackInfo* record) { controller_.PostCallbackUser(record); }
  // Drops the queued user records with that argument, and every later one: the bar is never lifted.
  virtual void RemoveUserCallbackInfo(void* argument) { controller_.RemoveCallbackInfo(nullptr, nullptr, argument); }
  // Null names mean "Probe". The listener is required; the running instance is returned.
  virtual COVModuleInstance* Probe(IOVFunctionListener* listener, COVTargetList* list, const char* packetListName,
                                   const char* instanceName, COVModuleParamCollection* params);
  virtual std::int32_t GetPacketCount(const char* instanceName, const char* packetListName) {
    return controller_.GetPacketCount(instanceName, packetListName);
  }
  virtual void GetVersion(std::uint8_t* major, std::uint8_t* minor);
  // Delivers at most one callback on the calling thread; 0 never waits, -1 waits without limit.
  virtual bool DispatchCallback(std::int32_t milliseconds) { return controller_.DispatchCallback(milliseconds); }
  virtual void AddModuleStaticLibrary(const char* name, COVModule* module);
  virtual COVModuleController* getModuleController() { return &controller_; }

 private:
  COVModuleController controller_;
};
