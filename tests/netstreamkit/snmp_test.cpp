// SNMP through NetStreamKit's exported functions against Debian's snmpd, on the loopback of a network namespace of
// the test's own: over IPv6 the agent alone answers; over IPv4 a device must first answer OVPC on port 3289.
#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <optional>

#include "sim/netdevice/api/net_device.h"
#include "tests/netstreamkit/kit.h"
#include "tests/support/api/network.h"

namespace {

using namespace kit_test;
using testing::HasSubstr;

const std::string kName = "1.3.6.1.2.1.25.3.2.1.3.1";
const std::string kText = kEnterprise + ".9.1.0";
const std::string kCounter = kEnterprise + ".9.2.0";
const std::string kSupport = kEnterprise + ".1.1.3.1.1.44.1";
// Two objects whose OIDs differ only by a trailing digit.
const std::string kOne = kEnterprise + ".9.3.1", kTen = kEnterprise + ".9.3.10";

struct Case {
  std::string address;    // As the client names the device.
  std::string agentHost;  // As snmpget names it.
  bool ovpcDevice;        // Whether a simulated device answers OVPC beside the agent.
};

class Agent : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    agent_ = new test::SnmpAgent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER) + "override ." + kOne +
                                 " octet_str \"one\"\noverride ." + kTen + " octet_str \"ten\"\n");
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }

  void SetUp() override {
    if (GetParam().ovpcDevice) device_.emplace();
    vh_ = stream_.Open(GetParam().address, "<DeviceHandleSetting><TimeOut>3000</TimeOut></DeviceHandleSetting>");
    ASSERT_GT(vh_, 0) << "OVCreateDeviceHandle on " << GetParam().address;
  }

  Stream::Reply Get(const std::string& oid, const std::string& type, bool mime = false) const {
    return stream_.Exchange(vh_, DirectRequest({{oid, type, "GetRequest", ""}}, mime));
  }

  static std::string Hex(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) text += "0123456789abcdef"[c >> 4], text += "0123456789abcdef"[c & 15];
    return text;
  }

  static test::SnmpAgent* agent_;
  std::optional<sim::NetDeviceHost> device_;
  Stream stream_;
  std::intptr_t vh_ = 0;
};

test::SnmpAgent* Agent::agent_ = nullptr;

TEST_P(Agent, TheDeviceIsNamedFromTheAgent) {
  const std::string capability = stream_.Capability(vh_);
  EXPECT_EQ(ElementText(capability, "Device_Name"), "Scanner") << capability;
  EXPECT_THAT(ElementText(capability, "SupportProtocol"), HasSubstr("SNMP"));
  if (GetParam().ovpcDevice) {
    EXPECT_THAT(ElementText(capability, "SupportProtocol"), HasSubstr("OVPC"));
    EXPECT_EQ(ElementText(capability, "MAC_Address"), "02004F4C5601");
  }
}

TEST_P(Agent, GetsGetsNextAndSets) {
  const Stream::Reply name = Get(kName, "OCTETSTRING");
  ASSERT_EQ(name.result, 0) << name.text;
  EXPECT_TRUE(name.released);
  EXPECT_EQ(ElementText(name.text, "Result"), "0");
  std::vector<Element> groups = Elements(name.text, "Group");
  ASSERT_EQ(groups.size(), 1u) << name.text;
  EXPECT_EQ(groups[0].attributes["id"], kName);
  EXPECT_EQ(groups[0].attributes["tag"], "04");
  EXPECT_EQ(groups[0].attributes["length"], "0000000c");
  EXPECT_EQ(groups[0].text, "Test Scanner");

  // The next object after the column is its first row, and the reply names the row.
  const Stream::Reply next =
      stream_.Exchange(vh_, DirectRequest({{"1.3.6.1.2.1.25.3.2.1.3", "OCTETSTRING", "GetNextRequest", ""}}));
  ASSERT_EQ(next.result, 0) << next.text;
  groups = Elements(next.text, "Group");
  ASSERT_EQ(groups.size(), 1u) << next.text;
  EXPECT_EQ(groups[0].attributes["id"], kName);
  EXPECT_EQ(groups[0].text, "Test Scanner");

  // A value holding the request text's own separators is written whole.
  const std::string value = GetParam().address + " a=b; c";
  const Stream::Reply set = stream_.Exchange(vh_, DirectRequest({{kText, "OCTETSTRING", "SetRequest", value}}));
  ASSERT_EQ(set.result, 0) << set.text;
  EXPECT_EQ(ElementText(set.text, "Result"), "0") << set.text;
  EXPECT_THAT(test::SnmpAgent::Get(kText, GetParam().agentHost), HasSubstr('"' + value + '"'));
}

