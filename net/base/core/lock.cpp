#include "net/base/api/lock.h"

#include "net/base/api/exception.h"

namespace {
constexpr net::Module kModule{"OVStd", "OVLockableObject"};
}

COVThreadLock::~COVThreadLock() {
  for (; held_ > 0; --held_) sync_->Unlock();
}

bool COVThreadLock::Lock() {
  if (!sync_ || !sync_->Lock()) return false;
  ++held_;
  return true;
}

bool COVThreadLock::Unlock() {
  if (!sync_ || !sync_->Unlock()) return false;
  --held_;
  return true;
}

bool COVLockableObject::Lock() {
  if (!sync_.Lock()) net::Throw<EOVLockException>(kModule);
  return true;
}

bool COVLockableObject::Unlock() {
  if (!sync_.Unlock()) net::Throw<EOVUnlockException>(kModule);
  return true;
}
