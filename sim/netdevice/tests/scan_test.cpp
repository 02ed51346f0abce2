// A configurable device's scan for networks and the interface it comes back on after a restart, in the datagrams'
// own layouts: the support query that tells a program to ask for a scan, the scan's request and reply, the lists while
// it runs and once it has finished.

#include <gmock/gmock.h>

#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/tests/datagrams.h"

namespace {

using namespace std::chrono_literals;
using datagram::Ask;
using datagram::Device;
using datagram::Joined;
using datagram::kMac;
using datagram::LockData;
using datagram::MacBytes;
using datagram::Reply;
using datagram::Request;
using datagram::WordProtection;
using platform::ByteReader;
using platform::Bytes;
using platform::ByteWriter;
using sim::WirelessSide;

constexpr std::uint16_t kSupport = 0x0100, kScan = 0x005A;
constexpr std::uint16_t kLists[] = {0x0056, 0x0057, 0x0058, 0x0059};

// A request sent to all, laid out as one to the device alone, word-protected when `protect` says so.
std::optional<Reply> AskAll(sim::SetupDevice& device, char letter, std::uint16_t function, const Bytes& data = {},
                            bool protect = false) {
  const Bytes sent = protect && !data.empty() ? WordProtection(data, true) : data;
  return datagram::AskAll(device, Request(letter, 0, function, sent, 0, data.size()));
}

Bytes Query(sim::SetupDevice& device, std::uint16_t function) {
  const std::optional<Reply> reply = Ask(device, Request('Q', 0, function));
  EXPECT_TRUE(reply && reply->result == 0) << std::hex << function;
  return reply ? reply->data : Bytes();
}

std::uint8_t SignalLevelType(const Bytes& list) { return list.size() > 1 ? list[1] : 0xEE; }

// The scan's one-byte answer, or 0xEE for an answer that is not a success with one byte.
std::uint8_t ScanReply(sim::SetupDevice& device, const Bytes& data = {1}) {
  const std::optional<Reply> reply = Ask(device, Request('S', 0, kScan, data));
  return reply && reply->result == 0 && reply->data.size() == 1 ? reply->data[0] : 0xEE;
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
  ByteWriter out;
  for (const std::uint32_t word : words) out.U32(word);
  return out.Take();
}

std::uint32_t CurrentTopology(sim::SetupDevice& device) {
  const Bytes topology = Query(device, 0x0008);
  ByteReader in(topology);
  in.Skip(4);
  return in.U32();
}

class ScanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::SetClockSpeed(100); }
  static void TearDownTestSuite() { platform::SetClockSpeed(1); }
};

// 00-0100 Q: SupportPasswordAuthType, SupportStrageDeviceFunction, then SupportWLanSettings, SupportESSIDList and
// SupportIBSSIDList, in every form of the answer.
TEST_F(ScanTest, TheSupportQueryTellsWhetherTheDeviceScans) {
  const struct {
    const char* what;
    sim::SetupProfile profile;
    Bytes data;
  } cases[] = {
      {"wired", {}, {0, 0, 0, 0, 0, 0, 0}},
      {"wired, hashed passwords", {.passwordHash = true}, {0, 1, 0, 0, 0, 0, 0}},
      {"two networks", {.wireless = WirelessSide::kTwoNetworks}, {0, 0, 0, 0, 2, 2, 2}},
      {"full lists", {.passwordHash = true, .wireless = WirelessSide::kFullLists}, {0, 1, 0, 0, 2, 2, 2}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupDevice device = Device(c.profile);
    const std::optional<Reply> one = Ask(device, Request('Q', 0, kSupport));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->result, 0);
    EXPECT_EQ(one->length, 7);
    EXPECT_EQ(one->data, c.data);

    const std::optional<Reply> all = AskAll(device, 'Q', kSupport);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->result, 0xE000);
    EXPECT_EQ(all->length, 13);
    EXPECT_EQ(all->data, Joined(MacBytes(), c.data));

    // Always protected on a device that protects at all: the word protection over the odd length, padded, and to
    // all over the MAC address too.
    c.profile.encryptionType = 1;
    sim::SetupDevice guarded = Device(c.profile);
    const std::optional<Reply> secret = Ask(guarded, Request('Q', 0, kSupport));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->length, 7);
    EXPECT_EQ(secret->data, WordProtection(c.data, true));
    const std::optional<Reply> secretToAll = AskAll(guarded, 'Q', kSupport, {}, true);
    ASSERT_TRUE(secretToAll);
    EXPECT_EQ(secretToAll->result, 0xE000);
    EXPECT_EQ(secretToAll->length, 13);
    EXPECT_EQ(secretToAll->data, WordProtection(Joined(MacBytes(), c.data), true));
  }
}