TEST_P(Agent, EachObjectGetsItsOwnValueEvenWhenOneOidBeginsAnother) {
  const Stream::Reply reply =
      stream_.Exchange(vh_, DirectRequest({{kTen, "OCTETSTRING", "GetRequest", ""}, {kOne, "OCTETSTRING", "", ""}}));
  ASSERT_EQ(reply.result, 0) << reply.text;
  const std::vector<Element> groups = Elements(reply.text, "Group");
  ASSERT_EQ(groups.size(), 2u) << reply.text;
  EXPECT_EQ(groups[0].text, "ten");
  EXPECT_EQ(groups[1].text, "one") << reply.text;
}

TEST_P(Agent, NumbersComeAsMimeItemsLeastSignificantByteFirst) {
  const Stream::Reply support = Get(kSupport, "INTEGER", true);
  ASSERT_EQ(support.result, 0) << support.text;
  std::vector<Element> groups = Elements(support.text, "Group");
  ASSERT_EQ(groups.size(), 1u) << support.text;
  EXPECT_EQ(groups[0].attributes["tag"], "02");
  std::map<std::string, std::string> items = MimeItems(support.text);
  EXPECT_EQ(items[groups[0].attributes["mimeid"]], kSupport);
  EXPECT_EQ(Hex(items[groups[0].text]), "08");

  // 4000000000 needs a leading zero byte in BER: five bytes on the wire, four in the item.
  const Stream::Reply counter = Get(kCounter, "COUNTER", true);
  ASSERT_EQ(counter.result, 0) << counter.text;
  groups = Elements(counter.text, "Group");
  ASSERT_EQ(groups.size(), 1u) << counter.text;
  EXPECT_EQ(groups[0].attributes["tag"], "41");
  items = MimeItems(counter.text);
  EXPECT_EQ(items[groups[0].attributes["mimeid"]], kCounter);
  EXPECT_EQ(Hex(items[groups[0].text]), "00286bee") << counter.text;
}

// The object after a leaf does not lie below it: .9.3.1 is followed by .9.3.10, and that by the next table.
TEST_P(Agent, GetNextPastALeafNamesTheObjectThatFollows) {
  const Stream::Reply next = stream_.Exchange(
      vh_, DirectRequest({{kOne, "OCTETSTRING", "GetNextRequest", ""}, {kTen, "OCTETSTRING", "", ""}}));
  ASSERT_EQ(next.result, 0) << next.text;
  const std::vector<Element> groups = Elements(next.text, "Group");
  ASSERT_EQ(groups.size(), 2u) << next.text;
  EXPECT_EQ(groups[0].attributes.at("id"), kTen);
  EXPECT_EQ(groups[0].text, "ten");
  EXPECT_NE(groups[1].attributes.at("id"), "");
  EXPECT_NE(groups[1].attributes.at("id"), kTen) << next.text;
}

// A request in MIME form names items for its OID and value. One that names an item the text lacks writes nothing.
TEST_P(Agent, ASetInMimeFormWritesItsItemAndRefusesAMissingOne) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SetData><DataInfo><Data>"
      "<Group mimeid=\"access=MIB;oid=ID-1;type=OCTETSTRING;rtype=SetRequest;\">ID-2</Group>"
      "</Data></DataInfo></SetData>";
  const std::string value = "mime " + GetParam().address;
  const Stream::Reply set = stream_.Exchange(vh_, JoinedWithItems(xml, {{"ID-1", kText}, {"ID-2", value}}));
  ASSERT_EQ(set.result, 0) << set.text;
  std::vector<Element> groups = Elements(set.text, "Group");
  ASSERT_EQ(groups.size(), 1u) << set.text;
  EXPECT_EQ(MimeItems(set.text)[groups[0].attributes["mimeid"]], kText);  // The reply is in MIME form too.
  EXPECT_THAT(test::SnmpAgent::Get(kText, GetParam().agentHost), HasSubstr('"' + value + '"'));

  EXPECT_EQ(stream_.Exchange(vh_, JoinedWithItems(xml, {{"ID-1", kText}})).result, -12);
  EXPECT_THAT(test::SnmpAgent::Get(kText, GetParam().agentHost), HasSubstr('"' + value + '"'));
}

