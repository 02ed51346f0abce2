#include "install/servicekit/banner_fetch.h"

#include <chrono>

#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"

namespace servicekit {
namespace {

constexpr auto kPageTimeout = std::chrono::seconds(30);

bool IsErrorPage(long status) { return status >= 400 && status <= 406; }

}  // namespace

BannerFetch::BannerFetch(const std::string& url, Done done) {
  worker_ = std::thread([url, done = std::move(done), shared = shared_, loop = platform::RunLoop::Current()] {
    platform::http::Options options;
    options.timeout = kPageTimeout;
    options.cancel = &shared->cancel;
    // A page is loaded as a browser loads it, redirections within its host followed; which statuses withdraw the
    // offer is judged here.
    options.followRedirects = true;
    options.anyStatus = true;
    const platform::http::Result reply = platform::http::Get(url, options);
    std::optional<std::string> page;
    if (reply.Ok() && reply.response.status != 0 && !IsErrorPage(reply.response.status)) page = reply.response.body;
    loop->Post([done, shared, page = std::move(page)] {
      if (shared->alive) done(page);
    });
  });
}

BannerFetch::~BannerFetch() {
  shared_->alive = false;
  shared_->cancel = true;
  if (worker_.joinable()) worker_.join();
}

}  // namespace servicekit
