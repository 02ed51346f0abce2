// How one process uses the devices of another: over a local stream socket, as questions and answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/usb/link.h"

namespace platform::usb::wire {

// The names of the servers' sockets, each followed by a colon.
inline constexpr char kServersVariable[] = "OLVEX_SHARED_DEVICES";

// The most data that goes with one question or answer.
inline constexpr std::size_t kMaxData = 1 << 20;
// The longest list of devices that a host takes from one server: far more than a simulator plugs in.
inline constexpr std::size_t kMaxListBytes = 64 << 10;

// The first question of a connection lists the devices or opens one. Those that follow are attempts on that device.
enum class Topic : std::uint8_t { kList, kOpen, kAttempt };

struct Question {
  Topic topic = Topic::kList;
  std::uint32_t location = 0;
  Request request{};
  std::uint32_t length = 0;  // of the data that follows, or of the data that is wanted
};

// Sockets have abstract names, which leave nothing behind, and talk only to processes of the same user.
// Every operation answers false, nothing or an invalid socket when the connection fails, and also when its
// deadline passes: a host bounds every wait for its server, which may have stopped or be hostile, while a server
// may wait for its host for as long as that stays idle. A message left halfway leaves the stream out of step.
class Socket {
 public:
  static Socket Listen(std::string_view name);
  static Socket Connect(std::string_view name, const Deadline& deadline);

  Socket(Socket&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), givenUp_(std::move(other.givenUp_)) {}
  ~Socket();
  explicit operator bool() const { return descriptor_ >= 0; }

  // Passes over other users.
  Socket Accept() const;
  // Ends every wait on the socket, in any thread.
  void Shutdown() const;
  bool PeerHasLeft() const;
  // Whether bytes wait that nothing has asked for yet, or the peer has left.
  bool HasUnread() const;
  // Every later wait also ends soon after `givenUp` answers true, which it is asked every few milliseconds. Null lets
  // waits run to their deadlines.
  void GiveUpWhen(std::function<bool()> givenUp) { givenUp_ = std::move(givenUp); }

  bool Send(ByteSpan bytes, const Deadline& deadline = Deadline(kForever)) const;
  bool Receive(std::span<std::uint8_t> bytes, const Deadline& deadline = Deadline(kForever)) const;

  bool SendQuestion(const Question& question, const Deadline& deadline) const;
  std::optional<Question> ReceiveQuestion() const;
  bool SendAnswer(const Transfer& answer) const;
  std::optional<Transfer> ReceiveAnswer(const Deadline& deadline) const;

 private:
  explicit Socket(int descriptor) : descriptor_(descriptor) {}
  bool PeerIsSameUser() const;

  int descriptor_;
  std::function<bool()> givenUp_;
};

// A new name, and whether this process made a name.
std::string NewServerName();
bool IsOwnServer(std::string_view name);

Bytes EncodeDevices(const std::vector<DeviceInfo>& devices);
std::vector<DeviceInfo> DecodeDevices(ByteSpan bytes);

}  // namespace platform::usb::wire
