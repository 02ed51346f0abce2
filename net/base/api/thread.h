// Threads that end when asked to: the body polls IsRequestEnd() and returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/base/api/lock.h"

using OVThreadFunction = void (*)(void* argument);

// One run of a thread, shared between the COVThread that started it and the thread itself.
class COVThreadController : public COVLockableObject, public std::enable_shared_from_this<COVThreadController> {
 public:
  ~COVThreadController() override;

  void Initialize(OVThreadFunction function, void* argument);
  void Start();
  void End();
  bool IsSelf() const;
  bool IsStarted() const { return running_; }
  void SetRequestEnd(bool request) { endRequested_ = request; }
  bool IsRequestEnd() const { return endRequested_; }

 private:
  static void* Run(void* share);
  void ExitThread();

  OVThreadFunction function_ = nullptr;
  void* argument_ = nullptr;
  std::atomic<bool> endRequested_ = false;
  std::atomic<bool> running_ = true;
  pthread_t handle_{};
  bool created_ = false;
  bool joinable_ = false;  // Nobody has yet undertaken to join or detach it.
};

// Destroying the object does nothing to a running thread: call End() first.
class COVThread {
 public:
  virtual ~COVThread() = default;

  // Both do nothing while the thread runs. The first runs OnThread() and drops what that throws; `function` must not
  // throw.
  virtual void Start(void* argument);
  virtual void Start(OVThreadFunction function, void* argument);

  virtual bool IsStarted() const;
  virtual void SetRequestEnd(bool request);
  virtual bool IsRequestEnd() const;  // Also true when there is no thread.

  // Asks the thread to end and waits for it. Called by the thread itself, it does not wait.
  virtual void End();

  static void Sleep(std::int32_t milliseconds);

 protected:
  virtual void OnThread(void* /*argument*/) {}
  virtual std::shared_ptr<COVThreadController> createController();

 private:
  std::shared_ptr<COVThreadController> Controller() const;

  mutable COVThreadSync controllerSync_;
  std::shared_ptr<COVThreadController> controller_;
  void* argument_ = nullptr;
};
