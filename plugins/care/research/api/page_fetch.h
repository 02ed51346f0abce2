// A banner or invitation page fetched away from the main thread, so that its window is up, drawn and answering while
// the server takes its time. The page, or the reason that there is none, comes on the main run loop. Nothing comes
// once the fetch has gone: destroying it cancels the exchange and waits for its thread, which is quick.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/api/tasks.h"

namespace care {

struct FetchedPage {
  // Empty for a page; else a short English reason, for the log.
  std::string error;
  std::string body;
  bool Ok() const { return error.empty(); }
};

class PageFetch {
 public:
  // How long a page may take, on the platform clock.
  static constexpr int kTimeLimitSeconds = 30;

  // Starts the GET of `url` at once; `done` runs on the main run loop, at most once.
  PageFetch(std::string url, std::function<void(const FetchedPage&)> done);
  ~PageFetch();
  PageFetch(const PageFetch&) = delete;
  PageFetch& operator=(const PageFetch&) = delete;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  platform::Task task_;
};

}  // namespace care
