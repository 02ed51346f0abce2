#include "plugins/care/research/api/page_fetch.h"

#include <atomic>
#include <chrono>

#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"

namespace care {

struct PageFetch::Shared {
  std::atomic<bool> cancel = false;
};

namespace {

// A transport failure or an error status is a page that did not load.
FetchedPage Fetch(const std::string& url, const std::atomic<bool>& cancel) {
  platform::http::Options options;
  options.timeout = std::chrono::seconds(PageFetch::kTimeLimitSeconds);
  options.cancel = &cancel;
  platform::http::Result reply = platform::http::Get(url, options);
  if (!reply.Ok()) return {.error = std::string(platform::http::ErrorName(reply.error))};
  if (reply.response.status < 200 || reply.response.status >= 300)
    return {.error = "The server answered " + std::to_string(reply.response.status) + "."};
  return {.body = std::move(reply.response.body)};
}

}  // namespace

PageFetch::PageFetch(std::string url, std::function<void(const FetchedPage&)> done)
    : shared_(std::make_shared<Shared>()) {
  // The answer runs on the main loop, as the fetch's destructor does: a fetch that has gone has raised the flag.
  auto answer = [shared = shared_, done = std::move(done), loop = platform::RunLoop::Main()](FetchedPage page) {
    loop->Post([shared, done, page = std::move(page)] {
      if (!shared->cancel) done(page);
    });
  };
  task_ = platform::Task::Start([url = std::move(url), shared = shared_, answer] {
    FetchedPage page = Fetch(url, shared->cancel);
    if (!shared->cancel) answer(std::move(page));
    return platform::OSStatus{0};
  });
  if (!task_) answer({.error = "No thread could be had for the page."});
}

PageFetch::~PageFetch() {
  shared_->cancel = true;
  task_.Stop();
}

}  // namespace care
