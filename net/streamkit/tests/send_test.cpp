// Requests through the stream object to an SNMP agent and a simulated OVPC device, inside a network namespace of the
// test's own: device handles by address, direct get, get-next and set, reply documents, and the receive functions.
#include <gtest/gtest.h>
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/library/snmp_impl.h>
#include <net-snmp/net-snmp-includes.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/pxp_parser.h"
#include "net/base/api/xml_text.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/mime/mime_utility.h"
#include "net/streamkit/send/output_stream.h"
#include "net/streamkit/stream/stream_api.h"
#include "net/streamkit/tests/snmp_answerer.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using streamkit_test::Enterprise;
using streamkit_test::MibValue;
using streamkit_test::SnmpAnswerer;

const std::string kName = "1.3.6.1.2.1.25.3.2.1.3";
const std::string kSupport = Enterprise() + ".1.1.3.1.1.44";

// Short waits: one try of 3 s. The agent answers at once, but on a loaded machine it was seen to miss 400 ms;
// only the cases of a silent agent sit the wait out.
constexpr const char* kQuick =
    "<DeviceHandleSetting><TimeOut>3000</TimeOut><Retry>0</Retry><RetryInterval>400</RetryInterval>"
    "</DeviceHandleSetting>";

std::string Direct(const std::string& rtype, const std::string& oid, const std::string& type,
                   const std::string& recvtype = "", const std::string& value = "") {
  std::string text =
      "<GetData><DataInfo><Data><Group id=\"access=MIB;oid=" + oid + ";type=" + type + ";rtype=" + rtype + ";\"";
  if (!recvtype.empty()) text += " recvtype=\"" + recvtype + "\"";
  return text + ">" + value + "</Group></Data></DataInfo></GetData>";
}

// The text between `<Group` and its end, for one group of the reply.
std::string GroupOf(const std::string& reply, std::size_t which = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= which; ++i) {
    at = reply.find("<Group", at + (i ? 1 : 0));
    if (at == std::string::npos) return "";
  }
  return reply.substr(at, reply.find("</Group>", at) - at);
}

class Send : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override {
    ASSERT_EQ(stream_.Initialize(nullptr), 0);
    agent_ = std::make_unique<SnmpAnswerer>();
    agent_->Set(kSupport + ".1", {0x02, "\x08"});
    agent_->Set(kName + ".1", {0x04, "Test Scanner"});
    agent_->Set(Enterprise() + ".9.1.0", {0x04, "old", true});
    agent_->Set(Enterprise() + ".9.2.0", {0x41, std::string("\xEE\x6B\x28\x00", 4)});
    agent_->Set(Enterprise() + ".9.3.0", {0x42, std::string("\x00\xEE\x6B\x28\x00", 5)});
    agent_->Set(Enterprise() + ".9.5.1", {0x04, "one"});
    agent_->Set(Enterprise() + ".9.5.10", {0x04, "ten"});
    agent_->Set(Enterprise() + ".9.6.0", {0x02, "\x01\x2C", true});
  }
  void TearDown() override {
    EXPECT_EQ(stream_.Terminate(), 0);
    agent_.reset();
  }

  std::intptr_t Open(const char* address) {
    const std::intptr_t vh = stream_.CreateDeviceHandle(address, kQuick);
    EXPECT_GT(vh, 0);
    return vh;
  }

  // One request and its reply through the handle's own buffer.
  int Exchange(std::intptr_t vh, const std::string& request, std::string& reply) {
    char* buffer = nullptr;
    const int result = stream_.SendRecvStream(vh, request.c_str(), &buffer, nullptr);
    reply = buffer ? buffer : "";
    if (buffer) {
      EXPECT_EQ(stream_.DeleteBuffer(vh, &buffer), 0);
    }
    EXPECT_EQ(buffer, nullptr);
    return result;
  }

  COVStreamAPI stream_;
  std::unique_ptr<SnmpAnswerer> agent_;
};

TEST_F(Send, AHandleOnTheIPv6LoopbackLearnsItsNameOverSnmp) {
  const std::intptr_t vh = Open("::1");
  char* capability = nullptr;
  ASSERT_TRUE(stream_.GetDeviceCapability(vh, &capability));
  const std::string text = capability;
  EXPECT_NE(text.find("<Device_Name>Scanner</Device_Name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<SupportProtocol>SNMP</SupportProtocol>"), std::string::npos) << text;
  EXPECT_EQ(stream_.DeleteBuffer(vh, &capability), 0);
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), -11);
  EXPECT_EQ(stream_.CreateDeviceHandle("no address", nullptr), -16);

  // The settings given with the address keep the number rules: a Retry of -1 leaves the default.
  const std::intptr_t bounded = stream_.CreateDeviceHandle(
      "[::1]",
      "<DeviceHandleSetting><TimeOut>400</TimeOut><Retry>-1</Retry><RetryInterval>0</RetryInterval>"
      "</DeviceHandleSetting>");
  ASSERT_GT(bounded, 0);
  char* settings = nullptr;
  ASSERT_EQ(stream_.GetDeviceHandleSetting(bounded, &settings), 0);
  const std::string read = settings;
  EXPECT_NE(read.find("<Retry>1</Retry>"), std::string::npos) << read;
  EXPECT_NE(read.find("<RetryInterval>10000</RetryInterval>"), std::string::npos) << read;
  EXPECT_NE(read.find("<TimeOut>400</TimeOut>"), std::string::npos) << read;
  EXPECT_EQ(stream_.CreateDeviceHandle("::1", "<DeviceHandleSetting>"), -12);
}

TEST_F(Send, TheCapabilityDocumentIsUtf8WhateverTheDeviceSends) {
  // A printer whose name and device id hold bytes that are no UTF-8, or an INTEGER for the id.
  const std::string printer = Enterprise() + ".1.2.2.1.1.1";
  agent_->Set(kSupport + ".1", {0x02, "\x02"});
  struct Case {
    MibValue name, id;
    const char* wantName;
    const char* wantId;
  };
  const Case cases[] = {
      {{0x04, "Printer \xFF\xFE"}, {0x02, "\x30\xFF\xFE"}, "Printer \uFFFD\uFFFD", "0\uFFFD\uFFFD"},
      {{0x04, "\xFF\xFEP\x00r"},
       {0x04, "MFG:Olvex;\xC0\xAF;\xED\xA0\x80"},
       "\uFFFD\uFFFDP",
       "MFG:Olvex;\uFFFD\uFFFD;\uFFFD\uFFFD\uFFFD"},
      {{0x04, "Caf\xC3\xA9"}, {0x04, "MDL:\xE2\x82\xAC"}, "Caf\u00E9", "MDL:\u20AC"},
  };
  for (const Case& c : cases) {
    agent_->Set(printer + ".2.1", c.name);
    agent_->Set(printer + ".1.1", c.id);
    const std::intptr_t vh = Open("::1");
    char* capability = nullptr;
    ASSERT_TRUE(stream_.GetDeviceCapability(vh, &capability));
    const std::string text = capability;
    EXPECT_EQ(net::XmlCharacters(text), text) << text;
    EXPECT_NE(text.find(std::string("<Device_Name>") + c.wantName + "</Device_Name>"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("<Device_ID>") + c.wantId + "</Device_ID>"), std::string::npos) << text;
    EXPECT_EQ(stream_.DeleteBuffer(vh, &capability), 0);
    EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
  }
}