// While a scan runs the lists stay as they were and say 0xFF; when it has run its time they are those the radio
// found, and say 0.
TEST_F(ScanTest, AScanRunsItsTimeAndThenGivesTheListsFound) {
  sim::SetupDevice device = Device({.wireless = WirelessSide::kFullLists, .scanTime = 20s});
  std::map<std::uint16_t, Bytes> found;
  for (const std::uint16_t function : kLists) found[function] = Query(device, function);
  // What the device listed before the scan: nothing in its first list of access points.
  const Bytes before = {1, 0, 0};
  device.SetSetting(0, 0x0056, before);

  const platform::Duration start = platform::Now();
  ASSERT_EQ(ScanReply(device), 0);  // Started, with no session: a scan changes no setting.
  EXPECT_TRUE(device.Scanning());
  EXPECT_EQ(Query(device, 0x0056), (Bytes{1, 0xFF, 0}));
  EXPECT_EQ(device.Setting(0, 0x0056), (Bytes{1, 0xFF, 0}));
  for (const std::uint16_t function : {0x0057, 0x0058, 0x0059}) {
    Bytes running = found[function];
    running[1] = 0xFF;
    EXPECT_EQ(Query(device, function), running) << std::hex << function;
  }
  // Sent to all, the lists come after the MAC address, still running.
  const std::optional<Reply> toAll = AskAll(device, 'Q', 0x0058);
  ASSERT_TRUE(toAll);
  EXPECT_EQ(toAll->result, 0xE000);
  ASSERT_GT(toAll->data.size(), 8u);
  EXPECT_EQ(toAll->data[7], 0xFF);

  // Asked again meanwhile, it says that a scan runs already, and the scan keeps its end.
  EXPECT_EQ(ScanReply(device), 1);
  const std::optional<Reply> again = AskAll(device, 'S', kScan, {1});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result, 0xE000);
  EXPECT_EQ(again->data, Joined(MacBytes(), {1}));
  ASSERT_LT(platform::Now() - start, 20s) << "the machine was too slow to see the scan run";
  EXPECT_EQ(SignalLevelType(Query(device, 0x0057)), 0xFF);

  platform::SleepFor(20s - (platform::Now() - start));
  EXPECT_FALSE(device.Scanning());
  for (const std::uint16_t function : kLists) EXPECT_EQ(Query(device, function), found[function]) << function;
  // Done, it scans again when asked.
  EXPECT_EQ(ScanReply(device), 0);
}

TEST_F(ScanTest, TheDefaultScanIsOverInThreeSeconds) {
  sim::SetupDevice device = Device({.wireless = WirelessSide::kTwoNetworks});
  const Bytes found = Query(device, 0x0056);
  ASSERT_EQ(ScanReply(device), 0);
  EXPECT_EQ(SignalLevelType(Query(device, 0x0056)), 0xFF);
  platform::SleepFor(3s);
  EXPECT_EQ(Query(device, 0x0056), found);
}

// A radio that hangs: its scan never finishes, until a restart drops it.
TEST_F(ScanTest, AScanThatNeverEndsRunsUntilARestart) {
  sim::SetupDevice device =
      Device({.wireless = WirelessSide::kTwoNetworks, .scanTime = 1s, .scanNeverEnds = true, .rebootTime = {}});
  const Bytes before = {1, 0, 0};
  device.SetSetting(0, 0x0056, before);
  ASSERT_EQ(ScanReply(device), 0);
  platform::SleepFor(5s);
  EXPECT_TRUE(device.Scanning());
  EXPECT_EQ(SignalLevelType(Query(device, 0x0056)), 0xFF);
  EXPECT_EQ(ScanReply(device), 1);

  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "")))->result, 0);
  ASSERT_EQ(Ask(device, Request('S', 0, 0x0010, ByteWriter().U16(20).U32(0).U32(0).U32(0).Take()))->result, 0);
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "")))->result, 0);
  ASSERT_EQ(device.Reboots(), 1);
  platform::SleepFor(10ms);
  // Back, with the lists it had before the scan, as finished.
  EXPECT_FALSE(device.Scanning());
  EXPECT_EQ(Query(device, 0x0056), before);
}

