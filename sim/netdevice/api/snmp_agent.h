// A small SNMPv1 agent on UDP: get and get-next over a fixed table of text objects, for the devices whose network
// interface is asked over SNMP. Use it inside a network namespace of the test's own, where port 161 can be had.
//
//   sim::SnmpAgent agent({.address = "192.0.2.2", .objects = sim::InterfaceFirmwareObjects("NW.2.05")});
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bytes.h"

namespace sim {

// An object identifier as its arcs; ordered as SNMP orders them.
using Oid = std::vector<std::uint32_t>;

// "1.3.6.1.2" or ".1.3.6.1.2"; nothing for text that is no dotted identifier of at least two arcs.
std::optional<Oid> ParseOid(const std::string& dotted);
std::string OidText(const Oid& oid);

struct SnmpAgentOptions {
  std::string address = "127.0.0.1";  // IPv4
  std::uint16_t port = 161;
  std::string community = "tarnq";
  std::map<Oid, std::string> objects;
  // A printer's IEEE 1284 device id, in the maker's object 1.3.6.1.4.1.32473.1.2.2.1.1.1.1.1 beside `objects`;
  // none when empty.
  std::string deviceId;
  // Answers every get-next with the table's first object, as no honest agent does: a walk that trusts the agent
  // never ends.
  bool stuck = false;

  // Hostile answers, for clients that must bound a walk or refuse a value:
  // every get-next is answered with the next row of the firmware table's name column ("Module N" in row N, from row 1
  // for a name outside that column), so the names keep growing and never reach "Firmware";
  bool endlessNames = false;
  // the device-id object is an INTEGER (1284), or text that begins with the bytes FF FE and goes on with the id;
  bool deviceIdInteger = false;
  bool deviceIdBom = false;
  // the value of every answer is 600 nested SEQUENCE headers of indefinite length, each closed by its end-of-contents.
  bool berNested = false;
};

// The maker's object that holds a printer's device id.
Oid DeviceIdObject();

// The agent's hostile answers by the names that olvex-sim takes after --fault.
inline constexpr std::string_view kSnmpFaultNames[] = {"endless-names", "deviceid-integer", "deviceid-bom",
                                                       "ber-nested"};
void SetNamedSnmpFault(std::string_view name, SnmpAgentOptions& options);

// The answer to one datagram: a get-response, or nothing for what is no SNMPv1 get or get-next of the community. An
// object that is not there (a get of a name the table lacks, a get-next past its end) is answered noSuchName.
std::optional<platform::Bytes> AnswerSnmp(const SnmpAgentOptions& options, platform::ByteSpan request);

// The maker's scanner firmware table of a network interface: its name column (arc 3) and value column (arc 2),
// "Boot" and then "Firmware", whose value is the interface's firmware version.
std::map<Oid, std::string> InterfaceFirmwareObjects(const std::string& version);

class SnmpAgent {
 public:
  // Throws std::system_error when the port cannot be had.
  explicit SnmpAgent(SnmpAgentOptions options);
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent&) = delete;
  SnmpAgent& operator=(const SnmpAgent&) = delete;

  // The requests answered so far.
  int Answered() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