// The device's kinds are 32 bits in an INTEGER: with the top bit set the agent writes them as a negative number,
// and some agents write them unsigned in five bytes. Either way they are the same kinds.
TEST_F(Send, TheKindsOfADeviceAreItsThirtyTwoBitsHoweverTheyAreSigned) {
  const std::string printer = Enterprise() + ".1.2.2.1.1.1";
  agent_->Set(printer + ".2.1", {0x04, "Wide Printer"});
  agent_->Set(printer + ".1.1", {0x04, "MDL:Wide"});
  for (const std::string& kinds : {std::string("\x80\x00\x00\x02", 4), std::string("\x00\x80\x00\x00\x02", 5)}) {
    agent_->Set(kSupport + ".1", {0x02, kinds});
    const std::intptr_t vh = Open("::1");
    char* capability = nullptr;
    ASSERT_TRUE(stream_.GetDeviceCapability(vh, &capability));
    const std::string text = capability;
    EXPECT_NE(text.find("<Device_Name>Wide Printer</Device_Name>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Device_ID>MDL:Wide</Device_ID>"), std::string::npos) << text;
    EXPECT_EQ(stream_.DeleteBuffer(vh, &capability), 0);
    EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
  }
  // More than 32 bits are no kinds.
  agent_->Set(kSupport + ".1", {0x02, std::string("\x01\x00\x00\x00\x02", 5)});
  const std::intptr_t vh = Open("::1");
  char* capability = nullptr;
  ASSERT_TRUE(stream_.GetDeviceCapability(vh, &capability));
  EXPECT_EQ(std::string(capability).find("Wide Printer"), std::string::npos) << capability;
  EXPECT_EQ(stream_.DeleteBuffer(vh, &capability), 0);
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
}

// A name is the object asked for or one below it, by whole arcs: an object whose OID merely holds the name's as text
// (after .1.2 comes .1.20 when nothing lies below .1.2) is another object.
TEST_F(Send, ADevicesNamesAreTheObjectsAskedForNotOthersThatHoldTheirDigits) {
  const std::string printer = Enterprise() + ".1.2.2.1.1.1";
  agent_->Set(kSupport + ".1", {0x02, "\x02"});
  agent_->Set(printer + ".20.1", {0x04, "Not A Name"});
  const std::intptr_t vh = Open("::1");
  char* capability = nullptr;
  ASSERT_TRUE(stream_.GetDeviceCapability(vh, &capability));
  const std::string text = capability;
  EXPECT_EQ(text.find("Not A Name"), std::string::npos) << text;
  EXPECT_EQ(stream_.DeleteBuffer(vh, &capability), 0);
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);

  agent_->Set(printer + ".2.1", {0x04, "Wide Printer"});
  const std::intptr_t named = Open("::1");
  ASSERT_TRUE(stream_.GetDeviceCapability(named, &capability));
  EXPECT_NE(std::string(capability).find("<Device_Name>Wide Printer</Device_Name>"), std::string::npos) << capability;
  EXPECT_EQ(stream_.DeleteBuffer(named, &capability), 0);
  EXPECT_EQ(stream_.DeleteDeviceHandle(named), 0);
}

