// A server of shared devices that plays each question by a script of the test's own, to attack a host with. It speaks
// the wire from its bytes alone and shares nothing with the host's code.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/api/bytes.h"

namespace platform::usb::scripted {

inline constexpr std::size_t kQuestionBytes = 18;
// The topics of a question, and the kinds of an attempt, as they go over the wire.
inline constexpr std::uint8_t kList = 0, kOpen = 1, kAttempt = 2;
inline constexpr std::uint8_t kClaim = 0, kSelectAlternate = 1, kBulk = 2, kInterrupt = 3, kControl = 4, kClearHalt = 5;

inline bool ReadAll(int descriptor, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = recv(descriptor, bytes.data(), bytes.size(), 0);
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

inline bool WriteAll(int descriptor, ByteSpan bytes) {
  while (!bytes.empty()) {
    const ssize_t count = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

// Sleeps for that real time, or until the server stops; false then.
inline bool Pause(const std::stop_token& stop, std::chrono::steady_clock::duration real) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, real, [] { return false; });
  return !stop.stop_requested();
}

// One question as the server sees it, with what it may do about it.
struct Turn {
  int socket;
  int index;  // 0 for the list or the open, 1 for the claim, then the transfers
  std::uint8_t topic;
  std::uint8_t kind;    // of an attempt
  std::uint8_t target;  // an interface or an endpoint
  std::uint32_t length;
  bool receives;
  const std::stop_token& stop;

  bool Answer(std::uint8_t status, std::uint32_t length, ByteSpan data = {}) const {
    return WriteAll(socket, ByteWriter().U8(status).U32(length).Written()) && WriteAll(socket, data);
  }
  // What an honest device says: all that is wanted, or all that was sent.
  Bytes Whole(std::uint8_t fill = 0x5A) const {
    Bytes bytes = ByteWriter().U8(0).U32(length).Take();
    if (receives) bytes.resize(bytes.size() + length, fill);
    return bytes;
  }
};

// false ends the connection; the server then holds it open without a word until it stops.
using Script = std::function<bool(const Turn&)>;

struct Manners {
  int honest = 2;          // how many questions of each connection are answered well before the script plays
  bool readsAfter = true;  // false: once those are answered, nothing more is read, not even the next question
};

class ScriptedServer {
 public:
  explicit ScriptedServer(Script script, Manners manners = {}) : script_(std::move(script)), manners_(manners) {
    sockaddr_un address{.sun_family = AF_UNIX};
    name_.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    setenv("OLVEX_SHARED_DEVICES", (name_ + ":").c_str(), true);
    accepter_ = std::jthread([this] { Accept(); });
  }

  ~ScriptedServer() {
    Stop();
    unsetenv("OLVEX_SHARED_DEVICES");
  }

  // Ends every connection and the listening, which also lets go of a host that still waits.
  void Stop() {
    if (listener_ < 0) return;
    shutdown(listener_, SHUT_RDWR);
    accepter_.join();
    close(std::exchange(listener_, -1));
    const std::lock_guard lock(mutex_);
    connections_.clear();
  }

 private:
  struct Connection {
    explicit Connection(int socket) : descriptor(socket) {}
    ~Connection() {
      thread.request_stop();
      shutdown(descriptor, SHUT_RDWR);
      if (thread.joinable()) thread.join();
      close(descriptor);
    }
    int descriptor;
    std::jthread thread;
  };

  void Accept() {
    for (;;) {
      const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) return;
      const std::lock_guard lock(mutex_);
      Connection& connection = connections_.emplace_back(socket);
      connection.thread = std::jthread([this, socket](const std::stop_token& stop) { Serve(socket, stop); });
    }
  }

  void Serve(int socket, const std::stop_token& stop) const {
    std::array<std::uint8_t, kQuestionBytes> question{};
    for (int index = 0; (index < manners_.honest || manners_.readsAfter) && ReadAll(socket, question); ++index) {
      ByteReader in(question);
      const std::uint8_t topic = in.U8();
      in.Skip(4);
      const std::uint8_t kind = in.U8(), target = in.U8();
      in.Skip(1);
      const std::uint8_t requestType = in.U8();
      in.Skip(5);
      const Turn turn{.socket = socket,
                      .index = index,
                      .topic = topic,
                      .kind = kind,
                      .target = target,
                      .length = in.U32(),
                      .receives = topic == kAttempt && ((kind == kControl ? requestType : target) & 0x80) != 0,
                      .stop = stop};
      Bytes sent(turn.receives || topic != kAttempt ? 0 : turn.length);
      if (!ReadAll(socket, sent)) return;
      if (index < manners_.honest ? !turn.Answer(0, 0) : !script_(turn)) break;
    }
    Pause(stop, std::chrono::hours(1));
  }

  const Script script_;
  const Manners manners_;
  const std::string name_ = "olvex-scripted-" + std::to_string(getpid());
  int listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::jthread accepter_;
};

}  // namespace platform::usb::scripted
