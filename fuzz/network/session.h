// A network scanner session against whatever a scan server says, for the fuzz target and its seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/api/bytes.h"

namespace fuzz {

// The server's end of the pipe: read fills all of the span or fails.
struct Server {
  std::function<bool(std::span<std::uint8_t>)> read;
  std::function<void(platform::ByteSpan)> write = [](platform::ByteSpan) {};
};

// The first byte of an input. The rest is what the server says, its greeting first.
struct NetPlan {
  static constexpr int kCount = 8;

  explicit NetPlan(std::uint8_t code) : extended(code & 1), lineArt(code & 2), feeder(code & 4) {}

  bool extended;  // the threaded extended set, else the standard set
  bool lineArt;
  bool feeder;
};

// Connects, opens the scanner, scans two small pages and asks for everything that has a reply, whatever fails on
// the way. Answers how many pages were complete; aborts when the driver breaks a promise to its caller.
int RunNetworkSession(NetPlan plan, Server server);

}  // namespace fuzz
