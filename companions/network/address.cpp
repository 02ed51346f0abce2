#include "companions/network/address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/api/connect.h"

namespace netpipe {
namespace {

int ConnectOne(const addrinfo& address, platform::Duration timeout, ConnectFailure& failure, int wake) {
  const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return -1;
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int error = platform::ConnectWithin(socket, address.ai_addr, address.ai_addrlen, timeout, wake);
  if (error == 0) return socket;
  failure = error == ECANCELED      ? ConnectFailure::kCancelled
            : error == ETIMEDOUT    ? ConnectFailure::kTimedOut
            : error == ECONNREFUSED ? ConnectFailure::kRefused
                                    : ConnectFailure::kNoRoute;
  close(socket);
  return -1;
}

}  // namespace

std::optional<Endpoint> ParseAddress(std::string_view text) {
  Endpoint endpoint;
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    const std::size_t end = text.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    endpoint.host = text.substr(1, end - 1);
    text.remove_prefix(end + 1);
    if (!text.empty()) {
      if (text.front() != ':') return std::nullopt;
      endpoint.port = text.substr(1);
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    endpoint.host = text.substr(0, colon);
    endpoint.port = text.substr(colon + 1);
  } else {
    endpoint.host = text;  // a bare IPv6 address has several colons
  }
  if (endpoint.host.empty() || endpoint.port.empty()) return std::nullopt;
  return endpoint;
}

int Connect(const Endpoint& endpoint, platform::Duration timeout, ConnectFailure& failure, int wake) {
  failure = ConnectFailure::kNoRoute;
  const addrinfo hints{.ai_flags = AI_NUMERICSERV, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0) return -1;
  int socket = -1;
  for (const addrinfo* candidate = found; candidate && socket < 0 && failure != ConnectFailure::kCancelled;
       candidate = candidate->ai_next) {
    socket = ConnectOne(*candidate, timeout, failure, wake);
  }
  freeaddrinfo(found);
  if (socket >= 0) failure = ConnectFailure::kNone;
  return socket;
}

}  // namespace netpipe
