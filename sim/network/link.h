#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "sim/network/api/server.h"

namespace sim {

struct PacketKind {
  std::uint8_t type;
  std::uint8_t subType = 0;
  std::uint8_t flags = 0;
};

struct Packet {
  PacketKind kind;
  Bytes payload;
};

// What the client sent makes no sense; the text says why.
struct Malformed {
  std::string_view problem;
};

inline constexpr std::size_t kHeaderBytes = 12;

Bytes PacketHeader(NetProtocol protocol, PacketKind kind, std::size_t payloadBytes);

// How a server misbehaves on all its connections.
struct LinkFaults {
  std::atomic<bool> silent = false;
  std::atomic<bool> trickle = false;
  std::atomic<bool> statusFirst = false;
  std::atomic<std::uint8_t> firstHeaderBits = 0;
};

// One client's connection. One thread receives; any may send or drop it.
class Link {
 public:
  Link(platform::Descriptor socket, NetProtocol protocol, const LinkFaults& faults);

  // Nothing once the connection has ended. Throws Malformed.
  std::optional<Packet> Receive();
  bool HasInput() const;
  bool ClientLeft() const;

  // A failure to send shows in the next Receive.
  void Send(PacketKind kind, platform::ByteSpan payload);
  void SendUnframed(platform::ByteSpan bytes);
  void Drop();

  const LinkFaults& Faults() const { return faults_; }

 private:
  bool Fill(std::span<std::uint8_t> bytes);
  void Write(platform::ByteSpan bytes, bool more);

  platform::Descriptor socket_;
  NetProtocol protocol_;
  const LinkFaults& faults_;
  std::mutex sending_;
};

}  // namespace sim
