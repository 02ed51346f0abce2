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
  BlockFault block = BlockFault::kNone;
  bool eventFlood = false;
};

// The packets that a job start is followed by before the flood of events begins, and the size of each event.
inline constexpr int kPacketsBeforeFlood = 40;
inline constexpr std::size_t kFloodEventBytes = std::size_t{1} << 20;
inline constexpr PacketKind kFloodEvent{0x90};
// The lengths that the block faults declare.
inline constexpr std::uint32_t kHugeLength = 0xFFFFFFFF;
inline constexpr std::uint32_t kOverLength = (1u << 20) + 1;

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
  // A packet that carries a block of image data, which the server's block fault strikes on its first one.
  void SendImage(PacketKind kind, platform::ByteSpan payload);
  // Counts the packets from here on, for the flood of events.
  void StartJob();
  void Drop();

  const LinkFaults& Faults() const { return faults_; }

 private:
  bool Fill(std::span<std::uint8_t> bytes);
  // False once the connection has failed.
  bool Write(platform::ByteSpan bytes, bool more);
  void Framed(PacketKind kind, std::uint32_t declared, platform::ByteSpan payload);
  void CountForFlood();
  void Flood();

  platform::Descriptor socket_;
  NetProtocol protocol_;
  const LinkFaults& faults_;
  std::mutex sending_;
  bool muted_ = false;        // a block fault has left the connection silent
  bool blockStruck_ = false;  // the block fault has had its block
  int packetsSinceJob_ = -1;  // none while no job has started
};

}  // namespace sim
