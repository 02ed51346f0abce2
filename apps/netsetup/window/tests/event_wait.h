// Waits on Qt's events for the window's tests and benchmarks: the events are handled in slices while the wait lasts,
// so that the window goes on as it would in the program.
#pragma once

#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace window_test {

// Handles events until `done` holds; false when `bound` of real time ran out first. The default is long enough that
// only a fault, not a loaded machine, makes it run out.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Handles events for `duration`, whatever comes.
inline void RunFor(std::chrono::milliseconds duration) {
  RunUntil([] { return false; }, duration);
}

}  // namespace window_test