// A reply that does not fit the caller's buffer waits for a larger one, and a callback is handed the reply.
TEST_P(Agent, AReplyWaitsForABufferLargeEnough) {
  const Kit& kit = Kit::Get();
  std::string request = DirectRequest({{kName, "OCTETSTRING", "GetRequest", ""}});
  ASSERT_EQ(kit.OVSendStream(stream_.Get(), vh_, request.data()), 0);
  char small[16];
  char* target = small;
  EXPECT_EQ(kit.OVRecvStream(stream_.Get(), vh_, &target, sizeof small, nullptr), -13);
  const int size = kit.OVGetRecvDataSize(stream_.Get(), vh_);
  ASSERT_GT(size, static_cast<int>(sizeof small));
  std::vector<char> large(size + 1);
  target = large.data();
  ASSERT_EQ(kit.OVRecvStream(stream_.Get(), vh_, &target, large.size(), nullptr), 0);
  EXPECT_EQ(target, large.data());  // Copied, not handed over.
  EXPECT_THAT(std::string(large.data(), size), HasSubstr(">Test Scanner</Group>"));
  EXPECT_EQ(kit.OVGetRecvDataSize(stream_.Get(), vh_), 0);  // Handed out: the handle holds nothing more.

  // With a callback, the reply reaches the callback; the handle keeps it until it is given back.
  static std::atomic<int> result{1};
  static std::string heard;
  static char* reply = nullptr;
  result = 1;
  ASSERT_EQ(kit.OVSendRecvStream(stream_.Get(), vh_, request.data(), &reply,
                                 [](std::intptr_t, char* data, std::int32_t code) {
                                   heard = data ? data : "";
                                   result = code;
                                 }),
            0);
  ASSERT_TRUE(test::WaitFor([] { return result != 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(result, 0);
  EXPECT_THAT(heard, HasSubstr(">Test Scanner</Group>"));
}

INSTANTIATE_TEST_SUITE_P(Families, Agent,
                         testing::Values(Case{"::1", "[::1]", false}, Case{"127.0.0.1", "127.0.0.1", true}),
                         [](const auto& info) { return info.param.ovpcDevice ? "IPv4" : "IPv6"; });

// Over IPv4 a device that does not answer OVPC is not known to be a scanner, so it is never asked over SNMP.
TEST(AgentAlone, OverIpv4WithoutOvpcEveryRequestIsRefused) {
  test::EnterPrivateNetwork();
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const Stream stream;
  const std::intptr_t vh =
      stream.Open("127.0.0.1", "<DeviceHandleSetting><TimeOut>500</TimeOut></DeviceHandleSetting>");
  ASSERT_GT(vh, 0);
  EXPECT_EQ(stream.Exchange(vh, DirectRequest({{kName, "OCTETSTRING", "GetRequest", ""}})).result, -12);
  EXPECT_EQ(ElementText(stream.Capability(vh), "Device_Name"), "");
}

}  // namespace

namespace {

// A handle's protocols decide what it may send: a direct request needs SNMP among them, and is refused with -12
// while only OVPC is.
TEST(HandleProtocols, ADirectRequestNeedsSnmpAmongTheHandlesProtocols) {
  test::EnterPrivateNetwork();
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const sim::NetDeviceHost device;
  const Stream stream;
  const std::intptr_t vh =
      stream.Open("127.0.0.1", "<DeviceHandleSetting><TimeOut>3000</TimeOut></DeviceHandleSetting>");
  ASSERT_GT(vh, 0);
  const auto use = [&](const std::string& protocols) {
    std::string setting =
        "<DeviceHandleSetting><Route>IP</Route><UseProtocol>" + protocols + "</UseProtocol></DeviceHandleSetting>";
    return Kit::Get().OVSetDeviceHandleSetting(stream.Get(), vh, setting.data());
  };
  const std::string direct = DirectRequest({{kName, "OCTETSTRING", "GetRequest", ""}});
  ASSERT_EQ(use("OVPC"), 0);
  EXPECT_EQ(stream.Exchange(vh, direct).result, -12);
  const Stream::Reply table = stream.Exchange(vh, TableRequest({"NICName"}));
  EXPECT_EQ(table.result, 0) << table.text;
  ASSERT_EQ(use("SNMP;OVPC"), 0);
  EXPECT_EQ(stream.Exchange(vh, direct).result, 0);
  EXPECT_EQ(use("SLP"), -12);  // The device was not found by SLP.
}

}  // namespace
