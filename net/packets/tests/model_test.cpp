#include <cstdint>
#include <list>

#include "net/packets/model/packet.h"
#include "net/packets/model/packet_creator.h"
#include "net/packets/tests/library.h"

namespace {

using namespace packets_test;
using kvg::CBinaryCoder;
using kvg::KVERR;

TEST(BinaryCoder, EncodesTheShortestForm) {
  struct Case {
    std::int64_t value;
    bool isSigned;
    std::string bytes;
  };
  const Case cases[] = {
      {0, false, "\x00"s},
      {255, false, "\xFF"},
      {255, true, "\x00\xFF"s},
      {256, false, "\x01\x00"s},
      {-1, true, "\xFF"},
      {-129, true, "\xFF\x7F"},
      {128, true, "\x00\x80"s},
      {-128, true, "\x80"},
      {INT64_MIN, true, "\x80\x00\x00\x00\x00\x00\x00\x00"s},
      {INT64_MAX, false, "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(CBinaryCoder::Encode(c.value, out, c.isSigned), kvg::KVERR_SUCCESS);
    EXPECT_EQ(Hex(out), Hex(c.bytes)) << c.value;
  }
}

TEST(BinaryCoder, DecodesLeadingFillWithoutCountingIt) {
  std::int64_t value = 7;
  EXPECT_EQ(CBinaryCoder::Decode("", value, true), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(CBinaryCoder::Decode("\x80", value, false), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 128);
  EXPECT_EQ(CBinaryCoder::Decode("\x80", value, true), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, -128);
  EXPECT_EQ(CBinaryCoder::Decode("\xFF\x7F", value, true), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, -129);
  EXPECT_EQ(CBinaryCoder::Decode("\xFF\x7F", value, false), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 65407);
  EXPECT_EQ(CBinaryCoder::Decode("\0\0\0\0\0\0\0\0\x12\x34"s, value, true), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(CBinaryCoder::Decode("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, value, false), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, -1);
  value = 5;
  EXPECT_EQ(CBinaryCoder::Decode("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, value, true), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(CBinaryCoder::Decode("\x01\0\0\0\0\0\0\0\0"s, value, false), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(value, 5);
}

TEST(Packet, TypedAccessKeepsToTheRangeOfItsType) {
  StartLibrary();
  const auto packet = Make("OVPC.00-0000p");
  ASSERT_EQ(packet->SetField("NICTYPE", std::uint64_t{0xFFFFFFFF}), kvg::KVERR_SUCCESS);
  int asInt = 3;
  EXPECT_EQ(packet->GetField("NICTYPE", asInt), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(asInt, 3);
  unsigned int asUnsigned = 0;
  EXPECT_EQ(packet->GetField("NICTYPE", asUnsigned), kvg::KVERR_SUCCESS);
  EXPECT_EQ(asUnsigned, 0xFFFFFFFFu);

  ASSERT_EQ(packet->SetField("NICVersionH", 300), kvg::KVERR_SUCCESS);
  unsigned char small = 9;
  EXPECT_EQ(packet->GetField("NICVersionH", small), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(small, 9);
  unsigned short wider = 0;
  EXPECT_EQ(packet->GetField("NICVersionH", wider), kvg::KVERR_SUCCESS);
  EXPECT_EQ(wider, 300);
  EXPECT_EQ(packet->SetField("Function", 70000), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(packet->SetField("DeviceType", static_cast<unsigned char>(200)), kvg::KVERR_SUCCESS);
  EXPECT_EQ(Bytes(*packet)[6], '\xC8');

  std::uint64_t id = 0;
  EXPECT_EQ(packet->GetField("ProtocolID", id), kvg::KVERR_SUCCESS);
  EXPECT_EQ(id, 0x4F4C564558u);  // "OLVEX"
  EXPECT_EQ(packet->GetField("NoSuchField", id), kvg::KVERR_INVALID_PARAM);
}

TEST(Packet, TextValuesMeetTheFieldsLength) {
  StartLibrary();
  const auto packet = Make("OVPC.02-0000q");
  EXPECT_EQ(packet->SetField("ConnectType", "ab"s), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(packet->SetField("ChannelInfo", "a"s), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(packet->SetField("ChannelInfo", "ab"s), kvg::KVERR_SUCCESS);
  EXPECT_EQ(packet->SetField("DeviceID", std::string(500, 'x')), kvg::KVERR_SUCCESS);
  EXPECT_EQ(packet->SetField("DeviceID", std::string(501, 'x')), kvg::KVERR_OVERFLOW);
  EXPECT_EQ(packet->SetField("DeviceID", "short"s), kvg::KVERR_SUCCESS);
  EXPECT_EQ(packet->AddField("ConnectType", 1, "Byte"), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(packet->AddField("Tagged", kvg::KV_FIELD_TYPE_INTEGER, "x"), kvg::KVERR_NOT_SUPPORT);

  std::list<std::string> names;
  packet->EnumFields(names);
  EXPECT_EQ(names.front(), "ProtocolID");
  EXPECT_EQ(names.back(), "ModeName");
  std::string typeName;
  EXPECT_EQ(packet->GetFieldTypeName("DeviceID", typeName), kvg::KVERR_SUCCESS);
  EXPECT_EQ(typeName, "LengthString");
  std::list<std::int32_t> groups;
  EXPECT_EQ(packet->GetSeparateIndex(groups, 0), kvg::KVERR_PROTOCOL_ERROR);
}

TEST(Packet, ACopyIsItsOwn) {
  StartLibrary();
  const auto source = Make("OVPC.00-0010q");
  ASSERT_EQ(source->SetField("EnableIP", 1), kvg::KVERR_SUCCESS);
  kvg::IKVPacket* made = nullptr;
  ASSERT_EQ(kvg::CKVPacketCreator::Get().Create(*source, made), kvg::KVERR_SUCCESS);
  const std::unique_ptr<kvg::IKVPacket> copy(made);
  ASSERT_EQ(copy->SetField("EnableIP", 2), kvg::KVERR_SUCCESS);
  EXPECT_EQ(Field(*source, "EnableIP"), "\x01");
  EXPECT_EQ(Field(*copy, "EnableIP"), "\x02");
}

TEST(Definitions, AreRefusedAsAWholeAndByProtocol) {
  StartLibrary();
  auto& creator = kvg::CKVPacketCreator::Get();
  EXPECT_EQ(creator.Load("<Packets/>"), kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><Unknown/></PacketFormat>"), kvg::KVERR_INVALID_PARAM);
  EXPECT_NE(creator.Load("<PacketFormat><OVPC>"), kvg::KVERR_SUCCESS);
  EXPECT_EQ(creator.Load("<PacketFormat><OVPC><Function deviceType=\"100\" function=\"0\"/></OVPC></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><OVPC><Function deviceType=\"09\" function=\"0\">"
                         "<Field name=\"x\" size=\"503\"/></Function></OVPC></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><OVPC><Function deviceType=\"09\" function=\"0\">"
                         "<Command name=\"00-0000P\" packetType=\"P\"/></Function></OVPC></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><SNMPv1><RequestPDU name=\"x\" type=\"2\" community=\"c\"/>"
                         "</SNMPv1></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><SNMPv1><OIDAlias alias=\"y\" oid=\"1.40.1\"/></SNMPv1></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat><OlvexSLP><AttrRqst name=\"z\" flags=\"12345\" language=\"en\" "
                         "url=\"u\"/></OlvexSLP></PacketFormat>"),
            kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(creator.Load("<PacketFormat/>"), kvg::KVERR_SUCCESS);

  // The shipped definitions still stand after all that.
  {
    auto packet = Make("OVPC.00-0000P");
    EXPECT_TRUE(packet);
  }
  kvg::IKVPacket* none = nullptr;
  EXPECT_EQ(kvg::CreatePacket("SNMPv1", none), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(kvg::CreatePacket("TCP.Probe", none), kvg::KVERR_PROTOCOL_NOT_SUPPORT);
  EXPECT_EQ(kvg::CreatePacket("OVPC.99-0000Q", none), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(kvg::SupportOVPC(), kvg::KVERR_INVALID_PARAM);
}

TEST(Creator, WeighsTheRefusalsOfEveryCodec) {
  StartLibrary();
  // OVPC wants more, SLP and SNMP do not know the first byte.
  EXPECT_EQ(Decode("OLV").code, kvg::KVERR_PROTOCOL_MOREDATA);
  // OVPC finds no definition for device type 3.
  EXPECT_EQ(Decode("OLVEXq\x03\0\0\0\0\0\0\0"s).code, kvg::KVERR_PROTOCOL_FORMAT);
  EXPECT_EQ(Decode("garbage").code, kvg::KVERR_ERROR);
}

TEST(Entry, KeysNameCommandsOfTheirProtocol) {
  StartLibrary();
  std::string command = "unchanged";
  EXPECT_EQ(kvg::GetCommandFromKeyName("MACAddress", "OVPC", command), kvg::KVERR_SUCCESS);
  EXPECT_EQ(command, "OVPC.00-0000P");
  EXPECT_EQ(kvg::GetCommandFromKeyName("SubnetMask", "OVPC", command), kvg::KVERR_SUCCESS);
  EXPECT_EQ(command, "OVPC.00-0010Q");
  EXPECT_EQ(kvg::GetCommandFromKeyName("DeviceID", "OVPC", command), kvg::KVERR_SUCCESS);
  EXPECT_EQ(command, "OVPC.02-0000Q");
  // The first command by name that lists the key wins; a reply's letter names its request.
  const std::pair<const char*, const char*> keys[] = {{"NICName", "OVPC.00-0000P"},
                                                      {"OVPCVersion", "OVPC.00-0000P"},
                                                      {"IPAddress", "OVPC.00-0010Q"},
                                                      {"ConnectType", "OVPC.02-0000Q"}};
  for (const auto& [key, expected] : keys) {
    EXPECT_EQ(kvg::GetCommandFromKeyName(key, "OVPC", command), kvg::KVERR_SUCCESS) << key;
    EXPECT_EQ(command, expected) << key;
  }
  EXPECT_EQ(kvg::GetCommandFromKeyName("olPrtDeviceId", "SNMPv1", command), kvg::KVERR_SUCCESS);
  EXPECT_EQ(command, "SNMPv1.olPrtDeviceId");
  EXPECT_EQ(kvg::GetCommandFromKeyName("hrDeviceNameAlias", "SNMPv1", command), kvg::KVERR_SUCCESS);
  EXPECT_EQ(command, "1.3.6.1.2.1.25.3.2.1.3");
  command = "unchanged";
  EXPECT_EQ(kvg::GetCommandFromKeyName("Result", "OVPC", command), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(kvg::GetCommandFromKeyName("x", "TCP", command), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(command, "unchanged");
}

TEST(Entry, OptionsKeepToTheirRanges) {
  StartLibrary();
  struct Case {
    const char* name;
    std::int32_t value;
    KVERR expected;
  };
  const Case cases[] = {
      {"RETRY", 255, kvg::KVERR_SUCCESS},
      {"RETRY", 256, kvg::KVERR_INVALID_PARAM},
      {"DISCOVER_RETRY", -1, kvg::KVERR_INVALID_PARAM},
      {"DISCOVER_RETRY_INTERVAL", 3000000, kvg::KVERR_SUCCESS},
      {"UDP:TTL", 256, kvg::KVERR_SUCCESS},
      {"UDP:TTL", 257, kvg::KVERR_INVALID_PARAM},
      {"UDP:TIMEOUT", 0, kvg::KVERR_INVALID_PARAM},
      {"TCP:TIMEOUT", 10, kvg::KVERR_INVALID_PARAM},
      {"UDP", 10, kvg::KVERR_INVALID_PARAM},
      {"UDP:IPVER", 3, kvg::KVERR_INVALID_PARAM},
  };
  for (const Case& c : cases) EXPECT_EQ(kvg::SetOption(c.name, c.value), c.expected) << c.name << c.value;
  std::int32_t value = 0;
  EXPECT_EQ(kvg::GetOption("DISCOVER_RETRY_INTERVAL", value), kvg::KVERR_SUCCESS);
  EXPECT_EQ(value, 3000000);
  kvg::SetOption("RETRY", 0);
  kvg::SetOption("UDP:TTL", 1);
}

TEST(Entry, NothingWorksBeforeInitializeAndItCanStartAgain) {
  StartLibrary();
  kvg::Terminate();
  kvg::IKVPacket* packet = nullptr;
  EXPECT_EQ(kvg::CreatePacket("OVPC.00-0000P", packet), kvg::KVERR_UNINITIALIZED);
  kvg::IKVPacketOperator* op = nullptr;
  EXPECT_EQ(kvg::CreatePacketOperator("UDP:127.0.0.1:3289", op, true), kvg::KVERR_UNINITIALIZED);
  EXPECT_EQ(kvg::DeletePacketOperator(nullptr), kvg::KVERR_UNINITIALIZED);
  EXPECT_EQ(packet, nullptr);
  // Options need no library; starting it sets the counts and the port options back, but not the interval.
  const std::pair<const char*, std::int32_t> options[] = {
      {"RETRY", 5}, {"DISCOVER_RETRY", 7}, {"DISCOVER_RETRY_INTERVAL", 450}, {"UDP:TIMEOUT", 333}};
  for (const auto& [name, value] : options) {
    std::int32_t read = -1;
    EXPECT_EQ(kvg::SetOption(name, value), kvg::KVERR_SUCCESS) << name;
    EXPECT_EQ(kvg::GetOption(name, read), kvg::KVERR_SUCCESS) << name;
    EXPECT_EQ(read, value) << name;
  }
  EXPECT_EQ(kvg::Initialize("", kvg::KV_LOG_LEVEL_ERROR, std::string(1026, 'x'), 1000), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(kvg::Initialize("", kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_SUCCESS);
  EXPECT_EQ(kvg::CreatePacket("OVPC.00-0000P", packet), kvg::KVERR_PROTOCOL_NOT_SUPPORT);
  const std::pair<const char*, std::int32_t> started[] = {
      {"RETRY", 0}, {"DISCOVER_RETRY", 2}, {"DISCOVER_RETRY_INTERVAL", 450}, {"UDP:TIMEOUT", 10000}};
  for (const auto& [name, value] : started) {
    std::int32_t read = -1;
    EXPECT_EQ(kvg::GetOption(name, read), kvg::KVERR_SUCCESS) << name;
    EXPECT_EQ(read, value) << name;
  }
  kvg::Terminate();
  StartLibrary();
  EXPECT_EQ(kvg::Initialize("", kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_INITIALIZED);
  EXPECT_TRUE(Make("OVPC.00-0000P"));
}

}  // namespace
