// What binds every engine object to the engine that made it, the host's listeners, and the engine's configuration.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"
#include "netsetup/base/api/localize_utility.h"

class COVCMApi;
class COVCallbackInfo;
class COVModuleController;
class COVModuleInstance;
class COVProperty;
class COVPropertyCollection;
class COVTarget;
class COVTargetList;
class COVStreamCollection;  // The modules' streams; the engine only carries the pointer.

class COVApiObject {
 public:
  explicit COVApiObject(COVCMApi* api = nullptr) : api_(api) {}
  COVApiObject(const COVApiObject&) = default;
  virtual ~COVApiObject() = default;

  virtual void SetApi(COVCMApi* api) { api_ = api; }
  virtual COVCMApi* GetApi() const { return api_; }
  virtual COVApiObject& operator=(const COVApiObject& source) {
    api_ = source.api_;
    return *this;
  }
  // Null while unbound.
  virtual COVModuleController* getModuleController() const;

 private:
  COVCMApi* api_;
};

// Results of functions and probes, delivered on the host's dispatch thread. The record is deleted when the call
// returns; the instance and target stay valid until given back through their Destroy.
class IOVFunctionListener {
 public:
  virtual ~IOVFunctionListener() = default;
  virtual void OnProbe(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
  virtual void OnDone(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
  virtual void OnStop(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
  virtual void OnTimeout(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
  virtual void OnException(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
};

class IOVProgressListener {
 public:
  virtual ~IOVProgressListener() = default;
  virtual void OnProgress(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo*) {}
};

// Takes the place of the engine's own delivery. It owns, and must delete, every record it is handed.
class IOVCustomCallbackIF {
 public:
  virtual ~IOVCustomCallbackIF() = default;
  virtual void OnCallback(COVCallbackInfo* record) = 0;
  virtual void OnRemoveCallback(COVModuleInstance* instance, COVTarget* target, void* userArgument) = 0;
};

using OVNewTargetFunc = COVTarget* (*)(COVCMApi*);
using OVNewTargetListFunc = COVTargetList* (*)(COVCMApi*);
using OVNewPropertyFunc = COVProperty* (*)(COVCMApi*, COVProperty* parent);
using OVNewPropertyCollectionFunc = COVPropertyCollection* (*)(COVCMApi*, COVProperty* owner);
using OVDeleteTargetFunc = void (*)(COVCMApi*, COVTarget*);
using OVDeleteTargetListFunc = void (*)(COVCMApi*, COVTargetList*);
using OVDeletePropertyFunc = void (*)(COVCMApi*, COVProperty*);
using OVDeletePropertyCollectionFunc = void (*)(COVCMApi*, COVPropertyCollection*);

// Where the definitions come from, and the factories of the classes that a host replaces. Initialize copies it.
class COVCMApiConfig {
 public:
  COVCMApiConfig() = default;
  COVCMApiConfig(const COVCMApiConfig&) = default;
  COVCMApiConfig& operator=(const COVCMApiConfig&) = default;
  virtual ~COVCMApiConfig() = default;

  virtual void SetPathInfo(const COVLocalizeUtility& paths) { paths_ = paths; }
  virtual const COVLocalizeUtility& GetPathInfo() const { return paths_; }
  virtual void SetFileListName(const char* name) { fileList_ = name; }
  virtual const COVString& GetFileListName() const { return fileList_; }
  virtual void SetDefineFilePath(const char* path) { definePath_ = path; }
  virtual const COVString& GetDefineFilePath() const { return definePath_; }
  // The bytes are read where they lie and must outlive Terminate: the loaded scripts refer into them.
  virtual void SetDefineData(const std::uint8_t* data, std::int32_t size) {
    data_ = data;
    dataSize_ = size;
  }
  virtual const std::uint8_t* GetDefineData() const { return data_; }
  virtual std::int32_t GetDefineDataSize() const { return dataSize_; }
  virtual void SetTempPath(const char* path) { tempPath_ = path; }
  virtual const COVString& GetTempPath() const { return tempPath_; }

  virtual void SetNewDeleteTargetFunc(OVNewTargetFunc make, OVDeleteTargetFunc release) {
    newTarget_ = make;
    deleteTarget_ = release;
  }
  virtual OVNewTargetFunc GetNewTargetFunc() const { return newTarget_; }
  virtual OVDeleteTargetFunc GetDeleteTargetFunc() const { return deleteTarget_; }
  virtual void SetNewDeleteTargetListFunc(OVNewTargetListFunc make, OVDeleteTargetListFunc release) {
    newTargetList_ = make;
    deleteTargetList_ = release;
  }
  virtual OVNewTargetListFunc GetNewTargetListFunc() const { return newTargetList_; }
  virtual OVDeleteTargetListFunc GetDeleteTargetListFunc() const { return deleteTargetList_; }
  virtual void SetNewDeletePropertyFunc(OVNewPropertyFunc make, OVDeletePropertyFunc release) {
    newProperty_ = make;
    deleteProperty_ = release;
  }
  virtual OVNewPropertyFunc GetNewPropertyFunc() const { return newProperty_; }
  virtual OVDeletePropertyFunc GetDeletePropertyFunc() const { return deleteProperty_; }
  virtual void SetNewDeletePropertyCollectionFunc(OVNewPropertyCollectionFunc make,
                                                  OVDeletePropertyCollectionFunc release) {
    newPropertyCollection_ = make;
    deletePropertyCollection_ = release;
  }
  virtual OVNewPropertyCollectionFunc GetNewPropertyCollectionFunc() const { return newPropertyCollection_; }
  virtual OVDeletePropertyCollectionFunc GetDeletePropertyCollectionFunc() const { return deletePropertyCollection_; }

 private:
  COVLocalizeUtility paths_;
  COVString fileList_;
  COVString definePath_;
  const std::uint8_t* data_ = nullptr;
  std::int32_t dataSize_ = 0;
  COVString tempPath_;
  OVNewTargetFunc newTarget_ = nullptr;
  OVNewTargetListFunc newTargetList_ = nullptr;
  OVNewPropertyFunc newProperty_ = nullptr;
  OVNewPropertyCollectionFunc newPropertyCollection_ = nullptr;
  OVDeleteTargetFunc deleteTarget_ = nullptr;
  OVDeleteTargetListFunc deleteTargetList_ = nullptr;
  OVDeletePropertyFunc deleteProperty_ = nullptr;
  OVDeletePropertyCollectionFunc deletePropertyCollection_ = nullptr;
};
