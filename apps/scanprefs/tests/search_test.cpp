// The search's filters: which answers of the probe are kept, and what the listener hears.
#include "apps/scanprefs/network_utl.h"

#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace {

isd::ProbeResult Answer(const char* name, const char* address, const char* mac, std::uint16_t version) {
  isd::ProbeResult answer{};
  std::strncpy(answer.name, name, sizeof answer.name - 1);
  std::strncpy(answer.address, address, sizeof answer.address - 1);
  std::strncpy(answer.mac, mac, sizeof answer.mac - 1);
  answer.ipVersion = version;
  return answer;
}

const isd::ProbeResult* Ptr(const isd::ProbeResult& answer) { return &answer; }

class Heard : public CNetworkListener {
 public:
  void ListenToMessage(OSType message, const tagWXOVPCRESULT& result) override {
    const std::lock_guard lock(mutex_);
    if (message == kOvpcMessage) addresses.push_back(result.ipAddress);
  }
  std::mutex mutex_;
  std::vector<std::string> addresses;
};

// An engine with a probe bundle that starts and stops at once, so that answers can be handed to it directly.
class Search : public testing::Test {
 protected:
  Search() {
    record_.modelName[0].Assign("Sim Nexthop IS");
    record_.productName[0].Assign("Sim Nexthop IS");
  }
  CISDrvUtl engine_;
  SettingUtlParam record_{};
  Heard heard_;
};

TEST_F(Search, KeepsEachAddressOnceAndIPv6ScannersOnlyByTheirLinkLocalAddress) {
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.2", "02004F4C5601", 1));
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.2", "02004F4C5601", 1));    // repeated
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "2001:db8::2", "02004F4C5601", 2));  // global
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "FE80::b%va", "02004F4C5601", 2));
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "fe80::c%va", "02004F4C5601", 2));  // the same scanner again
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "fe80::d%va", "02004F4C5602", 2));
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.9", "02004F4C5603", 0));  // unusable
  ASSERT_EQ(engine_.ResultCount(), 3);
  EXPECT_EQ(engine_.GetOvpcResult(0)->ipAddress, "192.0.2.2");
  EXPECT_EQ(engine_.GetOvpcResult(1)->ipAddress, "FE80::b%va");
  EXPECT_EQ(engine_.GetOvpcResult(2)->macAddress, "02004F4C5602");
  EXPECT_FALSE(engine_.GetOvpcResult(3));
  EXPECT_FALSE(engine_.GetOvpcResult(-1));
}

// A peer that answers from port after port is listed only a few times, and costs the other scanners nothing.
TEST_F(Search, OneHostAnsweringFromManyPortsIsListedAFewTimes) {
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.2", "02004F4C5601", 1));
  for (int port = 40000; port < 41000; ++port) {
    const std::string address = "192.0.2.7:" + std::to_string(port);
    engine_.SetProbeResult(Answer("Sim Nexthop IS", address.c_str(), "02004F4C5607", 1));
  }
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.7", "02004F4C5607", 1));  // its own port, past its share
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.70:1866", "02004F4C5608", 1));
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.3", "02004F4C5603", 1));
  ASSERT_EQ(engine_.ResultCount(), 1 + 8 + 2);
  EXPECT_EQ(engine_.GetOvpcResult(0)->ipAddress, "192.0.2.2");
  EXPECT_EQ(engine_.GetOvpcResult(8)->ipAddress, "192.0.2.7:40007");
  EXPECT_EQ(engine_.GetOvpcResult(9)->ipAddress, "192.0.2.70:1866");
  EXPECT_EQ(engine_.GetOvpcResult(10)->ipAddress, "192.0.2.3");
}

