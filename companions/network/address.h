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

enum class ConnectFailure { kNone, kRefused, kNoRoute, kTimedOut };

// A connected, non-blocking socket, or -1 and why not.
int Connect(const Endpoint& endpoint, platform::Duration timeout, ConnectFailure& failure);

}  // namespace netpipe