TEST_F(Send, DirectGetGetNextAndSet) {
  const std::intptr_t vh = Open("::1");
  std::string reply;
  ASSERT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), 0);
  EXPECT_NE(reply.find("<GetDataResponse>"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<Result>0</Result>"), std::string::npos) << reply;
  const std::string group = GroupOf(reply);
  EXPECT_NE(group.find("id=\"" + kName + ".1\""), std::string::npos) << reply;
  EXPECT_NE(group.find("tag=\"04\""), std::string::npos) << reply;
  EXPECT_NE(group.find("length=\"0000000c\""), std::string::npos) << reply;
  EXPECT_NE(group.find(">Test Scanner"), std::string::npos) << reply;
  EXPECT_EQ(stream_.GetRecvStatus(vh), 0);  // Taken, and so reset.

  // Get-next names the object that the device returned.
  ASSERT_EQ(Exchange(vh, Direct("GetNextRequest", kName, "OCTETSTRING"), reply), 0);
  EXPECT_NE(GroupOf(reply).find("id=\"" + kName + ".1\""), std::string::npos) << reply;

  const std::string writable = Enterprise() + ".9.1.0";
  ASSERT_EQ(Exchange(vh,
                     "<SetData><DataInfo><Data><Group id=\"access=MIB;oid=" + writable +
                         ";type=OCTETSTRING;rtype=SetRequest;\">new=value;x</Group></Data></DataInfo></SetData>",
                     reply),
            0);
  EXPECT_NE(reply.find("<SetDataResponse>"), std::string::npos) << reply;
  EXPECT_EQ(agent_->Get(writable).bytes, "new=value;x");
  ASSERT_EQ(Exchange(vh, Direct("SetRequest", Enterprise() + ".9.6.0", "INTEGER", "", "8"), reply), 0);
  EXPECT_EQ(agent_->Get(Enterprise() + ".9.6.0").bytes, "\x08");

  // An error of the agent is a reply like any other.
  ASSERT_EQ(Exchange(vh, Direct("GetRequest", Enterprise() + ".9.9.9", "INTEGER"), reply), 0);
  EXPECT_NE(reply.find("<Result>2</Result>"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<ResultEx>1</ResultEx>"), std::string::npos) << reply;

  // A table request names an SNMP request of the definitions, and its value by the request's alias.
  ASSERT_EQ(Exchange(vh,
                     "<GetData><DataInfo><Data><Group id=\"GetData\"><d id=\"hrDeviceName\"/></Group></Data>"
                     "</DataInfo></GetData>",
                     reply),
            0);
  EXPECT_NE(reply.find("<d id=\"hrDeviceName\">Test Scanner</d>"), std::string::npos) << reply;
}

// A value longer than one piece of the request's parser reaches the device whole; one past the document's bound is
// refused, and nothing is sent. The agent's answer repeats the value, and one longer than the port's 1280-byte
// datagram arrives cut and cannot be read: that is the packet layer's failure, never a success.
TEST_F(Send, ALongValueIsSetWholeOrRefused) {
  const std::intptr_t vh = Open("::1");
  const std::string writable = Enterprise() + ".9.1.0";
  const std::size_t piece = static_cast<std::size_t>(pxp::kDocumentLimits.maxTextLength);
  const struct {
    std::size_t length;
    int result;
  } cases[] = {{1000, 0},
               {piece - 1, -53},
               {piece, -53},
               {piece + 1, -53},
               {pxp::kMaxWholeText - 1, -53},
               {pxp::kMaxWholeText, -53}};
  for (const auto& c : cases) {
    const std::string value(c.length, 'v');
    std::string reply;
    EXPECT_EQ(Exchange(vh, Direct("SetRequest", writable, "OCTETSTRING", "", value), reply), c.result) << c.length;
    EXPECT_EQ(agent_->Get(writable).bytes.size(), c.length);
    EXPECT_EQ(agent_->Get(writable).bytes, value) << c.length;
  }
  agent_->Set(writable, {0x04, "old", true});
  const int before = agent_->Requests();
  std::string reply;
  EXPECT_EQ(
      Exchange(vh, Direct("SetRequest", writable, "OCTETSTRING", "", std::string(pxp::kMaxWholeText + 1, 'v')), reply),
      -12);
  EXPECT_EQ(agent_->Requests(), before);
  EXPECT_EQ(agent_->Get(writable).bytes, "old");
}

// An empty value is still a value of its type; a NULL, the agent's "no such object", has none.
TEST_F(Send, AnEmptyValueKeepsItsTag) {
  agent_->Set(Enterprise() + ".9.7.0", {0x04, ""});
  const std::intptr_t vh = Open("::1");
  const struct {
    std::string oid;
    const char* tag;
  } cases[] = {{Enterprise() + ".9.7.0", "04"}, {Enterprise() + ".9.9.9", "00"}};
  for (const auto& c : cases) {
    std::string reply;
    ASSERT_EQ(Exchange(vh, Direct("GetRequest", c.oid, "OCTETSTRING"), reply), 0);
    EXPECT_NE(GroupOf(reply).find(std::string("tag=\"") + c.tag + "\""), std::string::npos) << reply;
    EXPECT_NE(GroupOf(reply).find("length=\"00000000\""), std::string::npos) << reply;
  }
}

TEST_F(Send, ObjectsMatchByWholeArcs) {
  const std::intptr_t vh = Open("::1");
  const std::string base = Enterprise() + ".9.5";
  std::string reply;
  const std::string request = "<GetData><DataInfo><Data><Group id=\"access=MIB;oid=" + base +
                              ".10;type=OCTETSTRING;rtype=GetRequest;\"/><Group id=\"access=MIB;oid=" + base +
                              ".1;type=OCTETSTRING;rtype=GetRequest;\"/></Data></DataInfo></GetData>";
  ASSERT_EQ(Exchange(vh, request, reply), 0);
  EXPECT_NE(GroupOf(reply, 0).find(">ten"), std::string::npos) << reply;
  EXPECT_NE(GroupOf(reply, 1).find(">one"), std::string::npos) << reply;
}

TEST_F(Send, NumbersInMimeFormComeLeastSignificantByteFirst) {
  const std::intptr_t vh = Open("::1");
  struct Case {
    std::string oid, type, bytes, tag;
  } cases[] = {
      {kSupport + ".1", "INTEGER", "\x08", "02"},
      {Enterprise() + ".9.6.0", "INTEGER", "\x2C\x01", "02"},
      {Enterprise() + ".9.2.0", "COUNTER", std::string("\x00\x28\x6B\xEE", 4), "41"},
      // A gauge of 2^31 or more comes in five bytes; the leading zero goes.
      {Enterprise() + ".9.3.0", "GAUGE", std::string("\x00\x28\x6B\xEE", 4), "42"},
  };
  for (const Case& c : cases) {
    std::string reply;
    ASSERT_EQ(Exchange(vh, Direct("GetRequest", c.oid, c.type, "mime"), reply), 0) << c.oid;
    const std::string group = GroupOf(reply);
    EXPECT_NE(group.find("mimeid=\"ID-1\""), std::string::npos) << reply;
    EXPECT_NE(group.find(">ID-2"), std::string::npos) << reply;
    EXPECT_NE(group.find("tag=\"" + c.tag + "\""), std::string::npos) << reply;
    COVMIMEUtil items;
    char *xml = nullptr, *mime = nullptr;
    int xmlLength = 0, mimeLength = 0;
    ASSERT_EQ(items.SplitData(reply.c_str(), &xml, &xmlLength, &mime, &mimeLength), 0);
    ASSERT_EQ(items.Decode(mime), 0) << mime;
    items.DeleteBuffer(&xml);
    items.DeleteBuffer(&mime);
    char* data = nullptr;
    int length = 0;
    ASSERT_EQ(items.GetData("ID-1", &data, &length), 0);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), c.oid);
    items.DeleteBuffer(&data);
    ASSERT_EQ(items.GetData("ID-2", &data, &length), 0);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(length)), c.bytes) << c.oid;
    items.DeleteBuffer(&data);
  }
}

