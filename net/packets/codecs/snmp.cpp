// SNMPv1: GetRequest, GetNextRequest, SetRequest and GetResponse in the subset of BER that they need.

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <vector>

#include "net/packets/log/kv_log.h"
#include "net/packets/model/definitions.h"
#include "net/packets/model/packet_creator.h"
#include "platform/core/api/bytes.h"

namespace kvg {
namespace {

constexpr const char* PROTOCOL_NAME_SNMPV1 = "SNMPv1";
constexpr const char* SNMPV1_VERSION = "version";
constexpr const char* SNMPV1_COMMUNITY = "community";
constexpr const char* SNMPV1_PDUTYPE = "PDU Type";
constexpr const char* SNMPV1_REQRES_REQUESTID = "request-id";
constexpr const char* SNMPV1_REQRES_ERRORSTATUS = "error-status";
constexpr const char* SNMPV1_REQRES_ERRORINDEX = "error-index";
constexpr const char* SNMPV1_REQRES_LAST = SNMPV1_REQRES_ERRORINDEX;

constexpr std::uint8_t kSequence = 0x30, kInteger = 0x02, kOctetString = 0x04, kNull = 0x05, kOid = 0x06;
constexpr std::uint8_t kPduBase = 0xA0, kTrap = 0xA4;
constexpr std::int64_t kGetResponse = 2, kTrapType = 4;
constexpr std::int32_t kDatagramLimit = 1300;
constexpr std::uint64_t kLongestArc = 0xFFFFFFFF;
constexpr std::uint64_t kIndefiniteLength = 0x80, kReservedLength = 0xFF;

constexpr FieldRow HEADER_FIELDS_INFO[] = {
    {SNMPV1_VERSION, KV_FIELD_TYPE_INTEGER},
    {SNMPV1_COMMUNITY, KV_FIELD_TYPE_OCTET_STRING},
    {SNMPV1_PDUTYPE, KV_FIELD_TYPE_INTEGER},
    {SNMPV1_REQRES_REQUESTID, KV_FIELD_TYPE_INTEGER},
    {SNMPV1_REQRES_ERRORSTATUS, KV_FIELD_TYPE_INTEGER},
    {SNMPV1_REQRES_ERRORINDEX, KV_FIELD_TYPE_INTEGER},
};

constexpr std::pair<const char*, KV_FIELD_TYPE> kValueTypes[] = {
    {"INTEGER", KV_FIELD_TYPE_INTEGER},
    {"OCTET STRING", KV_FIELD_TYPE_OCTET_STRING},
    {"OBJECT IDENTIFIER", KV_FIELD_TYPE_OBJECT_IDENTIFIER},
    {"IpAddress", KV_FIELD_TYPE_IPADDRESS},
    {"Counter", KV_FIELD_TYPE_COUNTER},
    {"Gauge", KV_FIELD_TYPE_GAUGE},
    {"TimeTicks", KV_FIELD_TYPE_TIMETICKS},
    {"Opaque", KV_FIELD_TYPE_OPAQUE},
};

struct SSNMPv1RequestPDU {
  std::uint8_t type = 0;
  std::string community;
  std::vector<std::string> objects;
  std::map<std::string, KV_FIELD_TYPE> objectTypes;
};

std::atomic<std::int64_t> g_requestId{0};

// The arcs of a dotted OID text; nothing when it is no OID that a message can carry. One point may stand in front, as
// the usual notation writes an OID from the root; any other empty arc (two points in a row, one at the end) is
// refused rather than skipped, since skipping it names another object than the text does.
std::optional<std::vector<std::uint64_t>> ParseOid(const std::string& text) {
  std::vector<std::uint64_t> arcs;
  const std::size_t first = !text.empty() && text[0] == '.' ? 1 : 0;
  for (std::size_t start = first; start <= text.size();) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::int64_t limit = arcs.empty() ? 2 : arcs.size() == 1 ? 39 : static_cast<std::int64_t>(kLongestArc);
    const auto arc = ParseWhole(piece, 10, 0, limit);
    if (!arc) return std::nullopt;
    arcs.push_back(static_cast<std::uint64_t>(*arc));
  }
  if (arcs.size() < 2) return std::nullopt;
  return arcs;
}

std::string OidText(const std::vector<std::uint64_t>& arcs) {
  std::string text;
  for (const std::uint64_t arc : arcs) text += (text.empty() ? "" : ".") + std::to_string(arc);
  return text;
}

// Counter, Gauge and TimeTicks hold 0 to 2^32 - 1.
bool IsUnsignedType(KV_FIELD_TYPE type) {
  return type == KV_FIELD_TYPE_COUNTER || type == KV_FIELD_TYPE_GAUGE || type == KV_FIELD_TYPE_TIMETICKS;
}

// A tag, its length in the short or the long form, and the content.
std::string Element(std::uint8_t tag, const std::string& content) {
  platform::ByteWriter out;
  out.U8(tag);
  if (content.size() < 0x80) {
    out.U8(static_cast<std::uint8_t>(content.size()));
  } else {
    std::size_t width = 0;
    for (std::size_t rest = content.size(); rest != 0; rest >>= 8) ++width;
    out.U8(static_cast<std::uint8_t>(0x80 | width)).Unsigned(content.size(), width);
  }
  out.Text(content);
  return std::string(platform::AsText(out.Written()));
}

std::optional<std::string> EncodeOid(const std::string& text) {
  const auto arcs = ParseOid(text);
  if (!arcs) return std::nullopt;
  std::string content(1, static_cast<char>((*arcs)[0] * 40 + (*arcs)[1]));
  for (std::size_t i = 2; i < arcs->size(); ++i) {
    std::string group;
    std::uint64_t arc = (*arcs)[i];
    group.insert(group.begin(), static_cast<char>(arc & 0x7F));
    while ((arc >>= 7) != 0) group.insert(group.begin(), static_cast<char>(0x80 | (arc & 0x7F)));
    content += group;
  }
  return content;
}

// Reads the BER elements of one piece of a message, which the length of the element around it bounds.
class BerReader {
 public:
  explicit BerReader(platform::ByteReader in) : in_(in) {}

