// A configuration-service peer for tests that misbehaves on purpose: it answers each POST with the document that a
// ConfigService gives, under the status line it is told, and can space the bytes of its answer out so that the
// answer trickles. It listens on a TCP port of the network namespace it is made in and serves on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/api/clock.h"

namespace sim {
class ConfigService;
}

namespace test_peer {

class HostileHttpPeer {
 public:
  // Throws when the port cannot be had.
  HostileHttpPeer(sim::ConfigService& service, std::uint16_t port);
  ~HostileHttpPeer();
  HostileHttpPeer(const HostileHttpPeer&) = delete;
  HostileHttpPeer& operator=(const HostileHttpPeer&) = delete;

  // "200 OK", "302 Found", ...
  void SetStatus(std::string status);
  // Real time between two bytes of the answer; zero sends it in one write.
  void SetByteGap(std::chrono::milliseconds gap) { gap_ = gap; }
  // The longest time, on the platform clock, that passed between two bytes of a trickling answer since the last
  // call, however long the peer was really held back between them.
  platform::Duration TakeLongestGap() { return longestGap_.exchange(platform::Duration::zero()); }

 private:
  void Serve();
  void Answer(int connection);

  sim::ConfigService& service_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::milliseconds> gap_{std::chrono::milliseconds(0)};
  std::atomic<platform::Duration> longestGap_{platform::Duration::zero()};
  std::mutex statusLock_;
  std::string status_ = "200 OK";
  std::thread thread_;
};

}  // namespace test_peer
