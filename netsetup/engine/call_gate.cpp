#include "netsetup/engine/api/call_gate.h"

#include <algorithm>
#include <utility>

bool COVCallGate::Enter() {
  std::lock_guard lock(lock_);
  if (closed_) return false;
  inside_.push_back(std::this_thread::get_id());
  return true;
}

void COVCallGate::Join() {
  std::lock_guard lock(lock_);
  inside_.push_back(std::this_thread::get_id());
}

void COVCallGate::Leave() {
  // Told under the lock: the waiter may delete the gate's object as soon as it sees the gate empty.
  std::lock_guard lock(lock_);
  const auto mine = std::find(inside_.begin(), inside_.end(), std::this_thread::get_id());
  if (mine != inside_.end()) inside_.erase(mine);
  left_.notify_all();
}

void COVCallGate::Close() {
  std::lock_guard lock(lock_);
  closed_ = true;
}

void COVCallGate::Open() {
  std::lock_guard lock(lock_);
  closed_ = false;
}

bool COVCallGate::IsClosed() {
  std::lock_guard lock(lock_);
  return closed_;
}

void COVCallGate::WaitForOthers() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(lock_);
  left_.wait(lock, [&] { return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == me; }); });
}

COVCallScope::COVCallScope(COVCallGate* gate, bool refusable) : gate_(gate) {
  if (!gate_) return;
  if (!refusable) {
    gate_->Join();
  } else if (!gate_->Enter()) {
    gate_ = nullptr;
  }
}

void COVCallScope::Leave() {
  if (gate_) std::exchange(gate_, nullptr)->Leave();
}