TEST_F(Search, FiltersByTheScannersModelsOrByOneKey) {
  EXPECT_FALSE(engine_.ProbeSimple(&heard_, &record_));  // No bundle yet.
  // The probe of the real bundle goes out on a network of the test's own, where nothing answers; the answers come
  // from here.
  test::EnterPrivateNetwork();
  ASSERT_TRUE(engine_.Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
  ASSERT_TRUE(engine_.Initialize(600));
  EXPECT_EQ(engine_.Request().timeout, 300u);
  EXPECT_EQ(engine_.Request().retries, 30u);
  ASSERT_TRUE(engine_.ProbeSimple(&heard_, &record_));
  EXPECT_EQ(engine_.Request().ipVersion, kProbeIPv4);                                     // The model speaks no IPv6.
  engine_.ProbeResult(Ptr(Answer("Sim Nexthop IS   ", "192.0.2.2", "02004F4C5601", 1)));  // blanks dropped
  engine_.ProbeResult(Ptr(Answer("Nexthop IS", "192.0.2.3", "02004F4C5601", 1)));         // a part of the name
  engine_.ProbeResult(Ptr(Answer("Sim Office", "192.0.2.4", "02004F4C5601", 1)));
  engine_.ProbeResult(Ptr(Answer("", "192.0.2.5", "02004F4C5601", 1)));
  EXPECT_EQ(engine_.ResultCount(), 2);

  // A search for one key, which starts afresh: the earlier answers go.
  ASSERT_TRUE(engine_.ProbeSimple(&heard_, "02004F4C5602"));
  EXPECT_EQ(engine_.ResultCount(), 0);
  isd::ProbeResult unterminated = Answer("Anything", "192.0.2.7", "02004F4C5602", 1);
  std::memset(unterminated.address, '1', sizeof unterminated.address);
  engine_.ProbeResult(&unterminated);
  EXPECT_EQ(engine_.ResultCount(), 0);
  engine_.ProbeResult(Ptr(Answer("Sim Nexthop IS", "192.0.2.2", "02004F4C5601", 1)));
  engine_.ProbeResult(Ptr(Answer("Anything", "192.0.2.6", "02004F4C5602", 1)));
  ASSERT_EQ(engine_.ResultCount(), 1);
  EXPECT_EQ(engine_.GetOvpcResult(0)->ipAddress, "192.0.2.6");
  EXPECT_TRUE(engine_.StopProbe());
  EXPECT_FALSE(engine_.IsSearching());
  EXPECT_EQ(engine_.ResultCount(), 1);  // A stop keeps them.
  const std::lock_guard lock(heard_.mutex_);
  EXPECT_EQ(heard_.addresses, (std::vector<std::string>{"192.0.2.2", "192.0.2.3", "192.0.2.6"}));
}

// A scanner's MAC address is taken by the suite's one rule: any spelling of it finds the scanner and is kept in the
// form that the settings register, and an answer whose address names no station is no scanner.
TEST_F(Search, TakesEachAnswersMacAddressByTheOneRule) {
  test::EnterPrivateNetwork();
  ASSERT_TRUE(engine_.Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
  ASSERT_TRUE(engine_.Initialize(600));
  ASSERT_TRUE(engine_.ProbeSimple(&heard_, &record_));
  const struct {
    const char* mac;
    const char* kept;  // nothing: not listed
  } cases[] = {
      {"02004f4c5601", "02004F4C5601"},
      {"02:00:4F:4C:56:02", "02004F4C5602"},
      {"02-00-4f-4c-56-03", "02004F4C5603"},
      {"000000000000", nullptr},
      {"FFFFFFFFFFFF", nullptr},
      {"01:00:5E:00:00:01", nullptr},
      {"02004F4C560", nullptr},
      {"02004F4C56XY", nullptr},
      {"", nullptr},
      {"02:00:4F:4C:56-04", nullptr},
  };
  int address = 10;
  std::vector<std::string> kept;
  for (const auto& c : cases) {
    const std::string text = "192.0.2." + std::to_string(address++);
    engine_.ProbeResult(Ptr(Answer("Sim Nexthop IS", text.c_str(), c.mac, 1)));
    if (c.kept) kept.push_back(c.kept);
  }
  ASSERT_EQ(engine_.ResultCount(), static_cast<std::int32_t>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(engine_.GetOvpcResult(static_cast<std::int32_t>(i))->macAddress, kept[i]);
  }

  // A search for one scanner finds it whichever way either side spells its address.
  for (const char* key : {"02004F4C5605", "02:00:4f:4c:56:05"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(engine_.ProbeSimple(&heard_, key));
    engine_.ProbeResult(Ptr(Answer("Anything", "192.0.2.30", "02:00:4f:4c:56:05", 1)));
    engine_.ProbeResult(Ptr(Answer("Anything", "192.0.2.31", "02004F4C5606", 1)));
    ASSERT_EQ(engine_.ResultCount(), 1);
    EXPECT_EQ(engine_.GetOvpcResult(0)->ipAddress, "192.0.2.30");
    EXPECT_EQ(engine_.GetOvpcResult(0)->macAddress, "02004F4C5605");
  }
  ASSERT_TRUE(engine_.ProbeSimple(&heard_, "000000000000"));
  engine_.ProbeResult(Ptr(Answer("Anything", "192.0.2.32", "000000000000", 1)));
  EXPECT_EQ(engine_.ResultCount(), 0);
  EXPECT_TRUE(engine_.StopProbe());
}

TEST_F(Search, GivesCopiesThatOutliveTheAnswers) {
  engine_.SetProbeResult(Answer("Sim Nexthop IS", "192.0.2.2", "02004F4C5601", 1));
  const std::optional<tagWXOVPCRESULT> copy = engine_.GetOvpcResult(0);
  engine_.Terminate();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->modelName, "Sim Nexthop IS");
  EXPECT_EQ(engine_.ResultCount(), 0);
}

TEST_F(Search, ReadersOnAnotherThreadSeeWholeAnswers) {
  std::thread prober([&] {
    for (int i = 0; i < 200; ++i) {
      const std::string address = "192.0.2." + std::to_string(i);
      engine_.SetProbeResult(Answer("Sim Nexthop IS", address.c_str(), "02004F4C5601", 1));
    }
  });
  for (int i = 0; i < 200; ++i) {
    if (const auto result = engine_.GetOvpcResult(engine_.ResultCount() - 1)) {
      EXPECT_EQ(result->ipAddress.rfind("192.0.2.", 0), 0u);
    }
  }
  prober.join();
  EXPECT_EQ(engine_.ResultCount(), 200);
}

}  // namespace
