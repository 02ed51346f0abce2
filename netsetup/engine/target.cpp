#include "netsetup/engine/api/target.h"

#include <utility>

#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/module.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/property.h"

namespace {

constexpr net::Module kTargetUnit{"OVCMApi", "OVTarget"};
constexpr net::Module kListUnit{"OVTargetList", "OVTargetList"};

COVModuleController& ControllerOf(const COVApiObject& object, const net::Module& unit) {
  COVModuleController* controller = object.getModuleController();
  if (!controller) net::Throw<EOVNullObjectException>(unit);
  return *controller;
}

}  // namespace

COVTarget::~COVTarget() {
  if (root_) std::exchange(root_, nullptr)->Destroy();
}

void COVTarget::Destroy(bool byList) try { ControllerOf(*this, kTargetUnit).DeleteTarget(this, byList); } catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::Clear() try {
  net::ScopedLock lock(Sync());
  if (root_) root_->Clear();
} catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::ResetModify() try {
  net::ScopedLock lock(Sync());
  if (root_) root_->ResetModify();
} catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

COVModuleInstance* COVTarget::ExecFunction(const char* instanceName, const char* packetListName,
                                           IOVFunctionListener* listener, IOVProgressListener* progress,
                                           COVTargetList* targetList, COVModuleParamCollection* params,
                                           COVStreamCollection* streams, const char* templateName) try {
  return ControllerOf(*this, kTargetUnit)
      .ExecFunction(this, instanceName, packetListName ? packetListName : instanceName, listener, progress, targetList,
                    params, streams, templateName);
} catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

COVProperty* COVTarget::GetRootProperty() {
  if (!root_) root_ = ControllerOf(*this, kTargetUnit).CreatePropertyTree();
  return root_;
}

void COVTarget::Marge(const COVTarget& other) {
  if (!other.root_ || &other == this) return;
  net::ScopedLock lock(Sync());
  GetRootProperty()->Marge(*other.root_);
}

COVTarget& COVTarget::operator=(const COVTarget& other) {
  Assign(other);
  return *this;
}

void COVTarget::Assign(const COVTarget& other) {
  if (&other == this) return;
  if (!other.root_) {
    if (root_) std::exchange(root_, nullptr)->Destroy();
  } else {
    if (!root_) root_ = ControllerOf(*this, kTargetUnit).CreateProperty(nullptr);
    *root_ = *other.root_;
  }
  tag_ = other.tag_;
  onAssign(const_cast<COVTarget&>(other).GetObject());
}

void COVTarget::Stop() try {
  std::list<COVModuleInstance*> running;
  {
    net::ScopedLock lock(Sync());
    running.swap(running_);
    for (COVModuleInstance* instance : running) {
      // The thread that runs the instance deletes it when its call ends, which a stop makes soon: it waits for this
      // keeper, taken while the list still named the instance, before it lets the instance go.
      instance->Keep();
      instance->setTarget(nullptr);
    }
  }
  // Stopped outside the lock: a worker that the stop waits for may be holding, or asking for, this target.
  EOVException* failure = nullptr;
  for (COVModuleInstance* instance : running) {
    try {
      instance->Stop();
    } catch (EOVException* thrown) {
      // One instance's failure stops neither the others nor their release; the first is reported.
      if (failure) {
        thrown->Destroy();
      } else {
        failure = thrown;
      }
    }
    instance->Release();
  }
  if (failure) throw failure;
} catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::SetUserName(const char* name) try { userName_ = name; } catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::SetPassword(const char* password) try { password_ = password; } catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::SetNewPassword(const char* password) try { newPassword_ = password; } catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

COVString COVTarget::ToTraceStringProperties(const char* header) try {
  net::ScopedLock lock(Sync());
  COVString text(header);
  if (text.GetLength() > 0) text += '\n';
  if (root_) text += root_->ToTraceString(0, "Properties");
  return text;
} catch (...) {
  net::ConvertAtBorder(kTargetUnit);
}

