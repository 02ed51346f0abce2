#pragma once

// The probe and reboot-polling workers keep one thread per sub-instance.

#include <map>

#include "net/base/api/lock.h"
#include "netsetup/engine/api/module.h"

// Keeps the new thread under its sub-instance and starts it, holding the worker's lock; a thread that was kept there
// before is ended and deleted first.
template <class Thread>
void StartThreadFor(COVThreadSync& workerLock, std::map<COVModuleInstance*, Thread*>& threads, COVModuleInstance* sub,
                    Thread* thread) {
  net::ScopedLock lock(workerLock);
  Thread*& slot = threads[sub];
  if (slot) {
    slot->End();
    delete slot;
  }
  slot = thread;
  thread->Start(nullptr);
}
