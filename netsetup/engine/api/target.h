// Devices as the engine knows them, the lists that probes fill, and the conditions that make two replies one device.
//
// Lock order: the module controller's lock, then a target list's, then a target's. A list unlinks targets under its
// lock and destroys them after releasing it.
#pragma once

#include <cstdint>
#include <list>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "netsetup/base/api/object_list.h"
#include "netsetup/engine/api/api_object.h"
#include "netsetup/engine/api/call_gate.h"

class COVModuleParamCollection;

class COVTarget : public COVLockableObject, public COVApiObject {
 public:
  COVTarget() = default;
  explicit COVTarget(COVCMApi* api) : COVApiObject(api) {}
  COVTarget(const COVTarget&) = delete;
  ~COVTarget() override;

  using COVApiObject::operator=;
  // Through the engine: its callbacks go, it leaves its list (unless the list calls: `byList`), it stops.
  virtual void Destroy(bool byList = false);
  virtual void Clear();
  virtual void ResetModify();
  // The engine's function on this target. A null packet-list name takes the instance name.
  virtual COVModuleInstance* ExecFunction(const char* instanceName, const char* packetListName,
                                          IOVFunctionListener* listener, IOVProgressListener* progress,
                                          COVTargetList* targetList, COVModuleParamCollection* params,
                                          COVStreamCollection* streams, const char* templateName);
  // Made from the definitions' template on first use.
  virtual COVProperty* GetRootProperty();
  COVProperty* GetRootPropertyIfAny() const { return root_; }
  virtual COVTargetList* GetTargetList() const { return list_; }
  virtual void Marge(const COVTarget& other);
  virtual COVTarget& operator=(const COVTarget& other);
  // The property tree and the tag; not the credentials, the list or the running instances.
  virtual void Assign(const COVTarget& other);
  virtual void* GetObject() { return this; }
  virtual void SetTag(void* tag) { tag_ = tag; }
  virtual void* GetTag() const { return tag_; }
  // Detaches and stops every running instance; they are not deleted. Each is kept alive until its stop has returned,
  // even when the thread that runs it deletes it meanwhile.
  virtual void Stop();
  virtual void SetUserName(const char* name);
  virtual const COVString& GetUserName() const { return userName_; }
  virtual void SetPassword(const char* password);
  virtual const COVString& GetPassword() const { return password_; }
  virtual void SetNewPassword(const char* password);
  virtual const COVString& GetNewPassword() const { return newPassword_; }
  virtual COVString ToTraceStringProperties(const char* header);
  virtual void onDestroy() {}
  virtual void onAssign(void* /*object*/) {}
  virtual void addModuleInstance(COVModuleInstance* instance);
  virtual void removeModuleInstance(COVModuleInstance* instance);

  void setTargetList(COVTargetList* list) { list_ = list; }
  std::size_t GetRunningCount();

  // The engine's calls on this target. Its deletion closes the gate, so that a function started on another thread
  // meanwhile is refused, and waits for the calls inside to end before the target goes.
  COVCallGate& Calls() { return calls_; }
  // Closes the gate under the target's lock: an instance that a call already inside registers after this is stopped
  // before it runs.
  void closeForDeletion();

 private:
  std::list<COVModuleInstance*> running_;
  COVCallGate calls_;
  bool closing_ = false;
  COVProperty* root_ = nullptr;
  COVTargetList* list_ = nullptr;
  void* tag_ = nullptr;
  COVString userName_;
  COVString password_;
  COVString newPassword_;
};

class COVTargetIterator : public TOVObjectListIterator<COVTarget> {
 public:
  using TOVObjectListIterator<COVTarget>::TOVObjectListIterator;
};
class COVTargetConstIterator : public TOVObjectListConstIterator<COVTarget> {
 public:
  using TOVObjectListConstIterator<COVTarget>::TOVObjectListConstIterator;
};

class COVTargetList : public COVApiObject, public COVLockableObject {
 public:
  COVTargetList() = default;
  explicit COVTargetList(COVCMApi* api) : COVApiObject(api) {}
  COVTargetList(const COVTargetList&) = delete;
  ~COVTargetList() override = default;

  using COVApiObject::operator=;
  // Takes no lock and does not look for duplicates.
  virtual COVTarget* Add(COVTarget* target);
  virtual void RemoveAll();
  // The unlinked target keeps its list pointer.
  virtual void RemoveAt(COVTarget* target, bool destroy);
  // The entry that now describes the device the target describes: merged into by the merge conditions, or a new copy.
  virtual COVTarget* MargeOrAddTarget(COVTarget* target, bool& merged);
  virtual std::int32_t GetCount();
  // These take no lock: hold Lock() for the whole walk.
  virtual COVTargetIterator Iterator() { return COVTargetIterator(&targets_); }
  virtual COVTargetConstIterator ConstIterator() const { return COVTargetConstIterator(&targets_); }
  virtual void Destroy();
  virtual void onDestroy() {}

 private:
  std::list<COVTarget*> targets_;
};

// Holds one target's lock from construction to destruction.
class COVTargetLock {
 public:
  explicit COVTargetLock(COVTarget* target);
  COVTargetLock(const COVTargetLock&) = delete;
  COVTargetLock& operator=(const COVTargetLock&) = delete;
  virtual ~COVTargetLock();
  virtual void Lock();
  virtual void Unlock();

 private:
  COVTarget* target_;
};

class COVMargeCondition {
 public:
  COVMargeCondition() = default;
  COVMargeCondition(const COVMargeCondition&) = default;
  virtual ~COVMargeCondition() = default;
  virtual const COVString& GetPropertyPath() const { return path_; }
  virtual void SetPropertyPath(const char* path) { path_ = path; }
  virtual COVMargeCondition& operator=(const COVMargeCondition& source) = default;

 private:
  COVString path_;
};

class COVMargeConditionIterator : public TOVObjectListIterator<COVMargeCondition> {
 public:
  using TOVObjectListIterator<COVMargeCondition>::TOVObjectListIterator;
};
class COVMargeConditionConstIterator : public TOVObjectListConstIterator<COVMargeCondition> {
 public:
  using TOVObjectListConstIterator<COVMargeCondition>::TOVObjectListConstIterator;
};

class COVMargeConditionList
    : public TOVObjectList<COVMargeCondition, COVMargeConditionIterator, COVMargeConditionConstIterator> {
 public:
  COVMargeConditionList() = default;
  ~COVMargeConditionList() override { RemoveAll(); }
  virtual COVMargeConditionList& operator=(const COVMargeConditionList& source) {
    Set(source);
    return *this;
  }
  // True when both targets agree on every condition; `second` then has `first` merged in.
  virtual bool CheckMarge(COVTarget* first, COVTarget* second);

 protected:
  COVMargeCondition* onNew() override { return new COVMargeCondition; }
  void onDelete(COVMargeCondition* condition) override { delete condition; }
};