  bool AtEnd() const { return in_.AtEnd(); }

  // The next element's tag and content, or a failure: short (the shortage code) or a length too long.
  KVERR Next(std::uint8_t& tag, BerReader& content, KVERR shortage) {
    if (in_.AtEnd()) return shortage;
    tag = in_.U8();
    if (in_.AtEnd()) return shortage;
    std::uint64_t length = in_.U8();
    // The indefinite form (0x80) is no length this codec reads, and 0xFF is reserved: read as counts of length
    // bytes, both would give a length of 0, and a value that says nothing would pass for an empty one.
    if (length == kIndefiniteLength || length == kReservedLength) return KVERR_INVALID_PARAM;
    if (length & 0x80) {
      std::size_t count = length & 0x7F;
      length = 0;
      for (; count > 0; --count) {
        if (in_.AtEnd()) return shortage;
        if (length > (kLongestArc >> 8) && length != 0) return KVERR_NOT_SUPPORT;
        length = length << 8 | in_.U8();
      }
    }
    if (length > kLongestArc) return KVERR_NOT_SUPPORT;
    if (length > in_.Remaining()) return shortage;
    content = BerReader(in_.Sub(static_cast<std::size_t>(length)));
    return KVERR_SUCCESS;
  }

  // What is left of the piece, as the bytes of a field.
  std::string Rest() { return std::string(platform::AsText(in_.Rest())); }

 private:
  platform::ByteReader in_;
};

// The first sub-identifier holds the first two arcs as 40 * X + Y. Under the arcs 0 and 1 the second arc is below
// 40; under 2 it may be any size, so every first sub-identifier from 80 on is 2 and what lies above 80. Every
// sub-identifier is read in base 128 and written whole; one too long for 64 bits is refused rather than wrapped.
KVERR DecodeOid(const std::string& content, std::string& text) {
  if (content.empty()) return KVERR_INVALID_PARAM;
  text.clear();
  std::uint64_t arc = 0;
  bool open = false;
  for (const char c : content) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Checked before each shift, which would lose the arc's top bits.
    if (arc >> 57 != 0) return KVERR_NOT_SUPPORT;
    arc = arc << 7 | (byte & 0x7F);
    open = (byte & 0x80) != 0;
    if (open) continue;
    if (text.empty()) {
      const std::uint64_t first = std::min<std::uint64_t>(arc / 40, 2);
      text = std::to_string(first) + "." + std::to_string(arc - 40 * first);
    } else {
      text += "." + std::to_string(arc);
    }
    arc = 0;
  }
  // A last arc whose byte says that more follows has lost its end: no identifier can be read from it.
  if (open) return KVERR_INVALID_PARAM;
  return KVERR_SUCCESS;
}

