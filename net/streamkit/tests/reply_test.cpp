// Reply documents built from reply packets made by hand: the shape of a table reply, the groups of a direct one,
// and the BER numbers they carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/packets/api/kvg.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/function/request_data.h"
#include "net/streamkit/mime/mime_utility.h"
#include "net/streamkit/reply/reply_document.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

using namespace std::string_literals;

// Turns SNMP responses assembled in memory into reply documents and compares their text. A test
// describes the request in plan_, as items for a table request or as accesses for a direct one,
// makes the device's response with Response(), and passes both through Build(). The packet library
// is acquired before the first test of the suite and released after the last, since the responses
// are its packets. The binding search and the BER helpers are also tested directly, without a
// document.
class Reply : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(net::AcquirePacketLibrary()); }
  static void TearDownTestSuite() { net::ReleasePacketLibrary(); }

  void SetUp() override {
    // The table gets its document first, because the plan takes its templates from it in the next
    // step.
    functions_.SetDocument();
    plan_.templates = functions_.SharedTemplates();
    plan_.commandType = kCommandGetData;
  }

  // An SNMP response with the given bindings (OID, BER tag, content octets).
  static std::unique_ptr<kvg::IKVPacket> Response(
      std::initializer_list<std::tuple<std::string, std::uint8_t, std::string>> bindings, std::int64_t status = 0,
      std::int64_t index = 0) {
    kvg::IKVPacket* made = nullptr;
    EXPECT_EQ(kvg::CreatePacket("SNMPv1.Default", made), kvg::KVERR_SUCCESS);
    std::unique_ptr<kvg::IKVPacket> packet(made);
    // PDU type 2 is SNMP's GetResponse.
    packet->SetField("PDU Type", std::int64_t{2});
    packet->SetField("error-status", status);
    packet->SetField("error-index", index);
    for (const auto& [oid, tag, bytes] : bindings) {
      // The BER tag travels in the field's type, as an offset from the tagged base, and the OID is
      // the field's name. Fields are added in list order, which the binding search depends on.
      packet->AddField(oid, kvg::KV_FIELD_TYPE_TAGGED + tag, "");
      // The octets go in as given, so a test can supply any encoding, such as five bytes for a
      // 32-bit number.
      packet->SetField(oid, bytes);
    }
    return packet;
  }

  std::string Build(const kvg::IKVPacket& reply) {
    const auto text = COVInputStream::MakeXMLFromPacket(plan_, reply);
    // Not fatal, because Google Test's ASSERT macros need a function returning void; a failed
    // build goes on as an empty text.
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  COVFunction functions_;
  net::ReplyPlan plan_;
};

// The reply without its declaration and line breaks.
std::string Flat(std::string text) {
  std::string flat;
  // Line breaks and tabs are dropped inside values too, while spaces stay, so "Sim Scanner" can
  // still be compared.
  for (char c : text.substr(text.find("?>") + 2))
    if (c != '\r' && c != '\n' && c != '\t') flat += c;
  return flat;
}

// The flat item list becomes a tree. The first item gives the outer group, its number dropped:
// GetData7 becomes GetData. An item belongs to the group its second string names, a list lands in
// the group opened before it, and SUB entries become groups numbered from 1. S2 has no items and
// stays an empty element.
TEST_F(Reply, ATableReplyMirrorsTheRequestsGroupsAndLists) {
  plan_.items = {{"GetData7", ""}, {"a", ""},     {"G1", "Group"}, {"b", "G1"}, {"G2", "Group"},
                 {"c", "G2"},      {"L", "List"}, {"S1", "SUB"},   {"x", "S1"}, {"S2", "SUB"}};
  // Without bindings the items have no values. Result and ResultEx stay empty as well, although
  // the packet carries a status of 0.
  const auto reply = Response({});
  EXPECT_EQ(Flat(Build(*reply)),
            "<GetDataResponse><Result/><ResultEx/><DataInfo><Data><Group id=\"GetData\"><d id=\"a\"/>"
            "<Group id=\"G1\"><d id=\"b\"/></Group><Group id=\"G2\"><d id=\"c\"/><List id=\"L\">"
            "<Group id=\"S1\" index=\"1\"><d id=\"x\"/></Group><Group id=\"S2\" index=\"2\"/></List></Group></Group>"
            "</Data></DataInfo></GetDataResponse>");
}

