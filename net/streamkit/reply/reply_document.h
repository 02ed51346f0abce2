// The reply document of one exchange, built on the packet library's callback thread from what the request left:
// a table reply that mirrors the request's groups, lists and values, or a direct reply of one group per SNMP
// access, optionally with its values as MIME items after the XML text.
#pragma once

#include <cstdint>
#include <map>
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

// The variable bindings of one SNMP reply, read once and looked up by name in time that does not grow with their
// number: a reply is read for every record of its request, and a request may hold thousands.
class ReplyBindings {
 public:
  explicit ReplyBindings(const kvg::IKVPacket& reply);

  // The name of the first binding (in the reply's order) that answers `oid`: the same OID, or for a get-next one
  // that lies below it (whole arcs). With `nonEmpty`, a binding without value bytes does not count. An empty `oid`
  // is answered by the first binding.
  std::optional<std::string> Find(const std::string& oid, bool next, bool nonEmpty) const;

  // The name of the binding at that place (from 0), or nothing.
  std::optional<std::string> At(std::size_t index) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // One arc of the names' tree: the first binding named exactly so and the first at or below it, each among all
  // bindings and among those with value bytes.
  struct Node {
    std::size_t exact = kNone, exactFull = kNone, below = kNone, belowFull = kNone;
  };

  std::vector<std::string> names_;
  std::vector<Node> nodes_;
  // A node's child by its parent's place in `nodes_` and the arc's text.
  std::map<std::pair<std::size_t, std::string>, std::size_t, std::less<>> children_;
};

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
