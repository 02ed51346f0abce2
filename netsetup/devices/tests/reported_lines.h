// What the device layer reports to the framework's callbacks, one line a result, for a test to take in order on its
// own thread as the lines arrive from the layer's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace test {

class ReportedLines {
 public:
  // The next line, waiting for it up to the limit; empty when none came.
  std::string Next(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return taken_ < lines_.size(); })) return "";
    return lines_[taken_++];
  }

 protected:
  void Add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    arrived_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
};

}  // namespace test