TEST_F(Reply, ATableReplyReadsSnmpValuesThroughTheirAliases) {
  plan_.items = {{"GetData1", ""}, {"hrDeviceName", ""}, {"unknownName", ""}};
  // The device answered a get-next: the object below the alias's OID.
  const auto reply = Response({{"1.3.6.1.2.1.25.3.2.1.3.1", 0x04, "Sim Scanner"}});
  const std::string text = Flat(Build(*reply));
  EXPECT_NE(text.find("<d id=\"hrDeviceName\">Sim Scanner</d>"), std::string::npos) << text;
  // An item whose name has no alias reads the first binding, as the definitions give it nothing else.
  EXPECT_NE(text.find("<d id=\"unknownName\">Sim Scanner</d>"), std::string::npos) << text;
}

// Each access yields two MIME items, the object's name and then its value, so two accesses use
// ID-1 to ID-4. The packet's error status and index appear as Result and ResultEx, and the values
// are still written.
TEST_F(Reply, ADirectReplyInMimeFormNamesItsItemsInOrder) {
  plan_.directOid = true;
  plan_.mimeReturn = true;
  plan_.accesses = {{"MIB", "1.3.6.1.2.1.1.1.0", "OCTETSTRING", "GetRequest", ""},
                    {"MIB", "1.3.6.1.2.1.1.3.0", "TIMETICKS", "GetRequest", ""}};
  // 300 is 0x012C and needs BER's long length form, 82 01 2C, which the length attribute shows as
  // 0082012c.
  const std::string big(300, 'x');
  const auto reply = Response({{"1.3.6.1.2.1.1.1.0", 0x04, big},
                               // TimeTicks of 2^31 and more keep a leading zero on the wire.
                               {"1.3.6.1.2.1.1.3.0", 0x43, std::string("\x00\x80\x00\x00\x01", 5)}},
                              2, 1);
  const std::string text = Build(*reply);
  // The MIME part follows the XML, so the text is cut after the closing tag, which is 18
  // characters long.
  const std::string flat = Flat(text.substr(0, text.find("</GetDataResponse>") + 18));
  EXPECT_EQ(flat,
            "<GetDataResponse><Result>2</Result><ResultEx>1</ResultEx><DataInfo><Data>"
            "<Group tag=\"04\" length=\"0082012c\" mimeid=\"ID-1\">ID-2</Group>"
            "<Group tag=\"43\" length=\"00000004\" mimeid=\"ID-3\">ID-4</Group></Data></DataInfo></GetDataResponse>");
  COVMIMEUtil items;
  char *xml = nullptr, *mime = nullptr;
  int xmlLength = 0, mimeLength = 0;
  ASSERT_EQ(items.SplitData(text.c_str(), &xml, &xmlLength, &mime, &mimeLength), 0);
  ASSERT_EQ(items.Decode(mime), 0);
  // The items are read after both buffers are gone, so they must not depend on the text they were
  // decoded from.
  items.DeleteBuffer(&xml);
  items.DeleteBuffer(&mime);
  ASSERT_EQ(items.GetCount(), 4);
  char* data = nullptr;
  int length = 0;
  ASSERT_EQ(items.GetData("ID-4", &data, &length), 0);
  // The wire bytes 00 80 00 00 01 lose their leading zero and are reversed into 01 00 00 80. The
  // explicit length keeps the zero bytes in the expected string.
  EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), std::string("\x01\x00\x00\x80", 4));
  // The next GetData overwrites the pointer, so the buffer is released first.
  items.DeleteBuffer(&data);
  ASSERT_EQ(items.GetData("ID-2", &data, &length), 0);
  EXPECT_EQ(length, 300);
  items.DeleteBuffer(&data);
}

