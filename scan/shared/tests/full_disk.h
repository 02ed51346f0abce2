#pragma once

#include <sys/resource.h>

#include <csignal>

// What `write` answers while no file can grow beyond four bytes.
bool OnAFullDisk(auto write) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const rlimit full{4, before.rlim_max};
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &full);
  const bool answer = write();
  setrlimit(RLIMIT_FSIZE, &before);
  return answer;
}
