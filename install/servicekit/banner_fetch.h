// The page of an offer's banner, fetched beside the main thread, so that the view shows at once and the page comes
// into it when it has arrived.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace servicekit {

class BannerFetch {
 public:
  // The page, or nothing when it did not come: a transport failure, or an error status of 400 to 406.
  using Done = std::function<void(const std::optional<std::string>& page)>;
  // `done` is called on the loop of the thread that makes the fetch, unless the fetch has gone by then.
  BannerFetch(const std::string& url, Done done);
  // Calls off a fetch that is still under way; its end is then not reported.
  ~BannerFetch();
  BannerFetch(const BannerFetch&) = delete;
  BannerFetch& operator=(const BannerFetch&) = delete;

 private:
  struct Shared {
    std::atomic<bool> cancel = false;
    bool alive = true;  // on the loop's thread only
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace servicekit
