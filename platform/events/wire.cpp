/*
 * Packs an event into one packet and back, and passes such packets through a socket. Encode and
 * Decode must keep one layout: the magic, class and id, then keywords each followed by a value, up
 * to the packet's end.
 */
#include "platform/events/wire.h"

#include <sys/socket.h>

namespace platform::wire {
namespace {

constexpr OSType kMagic = 'OLe1';
constexpr std::size_t kLargestPacket = 64 * 1024;
constexpr int kDeepestList = 16;

void Write(ByteWriter& out, const AEDesc& value) {
  out.U32(value.type);
  if (value.type != kListType) {
    out.U32(value.data.size()).Put(value.data);
    return;
  }
  out.U32(value.items.size());
  for (const AEDesc& item : value.items) Write(out, item);
}

bool Read(ByteReader& in, AEDesc& value, int depth) {
  value.type = in.U32();
  const std::uint32_t count = in.U32();
  if (value.type != kListType) {
    value = AEDesc::Of(value.type, in.Take(count));
    return !in.Overran();
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // The outermost value has depth 0, so a list at depth 16 can only be empty. Stopping at the
    // first failed item keeps a huge count from growing the list once the bytes run out.
    if (depth == kDeepestList || !Read(in, value.items.emplace_back(), depth + 1)) return false;
  }
  return !in.Overran();
}

}  // namespace

Bytes Encode(const AppleEvent& event) {
  ByteWriter out;
  out.U32(kMagic).U32(event.eventClass).U32(event.eventId);
  for (const auto& [keyword, value] : event.parameters) Write(out.U32(keyword), value);
  return out.Take();
}

std::optional<AppleEvent> Decode(ByteSpan packet) {
  ByteReader in(packet);
  if (in.U32() != kMagic) return std::nullopt;
  AppleEvent event{.eventClass = in.U32(), .eventId = in.U32()};
  while (!in.AtEnd()) {
    // A repeated keyword starts again from an empty value, so the last one stands.
    if (!Read(in, event.parameters[in.U32()] = {}, 0)) return std::nullopt;
  }
  return in.Overran() ? std::nullopt : std::optional(std::move(event));
}

OSErr Send(int socket, const AppleEvent& event) {
  const Bytes packet = Encode(event);
  if (packet.size() > kLargestPacket) return kBadParameter;
  return send(socket, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 ? kConnectionLost : kNoErr;
}

Result<AppleEvent> Receive(int socket) {
  Bytes packet(kLargestPacket);
  // MSG_TRUNC makes recv return the packet's full length even beyond the buffer, so a cut packet
  // can be refused below.
  const ssize_t size = recv(socket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (size <= 0 || size > std::ssize(packet)) return {.error = kConnectionLost};
  auto event = Decode(ByteSpan(packet).first(size));
  if (!event) return {.error = kConnectionLost};
  return {std::move(*event)};
}

}  // namespace platform::wire
