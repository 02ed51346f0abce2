// One queued callback, and the queue of them. Module threads post; the host's dispatch thread delivers.
#pragma once

#include <cstdint>

#include "net/base/api/exception.h"
#include "net/base/api/string.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/engine/api/api_object.h"

class COVModuleParamCollection;

enum OV_CALLBACK_TYPE : std::int32_t {
  OV_CALLBACK_PROBE = 0,
  OV_CALLBACK_DONE = 1,
  OV_CALLBACK_STOP = 2,
  OV_CALLBACK_TIMEOUT = 3,
  OV_CALLBACK_PROGRESS = 4,
  OV_CALLBACK_EXCEPTION = 5,
  OV_CALLBACK_USER = 6,
};

using OVUserCallbackFunc = void (*)(std::int32_t id, void* argument, COVCallbackInfo* record);

class COVCallbackInfo {
 public:
  COVCallbackInfo() = default;
  // A copy leaves the exception behind: only one record may own it.
  COVCallbackInfo(const COVCallbackInfo& source) { *this = source; }
  virtual ~COVCallbackInfo();

  virtual OV_CALLBACK_TYPE GetCallbackType() const { return type_; }
  virtual void SetCallbackType(OV_CALLBACK_TYPE type) { type_ = type; }
  virtual IOVFunctionListener* GetListener() const { return listener_; }
  virtual void SetListener(IOVFunctionListener* listener) { listener_ = listener; }
  virtual IOVProgressListener* GetProgressListener() const { return progress_; }
  virtual void SetProgressListener(IOVProgressListener* listener) { progress_ = listener; }
  virtual COVCMApi* GetApi() const { return api_; }
  virtual void SetApi(COVCMApi* api) { api_ = api; }
  virtual COVTarget* GetTarget() const { return target_; }
  virtual void SetTarget(COVTarget* target) { target_ = target; }
  virtual COVModuleInstance* GetInstance() const { return instance_; }
  // Also takes the instance's module and instance names.
  virtual void SetInstance(COVModuleInstance* instance);
  // Function and packet-list names, listeners, the engine and the root instance of a call.
  virtual void SetParams(COVModuleParamCollection* params);
  virtual const COVString& GetFunctionName() const { return functionName_; }
  virtual void SetFunctionName(const char* name) { functionName_ = name; }
  virtual const COVString& GetPaketListName() const { return packetListName_; }
  virtual void SetPacketListName(const char* name) { packetListName_ = name; }
  virtual const COVString& GetModuleName() const { return moduleName_; }
  virtual void SetModuleName(const char* name) { moduleName_ = name; }
  virtual const COVString& GetInstanceName() const { return instanceName_; }
  virtual void SetInstanceName(const char* name) { instanceName_ = name; }
  virtual const COVString& GetTemplateName() const { return templateName_; }
  virtual void SetTemplateName(const char* name) { templateName_ = name; }
  virtual bool IsMarge() const { return merged_; }
  virtual void SetMarge(bool merged) { merged_ = merged; }
  virtual EOVException* GetException() const { return exception_; }
  // The record owns the exception, and destroys one that it held before.
  virtual void SetException(EOVException* exception);
  virtual const COVString& GetProgressEvent() const { return progressEvent_; }
  virtual void SetProgressEvent(const char* event) { progressEvent_ = event; }
  virtual std::int32_t GetProgressValue() const { return progressValue_; }
  virtual void SetProgressValue(std::int32_t value) { progressValue_ = value; }
  virtual void SetUserCallback(OVUserCallbackFunc function, std::int32_t id, void* argument) {
    userFunction_ = function;
    userId_ = id;
    userArgument_ = argument;
  }
  virtual void* GetCallbackParam() const { return userArgument_; }
  OVUserCallbackFunc GetUserFunction() const { return userFunction_; }
  std::int32_t GetUserId() const { return userId_; }
  // Delivers the record to the listener or function that its type names; nobody when that is null.
  virtual void Callback();
  virtual COVCallbackInfo& operator=(const COVCallbackInfo& source);

 private:
  OV_CALLBACK_TYPE type_ = OV_CALLBACK_USER;
  IOVFunctionListener* listener_ = nullptr;
  IOVProgressListener* progress_ = nullptr;
  COVCMApi* api_ = nullptr;
  COVModuleInstance* instance_ = nullptr;
  COVTarget* target_ = nullptr;
  COVString functionName_;
  COVString packetListName_;
  COVString moduleName_;
  COVString instanceName_;
  COVString templateName_;
  bool merged_ = false;
  EOVException* exception_ = nullptr;
  COVString progressEvent_;
  std::int32_t progressValue_ = 0;
  OVUserCallbackFunc userFunction_ = nullptr;
  std::int32_t userId_ = 0;
  void* userArgument_ = nullptr;
};

class COVCallbackInfoIterator : public TOVObjectListIterator<COVCallbackInfo> {
 public:
  using TOVObjectListIterator<COVCallbackInfo>::TOVObjectListIterator;
};
class COVCallbackInfoConstIterator : public TOVObjectListConstIterator<COVCallbackInfo> {
 public:
  using TOVObjectListConstIterator<COVCallbackInfo>::TOVObjectListConstIterator;
};

// First in, first out. It has no lock: the module controller's guards it.
class COVCallbackInfoList
    : public TOVObjectList<COVCallbackInfo, COVCallbackInfoIterator, COVCallbackInfoConstIterator> {
 public:
  COVCallbackInfoList() = default;
  ~COVCallbackInfoList() override { RemoveAll(); }

  // Deletes the records that name a given (non-null) instance, target or user argument.
  virtual void RemoveCallbackInfo(COVModuleInstance* instance, COVTarget* target, void* argument);
  virtual void Push(COVCallbackInfo* record) { Add(record); }
  // The head, which the caller then owns; null when empty.
  virtual COVCallbackInfo* Pop();

 protected:
  COVCallbackInfo* onNew() override { return new COVCallbackInfo; }
  void onDelete(COVCallbackInfo* record) override {
    if (!releasing_) delete record;
  }

 private:
  bool releasing_ = false;
};
