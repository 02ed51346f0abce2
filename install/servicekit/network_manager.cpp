#include "install/servicekit/network_manager.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "install/servicekit/api/process_variables.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"
#include "update/engine/api/gds_utility.h"

const char* NM_ConnectionStatus = "Online";
std::uint8_t NM_ResponseFlag = 0;

namespace servicekit {
namespace {

constexpr auto kInternetLimit = std::chrono::seconds(5);
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr auto kRequestTimeout = std::chrono::seconds(30);

// The status texts live for the process, so the exported pointer never dangles.
void SetStatus(std::string_view status) { NM_ConnectionStatus = status == kOnline ? kOnline.data() : kOffline.data(); }

}  // namespace

NetworkManager::NetworkManager(std::string checkUrl) : checkUrl_(std::move(checkUrl)) {
  SetStatus(kOnline);
  NM_ResponseFlag = 1;
}

std::string NetworkManager::NetworkConnectionStatusWithMode(int mode) {
  if (mode != 0) return NM_ConnectionStatus;
  if (std::string_view(NM_ConnectionStatus) == kOnline && !(HasActiveInterface() && ReachesInternet())) {
    SetStatus(kOffline);
  }
  return NM_ConnectionStatus;
}

bool NetworkManager::HasActiveInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool active = false;
  for (const ifaddrs* entry = list; entry && !active; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    active = (flags & IFF_LOOPBACK) == 0 && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
  }
  freeifaddrs(list);
  return active;
}

NetworkManager::~NetworkManager() {
  if (worker_.joinable()) worker_.join();
}

bool NetworkManager::ReachesInternet() {
  if (checkUrl_.empty()) return false;
  if (worker_.joinable()) worker_.join();
  // The page is fetched beside the main thread, whose loop runs meanwhile; the wait ends when the page has come or
  // at the limit, and then the fetch is called off, so nothing goes out after it.
  struct Fetch {
    std::atomic<bool> done = false;
    std::atomic<bool> answered = false;
    std::atomic<bool> cancel = false;
  };
  auto fetch = std::make_shared<Fetch>();
  NM_ResponseFlag = 1;
  worker_ = std::thread([fetch, url = checkUrl_, loop = platform::RunLoop::Current()] {
    platform::http::Options options;
    options.timeout = kRequestTimeout;
    options.cancel = &fetch->cancel;
    // Any answer at all shows that the internet is reached.
    options.anyStatus = true;
    const platform::http::Result result = platform::http::Get(url, options);
    fetch->answered = result.Ok();
    fetch->done = true;
    // Wakes the waiting loop, so that the wait ends with the answer and not at the end of its slice.
    loop->Post([] {});
  });
  const platform::Duration end = platform::Now() + kInternetLimit;
  for (platform::Duration now = platform::Now(); !(fetch->done && fetch->answered) && now < end;
       now = platform::Now()) {
    platform::RunLoop::Current()->RunOnce(std::min<platform::Duration>(kSlice, end - now));
  }
  const bool answered = fetch->done && fetch->answered;
  if (answered) {
    NM_ResponseFlag = 0;
  } else {
    update::MyGdsLog("GdsNetworkManager", "### WAN Network timeout");
  }
  fetch->cancel = true;
  return answered;
}

}  // namespace servicekit
