/*
 * Serves connections one at a time on a background thread: Serve accepts, Answer reads one
 * request, has the ConfigService make the document and writes it back, and Serve then closes the
 * connection. Waits for input go through a short poll, so both loops look at stop_ again soon
 * after the destructor sets it. Settings reach the serving thread through atomics, and the status
 * text through a mutex.
 */
#include "netsetup/devices/tests/peers/hostile_http_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "sim/netdevice/api/config_service.h"

namespace test_peer {
namespace {

// Waits up to 20 ms for the descriptor to be readable.
bool Readable(int descriptor) {
  pollfd ready{.fd = descriptor, .events = POLLIN, .revents = 0};
  return poll(&ready, 1, 20) > 0;
}

}  // namespace

HostileHttpPeer::HostileHttpPeer(sim::ConfigService& service, std::uint16_t port) : service_(service) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Lets a later peer bind the same port while closed connections of an earlier one still linger
  // in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("the peer's port cannot be had");
  }
  thread_ = std::thread([this] { Serve(); });
}

HostileHttpPeer::~HostileHttpPeer() {
  stop_ = true;
  // Joined before the close, because Serve polls and accepts on the listener until it returns.
  thread_.join();
  close(listener_);
}

void HostileHttpPeer::SetStatus(std::string status) {
  const std::scoped_lock lock(statusLock_);
  status_ = std::move(status);
}

void HostileHttpPeer::Serve() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void HostileHttpPeer::Answer(int connection) {
  // The request: its header, then as many bytes as its length names.
  std::string request;
  std::size_t bodyAt = std::string::npos;
  std::size_t length = 0;
  while (!stop_ && (bodyAt == std::string::npos || request.size() < bodyAt + length)) {
    if (!Readable(connection)) continue;
    char block[2048];
    const ssize_t got = recv(connection, block, sizeof block, 0);
    if (got <= 0) return;
    request.append(block, static_cast<std::size_t>(got));
    if (bodyAt == std::string::npos && (bodyAt = request.find("\r\n\r\n")) != std::string::npos) {
      bodyAt += 4;
      // Without the field, find gives npos, which is not below bodyAt, so length stays 0; a match
      // inside the body is passed over likewise. 15 is the length of "Content-Length:", and stoul
      // skips the blank after it.
      const std::size_t field = request.find("Content-Length:");
      if (field < bodyAt) length = std::stoul(request.substr(field + 15));
    }
  }
  if (stop_) return;
  const std::string document = service_.Answer(request.substr(bodyAt, length), true, service_.TakeFault());
  std::string status;
  {
    // Held for the copy only, so SetStatus never waits for a trickling answer.
    const std::scoped_lock lock(statusLock_);
    status = status_;
  }
  const std::string answer = "HTTP/1.1 " + status +
                             "\r\nContent-Type: application/soap+xml\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(document.size()) + "\r\n\r\n" + document;
  const std::chrono::milliseconds gap = gap_;
  if (gap.count() == 0) {
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    return;
  }
  platform::Duration sent = platform::Now();
  for (const char byte : answer) {
    if (stop_ || send(connection, &byte, 1, MSG_NOSIGNAL) != 1) return;
    const platform::Duration now = platform::Now();
    platform::Duration longest = longestGap_;
    // A failed exchange reloads longest, so the loop ends once a gap at least as long is stored.
    while (now - sent > longest && !longestGap_.compare_exchange_weak(longest, now - sent)) {
    }
    // Taken before the sleep, so the next measurement includes the whole time held back.
    sent = now;
    std::this_thread::sleep_for(gap);
  }
}

}  // namespace test_peer
