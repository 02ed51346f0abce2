#include "platform/core/api/user_cancel.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> cancelled = false;
// Made when the library is loaded, so that a signal handler never has to make it. It is readable while a cancel
// holds, which wakes every Poll at once.
const int cancelEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

void Drain() noexcept {
  std::uint64_t count = 0;
  if (cancelEvent >= 0 && read(cancelEvent, &count, sizeof count) < 0) count = 0;
}

}  // namespace

void RequestUserCancel() noexcept {
  cancelled = true;
  const std::uint64_t one = 1;
  // A full counter is readable already, so a failed write changes nothing.
  if (cancelEvent >= 0 && write(cancelEvent, &one, sizeof one) < 0) return;
}

bool UserCancelRequested() noexcept { return cancelled; }

void CancelOnStopSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { RequestUserCancel(); };
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void ClearUserCancel() noexcept {
  cancelled = false;
  Drain();
}

int Poll(std::span<pollfd> waiting, Duration timeout) {
  constexpr std::size_t kOnStack = 8;
  std::array<pollfd, kOnStack> few{};
  std::vector<pollfd> many;
  const std::span<pollfd> all = waiting.size() < kOnStack ? std::span(few).first(waiting.size() + 1)
                                                          : (many.resize(waiting.size() + 1), std::span(many));
  std::ranges::copy(waiting, all.begin());
  all.back() = {cancelEvent, POLLIN, 0};

  const Deadline deadline(timeout);
  for (;;) {
    if (cancelled) {
      errno = ECANCELED;
      return -1;
    }
    const int ready = poll(all.data(), all.size(), RealMilliseconds(deadline.Remaining()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && all.back().revents != 0) {
      if (!cancelled) Drain();  // a request that a clear overtook
      continue;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i].revents = all[i].revents;
    return ready;
  }
}

}  // namespace platform
