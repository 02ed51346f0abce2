#pragma once

#include <sys/resource.h>

#include <csignal>

namespace install::actions {

// A disk that fills while a file is written: here a limit on the size of a file, which fails a write as a full disk
// does: no file grows past `most` bytes while this lives.
class FullDisk {
 public:
  explicit FullDisk(rlim_t most = 8) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit tiny{.rlim_cur = most, .rlim_max = saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace install::actions