// A request in MIME form: the XML text joined with the items that its attributes name.
std::string WithItems(const std::string& xml, std::initializer_list<std::pair<std::string, std::string>> list) {
  COVMIMEUtil items;
  for (const auto& [id, bytes] : list) items.Add(id.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  char *mime = nullptr, *joined = nullptr;
  int length = 0;
  EXPECT_EQ(items.Encode(&mime, &length), 0);
  EXPECT_EQ(items.JoinData(xml.c_str(), mime, &joined, &length), 0);
  std::string text = joined;
  items.DeleteBuffer(&mime);
  items.DeleteBuffer(&joined);
  return text;
}

TEST_F(Send, ARequestInMimeFormSetsThroughItems) {
  const std::intptr_t vh = Open("::1");
  const std::string oid = Enterprise() + ".9.6.0";
  const std::string set =
      "<SetData><DataInfo><Data><Group mimeid=\"access=MIB;oid=ID-1;type=INTEGER;rtype=SetRequest;value=ID-2;\"/>"
      "</Data></DataInfo></SetData>";
  std::string reply;
  ASSERT_EQ(Exchange(vh, WithItems(set, {{"ID-1", oid}, {"ID-2", std::string("\x07\x00\x00\x00", 4)}}), reply), 0);
  EXPECT_EQ(agent_->Get(oid).bytes, "\x07");
  EXPECT_NE(reply.find("mimeid=\"ID-1\""), std::string::npos) << reply;
  // An item that the request names but lacks refuses it, and nothing is sent.
  const int before = agent_->Requests();
  EXPECT_EQ(Exchange(vh, WithItems(set, {{"ID-1", oid}}), reply), -12);
  EXPECT_EQ(agent_->Requests(), before);
}

// A number goes out as its type holds it, or the request is refused and nothing is sent: no number is wrapped into
// another. A value cut by a comment, an instruction or a CDATA section is refused too, never sent as its first piece.
TEST_F(Send, AValueGoesWholeAndInItsTypesRangeOrNotAtAll) {
  const std::intptr_t vh = Open("::1");
  const std::string oid = Enterprise() + ".9.8.0";
  const std::string none = "refused";
  const struct {
    const char* type;
    std::string text, sent;
  } cases[] = {
      {"INTEGER", "-2147483648", std::string("\x80\x00\x00\x00", 4)},
      {"INTEGER", "2147483647", "\x7F\xFF\xFF\xFF"},
      {"INTEGER", "-1", "\xFF"},
      {"INTEGER", "2147483648", none},
      {"INTEGER", "-2147483649", none},
      {"INTEGER", "99999999999999999999", none},
      {"INTEGER", "+5", "\x05"},
      {"INTEGER", "+-5", none},
      {"INTEGER", "+", none},
      {"INTEGER", "1.5", none},
      {"INTEGER", " 5", none},
      {"INTEGER", "5 ", none},
      {"INTEGER", "0x10", none},
      {"INTEGER", "5abc", none},
      {"INTEGER", "", none},
      {"GAUGE", "4294967295", std::string("\x00\xFF\xFF\xFF\xFF", 5)},
      {"GAUGE", "0", std::string("\x00", 1)},
      {"GAUGE", "-5", none},
      {"GAUGE", "4294967296", none},
      {"TIMETICKS", "4294967295", std::string("\x00\xFF\xFF\xFF\xFF", 5)},
      {"TIMETICKS", "-1", none},
      {"COUNTER", "7", "\x07"},
      {"COUNTER", "-1", none},
      {"COUNTER", "18446744073709551615", none},
      {"UNSIGNED", "5", none},
      {"COUNTER64", "5", none},
      {"OCTETSTRING", "AAAAAZZZZZ", "AAAAAZZZZZ"},
      {"OCTETSTRING", "AAAAA<!-- c -->ZZZZZ", none},
      {"OCTETSTRING", "AAAAA<?x?>ZZZZZ", none},
      {"OCTETSTRING", "  <!-- c -->  ", none},
      {"OCTETSTRING", "<![CDATA[AAAAA]]>", none},
      {"INTEGER", "1<!-- c -->0", none},
  };
  for (const auto& c : cases) {
    agent_->Set(oid, {0x04, "old", true});
    const int before = agent_->Requests();
    std::string reply;
    const int result = Exchange(vh, Direct("SetRequest", oid, c.type, "", c.text), reply);
    if (c.sent == none) {
      EXPECT_EQ(result, -12) << c.type << " " << c.text;
      EXPECT_EQ(agent_->Requests(), before) << c.type << " " << c.text;
      EXPECT_EQ(agent_->Get(oid).bytes, "old") << c.type << " " << c.text;
    } else {
      EXPECT_EQ(result, 0) << c.type << " " << c.text;
      EXPECT_EQ(agent_->Get(oid).bytes, c.sent) << c.type << " " << c.text;
    }
  }
  // In MIME form a number is its bytes, least significant first, under the same ranges.
  for (const std::string& bytes : {std::string(8, '\xFF'), std::string("\x00\x00\x00\x00\x01", 5)}) {
    const std::string set =
        "<SetData><DataInfo><Data><Group mimeid=\"access=MIB;oid=ID-1;type=GAUGE;rtype=SetRequest;"
        "value=ID-2;\"/></Data></DataInfo></SetData>";
    const int before = agent_->Requests();
    std::string reply;
    EXPECT_EQ(Exchange(vh, WithItems(set, {{"ID-1", oid}, {"ID-2", bytes}}), reply), -12) << bytes.size();
    EXPECT_EQ(agent_->Requests(), before);
  }
}

// A MIME item is taken whole, as its type reads it: four bytes are a 32-bit number with the type's sign, and a text
// that names an object ends at its last byte (a terminator counted in aside), never at a zero byte inside it.
TEST_F(Send, AMimeItemGoesAsItsTypeReadsItOrNotAtAll) {
  const std::intptr_t vh = Open("::1");
  const std::string oid = Enterprise() + ".9.8.0";
  const std::string none = "refused";
  const struct {
    const char* type;
    std::string name, value, sent;
  } cases[] = {
      {"INTEGER", oid, std::string("\xFF\xFF\xFF\xFF", 4), "\xFF"},
      {"INTEGER", oid, std::string("\x00\x00\x00\x80", 4), std::string("\x80\x00\x00\x00", 4)},
      {"INTEGER", oid, std::string("\x07\x00\x00\x00", 4), "\x07"},
      {"GAUGE", oid, std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x00\xFF\xFF\xFF\xFF", 5)},
      {"COUNTER", oid, std::string("\xFF\xFF\xFF\xFF", 4), std::string("\xFF\xFF\xFF\xFF", 4)},
      {"INTEGER", oid + std::string("\0", 1), "\x05", "\x05"},
      {"INTEGER", oid + std::string("\0.7", 3), "\x05", none},
      {"OID", oid, "1.3.6.1.2.1.1.5", "1.3.6.1.2.1.1.5"},
      {"OID", oid, std::string("1.3.6.1.2\0.9", 11), none},
      {"OCTETSTRING", oid, std::string("A\0B", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : cases) {
    const std::string set = std::string("<SetData><DataInfo><Data><Group mimeid=\"access=MIB;oid=ID-1;type=") + c.type +
                            ";rtype=SetRequest;value=ID-2;\"/></Data></DataInfo></SetData>";
    agent_->Set(oid, {0x04, "old", true});
    const int before = agent_->Requests();
    std::string reply;
    const int result = Exchange(vh, WithItems(set, {{"ID-1", c.name}, {"ID-2", c.value}}), reply);
    if (c.sent == none) {
      EXPECT_EQ(result, -12) << c.type << " " << c.name.size() << " " << c.value.size();
      EXPECT_EQ(agent_->Requests(), before) << c.type;
    } else {
      EXPECT_EQ(result, 0) << c.type << " " << c.value.size();
      EXPECT_EQ(agent_->Get(oid).bytes, c.sent) << c.type << " " << c.value.size();
    }
  }
}

TEST_F(Send, AnIPv4HandleIsAskedOverOvpcFirst) {
  sim::NetDeviceHost host;
  const std::intptr_t vh = Open("127.0.0.1");
  std::string reply;
  ASSERT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), 0);
  EXPECT_NE(reply.find(">Test Scanner"), std::string::npos) << reply;
  // A table request for an OVPC field goes to port 3289.
  ASSERT_EQ(Exchange(vh,
                     "<GetData><DataInfo><Data><Group id=\"GetData\"><d id=\"NICName\"/></Group></Data>"
                     "</DataInfo></GetData>",
                     reply),
            0);
  EXPECT_NE(reply.find("<d id=\"NICName\">Sim Net Card</d>"), std::string::npos) << reply;
}

TEST_F(Send, ASilentDeviceTimesOutAfterTheWholeWait) {
  const std::intptr_t vh = Open("::1");
  agent_->SetSilent(true);
  const auto start = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), -52);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2980ms);
  EXPECT_EQ(reply, "");
  // A device that answers nothing still gets its handle, knowing nothing of it, after the waits.
  const std::intptr_t silent = Open("::1");
  EXPECT_EQ(stream_.SendStream(silent, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str()), -12);
  // Retry -1 and RetryInterval 0 fall back to the handle's defaults (here those given at its creation).
  EXPECT_EQ(stream_.SetDeviceHandleSetting(vh,
                                           "<DeviceHandleSetting><Route>IP</Route><UseProtocol>SNMP</UseProtocol>"
                                           "<TimeOut>300</TimeOut><Retry>-1</Retry><RetryInterval>0</RetryInterval>"
                                           "</DeviceHandleSetting>"),
            0);
  char* settings = nullptr;
  ASSERT_EQ(stream_.GetDeviceHandleSetting(vh, &settings), 0);
  EXPECT_NE(std::string(settings).find("<Retry>0</Retry>"), std::string::npos) << settings;
  EXPECT_NE(std::string(settings).find("<RetryInterval>400</RetryInterval>"), std::string::npos) << settings;
}

