#include "platform/usb/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

namespace platform::usb::wire {
namespace {

constexpr std::size_t kQuestionBytes = 18;
constexpr std::size_t kAnswerBytes = 5;

// Runs bind or connect. An abstract name follows a zero byte.
bool Attach(decltype(connect)* attach, int descriptor, std::string_view name) {
  sockaddr_un address{.sun_family = AF_UNIX};
  const std::size_t length = name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
  return attach(descriptor, reinterpret_cast<sockaddr*>(&address), offsetof(sockaddr_un, sun_path) + 1 + length) == 0;
}

// How often a wait that may be given up looks whether it is: short beside any time-out, long beside a poll's cost.
constexpr std::chrono::milliseconds kWatchSlice(10);

// Waits until the socket is ready for `events`, or has failed, within the deadline, and no longer than `givenUp` says.
bool WaitReady(int descriptor, short events, const Deadline& deadline, const std::function<bool()>& givenUp) {
  for (;;) {
    const Duration left = deadline.Remaining();
    if (left == Duration::zero() || (givenUp && givenUp())) return false;
    int wait = RealMilliseconds(left);
    if (givenUp && (wait < 0 || wait > kWatchSlice.count())) wait = static_cast<int>(kWatchSlice.count());
    pollfd watch{.fd = descriptor, .events = events, .revents = 0};
    const int ready = poll(&watch, 1, wait);
    if (ready > 0) return true;  // an error or a hang-up too, which the next step reports
    if (ready < 0 && errno != EINTR) return false;
    // A signal, the clock's rounding or a slice woke us early.
  }
}

// Repeats `step`, a send or a receive that does not block, until all the bytes have gone through. In between it waits
// for the socket, but not past the deadline, so that a peer that trickles cannot stretch the whole.
bool MoveAll(int descriptor, short events, const Deadline& deadline, const std::function<bool()>& givenUp, auto bytes,
             const auto& step) {
  while (!bytes.empty()) {
    const ssize_t count = step(bytes.data(), bytes.size());
    if (count > 0) {
      bytes = bytes.subspan(count);
      continue;
    }
    if (count == 0) return false;  // the peer has left
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(descriptor, events, deadline, givenUp)) {
      return false;
    }
  }
  return true;
}

// A socket time-out, which is what bounds a connect held back by a server whose queue is full. Zero would mean never.
bool SetSendTimeout(int descriptor, Duration timeout) {
  const auto real =
      std::max(std::chrono::ceil<std::chrono::microseconds>(RealDuration(timeout)), std::chrono::microseconds(1));
  const auto seconds = std::chrono::floor<std::chrono::seconds>(real);
  const timeval limit{.tv_sec = static_cast<time_t>(seconds.count()),
                      .tv_usec = static_cast<suseconds_t>((real - seconds).count())};
  return setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

std::string OwnPrefix() { return "olvex-usb-" + std::to_string(getpid()) + "-"; }

}  // namespace

std::string NewServerName() { return OwnPrefix() + std::to_string(std::random_device()()); }
bool IsOwnServer(std::string_view name) { return name.starts_with(OwnPrefix()); }

Socket Socket::Listen(std::string_view name) {
  Socket made(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return Attach(bind, made.descriptor_, name) && listen(made.descriptor_, SOMAXCONN) == 0 ? std::move(made)
                                                                                          : Socket(-1);
}

Socket Socket::Connect(std::string_view name, const Deadline& deadline) {
  Socket made(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  for (;;) {
    const Duration left = deadline.Remaining();
    if (!made || left == Duration::zero() || !SetSendTimeout(made.descriptor_, left)) return Socket(-1);
    if (Attach(connect, made.descriptor_, name)) break;
    // EAGAIN: the time-out passed, perhaps early by the clock's rounding.
    if (errno != EINTR && errno != EAGAIN) return Socket(-1);
  }
  return made.PeerIsSameUser() ? std::move(made) : Socket(-1);
}

Socket::~Socket() {
  if (*this) close(descriptor_);
}

Socket Socket::Accept() const {
  for (;;) {
    Socket peer(accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer ? peer.PeerIsSameUser() : errno != EINTR && errno != ECONNABORTED) return peer;
  }
}

bool Socket::PeerIsSameUser() const {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(descriptor_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

void Socket::Shutdown() const { shutdown(descriptor_, SHUT_RDWR); }

bool Socket::PeerHasLeft() const {
  pollfd watch{.fd = descriptor_, .events = POLLRDHUP};
  return poll(&watch, 1, 0) > 0;
}

bool Socket::HasUnread() const {
  pollfd watch{.fd = descriptor_, .events = POLLIN};
  return poll(&watch, 1, 0) > 0;
}

bool Socket::Send(ByteSpan bytes, const Deadline& deadline) const {
  return MoveAll(descriptor_, POLLOUT, deadline, givenUp_, bytes, [&](const void* data, std::size_t size) {
    return send(descriptor_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

bool Socket::Receive(std::span<std::uint8_t> bytes, const Deadline& deadline) const {
  return MoveAll(descriptor_, POLLIN, deadline, givenUp_, bytes,
                 [&](void* data, std::size_t size) { return recv(descriptor_, data, size, MSG_DONTWAIT); });
}

bool Socket::SendQuestion(const Question& question, const Deadline& deadline) const {
  const Request& request = question.request;
  const ControlRequest& control = request.control;
  ByteWriter out;
  out.Write(question.topic).U32(question.location).Write(request.kind).U8(request.target).U8(request.alternate);
  out.U8(control.requestType).U8(control.request).U16(control.value).U16(control.index).U32(question.length);
  return Send(out.Written(), deadline);
}

std::optional<Question> Socket::ReceiveQuestion() const {
  std::array<std::uint8_t, kQuestionBytes> bytes;
  if (!Receive(bytes)) return std::nullopt;
  ByteReader in(bytes);
  const Question question{
      .topic = in.Read<Topic>(),
      .location = in.U32(),
      .request = {in.Read<Request::Kind>(), in.U8(), in.U8(), {in.U8(), in.U8(), in.U16(), in.U16()}},
      .length = in.U32()};
  return question.length <= kMaxData ? std::optional(question) : std::nullopt;
}

bool Socket::SendAnswer(const Transfer& answer) const {
  return Send(ByteWriter().Write(answer.status).U32(answer.length).Written());
}

std::optional<Transfer> Socket::ReceiveAnswer(const Deadline& deadline) const {
  std::array<std::uint8_t, kAnswerBytes> bytes;
  if (!Receive(bytes, deadline)) return std::nullopt;
  ByteReader in(bytes);
  const Transfer answer{in.Read<Status>(), in.U32()};
  // A status that no device gives is no answer.
  return answer.status <= Status::kCancelled && answer.length <= kMaxData ? std::optional(answer) : std::nullopt;
}

Bytes EncodeDevices(const std::vector<DeviceInfo>& devices) {
  ByteWriter out;
  for (const DeviceInfo& device : devices) {
    out.Write(device.bus).U16(device.vendor).U16(device.product).U32(device.location).U64(device.guid);
    out.Pascal(device.name).U8(device.settings.size());
    for (const InterfaceSetting& setting : device.settings) {
      out.U8(setting.number).U8(setting.alternate).U8(setting.interfaceClass).U8(setting.subclass).U8(setting.protocol);
      out.U8(setting.endpoints.size());
      for (const Endpoint& pipe : setting.endpoints) out.U8(pipe.address).Write(pipe.type).U16(pipe.packetSize);
    }
  }
  return out.Take();
}

std::vector<DeviceInfo> DecodeDevices(ByteSpan bytes) {
  ByteReader in(bytes);
  std::vector<DeviceInfo> devices;
  while (!in.AtEnd()) {
    DeviceInfo device{in.Read<Bus>(), in.U16(), in.U16(), in.U32(), in.U64(), std::string(in.Pascal())};
    device.settings.resize(in.U8());
    for (InterfaceSetting& setting : device.settings) {
      setting = {in.U8(), in.U8(), in.U8(), in.U8(), in.U8()};
      setting.endpoints.resize(in.U8());
      for (Endpoint& pipe : setting.endpoints) pipe = {in.U8(), in.Read<PipeType>(), in.U16()};
    }
    if (!in.Overran()) devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace platform::usb::wire
