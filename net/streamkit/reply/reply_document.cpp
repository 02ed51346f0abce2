#include "net/streamkit/reply/reply_document.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <vector>

#include "net/base/api/xml_element.h"
#include "net/base/api/xml_text.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/function/request_data.h"
#include "net/streamkit/mime/mime_utility.h"

namespace {

constexpr const char* kErrorStatus = "error-status";
constexpr const char* kErrorIndex = "error-index";
constexpr const char* kStatusKey = "TqGetStatus";

// BER tags of the numeric SNMP values.
constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagIpAddress = 0x40;
constexpr std::uint8_t kTagCounter = 0x41;
constexpr std::uint8_t kTagGauge = 0x42;
constexpr std::uint8_t kTagTimeTicks = 0x43;
constexpr std::uint8_t kTagCounter64 = 0x46;
constexpr std::uint8_t kTagUnsigned = 0x47;
constexpr std::uint8_t kTagNull = 0x05;

bool IsNumericTag(std::uint8_t tag) {
  return tag == kTagInteger || tag == kTagCounter || tag == kTagGauge || tag == kTagTimeTicks || tag == kTagCounter64 ||
         tag == kTagUnsigned;
}

// The variable bindings of an SNMP reply: every field after "error-index", in field order.
std::vector<std::string> Bindings(const kvg::IKVPacket& reply) {
  std::list<std::string> names;
  reply.EnumFields(names);
  std::vector<std::string> bindings;
  bool after = false;
  for (const std::string& name : names) {
    if (after) bindings.push_back(name);
    after = after || name == kErrorIndex;
  }
  return bindings;
}

std::string RawField(const kvg::IKVPacket& packet, const std::string& name) {
  std::string value;
  return kvg::Failed(packet.GetField(name, value)) ? std::string() : value;
}

std::uint8_t TagOf(const kvg::IKVPacket& packet, const std::string& name) {
  kvg::KV_FIELD_TYPE type = 0;
  if (kvg::Failed(packet.GetFieldType(name, type)) || (type & kvg::KV_FIELD_TYPE_TAGGED) == 0) return 0;
  return static_cast<std::uint8_t>(type & 0xFF);
}

// The value bytes of an unsigned SNMP number; 0 for a tag that is none.
std::size_t UnsignedWidth(std::uint8_t tag) {
  if (tag == kTagCounter64) return 8;
  return tag == kTagCounter || tag == kTagGauge || tag == kTagTimeTicks || tag == kTagUnsigned ? 4 : 0;
}

// An unsigned value whose top bit is set carries a leading zero byte that keeps it positive: five bytes for a 32-bit
// value, nine for a 64-bit one.
std::string WithoutLeadingZero(std::string value, std::uint8_t tag) {
  const std::size_t width = UnsignedWidth(tag);
  if (width != 0 && value.size() == width + 1 && value[0] == '\0') value.erase(0, 1);
  return value;
}

// The decimal text of a big-endian SNMP number; INTEGER is signed, the others are not. A number longer than its type,
// once a leading zero is gone, has no text.
std::string NumberText(const std::string& bytes, std::uint8_t tag) {
  const std::size_t width = tag == kTagInteger ? 8 : UnsignedWidth(tag);
  if (bytes.empty() || bytes.size() > width) return "";
  std::uint64_t value = (tag == kTagInteger && (static_cast<unsigned char>(bytes[0]) & 0x80)) ? ~std::uint64_t{0} : 0;
  for (const char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
  return tag == kTagInteger ? std::to_string(static_cast<std::int64_t>(value)) : std::to_string(value);
}

std::string IpText(const std::string& bytes) {
  if (bytes.size() != 4) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned char>(bytes[0]),
                static_cast<unsigned char>(bytes[1]), static_cast<unsigned char>(bytes[2]),
                static_cast<unsigned char>(bytes[3]));
  return text;
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// Text stops at the first zero: device texts are often zero-padded.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

// The reply's skeleton: the template of the format, with `count` copies of its group template in its data.
struct Skeleton {
  COVXmlDocument document;
  COVXmlElement* data = nullptr;
};

bool MakeSkeleton(const net::ReplyPlan& plan, bool mime, std::size_t count, Skeleton& out) {
  const char* format = (plan.commandType & kCommandGetData)   ? "GETDATARESOPONSE"
                       : (plan.commandType & kCommandSetData) ? "SETDATARESOPONSE"
                                                              : nullptr;
  if (!format || !plan.templates) return false;
  const COVXmlElement* top = COVFunction::TemplateElement(*plan.templates, format, "TEMPLATE");
  const COVXmlElement* group =
      COVFunction::TemplateElement(*plan.templates, format, mime ? "DATA_MIME" : "DATA_NORMAL");
  if (!top || !group) return false;
  out.document.AppendChild(out.document.CreateCopyNode(top));
  out.data = out.document.GetRootElement()->GetFirstElementByPath("DataInfo/Data", false);
  if (!out.data) return false;
  for (std::size_t i = 0; i < count; ++i) out.data->AppendChild(out.document.CreateCopyNode(group));
  return true;
}

std::string Save(COVXmlDocument& document) {
  document.SetFormatFlag(true);
  document.SetCrLfFlag(true);
  document.SetCrLfString("\r\n");
  document.SetTrimingFlag(false);
  return net::XmlText(document);
}

COVXmlElement* Append(COVXmlDocument& document, COVXmlElement* parent, const char* tag, const std::string& id) {
  COVXmlElement* element = document.CreateElement(tag);
  parent->AppendChild(element);
  element->SetAttribute("id", id.c_str());
  return element;
}

// The value of one table item of an OVPC reply, as text.
std::string OvpcValue(const kvg::IKVPacket& reply, const std::string& name) {
  std::string typeName;
  if (kvg::Failed(reply.GetFieldTypeName(name, typeName))) return "";
  if (typeName == "Byte") {
    unsigned char value = 0;
    return kvg::Failed(reply.GetField(name, value)) ? "" : std::to_string(value);
  }
  if (typeName == "UShort") {
    unsigned short value = 0;
    return kvg::Failed(reply.GetField(name, value)) ? "" : std::to_string(value);
  }
  if (typeName == "ULong") {
    std::uint32_t value = 0;
    return kvg::Failed(reply.GetField32(name, value)) ? "" : std::to_string(value);
  }
  const std::string raw = RawField(reply, name);
  if (typeName == "ByteArray" || typeName == "String") return UpToZero(raw);
  if (typeName == "IPAddress") return IpText(raw);
  if (typeName == "MACAddress" && raw.size() == 6) {
    std::string text;
    for (const char byte : raw) text += Hex(static_cast<unsigned char>(byte), 2);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  return "";
}

// The value of one SNMP binding as text: numbers in decimal, addresses dotted, texts up to their first zero.
std::string SnmpValue(const kvg::IKVPacket& reply, const std::string& name) {
  const std::uint8_t tag = TagOf(reply, name);
  const std::string raw = WithoutLeadingZero(RawField(reply, name), tag);
  if (IsNumericTag(tag)) return NumberText(raw, tag);
  if (tag == kTagIpAddress) return IpText(raw);
  return UpToZero(raw);
}

// The OID that a table item names: that of its alias in the definitions.
std::string AliasOid(const std::string& id) {
  std::string oid;
  if (kvg::Failed(kvg::GetCommandFromKeyName(id + "Alias", "SNMPv1", oid))) oid.clear();
  return oid == kStatusKey ? net::StatusOid() : oid;
}

}  // namespace

namespace net {

std::string StatusOid() { return "1.3.6.1.4.1." + std::to_string(kvg::EnterpriseNumber()) + ".1.2.2.1.1.1.4"; }

std::uint32_t BerLengthValue(std::uint32_t length) {
  if (length < 0x80) return length;
  std::uint32_t bytes = 0, value = 0;
  for (std::uint32_t rest = length; rest; rest >>= 8) ++bytes;
  value = 0x80 + bytes;
  for (std::uint32_t i = bytes; i-- > 0;) value = (value << 8) | ((length >> (8 * i)) & 0xFF);
  return value;
}

ReplyBindings::ReplyBindings(const kvg::IKVPacket& reply) : names_(Bindings(reply)), nodes_(1) {
  const auto first = [](std::size_t& at, std::size_t index) {
    if (at == kNone) at = index;
  };
  for (std::size_t index = 0; index < names_.size(); ++index) {
    const std::string& name = names_[index];
    const bool full = !RawField(reply, name).empty();
    std::size_t node = 0;
    for (std::size_t from = 0;;) {
      first(nodes_[node].below, index);
      if (full) first(nodes_[node].belowFull, index);
      const std::size_t end = std::min(name.find('.', from), name.size());
      const auto [child, added] = children_.try_emplace({node, name.substr(from, end - from)}, nodes_.size());
      if (added) nodes_.emplace_back();
      node = child->second;
      if (end == name.size()) break;
      from = end + 1;
    }
    first(nodes_[node].below, index);
    first(nodes_[node].exact, index);
    if (full) first(nodes_[node].belowFull, index), first(nodes_[node].exactFull, index);
  }
}

std::optional<std::string> ReplyBindings::Find(const std::string& oid, bool next, bool nonEmpty) const {
  std::size_t node = 0;
  if (!oid.empty()) {
    for (std::size_t from = 0;;) {
      const std::size_t end = std::min(oid.find('.', from), oid.size());
      const auto child = children_.find(std::pair(node, oid.substr(from, end - from)));
      if (child == children_.end()) return std::nullopt;
      node = child->second;
      if (end == oid.size()) break;
      from = end + 1;
    }
  }
  const Node& found = nodes_[node];
  const std::size_t index =
      oid.empty() || next ? (nonEmpty ? found.belowFull : found.below) : (nonEmpty ? found.exactFull : found.exact);
  return At(index);
}

std::optional<std::string> ReplyBindings::At(std::size_t index) const {
  if (index >= names_.size()) return std::nullopt;
  return names_[index];
}

}  // namespace net

std::optional<std::string> COVInputStream::MakeXMLFromPacket(const net::ReplyPlan& plan, const kvg::IKVPacket& reply) {
  return plan.directOid || plan.withMime ? makeReplayXMLDirect(plan, reply) : makeReplayXML(plan, reply);
}

std::optional<std::string> COVInputStream::makeReplayXML(const net::ReplyPlan& plan, const kvg::IKVPacket& reply) {
  Skeleton skeleton;
  if (!MakeSkeleton(plan, false, 1, skeleton)) return std::nullopt;
  COVXmlDocument& document = skeleton.document;
  COVXmlElement* current = skeleton.data->GetFirstElementByTagName("Group");
  std::vector<COVXmlElement*> stack;
  const auto pop = [&] {
    if (stack.empty()) return;
    current = stack.back();
    stack.pop_back();
  };
  const auto enter = [&](COVXmlElement* element) {
    stack.push_back(current);
    current = element;
  };
  std::string protocol;
  reply.GetProtocolName(protocol);
  const net::ReplyBindings bindings(reply);

  int counter = 0;
  bool first = true;
  for (const net::RequestItem& item : plan.items) {
    if (first) {
      first = false;
      current->SetAttribute("id", item.id.find("GetData") != std::string::npos ? "GetData" : item.id.c_str());
      continue;
    }
    if (item.parent == "Group") {
      pop();
      if (counter > 0) pop(), pop();
      enter(Append(document, current, "Group", item.id));
      counter = 0;
    } else if (item.parent == "SUB") {
      if (counter > 0) pop();
      ++counter;
      COVXmlElement* group = Append(document, current, "Group", item.id);
      group->SetAttribute("index", std::to_string(counter).c_str());
      enter(group);
    } else if (item.parent == "List" || item.parent == "List2") {
      if (item.parent == "List2") pop(), pop();
      enter(Append(document, current, "List", item.id));
      counter = 0;
    } else if (item.parent == "EXIT_LIST") {
      pop(), pop();
      counter = 0;
    } else {
      std::string value;
      if (protocol == "OVPC") {
        value = OvpcValue(reply, item.id);
      } else if (protocol == "SNMPv1") {
        const std::string oid = AliasOid(item.id);
        // A get-next reply names the object after the one asked for; an exact answer comes first.
        auto name = bindings.Find(oid, false, false);
        if (!name) name = bindings.Find(oid, true, false);
        if (name) value = SnmpValue(reply, *name);
      }
      COVXmlElement* d = Append(document, current, "d", item.id);
      if (!value.empty()) d->SetText(value.c_str());
    }
  }
  return Save(document);
}

std::optional<std::string> COVInputStream::makeReplayXMLDirect(const net::ReplyPlan& plan,
                                                               const kvg::IKVPacket& reply) {
  const bool mime = plan.withMime || plan.mimeReturn;
  Skeleton skeleton;
  if (!MakeSkeleton(plan, mime, plan.accesses.size(), skeleton)) return std::nullopt;
  COVXmlDocument& document = skeleton.document;
  COVXmlElement* root = document.GetRootElement();
  std::int64_t status = 0, index = 0;
  reply.GetField(kErrorStatus, status);
  reply.GetField(kErrorIndex, index);
  if (COVXmlElement* result = root->GetFirstElementByTagName("Result")) result->SetText(std::to_string(status).c_str());
  if (COVXmlElement* result = root->GetFirstElementByTagName("ResultEx"))
    result->SetText(std::to_string(index).c_str());

  const bool mib = !plan.accesses.empty() && plan.accesses.front().access == "MIB";
  // The request's PDU type is that of its first record: a get-next is answered by the objects that follow.
  const bool next = !plan.accesses.empty() && plan.accesses.front().rtype == "GetNextRequest";
  const net::ReplyBindings bindings(reply);
  COVMIMEUtil items;
  int k = 1;
  COVXmlNodeList groups(false);
  skeleton.data->GetElementsByTagName("Group", groups);
  std::size_t i = 0;
  for (IOVXmlNode* node : groups) {
    if (i >= plan.accesses.size()) break;
    auto* group = static_cast<COVXmlElement*>(node);
    const net::AccessRecord& record = plan.accesses[i++];
    const bool status = record.oid == kStatusKey;
    const std::string oid = status ? net::StatusOid() : record.oid;
    // The agent answers each variable in the place it was asked. For a get-next that place is the only clue: the
    // object after a leaf lies outside it (after .9.3.1 comes .9.3.10), and may be what another record asked for.
    auto name = next ? bindings.At(i - 1) : std::nullopt;
    if (!name) name = bindings.Find(oid, next, true);
    // A value that is there but empty, an empty text, keeps its own tag; a NULL, the agent's "no such object", and a
    // reply that names no such object give none.
    if (!name) {
      name = bindings.Find(oid, next, false);
      if (name && TagOf(reply, *name) == kTagNull) name.reset();
    }
    const std::uint8_t tag = name ? TagOf(reply, *name) : 0;
    const std::string value = name ? WithoutLeadingZero(RawField(reply, *name), tag) : std::string();
    const std::uint32_t length = net::BerLengthValue(static_cast<std::uint32_t>(value.size()));
    if (mib) {
      group->SetAttribute("tag", Hex(tag, 2).c_str());
      group->SetAttribute("length", Hex(length, 8).c_str());
    }
    std::string id;
    if (mib) {
      id = status ? record.oid : next ? name.value_or("") : record.oid;
    } else if (!plan.accesses.empty() && plan.accesses.front().access == "LOCAL") {
      id = plan.accesses.front().command;
    }
    if (!mime) {
      group->SetAttribute("id", id.c_str());
      const std::string text = IsNumericTag(tag)      ? NumberText(value, tag)
                               : tag == kTagIpAddress ? IpText(value)
                                                      : UpToZero(value);
      if (!text.empty()) group->SetText(text.c_str());
      continue;
    }
    group->RemoveAttribute("id");
    const std::string idItem = "ID-" + std::to_string(k++);
    group->SetAttribute("mimeid", idItem.c_str());
    items.Add(idItem.c_str(), id.data(), static_cast<int>(id.size()));
    if (value.empty()) continue;
    const std::string valueItem = "ID-" + std::to_string(k++);
    group->SetText(valueItem.c_str());
    const std::string bytes = COVLNWrapper::BinaryByteOder(value, tag, length);
    items.Add(valueItem.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  }
  std::string text = Save(document);
  if (!mime) return text;
  char* encoded = nullptr;
  int encodedLength = 0;
  if (items.Encode(&encoded, &encodedLength) != 0) return std::nullopt;
  char* joined = nullptr;
  int joinedLength = 0;
  const int code = items.JoinData(text.c_str(), encoded, &joined, &joinedLength);
  items.DeleteBuffer(&encoded);
  if (code != 0 || !joined) return std::nullopt;
  text.assign(joined);
  items.DeleteBuffer(&joined);
  return text;
}

std::string COVLNWrapper::BinaryByteOder(const std::string& value, std::uint8_t tag, std::uint32_t length) {
  if (!IsNumericTag(tag)) return value;
  switch (length) {
    case 1:
    case 8: return value.size() == length ? value : std::string();
    case 2:
    case 3:
    case 4:
      if (value.size() != length) return "";
      return std::string(value.rbegin(), value.rend());
    default: return "";
  }
}
