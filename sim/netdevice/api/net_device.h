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
std::optional<platform::Bytes> AnswerSlp(const NetDevice& device, platform::ByteSpan request);

// `count` scanners with consecutive MAC addresses, and IPv4 addresses from `firstAddress` on.
std::vector<NetDevice> NumberedDevices(int count, const std::string& firstAddress);

struct NetFaults {
  bool silent = false;
  std::chrono::milliseconds delay{0};  // In real time.
  // Before each answer: noise, the answer cut short, and a well-formed answer to another request.
  bool garbage = false;
  bool empty = false;      // An empty datagram before each answer.
  bool truncated = false;  // OVPC answers with only the first half of their data (even), the length set to match.
};

// Puts devices on the network: on UDP ports 3289 and 427, and in the SLP groups 224.0.2.3 and FF02::140 of every
// interface that is up. Every operation may be called from any thread.
class NetDeviceHost {
 public:
  // Throws std::system_error when a port cannot be had.
  explicit NetDeviceHost(std::vector<NetDevice> devices = {NetDevice{}});
  ~NetDeviceHost();

  void SetFaults(const NetFaults& faults);

  // The datagrams received so far.
  std::vector<platform::Bytes> Requests() const;

  // Runs the function on the configurable device at that index in the list given, under the host's lock.
  void WithDevice(std::size_t index, const std::function<void(SetupDevice&)>& work);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
