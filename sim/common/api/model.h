// A kind of device that olvex-sim can provide.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/api/page.h"

namespace sim {

struct ModelOptions {
  // Never empty.
  std::vector<Page> pages;
  // Empty, or one of the model's faults.
  std::string fault;
  // Only for a model on the network, and empty for its defaults: where its scanner listens, "ADDRESS[:PORT]" with an
  // IPv6 address in brackets when a port follows, and the MAC address that it answers probes with.
  std::string listen;
  std::string mac;
  // Only for a model on the network, with an IPv4 `listen`: the scanner answers the network search (OVPC and SLP)
  // and SNMP on that address too, its interface telling `interfaceFirmware` ("1.00" when empty) as its firmware.
  bool discoverable = false;
  std::string interfaceFirmware;
  // Only for a model that answers the token inquiry, and empty for its defaults: what its information block tells.
  std::string product;
  std::string serial;
  std::string firmware;
  // How many replies to the inquiry a "token-" fault strikes, 0 for all of them; and the factor of "token-error".
  int faultReplies = 0;
  std::string errorFactor = "LOCK";
  // Only for a model that takes it: the scanner puts the tone tables that it is sent to use.
  bool appliesToneTables = false;
};

// The device is there for as long as this lives.
class Simulation {
 public:
  virtual ~Simulation() = default;
  // The person at the device puts right what a fault has left: takes out a jammed sheet, closes a cover, switches it
  // off and on after a fatal error. olvex-sim does it on SIGUSR1.
  virtual void PutRight() {}
};

struct Model {
  std::string_view name;
  std::vector<std::string_view> faults;
  // May set environment variables for the command that is then run. Throws when the device cannot be set up.
  std::unique_ptr<Simulation> (*start)(const ModelOptions& options);
  // Takes ModelOptions::listen, ::mac, ::discoverable and ::interfaceFirmware.
  bool onNetwork = false;
  // Takes ModelOptions::product, ::serial, ::firmware, ::faultReplies and ::errorFactor.
  bool answersInquiry = false;
  // Takes ModelOptions::appliesToneTables.
  bool takesToneTables = false;
  // Without ModelOptions::listen it would answer on every address of the machine, and so on the person's own network:
  // it then runs, with the command, inside a network of the simulator's own.
  bool ownNetworkUnlessListening = false;
};

}  // namespace sim
