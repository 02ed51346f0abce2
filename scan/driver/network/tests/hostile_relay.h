// A relay between the driver and the simulated scan server on loopback that turns hostile on request at the next image
// block, in the ways that the server itself does not: it resets the connection in mid-block, trickles the rest of the
// block, or sends nothing but events that ask nothing of the host. It knows no more of either protocol than their
// common 12-byte header.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/api/clock.h"

namespace test {

enum class Trouble {
  kNone,
  kResetMidBlock,    // half the block, then the connection reset
  kTrickleMidBlock,  // half the block, then one byte every 50 ms of real time, never silent for long
  kEventStream,      // behind the block, events of one byte that ask nothing of the host, without end
};

class HostileRelay {
 public:
  // Relays every connection to the server at this numeric IPv4 address and port.
  HostileRelay(std::string serverAddress, std::uint16_t serverPort);
  ~HostileRelay();
  HostileRelay(const HostileRelay&) = delete;
  HostileRelay& operator=(const HostileRelay&) = delete;

  // "127.0.0.1:PORT", for the driver's settings.
  std::string Address() const;
  // The trouble comes with the next image block of the current connection, or of the next one; once only.
  void Arm(Trouble trouble);
  // When the armed trouble began, on the platform clock; zero until then. A time-out that the trouble starts counts
  // from here, not from the scan's start, whose own work a fast clock would stretch.
  platform::Duration Struck() const { return struck_.load(); }

 private:
  void Run();
  void Serve(int client);

  const std::string serverAddress_;
  const std::uint16_t serverPort_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<Trouble> armed_ = Trouble::kNone;
  std::atomic<platform::Duration> struck_{};
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace test
