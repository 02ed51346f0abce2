#include "sim/network/link.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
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
// The client's hang-up may have reached the socket while the serving thread was sending it a block: the kernel then
// holds it back until that send lets go of the socket, and a look at the socket alone would find the client still
// there. A peek waits for the send to let go, which hands the socket what was held back; nothing is taken off it.
bool Link::ClientLeft() const {
  std::uint8_t byte = 0;
  if (recv(socket_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return true;
  return Shows(socket_.Get(), POLLRDHUP);
}

void Link::Send(PacketKind kind, platform::ByteSpan payload) {
  const std::lock_guard lock(sending_);
  Framed(kind, payload.size(), payload);
  CountForFlood();
}

void Link::SendUnframed(platform::ByteSpan bytes) {
  const std::lock_guard lock(sending_);
  Write(bytes, false);
}

void Link::SendImage(PacketKind kind, platform::ByteSpan payload) {
  const std::lock_guard lock(sending_);
  if (faults_.block == BlockFault::kNone || std::exchange(blockStruck_, true)) {
    Framed(kind, payload.size(), payload);
    return CountForFlood();
  }
  switch (faults_.block) {
    case BlockFault::kCloseMidBlock:
    case BlockFault::kStallMidBlock:
      // Half the payload has gone out when the sending stops, so the client is in the middle of reading it.
      Write(PacketHeader(protocol_, kind, payload.size()), true);
      Write(payload.first(std::max<std::size_t>(payload.size() / 2, 1)), false);
      if (faults_.block == BlockFault::kCloseMidBlock) return Drop();
      muted_ = true;
      return;
    case BlockFault::kHugeLength:
      Framed(kind, kHugeLength, payload);
      muted_ = true;
      return;
    case BlockFault::kOverLength: {
      Bytes padded(payload.begin(), payload.begin() + std::min<std::size_t>(payload.size(), kOverLength));
      padded.resize(kOverLength);
      Framed(kind, kOverLength, padded);
      return CountForFlood();
    }
    case BlockFault::kNone: break;
  }
}

void Link::StartJob() {
  const std::lock_guard lock(sending_);
  packetsSinceJob_ = 0;
}

void Link::Framed(PacketKind kind, std::uint32_t declared, platform::ByteSpan payload) {
  if (Write(PacketHeader(protocol_, kind, declared), !payload.empty())) Write(payload, false);
}

void Link::CountForFlood() {
  if (!faults_.eventFlood || muted_ || packetsSinceJob_ < 0 || ++packetsSinceJob_ < kPacketsBeforeFlood) return;
  Flood();
}

// Until the client leaves, or the server drops it; nothing else is sent after.
void Link::Flood() {
  Bytes event(kFloodEventBytes);
  event[0] = 1;  // "goes on": a client that obeys it keeps reading
  const Bytes header = PacketHeader(protocol_, kFloodEvent, event.size());
  while (!faults_.silent && Write(header, true) && Write(event, false)) {
  }
  muted_ = true;  // and so the flood is over for good
}

bool Link::Write(platform::ByteSpan bytes, bool more) {
  if (faults_.silent || muted_) return true;
  const bool trickle = faults_.trickle;
  const int flags = MSG_NOSIGNAL | (more && !trickle ? MSG_MORE : 0);
  while (!bytes.empty()) {
    const ssize_t count = send(socket_.Get(), bytes.data(), trickle ? 1 : bytes.size(), flags);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      Drop();
      return false;
    }
    bytes = bytes.subspan(count);
  }
  return true;
}

void Link::Drop() { shutdown(socket_.Get(), SHUT_RDWR); }

}  // namespace sim