TEST_F(Send, GarbageAndCancelsEndTheExchangeWithTheirCodes) {
  const std::intptr_t vh = Open("::1");
  agent_->SetGarbage(true);
  std::string reply;
  EXPECT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), -53);
  agent_->SetGarbage(false);
  agent_->SetSilent(true);
  ASSERT_EQ(stream_.SendStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str()), 0);
  EXPECT_EQ(stream_.RecvCancel(vh), 0);
  char* buffer = nullptr;
  EXPECT_EQ(stream_.RecvStream(vh, &buffer, 0, nullptr), -54);
  EXPECT_EQ(buffer, nullptr);
  // The handle works on afterwards.
  agent_->SetSilent(false);
  EXPECT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), 0);
  EXPECT_NE(reply.find("Test Scanner"), std::string::npos);
}

TEST_F(Send, TheLocalStatusServiceAsksTheDeviceAndNamesItsCommand) {
  agent_->Set(Enterprise() + ".1.2.2.1.1.1.4", {0x04, "ready"});
  const std::intptr_t vh = Open("::1");
  struct Case {
    std::string records, id, value;
  } cases[] = {
      {"access=LOCAL;command=TqGetStatus;oid=TqGetStatus;rtype=GetRequest;", "TqGetStatus", "ready"},
      {"access=LOCAL;command=ReadName;oid=" + kName + ".1;type=OCTETSTRING;rtype=GetRequest;", "ReadName",
       "Test Scanner"},
  };
  for (const Case& c : cases) {
    std::string reply;
    ASSERT_EQ(
        Exchange(vh, "<GetData><DataInfo><Data><Group id=\"" + c.records + "\"/></Data></DataInfo></GetData>", reply),
        0)
        << c.records;
    const std::string group = GroupOf(reply);
    EXPECT_NE(group.find("id=\"" + c.id + "\""), std::string::npos) << reply;
    EXPECT_NE(group.find(">" + c.value), std::string::npos) << reply;
    // Tag and length belong to the device's own objects only.
    EXPECT_EQ(group.find("tag="), std::string::npos) << reply;
  }
}

TEST_F(Send, RefusedRequestsSendNothing) {
  const std::intptr_t vh = Open("::1");
  const int before = agent_->Requests();
  std::string reply;
  EXPECT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "FLOAT"), reply), -12);
  EXPECT_EQ(Exchange(vh, Direct("SetRequest", Enterprise() + ".9.6.0", "INTEGER", "", "abc"), reply), -12);
  // Arcs that no SNMP message can carry: past 32 bits, past 64 bits, a second arc past 39.
  for (const char* oid : {"1.3.6.1.4294967296", "1.3.6.1.18446744073709551617", "1.40.1", "1.3.x.1"}) {
    EXPECT_EQ(Exchange(vh, Direct("GetRequest", oid, "INTEGER"), reply), -12) << oid;
  }
  EXPECT_EQ(Exchange(vh, Direct("SetRequest", Enterprise() + ".9.1.0", "OID", "", "1.3.18446744073709551617"), reply),
            -12);
  EXPECT_EQ(Exchange(vh, "<GetData><DataInfo><Data/></DataInfo></GetData>", reply), -12);
  // A local record that names no object has nothing to ask for.
  EXPECT_EQ(Exchange(vh,
                     "<GetData><DataInfo><Data><Group id=\"access=LOCAL;command=TqGetStatus;\"/></Data>"
                     "</DataInfo></GetData>",
                     reply),
            -12);
  EXPECT_EQ(stream_.SendStream(vh, nullptr), -16);
  EXPECT_EQ(stream_.SendStream(999, "<x/>"), -11);
  EXPECT_EQ(agent_->Requests(), before);
}

