// Recursive locks.
#pragma once

#include <pthread.h>

class COVThreadSync {
 public:
  COVThreadSync() = default;
  COVThreadSync(const COVThreadSync&) = delete;
  COVThreadSync& operator=(const COVThreadSync&) = delete;
  ~COVThreadSync() { pthread_mutex_destroy(&mutex_); }

  bool Lock() { return pthread_mutex_lock(&mutex_) == 0; }
  bool Unlock() { return pthread_mutex_unlock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// A guard that locks when told to, and on leaving its scope gives back what it still holds.
class COVThreadLock {
 public:
  explicit COVThreadLock(COVThreadSync* sync) : sync_(sync) {}
  COVThreadLock(const COVThreadLock&) = delete;
  COVThreadLock& operator=(const COVThreadLock&) = delete;
  ~COVThreadLock();

  bool Lock();  // Both are false without a sync.
  bool Unlock();

 private:
  COVThreadSync* sync_;
  int held_ = 0;
};

class COVLockableObject {
 public:
  virtual ~COVLockableObject() = default;

  // These throw EOVLockException and EOVUnlockException rather than return false.
  virtual bool Lock();
  virtual bool Unlock();

 protected:
  COVThreadSync& Sync() const { return sync_; }

 private:
  mutable COVThreadSync sync_;
};

namespace net {

// A COVThreadLock that locks at once.
class ScopedLock : public COVThreadLock {
 public:
  explicit ScopedLock(COVThreadSync& sync) : COVThreadLock(&sync) { Lock(); }
};

}  // namespace net
