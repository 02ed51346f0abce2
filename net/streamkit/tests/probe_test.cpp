// The discovery driver's own rules, without a network: its filters, subnets, flags and code names.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "net/packets/api/kvg.h"
#include "net/streamkit/probe/kv_probe.h"
#include "net/streamkit/probe/probe_listener.h"
#include "net/streamkit/stream/stream_api.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/network.h"

namespace {

using kvg::util::FILTER_TYPE;

// Tests discovery's rules on answers made in memory. Answer() turns a request of the library into
// a simulated device's reply and decodes it again, and the filter and MAC tests judge that packet
// together with a sender's address given as text. The other fixture tests change the probe or the
// listener that stream_ hands out and read the settings back. Google Test builds a new fixture for
// each test, so a stream's own settings do not carry over to the next one.
class Probe : public testing::Test {
 protected:
  // Nothing here should send, and should it, nothing leaves the namespace.
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  // A fatal failure here makes Google Test skip the test body, so no test runs on a stream that
  // did not initialize.
  void SetUp() override { ASSERT_EQ(stream_.Initialize(nullptr), 0); }

  // A device's answer to the library's own request, decoded as a discovery would receive it.
  static std::unique_ptr<kvg::IKVPacket> Answer(const char* request, bool slp) {
    kvg::IKVPacket* made = nullptr;
    EXPECT_EQ(kvg::CreatePacket(request, made), kvg::KVERR_SUCCESS);
    // CreatePacket hands the request back through a raw pointer, and from here on this function
    // owns it.
    const std::unique_ptr<kvg::IKVPacket> asked(made);
    std::string bytes;
    EXPECT_EQ(asked->ToBinary(bytes), kvg::KVERR_SUCCESS);
    sim::NetDevice device;
    // The tests expect this address as 0011223344AA. Its last byte has letter digits, so upper and
    // lower case can be told apart.
    device.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0xAA};
    const auto answer =
        slp ? sim::AnswerSlp(device, platform::AsBytes(bytes)) : sim::AnswerOvpc(device, platform::AsBytes(bytes));
    EXPECT_TRUE(answer.has_value());
    kvg::IKVPacket* decoded = nullptr;
    // The reply passes through its wire form instead of being assembled field by field, so the
    // tests read what the decoder made of the device's bytes.
    EXPECT_EQ(kvg::CreatePacketFromBinary(std::string(answer->begin(), answer->end()), decoded,
                                          kvg::KV_PRIVACY_MODE_NONE, nullptr),
              kvg::KVERR_SUCCESS);
    return std::unique_ptr<kvg::IKVPacket>(decoded);
  }

  COVStreamAPI stream_;
};

