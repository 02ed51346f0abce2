#include "net/streamkit/send/direct_request.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#include "net/streamkit/device/device_info.h"
#include "net/streamkit/mime/mime_utility.h"
#include "net/streamkit/stream/stream_api.h"
#include "net/streamkit/stream/virtual_handle.h"
#include "platform/core/api/bytes.h"

namespace net {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The range of a number type's values on the wire.
struct NumberRange {
  std::int64_t least, most;
};
constexpr NumberRange kSigned32{INT32_MIN, INT32_MAX};
constexpr NumberRange kUnsigned32{0, UINT32_MAX};

// The value as a number of its type, or nothing for a value that is none or lies outside the type's range (the request
// is then refused: a wrapped number would reach the device as another). A text is a whole number in decimal, with one
// sign in front at most: no blanks, fractions, hexadecimal or other characters. A value from a MIME item is its bytes,
// least significant first.
std::optional<std::int64_t> Number(const COVVariant& value, NumberRange range) {
  std::int64_t number = 0;
  if (value.GetRealValueType() == OV_VALUE_TYPE_STRING) {
    const std::string text(value.ToString().View());
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  } else {
    number = value.ToInt64(0);
    if (number != value.ToInt64(1)) return std::nullopt;
    // Four bytes are a 32-bit number with the type's own sign: FF FF FF FF is -1 to an INTEGER, not 4294967295.
    if (range.least < 0 && value.GetRealValueType() == OV_VALUE_TYPE_BYTE_ARRAY &&
        value.ToByteArray().GetDataLength() == 4) {
      number = value.ToInt(0);
    }
  }
  if (number < range.least || number > range.most) return std::nullopt;
  return number;
}

}  // namespace

int CheckExchange(const std::string& route, std::int16_t useProtocol, std::int16_t ipVersions, bool direct) {
  if (route != "IP") return kStreamSuccess;
  if ((useProtocol & 0x0F) == 0) return kDocumentRefused;
  const bool ovpc = (useProtocol & kProtocolOVPC) && !(ipVersions & kIPv6);
  const bool snmp = (useProtocol & kProtocolSNMP) != 0;
  if (!ovpc && !snmp) return kDocumentRefused;
  if (direct && !snmp) return kDocumentRefused;
  return kStreamSuccess;
}

std::optional<std::string> RequestHost(const std::string& route, std::int16_t ipVersions, const COVDeviceInfo& device) {
  if (route != "IP") return std::string();
  if (ipVersions & kIPv4) return std::string(device.GetIPAddress());
  if (ipVersions & kIPv6) {
    const auto list = device.GetIPv6AddressList();
    return list.empty() ? std::string() : "[" + std::string(list.front()) + "]";
  }
  return std::nullopt;
}

int FillDirectRequest(COVVirtualHandleSetting& record, kvg::IKVPacket& packet) {
  const std::string requestType(record.GetReqType(0));
  bool set = false;
  if (requestType == "GetRequest") {
    packet.SetField("PDU Type", 0);
  } else if (requestType == "GetNextRequest") {
    packet.SetField("PDU Type", 1);
  } else if (requestType == "SetRequest") {
    packet.SetField("PDU Type", 3);
    set = true;
  }
  packet.SetField("request-id", 1);  // Every request carries the same id.

  const int count = record.GetAccessListNum();
  for (int i = 1; i <= count; ++i) {
    std::string oid(record.GetOIDString(i));
    std::string type = Upper(std::string(record.GetType(i)));
    if (oid == "TqGetStatus") {
      oid = "1.3.6.1.4.1." + std::to_string(kvg::EnterpriseNumber()) + ".1.2.2.1.1.1.4";
      type = "OCTETSTRING";
    }
    kvg::KV_FIELD_TYPE field = 0;
    std::optional<NumberRange> number;
    if (type == "INTEGER") {
      field = kvg::KV_FIELD_TYPE_INTEGER, number = kSigned32;
    } else if (type == "OCTETSTRING") {
      field = kvg::KV_FIELD_TYPE_OCTET_STRING;
    } else if (type == "COUNTER") {
      field = kvg::KV_FIELD_TYPE_COUNTER, number = kUnsigned32;
    } else if (type == "GAUGE") {
      field = kvg::KV_FIELD_TYPE_GAUGE, number = kUnsigned32;
    } else if (type == "TIMETICKS") {
      field = kvg::KV_FIELD_TYPE_TIMETICKS, number = kUnsigned32;
    } else if (type == "OID" || type == "OIDSTRING") {
      field = kvg::KV_FIELD_TYPE_OBJECT_IDENTIFIER;
    } else {
      return kDocumentRefused;
    }
    // An object the message cannot name, an arc past 32 bits or an empty arc among them, is the request's fault, not
    // the wire's. It is named as the reply will name it.
    const std::optional<std::string> name = kvg::CanonicalOid(oid);
    if (!name) return kDocumentRefused;
    oid = *name;
    if (kvg::Failed(packet.AddField(oid, field, type))) return kDocumentRefused;
    if (!set) continue;
    const COVVariant value = record.GetValue(i);
    kvg::KVERR result = kvg::KVERR_SUCCESS;
    if (number) {
      const auto held = Number(value, *number);
      if (!held) return kDocumentRefused;
      result = field == kvg::KV_FIELD_TYPE_INTEGER ? packet.SetField32(oid, static_cast<std::int32_t>(*held))
                                                   : packet.SetField32(oid, static_cast<std::uint32_t>(*held));
    } else if (field == kvg::KV_FIELD_TYPE_OCTET_STRING) {
      // A text goes as the text's bytes, even one that reads as a date; a date-time or bytes go in their own form.
      const COVByteArray bytes = DataBytes(value);
      const std::int32_t length = bytes.GetDataLength();
      result = packet.SetField(oid, length > 0 ? std::string(reinterpret_cast<const char*>(bytes.GetBuffer()),
                                                             static_cast<std::size_t>(length))
                                               : std::string());
    } else {
      // An object identifier goes as dotted text; the packet library encodes it. The text is all of the value's bytes:
      // read up to a zero byte, a MIME item would name another object than the one it holds.
      const std::optional<std::string> text = ItemText(platform::AsText(DataBytes(value).Data()));
      const std::optional<std::string> held = text ? kvg::CanonicalOid(*text) : std::nullopt;
      if (!held) return kDocumentRefused;
      result = packet.SetField(oid, *held);
    }
    if (kvg::Failed(result)) return kDocumentRefused;
  }
  return kStreamSuccess;
}

}  // namespace net
