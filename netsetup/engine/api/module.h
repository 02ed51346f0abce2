// Module factories, the implementation objects they make, instance definitions, and running instances.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "net/base/api/lock.h"
#include "net/base/api/stream.h"
#include "net/base/api/string.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/engine/api/api_object.h"
#include "netsetup/engine/api/module_params.h"

class COVModInstanceInfo;
class IOVModInstanceIF;

// What a module's instance is told of the packet it last handled. The modules define the values beyond 0.
enum OVCM_PACKET_STATUS : std::int32_t {
  OVCM_PACKET_STATUS_ACCEPTED = 0,
};

// A factory of implementation objects, registered with the engine under its name.
class COVModule {
 public:
  COVModule() = default;
  COVModule(const COVModule&) = delete;
  COVModule& operator=(const COVModule&) = delete;
  virtual ~COVModule() = default;

  virtual void SetModuleName(const char* name);
  virtual COVString GetModuleName() const { return name_; }
  // Runs onInitialize once, however often it is called.
  virtual void Initialize(COVModuleParamCollection* params);
  // Runs onTerminate whatever the state.
  virtual void Terminate(COVModuleParamCollection* params);
  virtual IOVModInstanceIF* CreateInstance(COVModInstanceInfo* definition, COVModuleParamCollection* params);
  virtual void DestroyInstance(IOVModInstanceIF* impl, COVModuleInstance* instance, COVModuleParamCollection* params);
  virtual std::int32_t GetPacketCount(const char* /*packetListName*/) const { return 0; }
  virtual bool IsInit() const { return initialised_; }

 protected:
  virtual void onInitialize(COVModuleParamCollection* /*params*/) {}
  virtual void onTerminate(COVModuleParamCollection* /*params*/) {}
  virtual IOVModInstanceIF* onNew() = 0;
  virtual void onDelete(IOVModInstanceIF* impl) = 0;

 private:
  bool initialised_ = false;
  COVString name_;
};

// A module's per-instance implementation.
class IOVModInstanceIF {
 public:
  virtual ~IOVModInstanceIF() = default;
  // By default one sub-instance for each sub-definition, in their order.
  virtual void CreateInstance(COVModuleInstance* instance, COVModuleParamCollection* params);
  virtual void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) = 0;
  // These three throw EOVUnsupportedException unless overridden.
  virtual IOVStream* GetSendStream();
  virtual IOVStream* GetRecvStream();
  virtual void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) = 0;
  virtual void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) = 0;
  virtual void SetLastPacketStatus(OVCM_PACKET_STATUS status);
};

class COVModInstanceInfoIterator : public TOVObjectListIterator<COVModInstanceInfo> {
 public:
  using TOVObjectListIterator<COVModInstanceInfo>::TOVObjectListIterator;
};
class COVModInstanceInfoConstIterator : public TOVObjectListConstIterator<COVModInstanceInfo> {
 public:
  using TOVObjectListConstIterator<COVModInstanceInfo>::TOVObjectListConstIterator;
};

// An instance definition of the module mapping; its elements are its sub-definitions, keyed by full name.
class COVModInstanceInfo
    : public TOVStringKeyCollection<COVModInstanceInfo, COVModInstanceInfoIterator, COVModInstanceInfoConstIterator> {
  using Base = TOVStringKeyCollection<COVModInstanceInfo, COVModInstanceInfoIterator, COVModInstanceInfoConstIterator>;

 public:
  COVModInstanceInfo() = default;
  explicit COVModInstanceInfo(const char* name) : name_(name) {}
  ~COVModInstanceInfo() override { RemoveAll(); }

  // Reads "module" (required: EOVDefineFormatException), "method", "methodRecv", "onStartMethod", "onEndMethod".
  virtual void Initialize(COVXmlElement* element);
  virtual const COVString& GetName() const { return name_; }
  virtual const COVString& GetLocalName() const { return localName_; }
  virtual void SetLocalName(const char* name) { localName_ = name; }
  virtual const COVString& GetModuleName() const { return moduleName_; }
  virtual COVModule* GetModule() const { return module_; }
  virtual void SetModule(COVModule* module) { module_ = module; }
  virtual const COVString& GetMethod() const { return method_; }
  virtual const COVString& GetMethodRecv() const { return methodRecv_; }
  virtual const COVString& GetOnStartMethod() const { return onStart_; }
  virtual const COVString& GetOnEndMethod() const { return onEnd_; }
  COVXmlElement* GetElement() const { return element_; }
  // Null when the engine bars this definition.
  virtual COVModuleInstance* CreateInstance(COVModuleParamCollection* params, COVModuleInstance* parent);
  // The module's count and every sub-definition's.
  virtual std::int32_t GetPacketCount(const char* packetListName) const;
  virtual COVModInstanceInfo& operator=(const COVModInstanceInfo& source);

 protected:
  COVModInstanceInfo* onNew(const char* name) override { return new COVModInstanceInfo(name); }
  void onDelete(COVModInstanceInfo* definition) override { delete definition; }

 private:
  COVXmlElement* element_ = nullptr;
  COVModule* module_ = nullptr;
  COVString name_;
  COVString localName_;
  COVString method_;
  COVString methodRecv_;
  COVString moduleName_;
  COVString onStart_;
  COVString onEnd_;
};