// An address filter ignores the sender's port, and one that is empty or no address lets the sender
// through. A MAC filter compares exactly: 0011223344AA matches the reply, 0011223344aa does not. A
// MAC filter without a reply, and a filter type outside the known ones, reject.
TEST_F(Probe, FiltersByTheSendersAddressOrTheRepliesMac) {
  const auto ovpc = Answer("OVPC.00-0000P", false);
  const auto slp = Answer("OlvexSLP.Probe", true);
  // The table borrows both packets through get(), and a null one would turn its MAC row into the
  // row without a reply.
  ASSERT_TRUE(ovpc && slp);
  const struct {
    FILTER_TYPE type;
    const char* text;
    const char* source;
    const kvg::IKVPacket* reply;
    bool accepted;
  } cases[] = {
      {FILTER_TYPE::kNone, "192.0.2.20", "192.0.2.21:3289", ovpc.get(), true},
      {FILTER_TYPE::kIpAddress, "", "192.0.2.21:3289", ovpc.get(), true},
      {FILTER_TYPE::kIpAddress, "192.0.2.20", "192.0.2.20:3289", ovpc.get(), true},
      {FILTER_TYPE::kIpAddress, "192.0.2.20", "192.0.2.21:3289", ovpc.get(), false},
      {FILTER_TYPE::kIpAddress, "fe80::b", "[fe80::b]:427", slp.get(), true},
      // A link-local sender carries its scope; a filter without one names the address on any link.
      {FILTER_TYPE::kIpAddress, "fe80::b", "[fe80::b%lo]:427", slp.get(), true},
      {FILTER_TYPE::kIpAddress, "fe80::c", "[fe80::b%lo]:427", slp.get(), false},
      {FILTER_TYPE::kIpAddress, "fe80::b%lo", "[fe80::b%lo]:427", slp.get(), true},
      {FILTER_TYPE::kIpAddress, "no address", "192.0.2.21:3289", ovpc.get(), true},
      {FILTER_TYPE::kMacAddress, "0011223344AA", "192.0.2.21:3289", ovpc.get(), true},
      {FILTER_TYPE::kMacAddress, "0011223344aa", "192.0.2.21:3289", ovpc.get(), false},
      {FILTER_TYPE::kMacAddress, "0011223344AB", "192.0.2.21:3289", ovpc.get(), false},
      {FILTER_TYPE::kMacAddress, "0011223344AA", "192.0.2.21:427", slp.get(), true},
      {FILTER_TYPE::kMacAddress, "0011223344AA", "192.0.2.21:427", nullptr, false},
      {static_cast<FILTER_TYPE>(7), "0011223344AA", "192.0.2.21:427", slp.get(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvg::util::filtering(c.source, c.reply, c.type, c.text), c.accepted)
        << static_cast<int>(c.type) << " " << c.text << " " << c.source;
  }
}

// ReplyMac returns upper-case digits whatever the device sent: 0011223344aa comes back as
// 0011223344AA. Thirteen digits, colons or a G give no address. The sender's port counts as well,
// since the OVPC answer that names its device from port 3289 names none from port 80.
TEST_F(Probe, AnAnswerNamesADeviceOnlyByTwelveHexDigits) {
  const std::string tag = "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-nd:mac";
  // Overwrites one attribute of a complete SLP answer, so the rows differ in the MAC text alone.
  const auto withMac = [&](const std::string& mac) {
    auto slp = Answer("OlvexSLP.Probe", true);
    EXPECT_EQ(slp->SetField(tag, mac), kvg::KVERR_SUCCESS);
    return slp;
  };
  const struct {
    // Each row owns its packet, which is why the loop below takes the rows by reference.
    std::unique_ptr<kvg::IKVPacket> reply;
    const char* source;
    std::optional<std::string> mac;
  } cases[] = {
      {Answer("OVPC.00-0000P", false), "192.0.2.21:3289", "0011223344AA"},
      {Answer("OlvexSLP.Probe", true), "192.0.2.21:427", "0011223344AA"},
      {withMac("0011223344aa"), "[fe80::b%lo]:427", "0011223344AA"},
      {withMac(std::string(500, '\\')), "192.0.2.21:427", std::nullopt},
      {withMac(""), "192.0.2.21:427", std::nullopt},
      {withMac("00:11:22:33:44:AA"), "192.0.2.21:427", std::nullopt},
      {withMac("0011223344AA0"), "192.0.2.21:427", std::nullopt},
      {withMac("0011223344AG"), "192.0.2.21:427", std::nullopt},
      // A request holds no MAC attribute at all, as an answer without attributes does not.
      {[] {
         kvg::IKVPacket* made = nullptr;
         EXPECT_EQ(kvg::CreatePacket("OlvexSLP.Probe", made), kvg::KVERR_SUCCESS);
         return std::unique_ptr<kvg::IKVPacket>(made);
       }(),
       "192.0.2.21:427", std::nullopt},
      {Answer("OVPC.00-0000P", false), "192.0.2.21:80", std::nullopt},
  };
  for (const auto& c : cases) {
    // Fatal, because the next statement dereferences the packet.
    ASSERT_TRUE(c.reply);
    EXPECT_EQ(CProbeListener::ReplyMac(c.source, *c.reply), c.mac) << c.source << " " << c.mac.value_or("none");
  }
}

TEST_F(Probe, SubnetsAndTheirDirectedBroadcasts) {
  const struct {
    const char* address;
    const char* mask;
    const char* broadcast;
  } cases[] = {
      {"192.168.1.10", "255.255.255.0", "UDP:192.168.1.255"},
      {"10.0.0.5", "255.0.0.0", "UDP:10.255.255.255"},
      {"192.0.2.7", "255.255.255.255", "UDP:192.0.2.7"},
      {"fe80::1", "ffff::", "UDP:"},
  };
  for (const auto& c : cases) {
    // The result is appended to the prefix already in the string, so an IPv6 pair, which has no
    // broadcast, leaves just "UDP:".
    std::string text = "UDP:";
    kvg::util::ConvertSubnetAddress(c.address, c.mask, text);
    EXPECT_EQ(text, c.broadcast) << c.address;
  }

  kvg::util::CKVProbe& probe = *stream_.GetProbe();
  EXPECT_FALSE(probe.SetSubnetAddress("fe80::1", "ffff::"));
  EXPECT_FALSE(probe.SetSubnetAddress("192.168.3.0", "no mask"));
  EXPECT_TRUE(probe.SetSubnetAddress("192.168.3.0", "255.255.255.0"));
  // One entry after three calls shows that the two refused pairs were not stored.
  ASSERT_EQ(probe.Settings().subnets.size(), 1u);
  probe.ClearSubnetAddress();
  EXPECT_TRUE(probe.Settings().subnets.empty());
}

TEST_F(Probe, FlagsKeepTheirNibblesAndWithoutAProtocolNothingStarts) {
  kvg::util::CKVProbe& probe = *stream_.GetProbe();
  // A new driver probes everything, once.
  EXPECT_EQ(probe.Settings().ipVersions, net::kProbeIPv4 | net::kProbeIPv6);
  EXPECT_EQ(probe.Settings().protocols, net::kProbeOvpc | net::kProbeSlp);
  EXPECT_EQ(probe.GetTTL(), 128);
  // Starts at a value that is not the expected default, so a call that wrote nothing could not
  // pass for 0.
  std::int32_t retry = -1;
  EXPECT_EQ(kvg::GetOption("DISCOVER_RETRY", retry), kvg::KVERR_SUCCESS);
  EXPECT_EQ(retry, 0);

  // IPv6 with OVPC only: OVPC goes over IPv4 alone, and SLP is not asked for.
  probe.SetProbeSetting(0x12, 0x12, 2, 500);
  EXPECT_EQ(probe.Settings().ipVersions, net::kProbeIPv6);
  EXPECT_EQ(probe.Settings().protocols, net::kProbeOvpc);
  // The retry count is read from the packet library's option, not from the probe: SetProbeSetting
  // passes it on.
  EXPECT_EQ(kvg::GetOption("DISCOVER_RETRY", retry), kvg::KVERR_SUCCESS);
  EXPECT_EQ(retry, 2);
  probe.Start();
  EXPECT_EQ(probe.OperatorCount(), 0u);
  EXPECT_FALSE(probe.IsRunning());
  // Stopping is allowed even though Start() created no operator.
  probe.Stop();
}

// The function and its parameter follow different rules: a second call leaves the first function
// in place but replaces the parameter, here null by the address of the local. A null function is
// refused with a null result.
TEST_F(Probe, OnlyTheFirstProbeFunctionIsKept) {
  const OVProbeFunc first = [](std::intptr_t, std::intptr_t, std::int32_t, void*) {};
  const OVProbeFunc second = [](std::intptr_t, std::intptr_t, std::int32_t, void*) {};
  int parameter = 0;
  ASSERT_EQ(stream_.SetProbeMode("<Probe><Mode Type=\"IP\"/></Probe>"), 0);  // Sends nothing.
  EXPECT_NE(stream_.Probe(first, nullptr), nullptr);
  EXPECT_NE(stream_.Probe(second, &parameter), nullptr);
  EXPECT_EQ(stream_.GetListener()->GetProbeFunc(), first);
  EXPECT_EQ(stream_.GetListener()->GetProbeParam(), &parameter);
  EXPECT_EQ(stream_.Probe(nullptr, nullptr), nullptr);
  // The listener holds the address of a local variable, so the probe is stopped before that
  // variable goes out of scope.
  stream_.StopProbe();
}

// Codes without a name, such as 1, yield a fixed text and not a null pointer, so the result can be
// printed as it is.
TEST(ProbeCodes, EachCodeHasItsName) {
  EXPECT_STREQ(kvg::util::converterror(kvg::KVERR_SUCCESS), "KVERR_SUCCESS");
  EXPECT_STREQ(kvg::util::converterror(kvg::KVERR_OPERATION_CANCELLED), "KVERR_OPERATION_CANCELLED");
  EXPECT_STREQ(kvg::util::converterror(kvg::KVERR_PORT_OPTION), "KVERR_PORT_OPTION");
  EXPECT_STREQ(kvg::util::converterror(static_cast<kvg::KVERR>(1)), "ASSERT!!");
  EXPECT_STREQ(kvg::util::converterror(static_cast<kvg::KVERR>(0x80004007)), "ASSERT!!");
}

}  // namespace
