/*
 * Passes bytes between a client and the server on one background thread, one connection at a time,
 * and follows the packet framing from the server's side so that an armed trouble strikes at an
 * exact byte. Run accepts a client and hands its socket to Serve, which opens its own connection
 * to the server and closes both at the end. Arm and Struck share atomics with that thread. The
 * destructor ends it through a pipe that the blocking polls also watch.
 */
#include "scan/driver/network/tests/hostile_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace test {
namespace {

constexpr std::size_t kHeaderBytes = 12;
// Replies and events are small; a payload of this much or more is a block of the image.
constexpr std::uint32_t kSmallestBlock = 1024;

[[noreturn]] void Throw(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// The length is big-endian in bytes 6 to 9: 00 00 04 00 is 1024. It does not count the header.
std::uint32_t LengthOf(const std::array<std::uint8_t, kHeaderBytes>& header) {
  return std::uint32_t{header[6]} << 24 | std::uint32_t{header[7]} << 16 | std::uint32_t{header[8]} << 8 | header[9];
}

// Starts from a header the server really sent, so the bytes not overwritten here keep the values
// of the current connection. A type of 0 keeps the model's type.
std::array<std::uint8_t, kHeaderBytes> HeaderLike(const std::array<std::uint8_t, kHeaderBytes>& model,
                                                  std::uint8_t type, std::uint32_t length) {
  std::array<std::uint8_t, kHeaderBytes> header = model;
  if (type != 0) header[2] = type;
  header[3] = 0;
  header[4] = 0;
  header[6] = static_cast<std::uint8_t>(length >> 24);
  header[7] = static_cast<std::uint8_t>(length >> 16);
  header[8] = static_cast<std::uint8_t>(length >> 8);
  header[9] = static_cast<std::uint8_t>(length);
  return header;
}

// Sends all of `bytes`, unless the peer goes or the relay stops.
bool SendAll(int socket, const std::uint8_t* bytes, std::size_t size, int wake) {
  for (std::size_t done = 0; done < size;) {
    // The wake pipe is polled along with the socket, because a peer that stops reading would
    // otherwise hold the relay's thread here and the destructor's join with it.
    std::array<pollfd, 2> waiting{{{socket, POLLOUT, 0}, {wake, POLLIN, 0}}};
    if (poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) return false;
    if (waiting[1].revents) return false;
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the test process. A partial send is resumed from `done`.
    const ssize_t count = send(socket, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (count > 0) done += static_cast<std::size_t>(count);
  }
  return true;
}

// Each piece goes out as it comes, as the driver's and the server's own do.
void NoDelay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Returns a connected socket that the caller must close, or -1 when the server does not answer.
int ConnectTo(const std::string& address, std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  NoDelay(socket);
  sockaddr_in server{.sin_family = AF_INET, .sin_port = htons(port)};
  inet_pton(AF_INET, address.c_str(), &server.sin_addr);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    close(socket);
    return -1;
  }
  return socket;
}

}  // namespace

HostileRelay::HostileRelay(std::string serverAddress, std::uint16_t serverPort)
    : serverAddress_(std::move(serverAddress)), serverPort_(serverPort) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a free one; getsockname then reads it back for Address.
  sockaddr_in any{.sin_family = AF_INET, .sin_port = 0};
  inet_pton(AF_INET, "127.0.0.1", &any.sin_addr);
  socklen_t size = sizeof any;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &size) != 0) {
    Throw("relay");
  }
  port_ = ntohs(any.sin_port);
  if (pipe2(wake_, O_CLOEXEC) != 0) Throw("relay");
  // Started last, since Run uses the listener and the wake pipe from its first step.
  thread_ = std::thread([this] { Run(); });
}