class COVModuleInstanceIterator : public TOVObjectListIterator<COVModuleInstance> {
 public:
  using TOVObjectListIterator<COVModuleInstance>::TOVObjectListIterator;
};
class COVModuleInstanceConstIterator : public TOVObjectListConstIterator<COVModuleInstance> {
 public:
  using TOVObjectListConstIterator<COVModuleInstance>::TOVObjectListConstIterator;
};

// One running instance; its elements are its sub-instances, keyed by their definitions' full names. Only a root
// instance is bound to the engine, and only the engine deletes it (Destroy).
class COVModuleInstance
    : public COVApiObject,
      public COVLockableObject,
      public TOVStringKeyCollection<COVModuleInstance, COVModuleInstanceIterator, COVModuleInstanceConstIterator> {
  using Collection =
      TOVStringKeyCollection<COVModuleInstance, COVModuleInstanceIterator, COVModuleInstanceConstIterator>;

 public:
  explicit COVModuleInstance(COVCMApi* api = nullptr);
  ~COVModuleInstance() override;

  using COVApiObject::operator=;
  virtual void Destroy();
  virtual const COVString& GetName() const;
  virtual const COVString& GetModuleName() const;
  // These three throw EOVNullObjectException without an implementation, EOVStopFunctionException once stopped.
  virtual IOVStream* GetSendStream();
  virtual IOVStream* GetRecvStream();
  // The start-method script, the implementation's method, the end-method script, on the calling thread.
  virtual void CallMethod();
  // Sub-instances first, then the flag, then the implementation; once only until SetStop(false).
  virtual void Stop();
  virtual void SetLastPacketStatus(OVCM_PACKET_STATUS status);
  virtual void SetInstanceIF(IOVModInstanceIF* impl);
  virtual IOVModInstanceIF* GetInstanceIF();
  virtual COVModInstanceInfo* GetInstanceInfo() const { return definition_; }
  // Without the lock, so that a worker may poll it while Stop() holds the lock and waits for the worker.
  virtual bool IsStop();
  virtual void SetStop(bool stop);
  virtual COVModuleParamCollection* GetParams() { return &params_; }
  virtual COVModuleInstance* GetFirstSubInstance();
  // The engine, module, implementation, stop flag, definition and parameters; not the target or sub-instances.
  virtual COVModuleInstance& operator=(const COVModuleInstance& source);
  // The link to the target is read without the instance's lock, so that the engine may read it under its own lock
  // (a stopping instance holds its lock while its module's threads post callbacks, which take the engine's).
  COVTarget* getTarget();
  void setTarget(COVTarget* target);
  COVModule* GetModule() const { return module_; }

  // Keeps a root instance from being released while a thread that found it under a lock works on it after letting go
  // of that lock: a target's stop, the engine's Terminate. Its deletion waits until every keeper has let go.
  void Keep();
  void Release();
  void WaitUntilReleased();
  // Once the engine's Terminate has released the implementations: the module and the definitions go with the
  // engine's tables, and an instance that its host gives back later must not reach for them.
  void forgetDefinitions();

  // The engine's steps of an instance's life.
  virtual void createInstance(IOVModInstanceIF* impl, COVModInstanceInfo* definition, COVModuleParamCollection* params);
  // Releases the implementation objects, sub-instances first; once only.
  virtual void destroyInstance();

 protected:
  COVModuleInstance* onNew(const char* name) override;
  void onDelete(COVModuleInstance* instance) override { delete instance; }

 private:
  COVModule* module_ = nullptr;
  std::atomic<COVTarget*> target_ = nullptr;
  IOVModInstanceIF* impl_ = nullptr;
  std::atomic<bool> stopped_ = false;
  COVModInstanceInfo* definition_ = nullptr;
  COVModuleParamCollection params_;
  std::mutex keepLock_;
  std::condition_variable released_;
  int keepers_ = 0;
};
