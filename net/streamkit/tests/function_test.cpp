/*
 * Hands XML request documents to one function table and checks which function name, packet name
 * and records come back. The fixture acquires the packet library once for the suite and gives each
 * test a fresh table that has its document set before the first request. Table requests answer
 * with a list of request items, direct requests with access records parsed from the group's id.
 * Refusals are told by the function name alone, so the tests compare that first and touch the
 * lists afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/streamkit/function/function_table.h"
#include "net/streamkit/mime/mime_utility.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

class FunctionTable : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(net::AcquirePacketLibrary()); }
  static void TearDownTestSuite() { net::ReleasePacketLibrary(); }
  void SetUp() override { table_.SetDocument(); }

  // Clears the packet name first, so that a test sees just what this call wrote; the empty name
  // expected after GetData9 relies on it. The 7 turns up again in the first item's id, GetData7.
  net::ReadRequest Read(const std::string& document, std::uint8_t ip = net::kIpVersion4) {
    packet_.clear();
    return table_.GetFunction(document.c_str(), 7, ip, packet_);
  }

  static std::string Request(const std::string& root, const std::string& groups) {
    return "<" + root + "><DataInfo><Data>" + groups + "</Data></DataInfo></" + root + ">";
  }

  // Flattens each item to "id|parent" so that order and nesting compare as one list. It needs a
  // read that carries requests: a refused one holds null there.
  static std::vector<std::string> Items(const net::ReadRequest& read) {
    std::vector<std::string> items;
    for (const auto& item : read.requests->GetRequestDataList()) {
      items.push_back(std::string(item->GetID().View()) + "|" + std::string(item->GetPearent().View()));
    }
    return items;
  }

  COVFunction table_;
  std::string packet_;
};

TEST_F(FunctionTable, TemplatesHoldEveryFormat) {
  for (const char* format : {"GETDATA", "GETDATARESOPONSE", "SETDATA", "SETDATARESOPONSE"}) {
    const COVXmlElement* skeleton = table_.GetTemplatetDataByName(format, "TEMPLATE");
    ASSERT_NE(skeleton, nullptr) << format;
    EXPECT_NE(skeleton->GetFirstElementByTagName("DataInfo"), nullptr) << format;
    ASSERT_NE(table_.GetTemplatetDataByName(format, "DATA_MIME"), nullptr);
    // The two templates differ in shape: TEMPLATE is a whole skeleton with DataInfo inside,
    // DATA_MIME a single Group element.
    EXPECT_EQ(table_.GetTemplatetDataByName(format, "DATA_MIME")->GetTagName(), "Group");
  }
  EXPECT_EQ(table_.GetTemplatetDataByName("GETDATA", "NONE"), nullptr);
}

TEST_F(FunctionTable, TableRequestItemsAndPacket) {
  const net::ReadRequest read = Read(Request("SetData",
                                             "<Group id=\"GetData\"><d id=\"MACAddress\"/>"
                                             "<Group id=\"g\"><d id=\"x\"/><d id=\"y\"/></Group>"
                                             "<List id=\"l\"><Group id=\"s\"><d id=\"z\"/><d id=\"w\"/></Group>"
                                             "<d id=\"v\"/></List><List id=\"one\"><d id=\"u\"/></List>"
                                             "<d id=\"DeviceID\"/></Group>"));
  EXPECT_EQ(read.function, net::kTableFunction);
  EXPECT_EQ(packet_, "OVPC.02-0000Q");  // The last value names the packet.
  // The command comes from the root element, SetData, although the group inside is called GetData.
  EXPECT_EQ(read.requests->GetCommandType(), kCommandSetData);
  // A nested group or list takes its own kind as parent, a group within a list takes SUB. The
  // value v, which follows group s in list l, is listed under s, and the list with the single
  // value u adds no item.
  EXPECT_EQ(Items(read), (std::vector<std::string>{"GetData7|", "MACAddress|", "g|Group", "x|g", "y|g", "l|List",
                                                   "s|SUB", "z|s", "w|s", "v|s", "DeviceID|"}));
}

TEST_F(FunctionTable, TableRequestByIpVersion) {
  const std::string snmpOnly = Request("GetData", "<Group id=\"GetData\"><d id=\"olPrtDeviceId\"/></Group>");
  // The same group id is answered or refused by its value: olPrtDeviceId belongs to an SNMPv1
  // packet and is taken over IPv6, while DeviceID, which leads to an OVPC packet over IPv4, is
  // refused.
  EXPECT_EQ(Read(snmpOnly, net::kIpVersion6).function, net::kTableFunction);
  EXPECT_EQ(packet_, "SNMPv1.olPrtDeviceId");
  const std::string ovpcOnly = Request("GetData", "<Group id=\"GetData\"><d id=\"DeviceID\"/></Group>");
  const net::ReadRequest refused = Read(ovpcOnly, net::kIpVersion6);
  EXPECT_EQ(refused.function, net::kUndefinedFunctionError);
  EXPECT_EQ(refused.requests, nullptr);
  // The status function is chosen by GetStatus within the id, here with a letter on either side of
  // it.
  EXPECT_EQ(Read(Request("GetData", "<Group id=\"xGetStatusy\"/>")).function, net::kStatusFunction);
  EXPECT_EQ(Read(Request("GetData", "<Group id=\"GetData9\"/>")).function, net::kTableFunction);
  // A group without values names no packet, so the name stays as Read cleared it.
  EXPECT_EQ(packet_, "");
}

TEST_F(FunctionTable, MalformedDocuments) {
  // In turn: an element left open, a root without DataInfo, a group without an id, and a value
  // that stands outside a group. They share one error.
  for (const std::string& document : {std::string("<GetData>"), std::string("<GetData/>"),
                                      Request("GetData", "<Group/>"), Request("GetData", "<d id=\"x\"/>")}) {
    EXPECT_EQ(Read(document).function, net::kXmlFormError) << document;
  }
}

// In a direct request the group's id is a list of key=value pairs and its text is the value to
// set. The function name is put together from the kind of access and a marker for the form of the
// reply.
TEST_F(FunctionTable, DirectRequestsKeepGroupTextWhole) {
  const net::ReadRequest read =
      Read(Request("SetData",
                   "<Group id=\"access=MIB;oid=1.3.6.1.2.1.1.5.0;type=OCTETSTRING;rtype=SetRequest;\">a=b;oid=9</Group>"
                   "<Group id=\"access=MIB;oid=1.3.6.1.2.1.1.6.0;type=INTEGER;rtype=GetRequest;\"/>"));
  EXPECT_EQ(read.function, std::string(net::kSnmpFunction) + net::kReturnNormalMarker);
  EXPECT_EQ(packet_, "SNMPv1.Default");
  ASSERT_EQ(read.accesses->size(), 2u);
  const CAccessData& first = *read.accesses->front();
  EXPECT_EQ(first.oid, "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(first.rtype, "SetRequest");
  // The text holds a semicolon and an oid of its own; it stays one value and leaves the oid from
  // the id untouched.
  EXPECT_STREQ(first.value.GetString(), "a=b;oid=9");
  EXPECT_EQ(read.accesses->back()->oid, "1.3.6.1.2.1.1.6.0");

  // The attribute recvtype="mime" changes just the marker at the end of the function name.
  const std::string local = "<Group id=\"access=LOCAL;command=TqGetStatus;\" recvtype=\"mime\"/>";
  EXPECT_EQ(Read(Request("GetData", local)).function, std::string(net::kLocalStatusFunction) + net::kReturnMimeMarker);
  EXPECT_EQ(Read(Request("GetData", "<Group id=\"oid=1;access=WHAT;\"/>")).function, net::kUnknownFunction);
}

// A value that is not one whole text is refused: the model would keep only its first piece, or nothing of a CDATA
// section. Blank text and comments between nested groups cut nothing.
TEST_F(FunctionTable, DirectRequestsRefuseAValueInPieces) {
  // The group is left open here, so each case adds its content and closes it.
  const std::string set = "<Group id=\"access=MIB;oid=1.3.6.1.2.1.1.5.0;type=OCTETSTRING;rtype=SetRequest;\">";
  const struct {
    std::string groups;
    const char* value;  // Null: refused.
  } cases[] = {
      {set + "AAAAAZZZZZ</Group>", "AAAAAZZZZZ"},
      {set + "<![CDATA[AAAAA]]></Group>", nullptr},
      {set + "AAAAA<![CDATA[ZZZZZ]]></Group>", nullptr},
      {set + "AAAAA<!-- c -->ZZZZZ</Group>", nullptr},
      {set + "AAAAA<?x y?>ZZZZZ</Group>", nullptr},
      {set + "<!-- c -->AAAAA</Group>", nullptr},
      {set + "\n  <!-- c -->\n  <Group id=\"access=MIB;oid=1.3.6.1.2.1.1.6.0;type=OCTETSTRING;rtype=SetRequest;\">A"
             "<![CDATA[B]]></Group>\n</Group>",
       nullptr},
      {set + "\n  <!-- c -->\n  <Group id=\"access=MIB;oid=1.3.6.1.2.1.1.6.0;type=OCTETSTRING;rtype=SetRequest;\">"
             "AB</Group>\n</Group>",
       ""},
      // The layout between a group's child groups is no value: the outer record has none, the inner its own.
      {set + "\n  <Group id=\"access=MIB;oid=1.3.6.1.2.1.1.6.0;type=OCTETSTRING;rtype=SetRequest;\">AB</Group>\n"
             "</Group>",
       ""},
  };
  for (const auto& c : cases) {
    const net::ReadRequest read = Read(Request("SetData", c.groups));
    // In the refused cases one cut value is enough to refuse the whole document, even when it sits
    // in the inner group and the outer one is well formed.
    if (!c.value) {
      EXPECT_EQ(read.function, net::kXmlFormError) << c.groups;
      continue;
    }
    EXPECT_EQ(read.function, std::string(net::kSnmpFunction) + net::kReturnNormalMarker) << c.groups;
    ASSERT_TRUE(read.accesses && !read.accesses->empty()) << c.groups;
    // An empty value is none at all.
    const COVVariant& value = read.accesses->front()->value;
    // Tests the first character: an empty expected string marks the cases with a nested group.
    if (*c.value) {
      EXPECT_STREQ(value.GetString(), c.value) << c.groups;
    } else {
      EXPECT_EQ(value.GetValueType(), OV_VALUE_TYPE_EMPTY) << c.groups;
      // The outer group's record comes first and the inner one second, so front() has no value and
      // back() holds AB.
      ASSERT_EQ(read.accesses->size(), 2u) << c.groups;
      EXPECT_STREQ(read.accesses->back()->value.GetString(), "AB") << c.groups;
    }
  }
}

TEST_F(FunctionTable, MimeFormTakesItemsAndRefusesMissingOnes) {
  COVMIMEUtil items;
  // The length, 17, covers the characters of the oid without a closing zero.
  items.Add("o", "1.3.6.1.2.1.1.5.0", 17);
  // The zero byte in the middle shows that the value is carried by its length: read as a C string
  // it would end after one byte, and the checks for length 3 and a last byte of 2 would fail.
  items.Add("v", "\x01\x00\x02", 3);
  char* mime = nullptr;
  int length = 0;
  ASSERT_EQ(items.Encode(&mime, &length), 0);
  // Puts the XML and the encoded items into one text, as a request in MIME form arrives. It reads
  // mime by reference, so that buffer may be deleted only after the last call.
  const auto joined = [&](const std::string& xml) {
    char* buffer = nullptr;
    int size = 0;
    EXPECT_EQ(items.JoinData(xml.c_str(), mime, &buffer, &size), 0);
    std::string text(buffer);
    items.DeleteBuffer(&buffer);
    return text;
  };
  // With mimeid in place of id, oid=o and value=v are names of MIME items, and the record receives
  // the items' contents.
  const net::ReadRequest read = Read(
      joined(Request("SetData", "<Group mimeid=\"access=MIB;oid=o;type=OCTETSTRING;rtype=SetRequest;value=v;\"/>")));
  EXPECT_EQ(read.function, std::string(net::kSnmpFunction) + net::kWithMimeMarker);
  ASSERT_EQ(read.accesses->size(), 1u);
  EXPECT_EQ(read.accesses->front()->oid, "1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(read.accesses->front()->value.GetLength(), 3);
  EXPECT_EQ(read.accesses->front()->value.GetByteArray()[2], 2);

  // No item is called x, so the request fails as a whole and hands out no records, although oid=o
  // could be resolved.
  const net::ReadRequest missing =
      Read(joined(Request("SetData", "<Group mimeid=\"access=MIB;oid=o;type=INTEGER;rtype=SetRequest;value=x;\"/>")));
  EXPECT_EQ(missing.function, net::kMimeItemError);
  EXPECT_EQ(missing.accesses, nullptr);
  // The rule about values in pieces holds for this form too: the CDATA section is refused as a
  // form error, even though an item v exists.
  const net::ReadRequest cut = Read(joined(Request(
      "SetData", "<Group mimeid=\"access=MIB;oid=o;type=OCTETSTRING;rtype=SetRequest;\"><![CDATA[v]]></Group>")));
  EXPECT_EQ(cut.function, net::kXmlFormError);
  EXPECT_EQ(cut.accesses, nullptr);
  items.DeleteBuffer(&mime);
}

}  // namespace
