// What a request may be sent as, where to, and the SNMP request of a direct request's access records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/packets/api/kvg.h"

class COVDeviceInfo;
class COVVirtualHandleSetting;

namespace net {

// 0 when the handle's protocols and IP versions allow the exchange, else -12. Only an "IP" route is checked; a
// direct request (plain or in MIME form) needs SNMP.
int CheckExchange(const std::string& route, std::int16_t useProtocol, std::int16_t ipVersions, bool direct);

// The host part of the port address ("192.0.2.1", "[fe80::a]"); empty for a route other than "IP"; nothing when the
// handle has no IP version the device can be reached with.
std::optional<std::string> RequestHost(const std::string& route, std::int16_t ipVersions, const COVDeviceInfo& device);

// Fills the "SNMPv1.Default" packet from the handle's access records: the PDU type from the first record's request
// type, one variable binding per record. -12, with nothing to send, for a record of unknown type or a value a number
// type cannot hold; 0 otherwise.
int FillDirectRequest(COVVirtualHandleSetting& record, kvg::IKVPacket& packet);

}  // namespace net
