// Sockets that closed instances of the socket module leave for the next instance that opens one alike. The engine
// makes its instances anew for every call, so that each exchange would otherwise make, bind and close a socket of its
// own, several times the system calls of the exchange itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "netsetup/base/api/socket.h"

class COVSockKeeper {
 public:
  // What a socket was set up for, beyond a UDP socket bound to any local address and a port of the system's choice.
  struct Kind {
    std::int32_t castType = 0;
    std::int32_t ttl = 0;  // for a broadcast
    bool operator==(const Kind&) const = default;
  };

  COVSockKeeper() { kept_.reserve(kMostKept); }
  COVSockKeeper(const COVSockKeeper&) = delete;
  COVSockKeeper& operator=(const COVSockKeeper&) = delete;
  ~COVSockKeeper() { Close(); }

  // A kept socket of that kind, with what came to it meanwhile dropped; null when there is none.
  COVSocket* Take(const Kind& kind);
  // Takes the socket over when there is room and the keeper is not closed; else the caller still owns it.
  bool Keep(const Kind& kind, COVSocket* socket) noexcept;
  // Closes and deletes what is kept, and keeps nothing from then on.
  void Close();

 private:
  // A few instances of the engine run side by side (the ways of a reboot poll); more are closed as before.
  static constexpr std::size_t kMostKept = 8;

  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::pair<Kind, COVSocket*>> kept_;
};