void COVTarget::addModuleInstance(COVModuleInstance* instance) {
  net::ScopedLock lock(Sync());
  if (closing_) {
    // The target is being deleted and its stop may have passed already: the instance must not start.
    instance->SetStop(true);
    return;
  }
  running_.push_back(instance);
}

void COVTarget::closeForDeletion() {
  net::ScopedLock lock(Sync());
  closing_ = true;
  calls_.Close();
}

void COVTarget::removeModuleInstance(COVModuleInstance* instance) {
  net::ScopedLock lock(Sync());
  running_.remove(instance);
}

std::size_t COVTarget::GetRunningCount() {
  net::ScopedLock lock(Sync());
  return running_.size();
}

COVTarget* COVTargetList::Add(COVTarget* target) try {
  if (!target) return nullptr;
  target->setTargetList(this);
  targets_.push_back(target);
  return target;
} catch (...) {
  net::ConvertAtBorder(kListUnit);
}

void COVTargetList::RemoveAt(COVTarget* target, bool destroy) try {
  bool found = false;
  {
    net::ScopedLock lock(Sync());
    for (auto it = targets_.begin(); it != targets_.end(); ++it) {
      if (*it != target) continue;
      targets_.erase(it);
      found = true;
      break;
    }
  }
  // Destroyed after the list's lock is released: the engine's lock comes first.
  if (found && destroy) target->Destroy(true);
} catch (...) {
  net::ConvertAtBorder(kListUnit);
}

void COVTargetList::RemoveAll() try {
  std::list<COVTarget*> gone;
  {
    net::ScopedLock lock(Sync());
    gone.swap(targets_);
  }
  for (COVTarget* target : gone) target->Destroy(true);
} catch (...) {
  net::ConvertAtBorder(kListUnit);
}

COVTarget* COVTargetList::MargeOrAddTarget(COVTarget* target, bool& merged) try {
  if (!target) return nullptr;
  COVModuleController& controller = ControllerOf(*this, kListUnit);
  net::ScopedLock lock(Sync());
  COVMargeConditionList* conditions = controller.GetMargeConditionList();
  if (conditions && conditions->GetCount() > 0) {
    for (COVTarget* entry : targets_) {
      if (entry == target) continue;
      // A listed target may be a device's record whose command thread reads and writes its properties under the
      // record's own lock: the comparison and the merge hold it too, after the list's.
      const COVTargetLock held(entry);
      if (!conditions->CheckMarge(target, entry)) continue;
      entry->Marge(*target);
      merged = true;
      return entry;
    }
  }
  COVTarget* added = controller.CreateTarget();
  *added = *target;
  Add(added);
  merged = false;
  return added;
} catch (...) {
  net::ConvertAtBorder(kListUnit);
}

std::int32_t COVTargetList::GetCount() {
  net::ScopedLock lock(Sync());
  return static_cast<std::int32_t>(targets_.size());
}

void COVTargetList::Destroy() try { ControllerOf(*this, kListUnit).DeleteTargetList(this); } catch (...) {
  net::ConvertAtBorder(kListUnit);
}

COVTargetLock::COVTargetLock(COVTarget* target) : target_(target) {
  if (target_) target_->Lock();
}

COVTargetLock::~COVTargetLock() {
  if (target_) target_->Unlock();
}

void COVTargetLock::Lock() {
  if (target_) target_->Lock();
}

void COVTargetLock::Unlock() {
  if (target_) target_->Unlock();
}

bool COVMargeConditionList::CheckMarge(COVTarget* first, COVTarget* second) {
  if (!first || !second) return false;
  for (COVMargeConditionIterator it = Iterator(); !it.IsDone(); it.Next()) {
    const COVString& path = it.Current()->GetPropertyPath();
    COVProperty* mine = first->GetRootProperty()->PathToProperty(path, false);
    COVProperty* theirs = second->GetRootProperty()->PathToProperty(path, false);
    if (!mine || !theirs) return false;
    if (!mine->Equals(*theirs)) return false;
  }
  second->Marge(*first);
  return true;
}