TEST_F(Send, ACopyNeedsABufferLargeEnough) {
  const std::intptr_t vh = Open("::1");
  ASSERT_EQ(stream_.SendStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str()), 0);
  char small[8];
  char* target = small;
  EXPECT_EQ(stream_.RecvStream(vh, &target, sizeof small, nullptr), -13);
  const int size = stream_.GetRecvDataSize(vh);
  ASSERT_GT(size, 8);
  EXPECT_EQ(stream_.GetRecvStatus(vh), 1);
  std::string large(static_cast<std::size_t>(size) + 1, 'x');
  target = large.data();
  EXPECT_EQ(stream_.RecvStream(vh, &target, static_cast<std::uint32_t>(large.size()), nullptr), 0);
  EXPECT_NE(large.find("Test Scanner"), std::string::npos);
  EXPECT_EQ(large.back(), '\0');
  EXPECT_EQ(stream_.GetRecvDataSize(vh), 0);
}

struct Heard {
  std::atomic<int> calls{0};
  std::atomic<int> result{1};
  std::string data;
};
Heard heard;

void Hear(std::intptr_t, char* data, std::int32_t result) {
  heard.data = data ? data : "";
  heard.result = result;
  ++heard.calls;
}

TEST_F(Send, ACallbackReceiveHearsTheReplyOrThatItWasCutOff) {
  const std::intptr_t vh = Open("::1");
  heard.calls = 0;
  char* buffer = nullptr;
  ASSERT_EQ(stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, Hear), 0);
  EXPECT_TRUE(test::WaitFor([] { return heard.calls > 0; }));
  ASSERT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.result, 0);
  EXPECT_NE(heard.data.find("Test Scanner"), std::string::npos);

  // A receive that a newer send overtakes is told so, and the late outcome of its exchange changes nothing.
  agent_->SetSilent(true);
  heard.calls = 0;
  ASSERT_EQ(stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, Hear), 0);
  agent_->SetSilent(false);
  std::string reply;
  ASSERT_EQ(Exchange(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING"), reply), 0);
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.result, -54);
  EXPECT_NE(reply.find("Test Scanner"), std::string::npos);
}

COVStreamAPI* calledBack = nullptr;

// A callback that calls into its stream, as clients do.
void HearAndAsk(std::intptr_t vh, char* data, std::int32_t result) {
  if (calledBack) calledBack->GetRecvStatus(vh);
  Hear(vh, data, result);
}

TEST_F(Send, TheStreamsEndCallsAWaitingReceiveBackFirst) {
  const std::intptr_t vh = Open("::1");
  agent_->SetSilent(true);
  heard.calls = 0;
  calledBack = &stream_;
  char* buffer = nullptr;
  ASSERT_EQ(stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, HearAndAsk),
            0);
  EXPECT_EQ(stream_.Terminate(), 0);
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.result, -54);
  calledBack = nullptr;
  ASSERT_EQ(stream_.Initialize(nullptr), 0);
}

TEST_F(Send, AStreamEndsWithoutWaitingForTheReceivesOfAnother) {
  const std::intptr_t vh = stream_.CreateDeviceHandle(
      "::1", "<DeviceHandleSetting><TimeOut>5000</TimeOut><Retry>0</Retry></DeviceHandleSetting>");
  ASSERT_GT(vh, 0);
  agent_->SetSilent(true);
  heard.calls = 0;
  char* buffer = nullptr;
  ASSERT_EQ(stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, Hear), 0);
  COVStreamAPI other;
  ASSERT_EQ(other.Initialize(nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(other.Terminate(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(heard.calls, 0);
  EXPECT_EQ(stream_.Terminate(), 0);
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.result, -54);
  ASSERT_EQ(stream_.Initialize(nullptr), 0);
}

// A wait long enough that only an ended receive calls back within a test.
constexpr const char* kSlow = "<DeviceHandleSetting><TimeOut>5000</TimeOut><Retry>0</Retry></DeviceHandleSetting>";

TEST_F(Send, EmptyingTheCollectionCallsEveryWaitingReceiveBackFirst) {
  for (const bool probe : {false, true}) {
    const std::intptr_t vh = stream_.CreateDeviceHandle("::1", kSlow);
    ASSERT_GT(vh, 0);
    agent_->SetSilent(true);
    heard.calls = 0;
    calledBack = &stream_;
    char* buffer = nullptr;
    ASSERT_EQ(
        stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, HearAndAsk), 0);
    // Once the records are gone, nothing of theirs writes to the client any more.
    if (probe) {
      ASSERT_NE(stream_.Probe([](std::intptr_t, std::intptr_t, std::int32_t, void*) {}, nullptr), nullptr);
      stream_.StopProbe();
    } else {
      stream_.GetDeviceInfoCollection()->Clean();
    }
    EXPECT_EQ(heard.calls, 1) << probe;
    EXPECT_EQ(heard.result, -54);
    EXPECT_EQ(stream_.GetRecvStatus(vh), -11);
    calledBack = nullptr;
    agent_->SetSilent(false);
  }
}

TEST_F(Send, ReceivesBegunAtOnceOnOneHandleEndEachOther) {
  const std::intptr_t vh = stream_.CreateDeviceHandle("::1", kSlow);
  ASSERT_GT(vh, 0);
  agent_->SetSilent(true);
  ASSERT_EQ(stream_.SendStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str()), 0);
  heard.calls = 0;
  int begun = 0;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ready = 0;
    std::atomic<int> started = 0;
    const auto receive = [&] {
      char* buffer = nullptr;
      ++ready;
      while (ready < 2) std::this_thread::yield();
      if (stream_.RecvStream(vh, &buffer, 0, Hear) == 0) ++started;
    };
    std::thread first(receive), second(receive);
    first.join();
    second.join();
    begun += started;
    // All but the receive that came last have been cut off and heard from.
    EXPECT_EQ(heard.calls, begun - 1) << round;
  }
  EXPECT_EQ(begun, 40);
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
  EXPECT_EQ(heard.calls, begun);
  EXPECT_EQ(heard.result, -54);
}

TEST_F(Send, ARequestEndingDuringACapabilityQueryLeavesTheHandleBusy) {
  const std::intptr_t vh = Open("::1");
  COVDeviceHandle* handle = stream_.GetDeviceInfoCollection()->Find(vh)->GetDeviceHandle();
  agent_->SetSilent(true);
  std::atomic<bool> asked = false;
  std::thread query([&] {
    handle->SetCapability(vh);
    asked = true;
  });
  while (!handle->GetLockStatus()) std::this_thread::yield();
  EXPECT_EQ(stream_.SendStream(vh, "<GetData/>"), -12);
  // The query still runs, and deleting the handle must wait for it.
  EXPECT_TRUE(asked || handle->GetLockStatus());
  query.join();
  EXPECT_FALSE(handle->GetLockStatus());
  EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
}