TEST_F(Reply, ADirectReplyOfAMissingObjectHasNoValue) {
  plan_.directOid = true;
  plan_.accesses = {{"MIB", "1.3.6.1.2.1.1.5.0", "OCTETSTRING", "GetRequest", ""}};
  // Tag 05 is NULL, sent with status 2 (noSuchName). The group keeps its id but reports tag 00 and
  // length 0.
  const auto reply = Response({{"1.3.6.1.2.1.1.5.0", 0x05, ""}}, 2, 1);
  EXPECT_NE(Flat(Build(*reply)).find("<Group tag=\"00\" length=\"00000000\" id=\"1.3.6.1.2.1.1.5.0\"/>"),
            std::string::npos);
  // A request that was neither a get nor a set has no reply format.
  plan_.commandType = kCommandNone;
  EXPECT_FALSE(COVInputStream::MakeXMLFromPacket(plan_, *reply).has_value());
}

// An unsigned value with its top bit set carries one leading zero in BER: nine bytes for a Counter64, five for the
// 32-bit kinds. Only what is longer than its type after that zero has no number.
TEST_F(Reply, ADirectReplyReadsEachNumberToItsTypesWidth) {
  plan_.directOid = true;
  // The length counts the bytes after one dropped zero: 00 and eight FF give 8 and
  // 18446744073709551615. A number too long for its type keeps its full count and has no text, so
  // 00 00 and eight FF report 0000000a. Tag 02 is signed, and a single FF reads as -1.
  const struct {
    std::uint8_t tag;
    // The rows use string literals with the s suffix, since a plain literal converted to a string
    // would end at its first zero byte.
    std::string bytes;
    std::string group;
  } cases[] = {
      {0x46, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, "tag=\"46\" length=\"00000008\" id=\"o\">18446744073709551615<"},
      {0x46, "\x00\x80\x00\x00\x00\x00\x00\x00\x00"s, "tag=\"46\" length=\"00000008\" id=\"o\">9223372036854775808<"},
      {0x46, "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, "tag=\"46\" length=\"00000008\" id=\"o\">9223372036854775807<"},
      {0x46, "\x05"s, "tag=\"46\" length=\"00000001\" id=\"o\">5<"},
      {0x46, "\x01\x00\x00\x00\x00\x00\x00\x00\x00"s, "tag=\"46\" length=\"00000009\" id=\"o\"/>"},
      {0x46, "\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, "tag=\"46\" length=\"0000000a\" id=\"o\"/>"},
      {0x47, "\x00\xFF\xFF\xFF\xFF"s, "tag=\"47\" length=\"00000004\" id=\"o\">4294967295<"},
      {0x42, "\x00\x80\x00\x00\x00"s, "tag=\"42\" length=\"00000004\" id=\"o\">2147483648<"},
      {0x42, "\x01\x00\x00\x00\x00"s, "tag=\"42\" length=\"00000005\" id=\"o\"/>"},
      {0x41, "\xFF\xFF\xFF\xFF"s, "tag=\"41\" length=\"00000004\" id=\"o\">4294967295<"},
      {0x43, "\x00\x00\x00\x00\x00\x01"s, "tag=\"43\" length=\"00000006\" id=\"o\"/>"},
      {0x02, "\xFF"s, "tag=\"02\" length=\"00000001\" id=\"o\">-1<"},
      {0x02, "\x80\x00\x00\x00\x00\x00\x00\x00"s, "tag=\"02\" length=\"00000008\" id=\"o\">-9223372036854775808<"},
  };
  for (const auto& c : cases) {
    // The braces turn the tag into an int; a std::uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << std::hex << int{c.tag} << " " << c.bytes.size() << " bytes");
    // The type stays COUNTER for all rows, so the number's width and sign come from the tag in the
    // reply.
    plan_.accesses = {{"MIB", "1.3.6.1.4.1.32473.9.1.0", "COUNTER", "GetRequest", ""}};
    const auto reply = Response({{"1.3.6.1.4.1.32473.9.1.0", c.tag, c.bytes}});
    std::string text = Flat(Build(*reply));
    const std::string oid = "id=\"1.3.6.1.4.1.32473.9.1.0\"";
    // The long OID is shortened to "o", as the rows write it.
    if (const auto at = text.find(oid); at != std::string::npos) text.replace(at, oid.size(), "id=\"o\"");
    EXPECT_NE(text.find("<Group " + c.group), std::string::npos) << text;
  }
}

