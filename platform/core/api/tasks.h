// Threads that can be asked to stop, and semaphores with time-outs on the platform's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/api/clock.h"
#include "platform/core/api/types.h"

namespace platform {

// Every thread has one, Task or not. Never 0, and never used twice.
using TaskId = std::uint64_t;
TaskId CurrentTaskId();

// Whether the calling Task has been asked to stop. From then on its sleeps and semaphore waits no longer block.
bool StopRequested();

// What a task ends with when an exception leaves its body.
inline constexpr OSStatus kTaskAborted = -29297;

class Task {
 public:
  // No task: not running, and its id is 0.
  Task();

  // No task when a thread cannot be had.
  static Task Start(std::function<OSStatus()> body);

  // Replacing or destroying a task stops it.
  Task(Task&&) noexcept;
  Task& operator=(Task&&) noexcept;
  ~Task();

  explicit operator bool() const { return state_ != nullptr; }
  TaskId Id() const;
  bool IsRunning() const;

  // Waits for the task's notice of termination, and is true as soon as it has ended. All that it did is then visible.
  bool WaitForEnd(Duration timeout = kForever) const;

  // What the body returned, once the task has ended.
  OSStatus ExitStatus() const;

  void RequestStop();

  // Asks the task to stop, waits until its thread is gone, and becomes no task.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Semaphore {
 public:
  Semaphore(std::uint32_t maximum, std::uint32_t initial);
  ~Semaphore();

  // False when the time is up, or when the calling Task has been asked to stop and would have to wait.
  [[nodiscard]] bool Wait(Duration timeout = kForever);

  // False when the count is at its maximum.
  bool Signal();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
