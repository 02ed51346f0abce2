#include "net/packets/model/packet.h"
#include "net/packets/model/packet_creator.h"
#include "net/packets/tests/library.h"

namespace {

using namespace packets_test;

std::string Tag(const std::string& suffix) { return "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-" + suffix; }

// The SLP codec's own verdict on a datagram's header and body, before the creator merges the codecs' verdicts.
kvg::KVERR DecodeAsSlp(const std::string& bytes) {
  kvg::IProtocolBehavior* made = nullptr;
  EXPECT_EQ(kvg::CProtocolBehaviorFactory::Get().Create("OlvexSLP", made), kvg::KVERR_SUCCESS);
  const kvg::BehaviorPtr behavior(made);
  kvg::CPacket packet(behavior);
  return behavior->DecodePacket(bytes, packet, kvg::KV_PRIVACY_MODE_NONE, nullptr);
}

std::string Reply(std::uint16_t xid, const std::string& list, const std::string& rest = "") {
  std::string body =
      "\x00\x02"
      "en\x00\x00"s;
  body += static_cast<char>(list.size() >> 8);
  body += static_cast<char>(list.size());
  body += list + rest;
  std::string head = "\x02\x07\x00\x00\x00\x00\x00\x00\x00\x00"s;
  head += static_cast<char>(xid >> 8);
  head += static_cast<char>(xid);
  std::string message = head + body;
  message[4] = static_cast<char>(message.size());
  message[3] = static_cast<char>(message.size() >> 8);
  return message;
}

TEST(Slp, TheProbeAsksForTheMakersAttributes) {
  StartLibrary();
  const auto probe = Make("OlvexSLP.Probe");
  const auto next = Make("OlvexSLP.Probe");
  std::uint16_t first = 0, second = 0;
  ASSERT_EQ(probe->GetField("XID", first), kvg::KVERR_SUCCESS);
  ASSERT_EQ(next->GetField("XID", second), kvg::KVERR_SUCCESS);
  EXPECT_EQ(static_cast<std::uint16_t>(first + 1), second);

  const std::string bytes = Bytes(*probe);
  const std::string url = kvg::SlpServiceUrl();
  const std::string tags = Tag("nd:*") + "," + Tag("ver") + "," + Tag("dev:*");
  std::string expected = "\x02\x06"s + std::string(3, '\0') + "\x20\x00\x00\x00\x00"s + Field(*probe, "XID");
  expected +=
      "\x00\x02"
      "en\x00\x00"s;
  expected += std::string{'\0', static_cast<char>(url.size())} + url +
              "\x00\x07"
              "DEFAULT"s;
  expected += std::string{'\0', static_cast<char>(tags.size())} + tags + "\x00\x00"s;
  expected[4] = static_cast<char>(expected.size());
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

TEST(Slp, ARepliesAttributesBecomeFields) {
  StartLibrary();
  const std::string list = "(" + Tag("nd:mac") + "=02004F4C5601),(x-1-p-other=1),(" + Tag("nd:proto") +
                           "=ovpc,snmp),(" + Tag("dev:no") + "=2)," + Tag("nd:awake");
  Decoded reply = Decode(Reply(7, list, "\x00"s));
  ASSERT_EQ(reply.code, kvg::KVERR_SUCCESS);
  EXPECT_EQ(Field(*reply.packet, Tag("nd:mac")), "02004F4C5601");
  // A value of several items keeps them all; a keyword carries nothing and is passed over.
  EXPECT_EQ(Field(*reply.packet, Tag("nd:proto")), "ovpc,snmp");
  int devices = 0;
  EXPECT_EQ(reply.packet->GetField(Tag("dev:no"), devices), kvg::KVERR_SUCCESS);
  EXPECT_EQ(devices, 2);
  EXPECT_EQ(Field(*reply.packet, "AttrAuths"), "\x00"s);
  std::string absent;
  EXPECT_EQ(reply.packet->GetField("x-1-p-other", absent), kvg::KVERR_INVALID_PARAM);

  const auto probe = Make("OlvexSLP.Probe");
  std::uint16_t xid = 0;
  probe->GetField("XID", xid);
  Decoded answer = Decode(Reply(xid, ""));
  ASSERT_EQ(answer.code, kvg::KVERR_SUCCESS);
  bool paired = false;
  EXPECT_EQ(probe->IsPaired(*answer.packet, paired), kvg::KVERR_SUCCESS);
  EXPECT_TRUE(paired);
  EXPECT_EQ(answer.packet->IsPaired(*probe, paired), kvg::KVERR_SUCCESS);
  EXPECT_TRUE(paired);
  EXPECT_EQ(probe->IsPaired(*Make("OlvexSLP.Probe"), paired), kvg::KVERR_SUCCESS);
  EXPECT_FALSE(paired);
}

TEST(Slp, RefusesBrokenMessages) {
  StartLibrary();
  struct Case {
    std::string bytes;
    kvg::KVERR code;
  };
  std::string longer = Reply(1, "");
  longer[4] = static_cast<char>(longer.size() + 1);
  const Case cases[] = {
      {"\x01\x07" + std::string(12, '\0'), kvg::KVERR_ERROR},
      {"\x02\x02" + std::string(12, '\0'), kvg::KVERR_ERROR},
      {"\x02\x07\x00\x00\x0A"s + std::string(5, '\0'), kvg::KVERR_PROTOCOL_MOREDATA},
      {longer, kvg::KVERR_PROTOCOL_MOREDATA},
      {Reply(1, "(" + Tag("nd:mac") + "=1),"), kvg::KVERR_ERROR},
      {Reply(1, "(" + Tag("nd:mac") + "=1),(" + Tag("nd:mac") + "=2)"), kvg::KVERR_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes).code, c.code) << Hex(c.bytes);
  std::string languagePast = Reply(1, "");
  languagePast[13] = 0x40;  // The language tag claims more than the message holds.
  std::string bodyShort = Reply(1, "");
  bodyShort.resize(16);  // The tag "en", then no room for the error code.
  bodyShort[4] = 16;
  std::string listPast = Reply(1, "");
  listPast[19] = 0x30;  // The attribute list claims more than the message holds.
  const Case own[] = {
      {"", kvg::KVERR_PROTOCOL_MOREDATA},
      {"\x01\x07" + std::string(12, '\0'), kvg::KVERR_INVALID_PARAM},
      {"\x02", kvg::KVERR_PROTOCOL_MOREDATA},
      {"\x02\x02" + std::string(12, '\0'), kvg::KVERR_INVALID_PARAM},
      {"\x02\x07\x00\x00"s, kvg::KVERR_PROTOCOL_MOREDATA},
      {"\x02\x07\x00\x00\x0A"s + std::string(5, '\0'), kvg::KVERR_PROTOCOL_MOREDATA},
      {longer, kvg::KVERR_PROTOCOL_MOREDATA},
      {languagePast, kvg::KVERR_PROTOCOL_MOREDATA},
      {bodyShort, kvg::KVERR_PROTOCOL_MOREDATA},
      {listPast, kvg::KVERR_PROTOCOL_MOREDATA},
      {Reply(1, ""), kvg::KVERR_SUCCESS},
  };
  for (const Case& c : own) EXPECT_EQ(DecodeAsSlp(c.bytes), c.code) << Hex(c.bytes);
  // Bytes after the declared length are not the message's.
  EXPECT_EQ(Decode(Reply(1, "") + "tail").code, kvg::KVERR_SUCCESS);
}

}  // namespace
