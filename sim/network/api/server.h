// The scan server of a network scanner, on loopback:
//
//   sim::Scanner scanner(sim::NetworkScannerConfig());
//   sim::ScanServer server(scanner, {.protocol = sim::NetProtocol::kNt});
//   ... scan from server.Address(), server.Port() ...
//
// The scanner's own faults show through it: kUnplug drops the connection, and kStall leaves it silent in mid-page.
// A connection is refused while no server exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/common/api/model.h"
#include "sim/scanner/api/scanner.h"

namespace sim {

enum class NetProtocol { kNt, kIs };

// How the first block of image data on a connection goes wrong, for tests of the clients that must survive it.
enum class BlockFault {
  kNone,
  kCloseMidBlock,  // the packet's header and half its payload, then the connection is closed
  kStallMidBlock,  // the same, but the connection stays open and nothing more is sent
  kHugeLength,     // the header declares 0xFFFFFFFF bytes; the block follows, then nothing more
  kOverLength,     // the header declares 1 MiB + 1 bytes, and that many follow: the block, then zeros
};

struct ServerConfig {
  NetProtocol protocol = NetProtocol::kIs;
  // Numeric, IPv4 or IPv6. The driver takes 127.0.0.1 for "no address".
  std::string address = "127.0.0.2";
  std::uint16_t port = 0;  // 0 takes any that is free
  std::string mac = "02004F4C5601";

  std::uint16_t version = 0x0102;
  bool extendedCommands = true;  // NT
  bool extendedImages = true;    // IS
  bool clientTimeout = true;     // IS

  // How a server's replies go wrong, for tests of the clients that must refuse them. Every connection is refused with
  // this status; over NT 1, 2, 5 and 7 name 192.0.2.7, 3 a text, "front-desk", and over IS the reply names no user.
  std::uint8_t refusal = 0;
  // NT only:
  bool foreignMagic = false;  // the connect reply's header begins "IS"
  bool noProtocol = false;    // the connect reply gives protocol version 0
  bool longGreeting = false;  // the connect reply's payload is 132 bytes
  bool longStatus = false;    // the reply of ESC f is padded to 129 bytes

  BlockFault blockFault = BlockFault::kNone;  // either protocol
  // IS only: from the 40th packet behind a job start on, the server sends nothing but 1 MiB event packets, without end.
  bool eventFlood = false;
};

struct ServerRecord {
  int connections = 0;  // those that got the scanner
  int keepAlives = 0;
  int parameterBlocks = 0;                  // NT
  std::vector<std::uint16_t> controlWords;  // NT
  int jobsStarted = 0;                      // IS
  int jobsEnded = 0;
  int extendedImages = 0;
  std::uint32_t clientTimeout = 0;
  // Malformed packets; each also ends its connection.
  std::vector<std::string> complaints;
};

// Serves one client at a time, and tells any other who has the scanner. Probes are heard on the port of the server's
// address, on the broadcast address of its subnet, and, for a link-local IPv6 address, on every address of the port;
// they are answered from the server's address. Every operation may be called from any thread.
class ScanServer {
 public:
  // Throws std::system_error when it cannot listen. The scanner must outlive the server.
  explicit ScanServer(Scanner& scanner, ServerConfig config = {});
  ~ScanServer();

  const std::string& Address() const;
  std::uint16_t Port() const;

  // Sends the client a trigger packet with this payload; false when there is no client.
  bool SendTrigger(const Bytes& payload);
  // The same, right behind the next block of image data that the client gets.
  bool SendTriggerBehindBlock(const Bytes& payload);

  // Answers new connections that the scanner is in use by 192.0.2.7.
  void SetInUse(bool inUse);
  // Accepts connections and packets, but sends nothing.
  void SetSilent(bool silent);
  // Sends every byte by itself.
  void SetTrickle(bool trickle);
  // Answers the first ESC "G" of each standard scan with a header that asks the host to read the status, without
  // starting the scan; the next ESC "G" starts it. Over either protocol.
  void SetStatusFirst(bool statusFirst);
  // Sets these bits, too, in the status of the first block header of each standard scan.
  void SetFirstHeaderBits(std::uint8_t bits);
  void DropClient();

  ServerRecord Recorded() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The office scanner under the name "Sim Network".
ScannerConfig NetworkScannerConfig();

// Serves the first protocol for "Sim Network".
Model NetworkModel();
// Serves the second protocol, with extended images, for "Sim Nexthop IS".
Model NetworkIsModel();
// Serves the first protocol for "Sim Network", from an older scanner that names itself in the reply of ESC f.
Model NetworkOldModel();

}  // namespace sim
