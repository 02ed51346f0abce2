// The run loop of a thread, and the timers and watches that fire on it.
//
// A run loop rides on its thread's GLib context, as Qt's does. What is scheduled here therefore fires in a host that
// runs a Qt loop, a GLib loop or RunLoop's own, and costs a host that runs none nothing but two descriptors.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/api/clock.h"

namespace platform {

class RunLoop {
 public:
  // The calling thread's loop, made on first use. The reference may outlive the thread.
  static std::shared_ptr<RunLoop> Current();

  // The loop of the process's main thread, which is Current() there; any thread may ask for it and post to it.
  static std::shared_ptr<RunLoop> Main();

  // Has `task` run on the loop's thread, in the order of posting. The one operation that any thread may call.
  virtual void Post(std::function<void()> task) = 0;

  // Runs what is due, waiting up to `timeout` for something. May return early with nothing done.
  virtual void RunOnce(Duration timeout) = 0;

  // Runs the loop until `done` holds; false when the time ran out first. Calls may nest.
  bool RunUntil(const std::function<bool()>& done, Duration timeout);
  void RunFor(Duration duration);

 protected:
  ~RunLoop() = default;
};

// Calls back on the creating thread's loop whenever a descriptor, which stays the caller's, can be read or has hung up.
// Destroy it on that thread; its own callback may. The callback is not re-entered by a loop that it runs.
class FileWatch {
 public:
  FileWatch(int descriptor, std::function<void()> onReadable);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

 private:
  void* source_;
};

// Fires on the creating thread's loop after `delay`, then every `interval` unless that is zero. Missed firings are
// not made up for. The rules of FileWatch apply.
class Timer {
 public:
  Timer(Duration delay, Duration interval, std::function<void()> onFire);
  ~Timer();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
