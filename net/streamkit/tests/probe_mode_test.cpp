/*
 * Sets the probe mode of a stream object from small XML documents and reads the outcome back
 * through its getters. Part of the state starts anew with each document and part is kept from the
 * one before, and several tests send two or more documents to one object to tell these apart. A
 * refused document is checked both for its result code and for what it leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/streamkit/stream/stream_api.h"

namespace {

class ProbeMode : public testing::Test {
 protected:
  // SetProbeMode needs an initialized object and answers kNotInitialized otherwise, so a failure
  // here ends the test.
  void SetUp() override { ASSERT_EQ(stream_.Initialize(nullptr), net::kStreamSuccess); }

  int Set(const std::string& children) { return stream_.SetProbeMode(("<Probe>" + children + "</Probe>").c_str()); }
  // Returns a copy, so settings saved before a further document stay as they were.
  net::ProbeSettings Probe() const { return stream_.GetProbeSettings(); }

  COVStreamAPI stream_;
};

TEST_F(ProbeMode, DefaultsOfAnEmptyIpMode) {
  // With no text in Mode there is no target to filter by, and with no Protocol element both flag
  // sets stay 0.
  ASSERT_EQ(Set("<Mode Type=\"IP\"/>"), net::kStreamSuccess);
  EXPECT_EQ(stream_.GetProbeMode(), net::kProbeByIp);
  EXPECT_EQ(Probe().filter, net::ProbeFilter::kNone);
  EXPECT_EQ(Probe().timeToLive, 1);
  EXPECT_EQ(Probe().protocols, 0);
  EXPECT_EQ(Probe().ipVersions, 0);
  EXPECT_EQ(Probe().retry, 3);
  EXPECT_EQ(Probe().retryInterval, 10000);
  EXPECT_FALSE(stream_.GetExtendInfo());
}

TEST_F(ProbeMode, TargetsProtocolsAndFlags) {
  ASSERT_EQ(Set("<Mode Type=\"MACADDRESS\" OverRouter=\"TRUE\" MergeNotification=\"TRUE\">001122AABBCC</Mode>"
                "<Protocol p=\"SLP,OVPC\" ip=\"IPv6\"/><ExtendInfo>TRUE</ExtendInfo>"),
            net::kStreamSuccess);
  EXPECT_EQ(stream_.GetProbeMode(), net::kProbeByMac);
  // The type of Mode decides which target takes its text. OverRouter raises the time to live from
  // 1 to 128, and the names in p are combined as flags, whatever their order.
  EXPECT_EQ(stream_.GetProbeMAC(), "001122AABBCC");
  EXPECT_EQ(Probe().filter, net::ProbeFilter::kMacAddress);
  EXPECT_EQ(Probe().timeToLive, 128);
  EXPECT_EQ(Probe().protocols, net::kProbeOvpc | net::kProbeSlp);
  EXPECT_EQ(Probe().ipVersions, net::kProbeIPv6);
  EXPECT_TRUE(stream_.GetMergeNotification());
  EXPECT_TRUE(stream_.GetExtendInfo());
  ASSERT_EQ(Set("<Mode Type=\"NAME\">Scanner</Mode>"), net::kStreamSuccess);
  EXPECT_EQ(stream_.GetProbeName(), "Scanner");
  EXPECT_EQ(stream_.GetProbeMAC(), "");  // Every document starts from the defaults.
  EXPECT_FALSE(stream_.GetMergeNotification());
}

TEST_F(ProbeMode, NumbersFallBackToTheirDefaults) {
  const struct {
    std::string children;
    std::int32_t retry;
    std::int32_t interval;
  } cases[] = {
      {"<TimeOut>100000</TimeOut><Retry>3</Retry><RetryInterval>1000</RetryInterval>", 3, 25000},
      {"<Retry>0</Retry><RetryInterval>50000</RetryInterval>", 0, 50000},
      {"<Retry>-1</Retry><RetryInterval>0</RetryInterval><TimeOut>0</TimeOut>", 3, 10000},
      {"<Retry>x</Retry><TimeOut>99999999999</TimeOut>", 3, 10000},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Set("<Mode Type=\"ID\">X</Mode>" + c.children), net::kStreamSuccess) << c.children;
    EXPECT_EQ(Probe().retry, c.retry) << c.children;
    EXPECT_EQ(Probe().retryInterval, c.interval) << c.children;
  }
}

TEST_F(ProbeMode, SubnetsReplaceTheTarget) {
  ASSERT_EQ(
      Set("<Mode Type=\"IP\">192.0.2.7<SubnetAddressList><S networkAddress=\"192.0.2.0\" subnetMask=\"255.255.255.0\"/>"
          "<S networkAddress=\"198.51.100.0\" subnetMask=\"\"/><S networkAddress=\"fe80::\" subnetMask=\"ffff::\"/>"
          "</SubnetAddressList></Mode>"),
      net::kStreamSuccess);
  // Once a subnet is taken, the address in the text is ignored. Of the three entries just the
  // first is kept; the one with an empty mask and the IPv6 one are dropped.
  EXPECT_EQ(Probe().filter, net::ProbeFilter::kNone);
  EXPECT_EQ(stream_.GetProbeIP(), "");
  ASSERT_EQ(Probe().subnets.size(), 1u);
  EXPECT_EQ(Probe().subnets[0].first, "192.0.2.0");
  ASSERT_EQ(Set("<Mode Type=\"IP\">192.0.2.7</Mode>"), net::kStreamSuccess);
  EXPECT_EQ(Probe().filter, net::ProbeFilter::kIpAddress);
  EXPECT_EQ(Probe().subnets.size(), 1u);  // Kept from the earlier document.
}

TEST_F(ProbeMode, RefusedDocuments) {
  EXPECT_EQ(Set("<Protocol p=\"OVPC\"/>"), net::kDocumentRefused);
  // The type is compared with its case, so "ip" is no known mode.
  EXPECT_EQ(Set("<Mode Type=\"ip\"/>"), net::kDocumentRefused);
  EXPECT_EQ(stream_.GetProbeMode(), 0);
  // A value cut in pieces is refused, never read as its first piece.
  for (const char* cut :
       {"<Mode Type=\"IP\">192.0.2.7<!-- c -->0</Mode>", "<Mode Type=\"NAME\"><![CDATA[a]]></Mode>",
        "<Mode Type=\"IP\"/><Retry>1<?x?>0</Retry>", "<Mode Type=\"IP\"/><ExtendInfo>TR<!---->UE</ExtendInfo>"}) {
    EXPECT_EQ(Set(cut), net::kDocumentRefused) << cut;
  }
  // Text that does not parse and a null pointer have codes of their own, apart from a well-formed
  // document that is refused.
  EXPECT_EQ(stream_.SetProbeMode("not xml <"), net::kUnexpected);
  EXPECT_EQ(stream_.SetProbeMode(nullptr), net::kInvalidArgument);
  COVStreamAPI idle;
  EXPECT_EQ(idle.SetProbeMode("<P/>"), net::kNotInitialized);
}

// A document refused for a value in pieces takes nothing of itself, as one without Mode: the defaults that every
// document starts from and no filter, the probe's flags, numbers and subnets as the last document left them.
TEST_F(ProbeMode, ADocumentRefusedForAValueInPiecesTakesNothingOfIt) {
  const std::string subnets =
      "<Mode Type=\"IP\"><SubnetAddressList><S networkAddress=\"192.0.2.0\" subnetMask=\"255.255.255.0\"/>"
      "</SubnetAddressList></Mode><Protocol p=\"OVPC\" "
      "ip=\"IPv4\"/><Retry>1</Retry><RetryInterval>20000</RetryInterval>";
  const struct {
    std::string before, cut;
  } cases[] = {
      {subnets, "<Mode Type=\"NAME\">x</Mode><Retry>1<?x?>0</Retry>"},
      {subnets,
       "<Mode Type=\"IP\" OverRouter=\"TRUE\" MergeNotification=\"TRUE\"><SubnetAddressList>"
       "<S networkAddress=\"198.51.100.0\" subnetMask=\"255.255.255.0\"/></SubnetAddressList></Mode>"
       "<Protocol p=\"SLP\" ip=\"IPv6\"/><ExtendInfo>TR<!---->UE</ExtendInfo>"},
      {"<Mode Type=\"IP\">192.0.2.9</Mode><Retry>1</Retry><RetryInterval>20000</RetryInterval>",
       "<Mode Type=\"IP\">192.0.2.7<!-- c -->0</Mode>"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Set(c.before), net::kStreamSuccess) << c.before;
    const net::ProbeSettings kept = Probe();
    EXPECT_EQ(Set(c.cut), net::kDocumentRefused) << c.cut;
    // In the first case the refused document asks for NAME, yet the mode stays as the accepted one
    // set it.
    EXPECT_EQ(stream_.GetProbeMode(), net::kProbeByIp) << c.cut;
    EXPECT_FALSE(stream_.GetMergeNotification()) << c.cut;
    // The filter is the exception among the settings: the last case had one by address, and the
    // refusal clears it.
    EXPECT_EQ(Probe().filter, net::ProbeFilter::kNone) << c.cut;
    EXPECT_EQ(Probe().subnets, kept.subnets) << c.cut;
    EXPECT_EQ(Probe().timeToLive, kept.timeToLive) << c.cut;
    EXPECT_EQ(Probe().protocols, kept.protocols) << c.cut;
    EXPECT_EQ(Probe().ipVersions, kept.ipVersions) << c.cut;
    EXPECT_EQ(Probe().retry, 1) << c.cut;
    EXPECT_EQ(Probe().retryInterval, 20000) << c.cut;
  }
}

}  // namespace