class CSNMPv1Behavior final : public IProtocolBehavior {
 public:
  KVERR GetDefaultPort(std::uint16_t& port) const override { return port = 161, KVERR_SUCCESS; }
  KVERR IsSupportIPv4(bool& supported) const override { return supported = true, KVERR_SUCCESS; }
  KVERR IsSupportIPv6(bool& supported) const override { return supported = true, KVERR_SUCCESS; }
  KVERR GetName(std::string& name) const override { return name = PROTOCOL_NAME_SNMPV1, KVERR_SUCCESS; }

  KVERR ParseXMLElement(PXP_Parser& parser) override {
    SSNMPv1RequestPDU* current = nullptr;
    return ReadSection(
        parser,
        [&](const std::string& name, int depth) {
          if (depth == 1 && name == "RequestPDU") return ReadRequest(parser, current);
          if (depth == 1 && name == "OIDAlias") return ReadAlias(parser);
          if (depth == 2 && name == "Object" && current) return ReadObject(parser, *current);
          return KVERR_PROTOCOL_FORMAT;
        },
        [&](int depth) {
          if (depth == 1) current = nullptr;
        });
  }

  KVERR InitPacket(const std::string& command, CPacket& packet) const override {
    const SSNMPv1RequestPDU* const found = FindCommand(requests_, command);
    if (!found) return KVERR_INVALID_PARAM;
    const SSNMPv1RequestPDU& request = *found;
    const std::int64_t id = g_requestId.load();
    if (const KVERR code = SetHeader(packet, request.community, request.type, id, 0, 0); code != KVERR_SUCCESS) {
      return code;
    }
    g_requestId.store(id + 1 > 65535 ? 0 : id + 1);
    for (const std::string& oid : request.objects) {
      const auto type = request.objectTypes.find(oid);
      if (type == request.objectTypes.end()) return KVERR_INVALID_PARAM;
      if (const KVERR code = packet.AddField(oid, type->second, OVPC_TYPENAME_UNKNOWN); code != KVERR_SUCCESS) {
        return code;
      }
    }
    return KVERR_SUCCESS;
  }

  KVERR EncodePacket(const CPacket& packet, std::string& out, KV_PRIVACY_MODE, const std::string*) const override {
    out.clear();
    std::vector<std::string> bindings;
    std::vector<std::string> inPdu, beforePdu;
    std::int64_t pduType = 0;
    if (const KVERR code = Bindings(packet, bindings, pduType); code != KVERR_SUCCESS) return code;
    std::string list;
    for (const std::string& binding : bindings) list += binding;
    if (bindings.empty()) LogError("EncodePacket", KVERR_SUCCESS, "NO VARIABLE-BINDINGS!");

    std::list<std::string> names;
    packet.EnumFields(names);
    std::string head, pduHead;
    bool pastType = false;
    for (const std::string& name : names) {
      if (name == SNMPV1_PDUTYPE) {
        pastType = true;
        continue;
      }
      std::string element;
      if (const KVERR code = FieldElement(packet, name, element); code != KVERR_SUCCESS) return code;
      (pastType ? pduHead : head) += element;
      if (name == SNMPV1_REQRES_LAST) break;
    }
    const std::string pdu =
        Element(static_cast<std::uint8_t>(kPduBase | (pduType & 0x1F)), pduHead + Element(kSequence, list));
    out = Element(kSequence, head + pdu);
    return KVERR_SUCCESS;
  }

