// Simulated network interfaces of printers and scanners, which answer OVPC and the SLP probe.
//
// They listen on the protocols' fixed ports and on every interface, so use them only inside a network namespace of
// your own. The sockets belong to the namespace of the thread that creates the host.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/api/setup_device.h"

namespace sim {

struct NetDevice {
  enum class Kind { kPrinter, kScanner };

  Kind kind = Kind::kScanner;
  std::array<std::uint8_t, 6> mac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x01};
  // One of the namespace's IPv4 addresses. A device without one answers on all, and over IPv6 too.
  std::string address;
  std::string interfaceName = "Sim Net Card";
  std::string model = "Sim Scanner";
  std::string deviceId = "MFG:OLVEX;MDL:Sim Scanner;";
  bool answersOvpc = true;
  bool answersSlp = true;
  std::uint32_t enterprise = 32473;  // The number in the SLP attributes' names.
  // With a profile the device can be set up, and answers OVPC in the setup layouts instead of the stream kit's.
  std::optional<SetupProfile> setup;
  // Answers only requests sent to a broadcast address.
  bool broadcastOnly = false;
  // Answers unicast requests meant for another host too, from its own address.
  bool stranger = false;
};

// The device's answer to one datagram; nothing when it is none that the device would answer.
std::optional<platform::Bytes> AnswerOvpc(const NetDevice& device, platform::ByteSpan request);
// How an SLP reply departs from the device's own, for the host's faults: the MAC address attribute's value in place
// of the device's digits, or no attributes at all.
struct SlpForm {
  std::optional<std::string> mac;
  bool noAttributes = false;
};
std::optional<platform::Bytes> AnswerSlp(const NetDevice& device, platform::ByteSpan request, const SlpForm& form = {});

// `count` scanners with consecutive MAC addresses, and IPv4 addresses from `firstAddress` on.
std::vector<NetDevice> NumberedDevices(int count, const std::string& firstAddress);

struct NetFaults {
  bool silent = false;
  // Every answer leaves that much later, on the platform clock: a test that speeds the clock up speeds it up too.
  std::chrono::milliseconds delay{0};
  // Before each answer: noise, the answer cut short, and a well-formed answer to another request.
  bool garbage = false;
  bool empty = false;      // An empty datagram before each answer.
  bool truncated = false;  // OVPC answers with only the first half of their data (even), the length set to match.
  // The OVPC answers of one function cut to `keep` bytes of their data, so that a test chooses where the cut falls
  // (inside a field, inside a group); the header's length says `keep` too, or still tells the whole data when
  // `keepLength` is set. An answer that is not longer is sent as it is.
  struct Cut {
    std::uint8_t type = 0;
    std::uint16_t function = 0;
    std::size_t keep = 0;
    bool keepLength = false;
  };
  std::optional<Cut> cut;
  // Configurable devices: the group count of the answers that repeat a group (the access-point and ad-hoc lists)
  // says this many, as far as its field can hold it (a one-byte count says 0xFF beyond 255); the groups themselves
  // stay those that the device has.
  std::optional<std::uint32_t> groupCount;
  // Configurable devices: busy, they refuse every request but discovery (00-0000) with kSetupBusy.
  bool busy = false;

  // To a search (an OVPC discovery or identity request, an SLP attribute request): the genuine answer, and behind it
  // kSearchFloodAnswers more from the same address, each the same answer with another MAC address.
  bool searchFlood = false;
  // Every answer goes out twice, the second copy behind the first.
  bool twice = false;
  // An SLP reply without attributes before each good one.
  bool slpEmptyFirst = false;
  // The MAC address attribute of SLP replies holds 500 backslashes.
  bool slpBadMac = false;
  // The MAC address attribute of SLP replies is written in lower-case hexadecimal digits.
  bool slpLowerCaseMac = false;
  // Questions to one device are answered from another source port: 3290 for OVPC, 428 for SLP.
  bool replyOtherPort = false;
  // Questions to one device are answered from this IPv4 address, a second one that the test gave the namespace;
  // questions sent to that address are taken as the device's own (every device of the host answers them).
  std::string replyOtherAddress;
};

inline constexpr int kSearchFloodAnswers = 3000;

// The host's faults by the names that olvex-sim takes after --fault. reply-other-address answers from the address
// after `ownAddress` (its last byte plus one), which the test gives the namespace; without an own address it throws
// std::runtime_error.
inline constexpr std::string_view kHostFaultNames[] = {"search-flood", "slp-empty-first", "slp-bad-mac",
                                                       "reply-other-port", "reply-other-address"};
void SetNamedHostFault(std::string_view name, const std::string& ownAddress, NetFaults& faults);
inline constexpr std::size_t kBadMacBackslashes = 500;

struct NetHostOptions {
  // IPv4 groups that OVPC requests may be sent to, joined on every interface that is up. The devices take a request
  // to a group as one to all, as they take a broadcast.
  std::vector<std::string> ovpcGroups;
  // OVPC on TCP port 3289 as well: the bytes of each receive on a connection are one request, and the devices of the
  // address that the connection was made to answer on it.
  bool ovpcTcp = false;
};

// Puts devices on the network: on UDP ports 3289 and 427, and in the SLP groups 224.0.2.3 and FF02::140 of every
// interface that is up. Every operation may be called from any thread.
class NetDeviceHost {
 public:
  // Throws std::system_error when a port cannot be had.
  explicit NetDeviceHost(std::vector<NetDevice> devices = {NetDevice{}}, const NetHostOptions& options = {});
  ~NetDeviceHost();

  // Also sets the busy state and the group count of every configurable device (SetupDevice::SetBusy for one).
  void SetFaults(const NetFaults& faults);

  // The datagrams received so far.
  std::vector<platform::Bytes> Requests() const;

  // Runs the function on the configurable device at that index in the list given, under the host's lock.
  void WithDevice(std::size_t index, const std::function<void(SetupDevice&)>& work);

  // The configurable device at that index as its configuration service sees it (ConfigService::Share), so that the
  // service and the setup protocol read and write one device. Use it only while the host lives.
  std::shared_ptr<ServiceState> SharedState(std::size_t index);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