TEST_F(ScanTest, RefusesAScanItCannotRun) {
  const struct {
    const char* what;
    WirelessSide radio;
    Bytes data;
    std::uint16_t result;
    Bytes reply;
  } cases[] = {
      {"no radio", WirelessSide::kWiredOnly, {1}, 0, {2}},
      {"another request", WirelessSide::kTwoNetworks, {0}, 0, {2}},
      {"an unknown request", WirelessSide::kTwoNetworks, {2}, 0, {2}},
      {"no request", WirelessSide::kTwoNetworks, {}, 0xF002, {}},
      {"too long", WirelessSide::kTwoNetworks, {1, 0}, 0xF002, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupDevice device = Device({.wireless = c.radio});
    const std::optional<Reply> reply = Ask(device, Request('S', 0, kScan, c.data));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, c.result);
    EXPECT_EQ(reply->data, c.reply);
    EXPECT_FALSE(device.Scanning());
    EXPECT_EQ(SignalLevelType(Query(device, 0x0056)), 0);
  }
}

// Back from a restart, a device with a radio works on the radio when its wireless switch (00-0069) is on, and on the
// cable when it is off; one without a radio always on the cable.
TEST_F(ScanTest, ARestartComesBackOnTheInterfaceThatTheWirelessSwitchLeavesOn) {
  const struct {
    const char* what;
    WirelessSide radio;
    std::uint32_t topology;  // Before the restart.
    std::uint8_t wireless;   // Written in the session.
    Bytes after;             // 00-0008 after it.
  } cases[] = {
      {"radio switched on", WirelessSide::kTwoNetworks, 1, 1, Words({5, 4, 0x100, 1})},
      {"radio switched off", WirelessSide::kFullLists, 4, 0, Words({5, 1, 0x100, 1})},
      {"radio left on", WirelessSide::kTwoNetworks, 4, 1, Words({5, 4, 0x100, 1})},
      {"no radio, switch on", WirelessSide::kWiredOnly, 4, 1, Words({3, 1, 0, 0})},
      {"no radio, switch off", WirelessSide::kWiredOnly, 1, 0, Words({3, 1, 0, 0})},
  };
  const Bytes tcpIp = ByteWriter().U16(0x8000).U32(0xC0000221).U32(0xFFFFFF00).U32(0).Take();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupDevice device = Device({.currentTopology = c.topology, .wireless = c.radio, .rebootTime = {}});
    ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "")))->result, 0);
    ASSERT_EQ(Ask(device, Request('S', 0, 0x0069, {c.wireless}))->result, 0);
    ASSERT_EQ(Ask(device, Request('S', 0, 0x0010, tcpIp))->result, 0);
    // Nothing changes before the restart.
    EXPECT_EQ(CurrentTopology(device), c.topology);
    ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "")))->result, 0);
    ASSERT_EQ(device.Reboots(), 1);
    platform::SleepFor(10ms);
    EXPECT_EQ(Query(device, 0x0008), c.after);
    EXPECT_EQ(Query(device, 0x0069), Bytes{c.wireless});
  }
  // A session that restarts nothing leaves the topology as it is, whatever the switch says.
  sim::SetupDevice device = Device({.wireless = WirelessSide::kTwoNetworks, .rebootTime = {}});
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "")))->result, 0);
  ASSERT_EQ(Ask(device, Request('S', 0, 0x0069, {1}))->result, 0);
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "")))->result, 0);
  EXPECT_EQ(device.Reboots(), 0);
  EXPECT_EQ(Query(device, 0x0008), Words({5, 1, 0x100, 1}));
}

}  // namespace