// Each record finds its binding: the same name first, for a get-next the first in the reply's order at or below it
// (whole arcs only), and with values wanted one that holds bytes.
TEST_F(Reply, EachRecordFindsItsBindingByWholeArcs) {
  // The order is deliberately not that of the OIDs. A get-next for .9.3.1 finds .9.3.1.5, which
  // stands before .9.3.1 itself, and with values wanted it skips that empty one and finds .9.3.1.
  // It passes over .9.3.10, which shares the text but not the arc.
  const auto reply = Response({{"1.3.6.1.4.1.9.3.10", 0x04, "ten"},
                               {"1.3.6.1.4.1.9.3.1.5", 0x04, ""},
                               {"1.3.6.1.4.1.9.3.1", 0x04, "one"},
                               {"1.3.6.1.4.1.9.3.1.7", 0x04, "seven"},
                               {"1.3.6.1.4.1.9..2", 0x04, "gap"}});
  const net::ReplyBindings bindings(*reply);
  const struct {
    std::string oid;
    bool next, nonEmpty;
    std::optional<std::string> found;
  } cases[] = {
      {"1.3.6.1.4.1.9.3.1", false, false, "1.3.6.1.4.1.9.3.1"},
      {"1.3.6.1.4.1.9.3.1", true, false, "1.3.6.1.4.1.9.3.1.5"},
      {"1.3.6.1.4.1.9.3.1", true, true, "1.3.6.1.4.1.9.3.1"},
      {"1.3.6.1.4.1.9.3.1.5", false, false, "1.3.6.1.4.1.9.3.1.5"},
      {"1.3.6.1.4.1.9.3.1.5", false, true, std::nullopt},
      {"1.3.6.1.4.1.9.3", true, false, "1.3.6.1.4.1.9.3.10"},
      {"1.3.6.1.4.1.9.3", false, false, std::nullopt},
      {"1.3.6.1.4.1.9.3.1.7.0", true, false, std::nullopt},
      {"1.3.6.1.4.1.9.", true, false, "1.3.6.1.4.1.9..2"},
      {"1.3.6.1.4.1.9..2", false, false, "1.3.6.1.4.1.9..2"},
      {"1.3.6.1.4.1.1", true, false, std::nullopt},
      {"", false, false, "1.3.6.1.4.1.9.3.10"},
      {"", true, true, "1.3.6.1.4.1.9.3.10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bindings.Find(c.oid, c.next, c.nonEmpty), c.found) << c.oid << " " << c.next << c.nonEmpty;
  }
  EXPECT_EQ(bindings.At(2), "1.3.6.1.4.1.9.3.1");
  // Positions count from 0, so five bindings end at 4, and a position past them gives no name
  // instead of failing.
  EXPECT_EQ(bindings.At(5), std::nullopt);
  // An empty name otherwise finds the first binding; in a reply without bindings there is none to
  // find.
  EXPECT_EQ(net::ReplyBindings(*Response({})).Find("", true, false), std::nullopt);
}

// BerLengthValue packs the length octets into one number: 4 stays a single octet, 200 becomes 81
// C8, and 65536 becomes 83 01 00 00. BinaryByteOder reverses the bytes of the number tags 02 and
// 42 and leaves the octet string, tag 04, in order. Five bytes under tag 02 give an empty string.
TEST(ReplyNumbers, BerLengthsAndByteOrder) {
  EXPECT_EQ(net::BerLengthValue(4), 4u);
  EXPECT_EQ(net::BerLengthValue(200), 0x81C8u);
  EXPECT_EQ(net::BerLengthValue(300), 0x82012Cu);
  EXPECT_EQ(net::BerLengthValue(0x10000), 0x83010000u);
  EXPECT_EQ(COVLNWrapper::BinaryByteOder("\x12\x34", 0x02, 2), "\x34\x12");
  EXPECT_EQ(COVLNWrapper::BinaryByteOder("\x12\x34", 0x04, 2), "\x12\x34");
  EXPECT_EQ(COVLNWrapper::BinaryByteOder("\x01\x02\x03", 0x42, 3), "\x03\x02\x01");
  EXPECT_EQ(COVLNWrapper::BinaryByteOder("\x01\x02\x03\x04\x05", 0x02, 5), "");
}

}  // namespace
