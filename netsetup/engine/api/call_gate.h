// The calls that are running on an engine object, so that the object's end waits for them rather than pulling their
// ground away: a target that a command thread is running a function on, or the engine that the function belongs to.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class COVCallGate {
 public:
  // False when the gate is closed: the object is ending and takes no new calls.
  bool Enter();
  // Enters whether closed or not, for the steps that an ending must wait for but must never refuse.
  void Join();
  void Leave();
  void Close();
  void Open();
  bool IsClosed();
  // Until no thread but the calling one is inside. The calling thread's own calls are not waited for: it cannot end
  // them while it waits, and an object that ends itself from inside a call is its caller's concern.
  void WaitForOthers();

 private:
  std::mutex lock_;
  std::condition_variable left_;
  bool closed_ = false;
  std::vector<std::thread::id> inside_;
};

// Holds a gate from construction to destruction; `entered` is false when a closed gate refused it.
class COVCallScope {
 public:
  explicit COVCallScope(COVCallGate* gate, bool refusable = true);
  COVCallScope(const COVCallScope&) = delete;
  COVCallScope& operator=(const COVCallScope&) = delete;
  ~COVCallScope() { Leave(); }
  bool Entered() const { return gate_ != nullptr; }
  void Leave();

 private:
  COVCallGate* gate_;
};
