// A network scanner session against whatever a scan server says, for the fuzz target and its seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/api/bytes.h"
#include "scan/driver/network/is_device.h"
#include "scan/driver/network/net_client.h"

namespace fuzz {

// The server's end of the pipe: read fills all of the span or fails.
struct Server {
  std::function<bool(std::span<std::uint8_t>)> read;
  std::function<void(platform::ByteSpan)> write = [](platform::ByteSpan) {};
};

// The first byte of an input. The rest is what the server says, its greeting first: as bytes for NT, and as the
// driver bundle's records for IS, each a type byte, a 16-bit length (little-endian) and its bytes.
struct NetPlan {
  static constexpr int kCount = 16;

  explicit NetPlan(std::uint8_t code) : extended(code & 1), lineArt(code & 2), feeder(code & 4), is(code & 8) {}

  bool extended;  // the threaded extended set, else the standard set
  bool lineArt;
  bool feeder;
  bool is;
};

// Opens the scanner, scans two small pages and asks for everything that has a reply, whatever fails on the way.
// Answers how many pages were complete; aborts when the driver breaks a promise to its caller.
int RunNetworkSession(NetPlan plan, std::unique_ptr<PMDD::INetClient> client);

// An NT client whose pipe is `server`; valid for one session at a time.
std::unique_ptr<PMDD::INetClient> NtClientOf(Server server);

// An IS transport on driver entries of the caller's, and a client on it.
struct IsConnection {
  IsConnection(const PMDD::CNetDeviceIS::Entries& entries, std::uint32_t handle);
  std::unique_ptr<PMDD::INetClient> Client();

  PMDD::CNetDeviceIS device;
};

}  // namespace fuzz
