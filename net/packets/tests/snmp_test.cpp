#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <list>
#include <optional>
#include <random>
#include <vector>

#include "net/packets/model/packet.h"
#include "net/packets/model/packet_creator.h"
#include "net/packets/tests/library.h"

namespace {

using namespace packets_test;

// A GetResponse with one binding: the OID's encoded bytes and the value's whole element.
std::string Response(std::uint8_t id, const std::string& oid, const std::string& value,
                     const std::string& community = "tarnq") {
  const auto wrap = [](char tag, const std::string& content) {
    return std::string{tag, static_cast<char>(content.size())} + content;
  };
  const std::string binding = wrap(0x30, wrap(0x06, oid) + value);
  const std::string pdu = wrap(
      '\xA2', wrap(0x02, std::string(1, static_cast<char>(id))) + "\x02\x01\x00\x02\x01\x00"s + wrap(0x30, binding));
  return wrap(0x30, "\x02\x01\x00"s + wrap(0x04, community) + pdu);
}

// The SNMP codec's own verdict on a datagram, before the packet creator merges the verdicts of all codecs.
kvg::KVERR DecodeAsSnmp(const std::string& bytes) {
  kvg::IProtocolBehavior* made = nullptr;
  EXPECT_EQ(kvg::CProtocolBehaviorFactory::Get().Create("SNMPv1", made), kvg::KVERR_SUCCESS);
  const kvg::BehaviorPtr behavior(made);
  kvg::CPacket packet(behavior);
  return behavior->DecodePacket(bytes, packet, kvg::KV_PRIVACY_MODE_NONE, nullptr);
}

const std::string kDeviceName = "\x2B\x06\x01\x02\x01\x19\x03\x02\x01\x03";  // 1.3.6.1.2.1.25.3.2.1.3

TEST(Snmp, AGetNextCarriesNullValues) {
  StartLibrary();
  const auto request = Make("SNMPv1.hrDeviceName");
  ASSERT_EQ(request->SetField("request-id", 0), kvg::KVERR_SUCCESS);
  const std::string community = Field(*request, "community");
  EXPECT_EQ(community, "tarnq");
  std::string expected = "\x02\x01\x00\x04"s + static_cast<char>(community.size()) + community;
  expected += "\xA1\x1B\x02\x01\x00\x02\x01\x00\x02\x01\x00\x30\x10\x30\x0E\x06\x0A"s + kDeviceName + "\x05\x00"s;
  expected = "\x30"s + static_cast<char>(expected.size()) + expected;
  EXPECT_EQ(Hex(Bytes(*request)), Hex(expected));

  const auto next = Make("SNMPv1.hrDeviceName");
  std::int64_t first = 0, second = 0;
  // The first packet's id was overwritten above; the counter goes on from the one it was made with.
  ASSERT_EQ(Make("SNMPv1.Default")->GetField("request-id", first), kvg::KVERR_SUCCESS);
  ASSERT_EQ(next->GetField("request-id", second), kvg::KVERR_SUCCESS);
  EXPECT_EQ(first, (second + 1) % 65536);
}

TEST(Snmp, ASetCarriesEachValue) {
  StartLibrary();
  const auto request = Make("SNMPv1.Default");
  ASSERT_EQ(request->SetField("PDU Type", 3), kvg::KVERR_SUCCESS);
  ASSERT_EQ(request->AddField("1.3.6.1.4.1.32473.9.1.0", kvg::KV_FIELD_TYPE_OCTET_STRING, "UNKNOWN"),
            kvg::KVERR_SUCCESS);
  ASSERT_EQ(request->SetField("1.3.6.1.4.1.32473.9.1.0", "abc"s), kvg::KVERR_SUCCESS);
  ASSERT_EQ(request->AddField("1.3.6.1.2.1.1.2.0", kvg::KV_FIELD_TYPE_OBJECT_IDENTIFIER, "UNKNOWN"),
            kvg::KVERR_SUCCESS);
  ASSERT_EQ(request->SetField("1.3.6.1.2.1.1.2.0", "1.8.128.16384"s), kvg::KVERR_SUCCESS);
  const std::string bytes = Bytes(*request);
  EXPECT_NE(bytes.find("\x04\x03"
                       "abc"),
            std::string::npos);
  EXPECT_NE(bytes.find("\x06\x06\x30\x81\x00\x81\x80\x00"s), std::string::npos);
  EXPECT_NE(bytes.find('\xA3'), std::string::npos);
}

TEST(Snmp, OidArcsReachTheirFullWidthAndNoFurther) {
  StartLibrary();
  const auto request = Make("SNMPv1.Default");
  ASSERT_EQ(request->AddField("1.3.4294967295", kvg::KV_FIELD_TYPE_INTEGER, "UNKNOWN"), kvg::KVERR_SUCCESS);
  EXPECT_NE(Bytes(*request).find("\x06\x06\x2B\x8F\xFF\xFF\xFF\x7F"s), std::string::npos);

  for (const char* refused : {"1.3.4294967296", "2.40", "3.1", "1", "1.3.x"}) {
    const auto other = Make("SNMPv1.Default");
    ASSERT_EQ(other->AddField(refused, kvg::KV_FIELD_TYPE_INTEGER, "UNKNOWN"), kvg::KVERR_SUCCESS);
    std::string bytes;
    EXPECT_EQ(other->ToBinary(bytes), kvg::KVERR_PROTOCOL_FORMAT) << refused;
  }
}

TEST(Snmp, ResponsesDecodeToOneFieldPerBinding) {
  StartLibrary();
  Decoded name = Decode(Response(5, kDeviceName, "\x04\x0CTest Scanner"s));
  ASSERT_EQ(name.code, kvg::KVERR_SUCCESS);
  EXPECT_EQ(Field(*name.packet, "1.3.6.1.2.1.25.3.2.1.3"), "Test Scanner");

  Decoded null = Decode(Response(5, kDeviceName, "\x05\x00"s));
  ASSERT_EQ(null.code, kvg::KVERR_SUCCESS);
  kvg::KV_FIELD_TYPE type = 0;
  EXPECT_EQ(null.packet->GetFieldType("1.3.6.1.2.1.25.3.2.1.3", type), kvg::KVERR_SUCCESS);
  EXPECT_EQ(type, kvg::KV_FIELD_TYPE_TAGGED + 5);

  Decoded oid = Decode(Response(5, kDeviceName, "\x06\x03\x2B\x06\x01"s));
  ASSERT_EQ(oid.code, kvg::KVERR_SUCCESS);
  EXPECT_EQ(Field(*oid.packet, "1.3.6.1.2.1.25.3.2.1.3"), "1.3.6.1");
}

// The first sub-identifier is 40 * X + Y, and under X = 2 the second arc has no bound of 40: from 80 on it is 2 and
// what lies above 80, in as many bytes as it takes. Names and identifier values are read alike, and an arc is read
// whole up to 64 bits, whichever it is, and refused past them.
TEST(Snmp, IdentifiersDecodeEveryFirstArcAndRefuseArcsPastSixtyFourBits) {
  StartLibrary();
  const struct {
    std::string content;
    kvg::KVERR code;
    std::string text;
  } cases[] = {
      {"\x00"s, kvg::KVERR_SUCCESS, "0.0"},
      {"\x27\x05"s, kvg::KVERR_SUCCESS, "0.39.5"},
      {"\x28"s, kvg::KVERR_SUCCESS, "1.0"},
      {"\x4F"s, kvg::KVERR_SUCCESS, "1.39"},
      {"\x50"s, kvg::KVERR_SUCCESS, "2.0"},
      {"\x77"s, kvg::KVERR_SUCCESS, "2.39"},
      {"\x78\x01"s, kvg::KVERR_SUCCESS, "2.40.1"},
      {"\x7F"s, kvg::KVERR_SUCCESS, "2.47"},
      {"\x81\x34\x05"s, kvg::KVERR_SUCCESS, "2.100.5"},
      {"\x88\x37\x03"s, kvg::KVERR_SUCCESS, "2.999.3"},
      {"\x90\x80\x80\x80\x4F"s, kvg::KVERR_SUCCESS, "2.4294967295"},
      {"\x90\x80\x80\x80\x50"s, kvg::KVERR_SUCCESS, "2.4294967296"},
      {"\x2B\x8F\xFF\xFF\xFF\x7F"s, kvg::KVERR_SUCCESS, "1.3.4294967295"},
      {"\x2B\x90\x80\x80\x80\x00"s, kvg::KVERR_SUCCESS, "1.3.4294967296"},
      {"\x2B\x81"s + std::string(8, '\xFF') + "\x7F"s, kvg::KVERR_SUCCESS, "1.3.18446744073709551615"},
      {"\x2B\x82"s + std::string(8, '\x80') + "\x00"s, kvg::KVERR_NOT_SUPPORT, ""},  // 2^64
      {"\x2B"s + std::string(10, '\xFF') + "\x7F"s, kvg::KVERR_NOT_SUPPORT, ""},
      {"\x81"s, kvg::KVERR_INVALID_PARAM, ""},  // the first sub-identifier never ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.content));
    const auto element = [&] { return "\x06"s + static_cast<char>(c.content.size()) + c.content; };
    const std::string named = Response(5, c.content, "\x05\x00"s), valued = Response(5, kDeviceName, element());
    EXPECT_EQ(DecodeAsSnmp(named), c.code) << "as a name";
    EXPECT_EQ(DecodeAsSnmp(valued), c.code) << "as a value";
    if (c.code != kvg::KVERR_SUCCESS) continue;
    const Decoded name = Decode(named), value = Decode(valued);
    ASSERT_EQ(name.code, kvg::KVERR_SUCCESS);
    ASSERT_EQ(value.code, kvg::KVERR_SUCCESS);
    std::list<std::string> names;
    ASSERT_EQ(name.packet->EnumFields(names), kvg::KVERR_SUCCESS);
    EXPECT_EQ(names.back(), c.text);
    EXPECT_EQ(Field(*value.packet, "1.3.6.1.2.1.25.3.2.1.3"), c.text);
  }
}

TEST(Snmp, ACounterOfThirtyTwoBitsDecodesWithItsLeadingZero) {
  StartLibrary();
  // 4,000,000,000 needs five content bytes in BER, the first a zero.
  Decoded counter = Decode(Response(5, kDeviceName, "\x41\x05\x00\xEE\x6B\x28\x00"s));
  ASSERT_EQ(counter.code, kvg::KVERR_SUCCESS);
  std::uint32_t value = 0;
  EXPECT_EQ(counter.packet->GetField32("1.3.6.1.2.1.25.3.2.1.3", value), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 4000000000u);
  EXPECT_EQ(Field(*counter.packet, "1.3.6.1.2.1.25.3.2.1.3"), "\xEE\x6B\x28\x00"s);
  // Five significant bytes are still too many.
  EXPECT_NE(Decode(Response(5, kDeviceName, "\x41\x05\x01\xEE\x6B\x28\x00"s)).code, kvg::KVERR_SUCCESS);
}

TEST(Snmp, RefusesBrokenMessages) {
  StartLibrary();
  std::string version1 = Response(5, kDeviceName, "\x05\x00"s);
  version1[4] = 1;
  std::string trap = Response(5, kDeviceName, "\x05\x00"s);
  trap[trap.find('\xA2')] = '\xA4';
  const std::string twice = [] {
    std::string message = Response(5, kDeviceName, "\x05\x00"s);
    const std::string binding = message.substr(message.size() - 16);
    message += binding;
    message[1] = static_cast<char>(message[1] + 16);
    message[message.find('\xA2') + 1] = static_cast<char>(message[message.find('\xA2') + 1] + 16);
    message[message.size() - 34] = static_cast<char>(message[message.size() - 34] + 16);
    return message;
  }();
  const std::string whole = Response(5, kDeviceName, "\x05\x00"s);
  const std::string cut = whole.substr(0, whole.size() - 1);
  std::string innerCut = whole;
  innerCut[innerCut.size() - 13] = 0x20;  // The OID claims more than its binding holds.
  std::string notMessage = whole;
  notMessage[0] = 0x31;
  struct Case {
    std::string bytes;
    kvg::KVERR code;
    const char* what;
  };
  const Case cases[] = {
      {version1, kvg::KVERR_INVALID_PARAM, "version 1"},
      {trap, kvg::KVERR_NOT_SUPPORT, "trap"},
      {twice, kvg::KVERR_INVALID_PARAM, "same OID twice"},
      {cut, kvg::KVERR_PROTOCOL_MOREDATA, "cut short"},
      {innerCut, kvg::KVERR_INVALID_PARAM, "inner overrun"},
      {"", kvg::KVERR_PROTOCOL_MOREDATA, "empty"},
      {notMessage, kvg::KVERR_INVALID_PARAM, "no sequence"},
      {Response(5, kDeviceName, "\x40\x03\x7F\x00\x01"s), kvg::KVERR_INVALID_PARAM, "short IpAddress"},
      {Response(5, kDeviceName, "\x40\x05\x7F\x00\x00\x01\x01"s), kvg::KVERR_OVERFLOW, "long IpAddress"},
      {Response(5, kDeviceName, "\x80\x00"s), kvg::KVERR_NOT_SUPPORT, "context tag value"},
      {Response(5, "", "\x05\x00"s), kvg::KVERR_INVALID_PARAM, "empty OID"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Decode(c.bytes).code, kvg::KVERR_SUCCESS) << c.what;
    EXPECT_EQ(DecodeAsSnmp(c.bytes), c.code) << c.what;
  }
  // An IpAddress of four bytes and a NULL value are fine.
  EXPECT_EQ(DecodeAsSnmp(Response(5, kDeviceName, "\x40\x04\x7F\x00\x00\x01"s)), kvg::KVERR_SUCCESS);
  EXPECT_EQ(Decode(cut).code, kvg::KVERR_PROTOCOL_MOREDATA);
}

// A tag, a length of the short or long form, and the content.
std::string Element(char tag, const std::string& content) {
  std::string length(1, static_cast<char>(content.size()));
  if (content.size() >= 0x80) {
    length = {'\x82', static_cast<char>(content.size() >> 8), static_cast<char>(content.size() & 0xFF)};
  }
  return tag + length + content;
}

// A GetResponse whose binding list, PDU and message are given whole, with the bytes that may follow each.
std::string Message(const std::string& bindings, const std::string& afterList = "", const std::string& afterPdu = "") {
  const std::string pdu = Element('\xA2', "\x02\x01\x05\x02\x01\x00\x02\x01\x00"s + bindings + afterList);
  return Element(0x30, "\x02\x01\x00"s + Element(0x04, "tarnq") + pdu + afterPdu);
}

TEST(Snmp, RefusesValuesThatDoNotDecodeWhole) {
  StartLibrary();
  const std::string name = Element(0x06, kDeviceName);
  const auto list = [&](const std::string& value) { return Element(0x30, Element(0x30, name + value)); };
  std::string nested;
  for (int i = 0; i < 600; ++i) nested += "\x30\x80"s;
  const std::string good = list("\x04\x02OK"s);
  struct Case {
    std::string bytes;
    const char* what;
  };
  const Case cases[] = {
      {Message(list(nested)), "600 nested headers of the indefinite form"},
      {Message(list(nested + std::string(1200, '\0'))), "the same, each with its end-of-contents"},
      {Message(list("\x05\x00\x05\x00"s)), "two values in a binding"},
      {Message(list("\x04\x01"s + "AB")), "a value longer than its length"},
      {Message("\x30\x80"s, good), "a list of the indefinite form before the bindings"},
      {Message(good, "\x30\x00"s), "a second list"},
      {Message(good, "", "\x05\x00"s), "bytes after the PDU"},
      {Message(Element(0x30, Element(0x30, Element(0x06, kDeviceName + "\x81"s) + "\x05\x00"s))),
       "a name whose last arc goes on past its end"},
      {Message(list(Element(0x06, "\x2B\x06\x81"s))), "an identifier value whose last arc goes on past its end"},
      {Message(list("\x06\x00"s)), "an identifier value of no bytes"},
      // Lengths that no definite form reads, where nothing follows to give them away.
      {Message(list("\x04\x80"s)), "a value of the indefinite form, last in its binding"},
      {Message(list("\x04\xFF"s + std::string(127, '\0'))), "a value whose length has the reserved first byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAsSnmp(c.bytes), kvg::KVERR_INVALID_PARAM) << c.what;
    EXPECT_NE(Decode(c.bytes).code, kvg::KVERR_SUCCESS) << c.what;
  }
  // Bytes after the message are no part of it, and a value given whole still decodes.
  EXPECT_EQ(DecodeAsSnmp(Message(good) + "\x00\x00"s), kvg::KVERR_SUCCESS);
  EXPECT_EQ(DecodeAsSnmp(Message(list(Element(0x04, std::string(300, 'x'))))), kvg::KVERR_SUCCESS);
  // Some agents write every length in the long form, short ones with leading zero bytes.
  EXPECT_EQ(DecodeAsSnmp(Message(list("\x04\x84\x00\x00\x00\x02OK"s))), kvg::KVERR_SUCCESS);
}

TEST(Snmp, RequestsPairWithTheResponseOfTheirId) {
  StartLibrary();
  const auto request = Make("SNMPv1.GetSupportDevice");
  ASSERT_EQ(request->SetField("request-id", 9), kvg::KVERR_SUCCESS);
  Decoded same = Decode(Response(9, kDeviceName, "\x05\x00"s));
  Decoded other = Decode(Response(8, kDeviceName, "\x05\x00"s));
  bool paired = false;
  EXPECT_EQ(request->IsPaired(*same.packet, paired), kvg::KVERR_SUCCESS);
  EXPECT_TRUE(paired);
  EXPECT_EQ(same.packet->IsPaired(*request, paired), kvg::KVERR_SUCCESS);
  EXPECT_TRUE(paired);
  EXPECT_EQ(request->IsPaired(*other.packet, paired), kvg::KVERR_SUCCESS);
  EXPECT_FALSE(paired);
  EXPECT_EQ(same.packet->IsPaired(*other.packet, paired), kvg::KVERR_SUCCESS);
  EXPECT_FALSE(paired);
}

TEST(Snmp, BindingsAreSplitIntoDatagrams) {
  StartLibrary();
  const auto request = Make("SNMPv1.Default");
  std::list<std::int32_t> groups;
  EXPECT_EQ(request->GetSeparateIndex(groups, 0), kvg::KVERR_SUCCESS);
  EXPECT_EQ(groups, (std::list<std::int32_t>{0}));
  // Each binding is twenty bytes: 30 12, 06 0E and fourteen bytes of OID, 05 00.
  for (int i = 0; i < 100; ++i) {
    const std::string oid = "1.3.6.1.4.1.32473.9." + std::to_string(1000 + i) + ".1.2.3";
    ASSERT_EQ(request->AddField(oid, kvg::KV_FIELD_TYPE_INTEGER, "UNKNOWN"), kvg::KVERR_SUCCESS);
  }
  groups.clear();
  EXPECT_EQ(request->GetSeparateIndex(groups, 100), kvg::KVERR_SUCCESS);
  EXPECT_EQ(groups, (std::list<std::int32_t>{59, 41}));

  // A binding that alone reaches the limit stands in a group of its own, after an empty first one.
  const auto two = Make("SNMPv1.Default");
  for (const char* oid : {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"}) {
    ASSERT_EQ(two->AddField(oid, kvg::KV_FIELD_TYPE_OCTET_STRING, "UNKNOWN"), kvg::KVERR_SUCCESS);
  }
  groups.clear();
  EXPECT_EQ(two->GetSeparateIndex(groups, 1290), kvg::KVERR_SUCCESS);
  EXPECT_EQ(groups, (std::list<std::int32_t>{0, 1, 1}));
}

}  // namespace

namespace {

// The value element that net-snmp's encoder writes for a number of the type, and what its decoder reads back from
// our element: the reference for what an agent sees on the wire.
std::string ReferenceElement(std::uint8_t tag, std::int64_t value) {
  u_char buffer[16];
  std::size_t room = sizeof buffer;
  const u_char* end = nullptr;
  if (tag == ASN_INTEGER) {
    const long held = static_cast<long>(value);
    end = asn_build_int(buffer, &room, tag, &held, sizeof held);
  } else {
    const u_long held = static_cast<u_long>(value);
    end = asn_build_unsigned_int(buffer, &room, tag, &held, sizeof held);
  }
  return end ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(end - buffer)) : "";
}

std::optional<std::int64_t> ReferenceRead(const std::string& element) {
  std::string bytes = element;
  std::size_t length = bytes.size();
  u_char type = 0;
  auto* data = reinterpret_cast<u_char*>(bytes.data());
  if (static_cast<std::uint8_t>(element[0]) == ASN_INTEGER) {
    long value = 0;
    if (!asn_parse_int(data, &length, &type, &value, sizeof value)) return std::nullopt;
    return value;
  }
  u_long value = 0;
  if (!asn_parse_unsigned_int(data, &length, &type, &value, sizeof value)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The value element of a set request's one binding.
std::string ValueElement(const std::string& message, const std::string& oid) {
  const std::size_t name = message.rfind(oid);
  return name == std::string::npos ? "" : message.substr(name + oid.size());
}

}  // namespace

// Counter, Gauge and TimeTicks carry 0 to 2^32 - 1 and INTEGER its signed 32 bits, each written as net-snmp writes
// it and read back by net-snmp as the number set; a number outside an unsigned type is refused, not wrapped.
TEST(Snmp, NumbersGoOnTheWireAsAnAgentReadsThem) {
  StartLibrary();
  const std::string oid = "1.3.6.1.2.1.25.3.2.1.3";
  const struct {
    kvg::KV_FIELD_TYPE type;
    std::int64_t least, most;
  } types[] = {
      {kvg::KV_FIELD_TYPE_COUNTER, 0, 4294967295},
      {kvg::KV_FIELD_TYPE_GAUGE, 0, 4294967295},
      {kvg::KV_FIELD_TYPE_TIMETICKS, 0, 4294967295},
      {kvg::KV_FIELD_TYPE_INTEGER, -2147483648LL, 2147483647},
  };
  std::mt19937_64 random(58);
  for (const auto& t : types) {
    std::vector<std::int64_t> values = {t.least, t.most, 0,       1,          127, 128,  255, 256,
                                        32767,   32768,  8388608, 2147483647, -1,  -128, -129};
    for (int i = 0; i < 200; ++i) {
      values.push_back(std::uniform_int_distribution<std::int64_t>(t.least, t.most)(random));
    }
    for (const std::int64_t value : values) {
      if (value < t.least || value > t.most) continue;
      const auto request = Make("SNMPv1.Default");
      ASSERT_EQ(request->SetField("PDU Type", 3), kvg::KVERR_SUCCESS);
      ASSERT_EQ(request->AddField(oid, t.type, "UNKNOWN"), kvg::KVERR_SUCCESS);
      ASSERT_EQ(request->SetField(oid, value), kvg::KVERR_SUCCESS) << std::hex << t.type << " " << std::dec << value;
      std::int64_t held = 0;
      EXPECT_EQ(request->GetField(oid, held), kvg::KVERR_SUCCESS);
      EXPECT_EQ(held, value);
      const std::string element = ValueElement(Bytes(*request), kDeviceName);
      const auto tag = static_cast<std::uint8_t>(t.type & 0xFF);
      EXPECT_EQ(Hex(element), Hex(ReferenceElement(tag, value))) << std::hex << t.type << " " << std::dec << value;
      EXPECT_EQ(ReferenceRead(element), value) << std::hex << t.type << " " << std::dec << value;
      // What comes back from an agent reads as the same number.
      const Decoded back = Decode(Response(5, kDeviceName, element));
      ASSERT_EQ(back.code, kvg::KVERR_SUCCESS) << Hex(element);
      EXPECT_EQ(back.packet->GetField(oid, held), kvg::KVERR_SUCCESS);
      EXPECT_EQ(held, value) << Hex(element);
    }
    // INTEGER is the packet's signed number; the stream interface holds a request to 32 bits.
    if (t.type == kvg::KV_FIELD_TYPE_INTEGER) continue;
    for (const std::int64_t outside : {t.least - 1, t.most + 1, std::int64_t{1} << 40}) {
      const auto request = Make("SNMPv1.Default");
      ASSERT_EQ(request->AddField(oid, t.type, "UNKNOWN"), kvg::KVERR_SUCCESS);
      EXPECT_EQ(request->SetField(oid, outside), kvg::KVERR_OVERFLOW) << std::hex << t.type << " " << outside;
    }
  }
}

// One reading of an OID text everywhere: a point may stand in front, no other arc may be empty.
TEST(Snmp, AnOidWithAnEmptyArcNamesNothing) {
  const struct {
    const char* text;
    const char* canonical;  // Null: refused.
  } cases[] = {
      {"1.3.6.1", "1.3.6.1"},  {".1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0"},
      {"1.3.06.1", "1.3.6.1"}, {"2.39.4294967295", "2.39.4294967295"},
      {"1.3..6.1", nullptr},   {"1.3.6.1..", nullptr},
      {"1.3.6.1.", nullptr},   {"1.3.6.1.2.1.1.5..0", nullptr},
      {"..1.3", nullptr},      {".", nullptr},
      {"", nullptr},           {"1", nullptr},
      {".1", nullptr},         {"1.3.-6", nullptr},
      {"1.3. 6", nullptr},     {"3.1", nullptr},
      {"1.40", nullptr},       {"1.3.4294967296", nullptr},
  };
  StartLibrary();
  for (const auto& c : cases) {
    EXPECT_EQ(kvg::IsSNMPv1Oid(c.text), c.canonical != nullptr) << c.text;
    EXPECT_EQ(kvg::CanonicalOid(c.text), c.canonical ? std::optional<std::string>(c.canonical) : std::nullopt)
        << c.text;
    // A packet whose binding or OID value has such a name does not encode.
    const auto request = Make("SNMPv1.Default");
    ASSERT_EQ(request->SetField("PDU Type", 3), kvg::KVERR_SUCCESS);
    ASSERT_EQ(request->AddField("1.3.6.1.2.1.1.5.0", kvg::KV_FIELD_TYPE_OBJECT_IDENTIFIER, "UNKNOWN"),
              kvg::KVERR_SUCCESS);
    ASSERT_EQ(request->SetField("1.3.6.1.2.1.1.5.0", std::string(c.text)), kvg::KVERR_SUCCESS);
    std::string bytes;
    EXPECT_EQ(request->ToBinary(bytes) == kvg::KVERR_SUCCESS, c.canonical != nullptr) << c.text;
  }
}
