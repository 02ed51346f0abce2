#include "sim/network/link.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace sim {
namespace {

constexpr std::uint32_t kLongestRequest = 4096;

std::string_view Magic(NetProtocol protocol) { return protocol == NetProtocol::kNt ? "NT" : "IS"; }

bool Shows(int socket, short events) {
  pollfd request{socket, events, 0};
  return poll(&request, 1, 0) > 0;
}

}  // namespace

Bytes PacketHeader(NetProtocol protocol, PacketKind kind, std::size_t payloadBytes) {
  platform::ByteWriter out;
  out.Text(Magic(protocol)).U8(kind.type).U8(kind.subType).U8(kind.flags).U8(kHeaderBytes).U32(payloadBytes).U16(0);
  return out.Take();
}

Link::Link(platform::Descriptor socket, NetProtocol protocol, const LinkFaults& faults)
    : socket_(std::move(socket)), protocol_(protocol), faults_(faults) {
  const int on = 1;
  setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<Packet> Link::Receive() {
  std::array<std::uint8_t, kHeaderBytes> header;
  if (!Fill(header)) return std::nullopt;
  platform::ByteReader in(header);
  if (in.Text(2) != Magic(protocol_)) throw Malformed{"wrong magic"};
  Packet packet{.kind = {in.U8(), in.U8(), in.U8()}};
  if (in.U8() != kHeaderBytes) throw Malformed{"wrong header length"};
  const std::uint32_t length = in.U32();
  if (length > kLongestRequest) throw Malformed{"request too long"};
  packet.payload.resize(length);
  return Fill(packet.payload) ? std::optional(std::move(packet)) : std::nullopt;
}

bool Link::Fill(std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = recv(socket_.Get(), bytes.data(), bytes.size(), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

bool Link::HasInput() const { return Shows(socket_.Get(), POLLIN); }
bool Link::ClientLeft() const { return Shows(socket_.Get(), POLLRDHUP); }

void Link::Send(PacketKind kind, platform::ByteSpan payload) {
  const std::lock_guard lock(sending_);
  Write(PacketHeader(protocol_, kind, payload.size()), !payload.empty());
  Write(payload, false);
}

void Link::SendUnframed(platform::ByteSpan bytes) {
  const std::lock_guard lock(sending_);
  Write(bytes, false);
}

void Link::Write(platform::ByteSpan bytes, bool more) {
  if (faults_.silent) return;
  const bool trickle = faults_.trickle;
  const int flags = MSG_NOSIGNAL | (more && !trickle ? MSG_MORE : 0);
  while (!bytes.empty()) {
    const ssize_t count = send(socket_.Get(), bytes.data(), trickle ? 1 : bytes.size(), flags);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Drop();
    bytes = bytes.subspan(count);
  }
}

void Link::Drop() { shutdown(socket_.Get(), SHUT_RDWR); }

}  // namespace sim
