// The reply document of one exchange, built on the packet library's callback thread from what the request left:
// a table reply that mirrors the request's groups, lists and values, or a direct reply of one group per SNMP
// access, optionally with its values as MIME items after the XML text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/base/api/xml_document.h"
#include "net/packets/api/kvg.h"

namespace net {

// One access record of a direct request, as plain texts.
struct AccessRecord {
  std::string access, oid, type, rtype, command;
};

// One item of a table request: its id and what it belongs to.
struct RequestItem {
  std::string id, parent;
};

// What a reply is built from: a copy of what the request left on its virtual handle when it was sent, so that the
// reply never reads the handle (which may be gone by then).
struct ReplyPlan {
  std::uint8_t commandType = 0;
  std::vector<RequestItem> items;
  std::vector<AccessRecord> accesses;
  bool directOid = false;
  bool withMime = false;
  bool mimeReturn = false;
  std::shared_ptr<const COVXmlDocument> templates;
};

// The status OID that "TqGetStatus" stands for.
std::string StatusOid();

// The BER length octets of a value of that many bytes, read as one big-endian number (up to 0xFFFFFF bytes).
std::uint32_t BerLengthValue(std::uint32_t length);

// The name of the first variable binding of the reply that answers `oid`: the same OID, or for a get-next one
// that lies below it (whole arcs). With `nonEmpty`, a binding without value bytes does not count.
std::optional<std::string> FindBinding(const kvg::IKVPacket& reply, const std::string& oid, bool next, bool nonEmpty);

// The name of the reply's variable binding at that place (from 0), or nothing.
std::optional<std::string> BindingAt(const kvg::IKVPacket& reply, std::size_t index);

}  // namespace net

class COVInputStream {
 public:
  // The reply document; nothing when the request left no reply format (neither a get nor a set).
  static std::optional<std::string> MakeXMLFromPacket(const net::ReplyPlan& plan, const kvg::IKVPacket& reply);

 private:
  static std::optional<std::string> makeReplayXML(const net::ReplyPlan& plan, const kvg::IKVPacket& reply);
  static std::optional<std::string> makeReplayXMLDirect(const net::ReplyPlan& plan, const kvg::IKVPacket& reply);
};

class COVLNWrapper {
 public:
  // A numeric SNMP value (INTEGER, Counter, Gauge, TimeTicks and their kin) with its bytes least significant
  // first; other values, and lengths other than 1 to 4 and 8, as they are (8: unchanged) or empty.
  static std::string BinaryByteOder(const std::string& value, std::uint8_t tag, std::uint32_t length);
};
