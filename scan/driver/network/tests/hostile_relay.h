// A relay between the driver and the simulated scan server on loopback that turns hostile on request, in the middle of
// the next image block: it goes silent, hangs up, resets the connection, declares a block no scanner could send, or
// floods the driver with event packets. It knows no more of either protocol than their common 12-byte header.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace test {

enum class Trouble {
  kNone,
  kStallMidBlock,  // half the block, then nothing, with the connection open
  kCloseMidBlock,  // half the block, then the connection closed
  kResetMidBlock,  // half the block, then the connection reset
  kHugeLength,     // behind the block, a header declaring 4 GB of payload
  kOverLength,     // behind the block, a header declaring 1 MiB + 1
  kEventFlood,     // behind the block, event packets of 1 MiB each, without end
  kEventStream,    // behind the block, events of one byte that ask nothing of the host, without end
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
  // How much of a flood the driver took off its socket.
  std::uint64_t FloodBytesSent() const { return floodBytes_; }

 private:
  void Run();
  void Serve(int client);

  const std::string serverAddress_;
  const std::uint16_t serverPort_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<Trouble> armed_ = Trouble::kNone;
  std::atomic<std::uint64_t> floodBytes_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace test