// Reads what a receive hands it, and keeps no more than a count: the receives of a handle that went may still call
// back while those of the next handle do.
std::atomic<std::size_t> handedBytes = 0;
void Count(std::intptr_t, char* data, std::int32_t) {
  if (data) handedBytes += std::strlen(data);
}

TEST_F(Send, HandlesGoWhileAnotherThreadStillUsesThem) {
  const std::string request = Direct("GetRequest", kName + ".1", "OCTETSTRING");
  // What every callback receive is given. A receive begun on a handle that is going is cut off, but may look at the
  // variable until it calls back, after the thread that began it has moved on: it is written never again, and
  // outlives them all.
  char* buffer = nullptr;
  for (int round = 0; round < 10; ++round) {
    const std::intptr_t vh = Open("::1");
    std::atomic<bool> go = false;
    std::thread user([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 40; ++i) {
        const int sent = stream_.SendStream(vh, request.c_str());
        EXPECT_TRUE(sent == 0 || sent == -11) << sent;
        stream_.RecvStream(vh, &buffer, 0, Count);
        stream_.GetRecvStatus(vh);
        stream_.GetRecvDataSize(vh);
        stream_.RecvCancel(vh);
      }
    });
    go = true;
    std::this_thread::sleep_for(1ms);
    // Whatever the other thread was doing with the handle, it finishes on records that are still whole.
    if (round % 2 == 0) {
      stream_.GetDeviceInfoCollection()->Clean();
    } else {
      EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
    }
    user.join();
    EXPECT_EQ(stream_.GetRecvStatus(vh), -11);
  }
  stream_.WaitReceiveThreads();
}

TEST_F(Send, HandlesGoWhileTheirExchangesRun) {
  for (int round = 0; round < 3; ++round) {
    agent_->SetSilent(false);
    const std::intptr_t vh = Open("::1");
    const std::intptr_t other = Open("::1");
    agent_->SetSilent(true);
    heard.calls = 0;
    char* buffer = nullptr;
    ASSERT_EQ(stream_.SendRecvStream(vh, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str(), &buffer, Hear), 0);
    ASSERT_EQ(stream_.SendStream(other, Direct("GetRequest", kName + ".1", "OCTETSTRING").c_str()), 0);
    EXPECT_EQ(stream_.RecvCancel(other), 0);
    EXPECT_EQ(stream_.DeleteDeviceHandle(vh), 0);
    EXPECT_EQ(stream_.DeleteDeviceHandle(other), 0);
  }
  stream_.WaitReceiveThreads();
  // Every cancelled exchange has been heard from, or is forgotten when the library stops.
  EXPECT_EQ(stream_.Terminate(), 0);
  EXPECT_EQ(net::PendingExchanges::Count(), 0u);
  ASSERT_EQ(stream_.Initialize(nullptr), 0);
}

}  // namespace

namespace {

// One variable binding as net-snmp's decoder reads it from the datagram, as an agent of that library would.
struct Seen {
  std::string oid;
  unsigned type = 0;
  std::string bytes;        // OCTET STRING
  std::int64_t number = 0;  // INTEGER, Counter, Gauge, TimeTicks
};

std::string OidText(const oid* arcs, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? "." : "") + std::to_string(arcs[i]);
  return text;
}

std::optional<std::vector<Seen>> AgentReads(const std::string& datagram) {
  std::string data = datagram;
  std::size_t length = data.size();
  u_char community[256];
  std::size_t communityLength = sizeof community;
  long version = -1;
  u_char* pdu =
      snmp_comstr_parse(reinterpret_cast<u_char*>(data.data()), &length, community, &communityLength, &version);
  if (!pdu || version != SNMP_VERSION_1) return std::nullopt;
  netsnmp_pdu* parsed = snmp_pdu_create(0);
  parsed->version = SNMP_VERSION_1;
  std::optional<std::vector<Seen>> seen;
  if (snmp_pdu_parse(parsed, pdu, &length) == 0) {
    seen.emplace();
    for (const netsnmp_variable_list* v = parsed->variables; v; v = v->next_variable) {
      Seen binding{.oid = OidText(v->name, v->name_length), .type = v->type};
      if (v->type == ASN_OCTET_STR) {
        binding.bytes.assign(reinterpret_cast<const char*>(v->val.string), v->val_len);
      } else if (v->type == ASN_INTEGER) {
        binding.number = *v->val.integer;
      } else if (v->type == ASN_COUNTER || v->type == ASN_GAUGE || v->type == ASN_TIMETICKS) {
        binding.number = static_cast<std::int64_t>(static_cast<u_long>(*v->val.integer) & 0xFFFFFFFF);
      } else if (v->type == ASN_OBJECT_ID) {
        binding.bytes = OidText(v->val.objid, v->val_len / sizeof(oid));
      }
      seen->push_back(binding);
    }
  }
  snmp_free_pdu(parsed);
  return seen;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

}  // namespace

