// Scanner addresses as the settings hold them, and connecting to one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/clock.h"

namespace netpipe {

inline constexpr char kDefaultPort[] = "1865";

struct Endpoint {
  std::string host;
  std::string port = kDefaultPort;
};

// "192.0.2.1", "192.0.2.1:1866", "fe80::1%eth0", "[fe80::1%eth0]:1866" or a name.
std::optional<Endpoint> ParseAddress(std::string_view text);

// kCancelled: the user's cancel, or the caller's, ended the wait for an answer.
enum class ConnectFailure { kNone, kRefused, kNoRoute, kTimedOut, kCancelled };

// A connected, non-blocking socket, or -1 and why not. A cancel ends the attempt; no further address is tried. The
// user's cancel is one; `wake`, a descriptor that another thread makes readable to stop the attempt (or -1), another.
int Connect(const Endpoint& endpoint, platform::Duration timeout, ConnectFailure& failure, int wake = -1);

}  // namespace netpipe
