#include "net/packets/tests/library.h"

namespace {

using namespace packets_test;

std::string Header(char type, char device, std::uint16_t function, std::uint16_t result, std::uint16_t length) {
  std::string bytes = "OLVEX";
  bytes += type;
  bytes += device;
  bytes += '\0';
  for (const std::uint16_t value : {function, result, length}) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value);
  }
  return bytes;
}

TEST(Ovpc, RequestsAreTheirHeaders) {
  StartLibrary();
  EXPECT_EQ(Hex(Bytes(*Make("OVPC.00-0000P"))), "4F 4C 56 45 58 50 00 FF 00 00 00 00 00 00");
  EXPECT_EQ(Hex(Bytes(*Make("OVPC.00-0010Q"))), "4F 4C 56 45 58 51 00 00 00 10 00 00 00 00");
  EXPECT_EQ(Hex(Bytes(*Make("OVPC.02-0000Q"))), "4F 4C 56 45 58 51 02 00 00 00 00 00 00 00");
}

TEST(Ovpc, AReplyHasTheFieldsOfItsResult) {
  StartLibrary();
  std::string data(54, '\0');
  data.replace(0, 8, "Sim Card");
  Decoded plain = Decode(Header('p', 0, 0, 0, 54) + data);
  ASSERT_EQ(plain.code, kvg::KVERR_SUCCESS);
  std::list<std::string> names;
  plain.packet->EnumFields(names);
  EXPECT_EQ(names.size(), 14u);
  EXPECT_EQ(Field(*plain.packet, "NICName").substr(0, 8), "Sim Card");

  data.append("\x01\x02\x00\x00\x00\x00\x00\x08"s);
  Decoded extended = Decode(Header('p', 0, 0, 0xE000, 62) + data);
  ASSERT_EQ(extended.code, kvg::KVERR_SUCCESS);
  extended.packet->EnumFields(names);
  EXPECT_EQ(names.size(), 19u);
  std::uint32_t support = 0;
  EXPECT_EQ(extended.packet->GetField32("SupportDevice", support), kvg::KVERR_SUCCESS);
  EXPECT_EQ(support, 8u);

  // Too short for the fields of its result: refused (by every codec, so with no weighed code).
  EXPECT_EQ(Decode(Header('p', 0, 0, 0xE000, 54) + data.substr(0, 54)).code, kvg::KVERR_ERROR);
}

TEST(Ovpc, VariableFieldsTakeTheirOwnLength) {
  StartLibrary();
  const std::string data =
      "\x01\x00\x02\x00\x05"
      "ABCXYZ\0"s;
  Decoded reply = Decode(Header('q', 2, 0, 0, static_cast<std::uint16_t>(data.size())) + data);
  ASSERT_EQ(reply.code, kvg::KVERR_SUCCESS);
  EXPECT_EQ(Field(*reply.packet, "DeviceID"),
            "\x00\x05"
            "ABC"s);
  EXPECT_EQ(Field(*reply.packet, "ModeName"), "XYZ\0"s);
  // A length that runs past the end leaves no room for what follows.
  const std::string longer =
      "\x01\x00\x02\x01\xF0"
      "AB"s;
  EXPECT_NE(Decode(Header('q', 2, 0, 0, static_cast<std::uint16_t>(longer.size())) + longer).code, kvg::KVERR_SUCCESS);
}

TEST(Ovpc, RefusesWhatIsNotOvpc) {
  StartLibrary();
  struct Case {
    std::string bytes;
    kvg::KVERR code;
  };
  const Case cases[] = {
      {"OLVEY", kvg::KVERR_ERROR},  // Every codec refuses it, none with a weighed code.
      {"OLVEXZ" + std::string(8, '\0'), kvg::KVERR_ERROR},
      {Header('q', 0, 0, 0, 10), kvg::KVERR_PROTOCOL_MOREDATA},
      {Header('q', 3, 0, 0, 0), kvg::KVERR_PROTOCOL_FORMAT},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes).code, c.code) << Hex(c.bytes);
}

TEST(Ovpc, AnswersPairByLetterDeviceTypeAndFunction) {
  StartLibrary();
  const auto request = Make("OVPC.00-0010Q");
  const auto check = [&](const kvg::IKVPacket& reply, bool expected) {
    bool paired = !expected;
    EXPECT_EQ(request->IsPaired(reply, paired), kvg::KVERR_SUCCESS);
    EXPECT_EQ(paired, expected);
  };
  const std::string address(23, '\0');
  Decoded answer = Decode(Header('q', 0, 0x10, 0x1234, 23) + address);
  ASSERT_EQ(answer.code, kvg::KVERR_SUCCESS);
  check(*answer.packet, true);
  check(*Make("OVPC.00-0000q"), false);
  check(*Make("OVPC.00-0010Q"), false);
  bool paired = false;
  EXPECT_NE(request->IsPaired(*Make("SNMPv1.Default"), paired), kvg::KVERR_SUCCESS);
  // The same function of another device type is another question.
  const auto names = Make("OVPC.02-0000Q");
  for (const auto& [reply, expected] : {std::pair{"OVPC.02-0000q", true}, {"OVPC.00-0000q", false}}) {
    paired = !expected;
    EXPECT_EQ(names->IsPaired(*Make(reply), paired), kvg::KVERR_SUCCESS);
    EXPECT_EQ(paired, expected) << reply;
  }
}

}  // namespace