// What a request document writes is what reaches the device: a text as its own bytes, even one that reads as a date
// or a time; a number of its type's whole range; each object by the name written. The datagram is read back by
// net-snmp's decoder, as an agent reads it.
TEST_F(Send, WhatADocumentWritesIsWhatTheDeviceReads) {
  const std::intptr_t vh = Open("::1");
  const std::string oid = Enterprise() + ".9.8.0";
  struct Case {
    std::string type, text;
    unsigned tag;
  };
  std::vector<Case> cases = {
      {"OCTETSTRING", "12:30", ASN_OCTET_STR},
      {"OCTETSTRING", "2027/01/01 10:00:00", ASN_OCTET_STR},
      {"OCTETSTRING", "2027/02/30 10:00:00", ASN_OCTET_STR},
      {"OCTETSTRING", "2027/01/01 10:00:00.250", ASN_OCTET_STR},
      {"OCTETSTRING", "2027/01/01 10:00:00+09:00", ASN_OCTET_STR},
      {"OCTETSTRING", "2027/01/01 10:00:00.250-05:30", ASN_OCTET_STR},
      {"OCTETSTRING", "Caf\xC3\xA9 & <co> \"q\" 'a'", ASN_OCTET_STR},
      {"COUNTER", "2147483648", ASN_COUNTER},
      {"COUNTER", "4294967295", ASN_COUNTER},
      {"COUNTER", "+4294967295", ASN_COUNTER},
      {"COUNTER", "0", ASN_COUNTER},
      {"GAUGE", "4294967295", ASN_GAUGE},
      {"TIMETICKS", "2147483648", ASN_TIMETICKS},
      {"INTEGER", "-2147483648", ASN_INTEGER},
      {"INTEGER", "2147483647", ASN_INTEGER},
  };
  std::mt19937 random(58);
  const auto digits = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int i = 0; i < 60; ++i) {
    // Texts in the shapes of the date and time forms, with any digits.
    const std::string date =
        digits(4) + "/" + digits(2) + "/" + digits(2) + " " + digits(2) + ":" + digits(2) + ":" + digits(2);
    const std::string shapes[] = {digits(2) + ":" + digits(2), date, date + "." + digits(3),
                                  date + (random() % 2 ? "+" : "-") + digits(2) + ":" + digits(2)};
    cases.push_back({"OCTETSTRING", shapes[i % 4], ASN_OCTET_STR});
    std::string any;
    const std::string alphabet = "0123456789:/ .+-ab&<>;=\"'";
    for (std::size_t n = random() % 32; n > 0; --n) any += alphabet[random() % alphabet.size()];
    cases.push_back({"OCTETSTRING", any, ASN_OCTET_STR});
    const std::uint32_t number = random();
    cases.push_back({"COUNTER", std::to_string(number), ASN_COUNTER});
    cases.push_back({"GAUGE", std::to_string(number), ASN_GAUGE});
    cases.push_back({"TIMETICKS", std::to_string(number), ASN_TIMETICKS});
    cases.push_back({"INTEGER", std::to_string(static_cast<std::int32_t>(number)), ASN_INTEGER});
  }
  for (const Case& c : cases) {
    agent_->Set(oid, {0x04, "old", true});
    std::string reply;
    ASSERT_EQ(Exchange(vh, Direct("SetRequest", oid, c.type, "", Escaped(c.text)), reply), 0)
        << c.type << " " << c.text;
    const auto seen = AgentReads(agent_->LastDatagram());
    ASSERT_TRUE(seen && seen->size() == 1) << c.type << " " << c.text;
    const Seen& binding = seen->front();
    EXPECT_EQ(binding.oid, oid);
    EXPECT_EQ(binding.type, c.tag) << c.type << " " << c.text;
    if (c.tag == ASN_OCTET_STR) {
      EXPECT_EQ(binding.bytes, c.text);
    } else {
      EXPECT_EQ(binding.number, std::stoll(c.text)) << c.type << " " << c.text;
    }
  }

  // A point in front of an object's name is the usual notation: the same object is asked for, and answered.
  std::string reply;
  ASSERT_EQ(Exchange(vh, Direct("GetRequest", "." + kName + ".1", "OCTETSTRING"), reply), 0);
  const auto asked = AgentReads(agent_->LastDatagram());
  ASSERT_TRUE(asked && asked->size() == 1);
  EXPECT_EQ(asked->front().oid, kName + ".1");
  EXPECT_NE(GroupOf(reply).find(">Test Scanner"), std::string::npos) << reply;
  ASSERT_EQ(Exchange(vh, Direct("SetRequest", oid, "OID", "", ".1.3.6.1.2.1.1.5"), reply), 0);
  const auto set = AgentReads(agent_->LastDatagram());
  ASSERT_TRUE(set && set->size() == 1);
  EXPECT_EQ(set->front().bytes, "1.3.6.1.2.1.1.5");

  // The layout between a group's child groups is no value: the outer object is set to nothing, the inner to its own.
  const std::string inner = Enterprise() + ".9.1.0";
  agent_->Set(inner, {0x04, "old", true});
  ASSERT_EQ(Exchange(vh,
                     "<SetData><DataInfo><Data>\n  <Group id=\"access=MIB;oid=" + oid +
                         ";type=OCTETSTRING;rtype=SetRequest;\">\n    <Group id=\"access=MIB;oid=" + inner +
                         ";type=OCTETSTRING;rtype=SetRequest;\">inner</Group>\n  </Group>\n</Data></DataInfo>"
                         "</SetData>",
                     reply),
            0);
  const auto nested = AgentReads(agent_->LastDatagram());
  ASSERT_TRUE(nested && nested->size() == 2);
  EXPECT_EQ((*nested)[0].oid, oid);
  EXPECT_EQ((*nested)[0].bytes, "");
  EXPECT_EQ((*nested)[1].oid, inner);
  EXPECT_EQ((*nested)[1].bytes, "inner");
}

// An object or OID value with an empty arc names another object than the text: it is refused, and nothing is sent.
TEST_F(Send, AnEmptyArcRefusesTheRequest) {
  const std::intptr_t vh = Open("::1");
  const int before = agent_->Requests();
  std::string reply;
  for (const std::string& name :
       std::vector<std::string>{"1.3..6.1", "1.3.6.1..", "1.3.6.1.2.1.1.5..0", kName + ".", ".." + kName}) {
    EXPECT_EQ(Exchange(vh, Direct("GetRequest", name, "OCTETSTRING"), reply), -12) << name;
    EXPECT_EQ(Exchange(vh, Direct("SetRequest", Enterprise() + ".9.1.0", "OID", "", name), reply), -12) << name;
  }
  EXPECT_EQ(agent_->Requests(), before);
}

// The settings given with a device's address are read as a handle's own settings document reads them: a time-out
// that is no number refuses both with -12, rather than leaving the default wait.
TEST_F(Send, TheSettingsGivenWithAnAddressAreReadAsTheHandlesOwn) {
  const std::intptr_t vh = Open("::1");
  for (const char* text : {" 1500", "0x5DC", "1500 ", "15.00", "", "+1500", "1500", "-1"}) {
    const std::string number = std::string("<TimeOut>") + text + "</TimeOut><Retry>0</Retry>";
    const int own = stream_.SetDeviceHandleSetting(
        vh,
        ("<DeviceHandleSetting><Route>IP</Route><UseProtocol>SNMP</UseProtocol>" + number + "</DeviceHandleSetting>")
            .c_str());
    const std::intptr_t given =
        stream_.CreateDeviceHandle("::1", ("<DeviceHandleSetting>" + number + "</DeviceHandleSetting>").c_str());
    EXPECT_EQ(own == 0, given > 0) << "\"" << text << "\" " << own << " " << given;
    EXPECT_EQ(own, given > 0 ? 0 : -12) << text;
    if (given > 0) {
      EXPECT_EQ(stream_.DeleteDeviceHandle(given), 0);
    }
  }
}
