#include "platform/usb/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// Repeats `step`, a send or a receive, until all the bytes have gone through.
bool MoveAll(auto bytes, const auto& step) {
  while (!bytes.empty()) {
    const ssize_t count = step(bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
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

Socket Socket::Connect(std::string_view name) {
  Socket made(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return Attach(connect, made.descriptor_, name) && made.PeerIsSameUser() ? std::move(made) : Socket(-1);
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

bool Socket::Send(ByteSpan bytes) const {
  return MoveAll(bytes,
                 [&](const void* data, std::size_t size) { return send(descriptor_, data, size, MSG_NOSIGNAL); });
}

bool Socket::Receive(std::span<std::uint8_t> bytes) const {
  return MoveAll(bytes, [&](void* data, std::size_t size) { return recv(descriptor_, data, size, MSG_WAITALL); });
}

bool Socket::SendQuestion(const Question& question) const {
  const auto& [kind, target, alternate, control] = question.request;
  ByteWriter out;
  out.Write(question.topic).U32(question.location).Write(kind).U8(target).U8(alternate);
  out.U8(control.requestType).U8(control.request).U16(control.value).U16(control.index).U32(question.length);
  return Send(out.Written());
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

std::optional<Transfer> Socket::ReceiveAnswer() const {
  std::array<std::uint8_t, kAnswerBytes> bytes;
  if (!Receive(bytes)) return std::nullopt;
  ByteReader in(bytes);
  const Transfer answer{in.Read<Status>(), in.U32()};
  return answer.length <= kMaxData ? std::optional(answer) : std::nullopt;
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