  KVERR DecodePacket(const std::string& data, CPacket& packet, KV_PRIVACY_MODE, const std::string*) const override {
    if (data.empty()) return KVERR_PROTOCOL_MOREDATA;
    if (static_cast<std::uint8_t>(data[0]) != kSequence) return KVERR_INVALID_PARAM;
    std::uint8_t tag = 0;
    BerReader outer{platform::ByteReader(platform::AsBytes(data))}, message = outer;
    if (const KVERR code = outer.Next(tag, message, KVERR_PROTOCOL_MOREDATA); code != KVERR_SUCCESS) return code;

    std::int64_t version = 0;
    if (const KVERR code = ReadInteger(message, version); code != KVERR_SUCCESS) return code;
    if (version != 0) return KVERR_INVALID_PARAM;
    BerReader field = message;
    if (const KVERR code = message.Next(tag, field, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    if (tag != kOctetString) return KVERR_INVALID_PARAM;
    const std::string community = field.Rest();
    BerReader pdu = message;
    if (const KVERR code = message.Next(tag, pdu, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    if (tag == kTrap) return KVERR_NOT_SUPPORT;
    if (tag < kPduBase || tag > kPduBase + 3) return KVERR_INVALID_PARAM;
    const std::int64_t pduType = tag & 0x1F;

    std::int64_t id = 0, status = 0, index = 0;
    for (std::int64_t* value : {&id, &status, &index}) {
      if (const KVERR code = ReadInteger(pdu, *value); code != KVERR_SUCCESS) return code;
    }
    if (const KVERR code = SetHeader(packet, community, pduType, id, status, index); code != KVERR_SUCCESS) {
      return code;
    }
    BerReader list = pdu;
    if (const KVERR code = pdu.Next(tag, list, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    if (tag != kSequence) return KVERR_INVALID_PARAM;
    // What a message holds past its PDU, or a PDU past its list, is nothing this codec can read: a list that
    // claims less than follows (a zero length, the indefinite form's header) must not pass for an empty one.
    if (!pdu.AtEnd() || !message.AtEnd()) return KVERR_INVALID_PARAM;
    while (!list.AtEnd()) {
      BerReader binding = list;
      if (const KVERR code = list.Next(tag, binding, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
      if (tag != kSequence) return KVERR_INVALID_PARAM;
      if (const KVERR code = ReadBinding(binding, packet); code != KVERR_SUCCESS) return code;
    }
    return KVERR_SUCCESS;
  }

  KVERR IsPaired(const IKVPacket& a, const IKVPacket& b, bool& paired) const override {
    std::int64_t typeA = 0, typeB = 0;
    if (const KVERR code = a.GetField(SNMPV1_PDUTYPE, typeA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = b.GetField(SNMPV1_PDUTYPE, typeB); code != KVERR_SUCCESS) return code;
    const auto isRequest = [](std::int64_t type) { return type == 0 || type == 1 || type == 3; };
    if (typeA == kTrapType) return KVERR_NOT_SUPPORT;
    if (!isRequest(typeA) && typeA != kGetResponse) return KVERR_INVALID_PARAM;
    const bool pair = isRequest(typeA) ? typeB == kGetResponse : isRequest(typeB);
    if (!pair) return paired = false, KVERR_SUCCESS;
    std::int64_t idA = 0, idB = 0;
    if (const KVERR code = a.GetField(SNMPV1_REQRES_REQUESTID, idA); code != KVERR_SUCCESS) return code;
    if (const KVERR code = b.GetField(SNMPV1_REQRES_REQUESTID, idB); code != KVERR_SUCCESS) return code;
    paired = idA == idB;
    return KVERR_SUCCESS;
  }

  KVERR GetInitialValue(KV_FIELD_TYPE type, std::string& value) const override {
    if ((type & 0xF0000000u) == KV_FIELD_TYPE_TAGGED) return value.clear(), KVERR_SUCCESS;
    LogError("GetInitialValue", KVERR_NOT_SUPPORT, "%x IS'NT SUPPORTED!", static_cast<unsigned>(type));
    return KVERR_NOT_SUPPORT;
  }

  KVERR GetNumericField(const CPacket& packet, const std::string& name, std::int64_t& value) const override {
    if (const KVERR code = IntegerType(packet, name); code != KVERR_SUCCESS) return code;
    std::string bytes;
    if (const KVERR code = packet.GetField(name, bytes); code != KVERR_SUCCESS) return code;
    // Counter, Gauge and TimeTicks are unsigned 32-bit quantities; a received one may have lost the leading zero
    // that kept it positive, so its bytes are read unsigned.
    KV_FIELD_TYPE type = 0;
    packet.GetFieldType(name, type);
    return CBinaryCoder::Decode(bytes, value, type == KV_FIELD_TYPE_INTEGER);
  }

  // An unsigned type takes 0 to 2^32 - 1 and nothing else. A Counter is held as a received one is, in at most four
  // bytes without the leading zero; the message gives it back (FieldElement).
  KVERR SetNumericField(std::int64_t value, const std::string& name, CPacket& packet) const override {
    if (const KVERR code = IntegerType(packet, name); code != KVERR_SUCCESS) return code;
    KV_FIELD_TYPE type = 0;
    packet.GetFieldType(name, type);
    if (IsUnsignedType(type) && (value < 0 || value > static_cast<std::int64_t>(kLongestArc))) return KVERR_OVERFLOW;
    std::string bytes;
    if (const KVERR code = CBinaryCoder::Encode(value, bytes, type != KV_FIELD_TYPE_COUNTER); code != KVERR_SUCCESS) {
      return code;
    }
    return packet.SetField(name, bytes);
  }

  // A Counter holds four value bytes: the fifth that keeps 2^31 and above positive on the wire is not held.
  KVERR GetSizeConstraint(const CPacket& packet, const std::string& name, std::uint32_t& maxSize,
                          bool& fixed) const override {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    maxSize = type == KV_FIELD_TYPE_IPADDRESS || type == KV_FIELD_TYPE_COUNTER ? 4 : 0xFFFFFFFF;
    fixed = type == KV_FIELD_TYPE_IPADDRESS;
    return KVERR_SUCCESS;
  }

  KVERR GetCommandFromKeyName(const std::string& keyName, std::string& command) const override {
    if (requests_.contains(keyName)) return command = std::string(PROTOCOL_NAME_SNMPV1) + "." + keyName, KVERR_SUCCESS;
    if (const auto alias = aliases_.find(keyName); alias != aliases_.end()) {
      return command = alias->second, KVERR_SUCCESS;
    }
    return KVERR_INVALID_PARAM;
  }

  KVERR GetSeparateIndex(const CPacket& packet, std::list<std::int32_t>& groups, std::int32_t reserve) const override {
    std::vector<std::string> bindings;
    std::int64_t pduType = 0;
    if (const KVERR code = Bindings(packet, bindings, pduType); code != KVERR_SUCCESS) return code;
    const std::int64_t limit = kDatagramLimit - static_cast<std::int64_t>(reserve);
    std::int64_t total = 0;
    std::int32_t count = 0;
    for (const std::string& binding : bindings) {
      total += static_cast<std::int64_t>(binding.size());
      if (total >= limit) {
        groups.push_back(count);
        count = 0;
        total = static_cast<std::int64_t>(binding.size());
      }
      ++count;
    }
    groups.push_back(count);
    return KVERR_SUCCESS;
  }

 private:
  static KVERR SetHeader(CPacket& packet, const std::string& community, std::int64_t type, std::int64_t id,
                         std::int64_t status, std::int64_t index) {
    if (const KVERR code = AddFields(packet, HEADER_FIELDS_INFO); code != KVERR_SUCCESS) return code;
    KVERR code = packet.SetField(SNMPV1_VERSION, std::int64_t{0});
    if (code == KVERR_SUCCESS) code = packet.SetField(SNMPV1_COMMUNITY, community);
    if (code == KVERR_SUCCESS) code = packet.SetField(SNMPV1_PDUTYPE, type);
    if (code == KVERR_SUCCESS) code = packet.SetField(SNMPV1_REQRES_REQUESTID, id);
    if (code == KVERR_SUCCESS) code = packet.SetField(SNMPV1_REQRES_ERRORSTATUS, status);
    if (code == KVERR_SUCCESS) code = packet.SetField(SNMPV1_REQRES_ERRORINDEX, index);
    return code;
  }

  static KVERR FieldElement(const CPacket& packet, const std::string& name, std::string& element) {
    KV_FIELD_TYPE type = 0;
    std::string value;
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    if (const KVERR code = packet.GetField(name, value); code != KVERR_SUCCESS) return code;
    if (type == KV_FIELD_TYPE_OBJECT_IDENTIFIER) {
      const auto oid = EncodeOid(value);
      if (!oid) return KVERR_PROTOCOL_FORMAT;
      value = *oid;
    }
    // An unsigned value is read unsigned from what is held, but a receiver reads BER two's complement: a value whose
    // top bit is set goes with the zero byte in front that keeps it positive.
    if (IsUnsignedType(type) && !value.empty() && (static_cast<std::uint8_t>(value[0]) & 0x80) != 0) {
      value.insert(value.begin(), '\0');
    }
    element = Element(static_cast<std::uint8_t>(type & 0xFF), value);
    return KVERR_SUCCESS;
  }

  // Every field after "error-index" as one encoded variable binding, in field order.
  static KVERR Bindings(const CPacket& packet, std::vector<std::string>& bindings, std::int64_t& pduType) {
    std::list<std::string> names;
    packet.EnumFields(names);
    if (const KVERR code = packet.GetField(SNMPV1_PDUTYPE, pduType); code != KVERR_SUCCESS) return code;
    bool inBindings = false;
    for (const std::string& name : names) {
      if (!inBindings) {
        inBindings = name == SNMPV1_REQRES_LAST;
        continue;
      }
      const auto oid = EncodeOid(name);
      if (!oid) return KVERR_PROTOCOL_FORMAT;
      std::string value;
      if (pduType == 0 || pduType == 1) {
        value = std::string{static_cast<char>(kNull), '\0'};
      } else if (const KVERR code = FieldElement(packet, name, value); code != KVERR_SUCCESS) {
        return code;
      }
      bindings.push_back(Element(kSequence, Element(kOid, *oid) + value));
    }
    return KVERR_SUCCESS;
  }

  static KVERR ReadInteger(BerReader& in, std::int64_t& value) {
    std::uint8_t tag = 0;
    BerReader content = in;
    if (const KVERR code = in.Next(tag, content, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    if (tag != kInteger) return KVERR_INVALID_PARAM;
    return CBinaryCoder::Decode(content.Rest(), value, true);
  }

  static KVERR ReadBinding(BerReader in, CPacket& packet) {
    std::uint8_t tag = 0;
    BerReader content = in;
    if (const KVERR code = in.Next(tag, content, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    if (tag != kOid) return KVERR_INVALID_PARAM;
    std::string oid;
    if (const KVERR code = DecodeOid(content.Rest(), oid); code != KVERR_SUCCESS) return code;
    if (const KVERR code = in.Next(tag, content, KVERR_INVALID_PARAM); code != KVERR_SUCCESS) return code;
    std::string value = content.Rest();
    if (tag >= 0x80) return KVERR_NOT_SUPPORT;
    // A binding is its name and one value; bytes after the value mean the value was not what its header said.
    if (!in.AtEnd()) return KVERR_INVALID_PARAM;
    const KV_FIELD_TYPE type = KV_FIELD_TYPE_TAGGED + tag;
    if (type == KV_FIELD_TYPE_OBJECT_IDENTIFIER) {
      std::string text;
      if (const KVERR code = DecodeOid(value, text); code != KVERR_SUCCESS) return code;
      value = std::move(text);
    }
    // Counter 2^31 and above needs a leading zero byte to stay positive: five bytes, but still a 32-bit value.
    if (type == KV_FIELD_TYPE_COUNTER && value.size() == 5 && value[0] == '\0') value.erase(0, 1);
    if (const KVERR code = packet.AddField(oid, type, OVPC_TYPENAME_UNKNOWN); code != KVERR_SUCCESS) return code;
    return packet.SetField(oid, value);
  }

  static KVERR IntegerType(const CPacket& packet, const std::string& name) {
    KV_FIELD_TYPE type = 0;
    if (const KVERR code = packet.GetFieldType(name, type); code != KVERR_SUCCESS) return code;
    if (type == KV_FIELD_TYPE_INTEGER || type == KV_FIELD_TYPE_COUNTER || type == KV_FIELD_TYPE_GAUGE ||
        type == KV_FIELD_TYPE_TIMETICKS) {
      return KVERR_SUCCESS;
    }
    LogError("GetNumericField", KVERR_NOT_SUPPORT, "%x IS'NT INTEGER COMPATIBLE!", static_cast<unsigned>(type));
    return KVERR_NOT_SUPPORT;
  }

  static bool ValidOid(const std::string& text) { return ParseOid(text).has_value(); }

  KVERR ReadRequest(PXP_Parser& parser, SSNMPv1RequestPDU*& current) {
    std::string name;
    SSNMPv1RequestPDU request;
    bool hasType = false;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "name") return name = value, KVERR_SUCCESS;
      if (attribute == "community") return request.community = value, KVERR_SUCCESS;
      if (attribute == "type") {
        if (const auto type = ParseWhole(value, 10, 0, 3); type && *type != 2) {
          hasType = true;
          return request.type = static_cast<std::uint8_t>(*type), KVERR_SUCCESS;
        }
      }
      return RefuseAttribute("parseRequestPDUElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    const char* refusal = name.empty()                ? "NO NAME COMMAND!"
                          : !hasType                  ? "NO TYPE COMMAND!"
                          : request.community.empty() ? "NO COMMUNITY COMMAND!"
                                                      : nullptr;
    if (refusal) return RefuseElement("parseRequestPDUElement", refusal);
    current = &requests_.emplace(name, std::move(request)).first->second;
    return KVERR_SUCCESS;
  }

  static KVERR ReadObject(PXP_Parser& parser, SSNMPv1RequestPDU& request) {
    std::string oid;
    KV_FIELD_TYPE type = 0;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "oid" && ValidOid(value)) return oid = value, KVERR_SUCCESS;
      if (attribute == "type") {
        for (const auto& [name, known] : kValueTypes) {
          if (value == name) type = known;
        }
        return KVERR_SUCCESS;
      }
      return RefuseAttribute("parseObjectElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    const char* refusal = oid.empty() ? "NO OID OBJECT!" : type == 0 ? "NO TYPE OBJECT!" : nullptr;
    if (refusal) return RefuseElement("parseObjectElement", refusal);
    if (!request.objectTypes.emplace(oid, type).second) return RefuseRepeat("parseObjectElement", oid);
    request.objects.push_back(oid);
    return KVERR_SUCCESS;
  }

  KVERR ReadAlias(PXP_Parser& parser) {
    std::string oid, alias;
    const KVERR code = ForEachAttribute(parser, [&](const std::string& attribute, const std::string& value) {
      if (attribute == "oid" && ValidOid(value)) return oid = value, KVERR_SUCCESS;
      if (attribute == "alias") return alias = value, KVERR_SUCCESS;
      return RefuseAttribute("parseOIDAliasElement", attribute, value);
    });
    if (code != KVERR_SUCCESS) return code;
    const char* refusal = oid.empty() ? "NO OID ALIAS!" : alias.empty() ? "NO ALIAS ALIAS!" : nullptr;
    if (refusal) return RefuseElement("parseOIDAliasElement", refusal);
    return aliases_.emplace(alias, oid).second ? KVERR_SUCCESS : RefuseRepeat("parseOIDAliasElement", alias);
  }

  std::map<std::string, std::string> aliases_;
  std::map<std::string, SSNMPv1RequestPDU> requests_;
};

}  // namespace

KVERR SupportSNMPv1() { return RegisterBehavior<CSNMPv1Behavior>(PROTOCOL_NAME_SNMPV1); }

bool IsSNMPv1Oid(const std::string& text) { return ParseOid(text).has_value(); }

std::optional<std::string> CanonicalOid(const std::string& text) {
  const auto arcs = ParseOid(text);
  return arcs ? std::optional(OidText(*arcs)) : std::nullopt;
}

}  // namespace kvg