HostileRelay::~HostileRelay() {
  // The flag is set before the byte is written, so a thread woken by it finds the flag set. The
  // byte is not read by anyone: the pipe stays readable, and each further poll on the way out
  // returns at once. The descriptors are closed only after the join, when the thread can no longer
  // use them.
  stop_ = true;
  const char one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_[1], &one, 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string HostileRelay::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void HostileRelay::Arm(Trouble trouble) { armed_ = trouble; }

void HostileRelay::Run() {
  int client = -1;
  while (!stop_) {
    if (client < 0) {
      std::array<pollfd, 2> waiting{{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
      if (poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) return;
      if (waiting[1].revents) return;
      if (waiting[0].revents & POLLIN) client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) NoDelay(client);
      continue;
    }
    // Serve takes over the socket and closes it on each of its paths, so the local copy is reset
    // first.
    Serve(std::exchange(client, -1));
    // A client that came while the last one was served waits in the listener's queue.
  }
}

// Relays one connection until its client goes, another client comes or the relay stops.
void HostileRelay::Serve(int client) {
  const int server = ConnectTo(serverAddress_, serverPort_);
  if (server < 0) {
    close(client);
    return;
  }
  // The framing state outlives a single recv, because a header or payload may be split over
  // several.
  std::array<std::uint8_t, kHeaderBytes> header{};
  std::size_t headerHave = 0;
  std::uint32_t payloadLeft = 0;
  bool block = false;
  // The same descriptor as `server`, set to -1 when a trouble closes it early, so that the end of
  // Serve does not close it twice.
  int upstream = server;
  std::vector<std::uint8_t> chunk(65536);

  // Events of one byte behind the block, without end: 0x90 in the second protocol, 0x84 in the first. Event 1 is the
  // start button, which the host passes over while it waits for something else. What the host sends meanwhile is
  // taken and dropped, so that it never waits to write.
  const auto eventStream = [&] {
    const auto event = HeaderLike(header, header[0] == 'I' ? 0x90 : 0x84, 1);
    std::vector<std::uint8_t> packet;
    // Each packet is 12 + 1 = 13 bytes, so the buffer holds 256 * 13 = 3328 bytes of whole
    // packets.
    for (int i = 0; i < 256; ++i) {
      packet.insert(packet.end(), event.begin(), event.end());
      packet.push_back(0x01);
    }
    for (std::size_t at = 0;;) {
      std::array<pollfd, 2> waiting{{{client, POLLIN | POLLOUT, 0}, {wake_[0], POLLIN, 0}}};
      if (poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) return;
      if (waiting[1].revents || waiting[0].revents & (POLLERR | POLLHUP)) return;
      if (waiting[0].revents & POLLIN && recv(client, chunk.data(), chunk.size(), 0) <= 0) return;
      if (!(waiting[0].revents & POLLOUT)) continue;
      const ssize_t count = send(client, packet.data() + at, packet.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && errno != EAGAIN && errno != EINTR) return;
      // The position wraps at a packet boundary, so even after partial sends the host sees an
      // unbroken series of whole packets: 28 bytes sent from 3300 lead back to 0.
      if (count > 0) at = (at + static_cast<std::size_t>(count)) % packet.size();
    }
  };

  // A byte now and then, until the host gives up, another client comes or the relay stops.
  const auto trickle = [&] {
    const std::uint8_t zero = 0;
    for (;;) {
      std::array<pollfd, 3> waiting{{{client, POLLIN, 0}, {listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
      const int ready = poll(waiting.data(), waiting.size(), 50);
      if (ready < 0 && errno != EINTR) return;
      if (waiting[1].revents || waiting[2].revents) return;
      if (waiting[0].revents && recv(client, chunk.data(), chunk.size(), 0) <= 0) return;
      // A byte goes out only when 50 ms have passed with nothing to read on any of the three
      // descriptors.
      if (ready == 0 && send(client, &zero, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
    }
  };

  for (bool going = true; going && !stop_;) {
    std::array<pollfd, 4> waiting{
        {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
    if (poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) break;
    // A waiting newcomer ends this connection; Run then accepts it from the queue.
    if (waiting[3].revents || waiting[2].revents & POLLIN) break;
    // What the client sends is passed on unframed; only the server's side is followed packet by
    // packet.
    if (waiting[0].revents) {
      const ssize_t count = recv(client, chunk.data(), chunk.size(), 0);
      if (count <= 0 || !SendAll(server, chunk.data(), static_cast<std::size_t>(count), wake_[0])) break;
    }
    if (!waiting[1].revents) continue;
    const ssize_t count = recv(upstream, chunk.data(), chunk.size(), 0);
    if (count <= 0) break;
    // Through the framing, so that the trouble comes exactly where it is meant to.
    for (std::size_t at = 0; at < static_cast<std::size_t>(count) && going;) {
      if (headerHave < kHeaderBytes) {
        // With 5 header bytes in hand, at most 7 more are taken, so a chunk that holds several
        // packets is split at their borders.
        const std::size_t take = std::min(kHeaderBytes - headerHave, static_cast<std::size_t>(count) - at);
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(at), take, header.begin() + headerHave);
        going = SendAll(client, chunk.data() + at, take, wake_[0]);
        headerHave += take;
        at += take;
        if (headerHave < kHeaderBytes) continue;
        payloadLeft = LengthOf(header);
        // Decided as the header completes, so a trouble armed while a payload is already passing
        // waits for a later block.
        block = payloadLeft >= kSmallestBlock && armed_ != Trouble::kNone;
        if (payloadLeft == 0) headerHave = 0;
        continue;
      }
      const Trouble trouble = block ? armed_.load() : Trouble::kNone;
      std::size_t take = std::min<std::size_t>(payloadLeft, static_cast<std::size_t>(count) - at);
      // A reset or a trickle comes half-way through the block.
      const bool midBlock = trouble == Trouble::kResetMidBlock || trouble == Trouble::kTrickleMidBlock;
      // For a block of 3000 bytes, half is 1500. If 1000 have gone out, `take` is cut to 500, and
      // the checks below then meet the half exactly.
      const std::uint32_t half = LengthOf(header) / 2, sent = LengthOf(header) - payloadLeft;
      if (midBlock) take = std::min<std::size_t>(take, half - sent);
      going = SendAll(client, chunk.data() + at, take, wake_[0]);
      at += take;
      payloadLeft -= static_cast<std::uint32_t>(take);
      if (trouble == Trouble::kTrickleMidBlock && LengthOf(header) - payloadLeft == half) {
        // Disarmed before the trouble plays out, so that the next connection is relayed normally.
        armed_ = Trouble::kNone;
        struck_ = platform::Now();
        // The rest of the block is given up with the server's connection; from here the relay
        // itself makes up what the client receives.
        close(std::exchange(upstream, -1));
        trickle();
        going = false;
        break;
      }
      if (trouble == Trouble::kResetMidBlock && LengthOf(header) - payloadLeft == half) {
        armed_ = Trouble::kNone;
        struck_ = platform::Now();
        // A linger time of zero makes the close at the end of Serve send a reset instead of an
        // orderly end.
        const linger now{.l_onoff = 1, .l_linger = 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        going = false;
        break;
      }
      if (payloadLeft > 0) continue;
      headerHave = 0;
      // Reached only when the block's payload is complete, so the first event begins where the
      // host expects a header.
      if (trouble == Trouble::kEventStream) {
        armed_ = Trouble::kNone;
        struck_ = platform::Now();
        close(std::exchange(upstream, -1));
        eventStream();
        going = false;
        break;
      }
    }
  }
  if (upstream >= 0) close(upstream);
  close(client);
}

}  // namespace test
