// The context of one module call: named values and who the call is for.
#pragma once

#include "net/base/api/string.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/engine/api/api_object.h"

class COVModuleParam : public virtual COVVariant {
 public:
  COVModuleParam() = default;
  COVModuleParam(const COVModuleParam& source) : COVVariant() { *this = source; }
  virtual ~COVModuleParam() = default;

  virtual const COVString& GetName() const { return name_; }
  virtual void SetName(const char* name) { name_ = name; }
  // The value with its type and modified flag, then the name.
  virtual COVModuleParam& operator=(const COVModuleParam& source);

 private:
  COVString name_;
};

class COVModuleParamIterator : public TOVObjectListIterator<COVModuleParam> {
 public:
  using TOVObjectListIterator<COVModuleParam>::TOVObjectListIterator;
};
class COVModuleParamConstIterator : public TOVObjectListConstIterator<COVModuleParam> {
 public:
  using TOVObjectListConstIterator<COVModuleParam>::TOVObjectListConstIterator;
};

class COVModuleParamCollection
    : public TOVStringKeyCollection<COVModuleParam, COVModuleParamIterator, COVModuleParamConstIterator> {
  using Base = TOVStringKeyCollection<COVModuleParam, COVModuleParamIterator, COVModuleParamConstIterator>;

 public:
  COVModuleParamCollection() = default;
  COVModuleParamCollection(const COVModuleParamCollection& source) : Base() { *this = source; }
  ~COVModuleParamCollection() override { RemoveAll(); }

  using Base::GetAt;
  // The name as it stands; else qualified by the target instance's full name; else by its module's name.
  COVModuleParam* GetAt(const char* name) const override;

  virtual void SetTargetInstance(COVModuleInstance* instance) { targetInstance_ = instance; }
  COVModuleInstance* GetTargetInstance() const { return targetInstance_; }
  virtual void SetModuleController(COVModuleController* controller) { controller_ = controller; }
  virtual COVModuleController* GetModuleController() const { return controller_; }
  virtual void SetTarget(COVTarget* target) { target_ = target; }
  virtual COVTarget* GetTarget() const { return target_; }
  virtual void SetTargetList(COVTargetList* list) { targetList_ = list; }
  virtual COVTargetList* GetTargetList() const { return targetList_; }
  virtual void SetRootInstance(COVModuleInstance* instance) { rootInstance_ = instance; }
  COVModuleInstance* GetRootInstance() const { return rootInstance_; }
  virtual void SetFunctionName(const char* name) { functionName_ = name; }
  virtual const COVString& GetFunctionName() const { return functionName_; }
  virtual void SetCallPacketListName(const char* name) { packetListName_ = name; }
  virtual const COVString& GetCallPacketListName() const { return packetListName_; }
  virtual void SetMethodName(const char* name) { methodName_ = name; }
  virtual const COVString& GetMethodName() const { return methodName_; }
  virtual void SetTemplateName(const char* name) { templateName_ = name; }
  virtual const COVString& GetTemplateName() const { return templateName_; }
  virtual void SetListener(IOVFunctionListener* listener) { listener_ = listener; }
  virtual IOVFunctionListener* GetListener() const { return listener_; }
  virtual void SetProgressListener(IOVProgressListener* listener) { progress_ = listener; }
  virtual IOVProgressListener* GetProgressListener() const { return progress_; }
  virtual void SetStreamCollection(COVStreamCollection* streams) { streams_ = streams; }
  virtual COVStreamCollection* GetStreamCollection() const { return streams_; }
  // Parameters and context; the target instance and the return value stay this collection's own.
  virtual COVModuleParamCollection& operator=(const COVModuleParamCollection& source);
  // GetAt; with `create`, a missing parameter is added under exactly `name`.
  virtual COVModuleParam* GetParam(const char* name, bool create);
  virtual COVVariant& GetReturn() { return return_; }

 protected:
  COVModuleParam* onNew(const char* name) override;
  void onDelete(COVModuleParam* param) override { delete param; }

 private:
  void assignParams(const COVModuleParamCollection& source);

  COVModuleController* controller_ = nullptr;
  COVModuleInstance* rootInstance_ = nullptr;
  COVModuleInstance* targetInstance_ = nullptr;
  COVTarget* target_ = nullptr;
  COVTargetList* targetList_ = nullptr;
  COVStreamCollection* streams_ = nullptr;
  IOVFunctionListener* listener_ = nullptr;
  IOVProgressListener* progress_ = nullptr;
  COVString templateName_;
  COVString functionName_;
  COVString packetListName_;
  COVString methodName_;
  COVVariant return_;
};
