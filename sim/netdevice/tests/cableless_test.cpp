// A device in cable-less setup mode, driven datagram by datagram from the layouts of its README, and on a network
// whose subnets the test moves between.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <map>

#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/tests/datagrams.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using datagram::Ask;
using datagram::AskAll;
using datagram::Exchange;
using datagram::Joined;
using datagram::kMac;
using datagram::LockData;
using datagram::MacBytes;
using datagram::Reply;
using datagram::Request;
using datagram::StreamProtection;
using datagram::WordProtection;
using platform::Bytes;
using platform::ByteWriter;
using Mac = std::array<std::uint8_t, 6>;
using Stage = sim::CablelessStage;

constexpr std::uint8_t kType = 7;
constexpr std::uint16_t kProbe = 0x0000, kJoin = 0x0010, kStorage = 0x0020, kAccessPoint = 0x0030;
constexpr std::uint8_t kStreamNumber = 0x80;  // The number the program sends the keyed functions with.
constexpr Mac kSecondMac = {0x02, 0x00, 0x4F, 0x4C, 0xD6, 0x01};
constexpr std::uint32_t kHardware = 0x00010002;

sim::SetupDevice Device(sim::CablelessProfile cableless = {}, sim::SetupProfile profile = {}) {
  profile.cableless = std::move(cableless);
  return datagram::Device(std::move(profile), "192.0.2.2");
}

Bytes Prefixed(std::string_view text) { return ByteWriter().U8(text.size()).Text(text).Take(); }

Bytes Filter(std::uint32_t hardware, const Mac& mac) { return ByteWriter().U32(hardware).Put(mac).Take(); }

// 07-0010: station mode, channel, the name in 32 bytes, the security byte, the key with its length.
Bytes Join(std::uint8_t mode, std::string_view ssid, std::string_view key, std::uint8_t security = 254) {
  Bytes name(32, 0);
  std::copy(ssid.begin(), ssid.end(), name.begin());
  return ByteWriter().U8(mode).U8(11).Put(name).U8(security).U16(key.size()).Text(key).Take();
}

// The fields of a probe reply, in their order.
struct Probe {
  Mac mac{};
  std::uint8_t version = 0, encryptionType = 0, encryptionMode = 0;
  std::uint16_t cipher = 0;
  std::uint32_t hardware = 0;
  std::uint16_t setupType = 0, capability = 0;
  std::uint32_t address = 0;
  std::string model;
  bool overran = true;
};

Probe ReadProbe(const Bytes& data) {
  platform::ByteReader in(data);
  Probe probe;
  const platform::ByteSpan mac = in.Take(6);
  if (!in.Overran()) std::copy(mac.begin(), mac.end(), probe.mac.begin());
  probe.version = in.U8();
  probe.encryptionType = in.U8();
  probe.encryptionMode = in.U8();
  probe.cipher = in.U16();
  probe.hardware = in.U32();
  probe.setupType = in.U16();
  probe.capability = in.U16();
  probe.address = in.U32();
  probe.model = std::string(platform::AsText(in.Take(in.U8())));
  probe.overran = in.Overran() || !in.Rest().empty();
  return probe;
}

std::uint16_t Unlock(sim::SetupDevice& device) {
  return Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "", 60)))->result;
}
std::uint16_t Lock(sim::SetupDevice& device, std::uint8_t mode = 0x01) {
  return Ask(device, Request('I', 0, 0x0101, LockData(mode, "", 60)))->result;
}

// Writes the network to join as the program does, with the stream protection, and locks.
void SendTo(sim::SetupDevice& device, const Bytes& join) {
  ASSERT_EQ(Unlock(device), 0);
  ASSERT_EQ(Ask(device, Request('S', kType, kJoin, StreamProtection(join), kStreamNumber))->result, 0);
  ASSERT_EQ(Lock(device), 0);
}

void PassJoinTime() { std::this_thread::sleep_for(platform::RealDuration(std::chrono::seconds(11))); }

class CablelessDeviceTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetClockSpeed(100); }
  void TearDown() override { platform::SetClockSpeed(1); }
};

// The probe says the device's result and what it can do, the same to one device and to all (no MAC address before
// the data, and a success stays 0), and is never protected.
TEST_F(CablelessDeviceTest, AnswersTheProbeWithItsResultAndWhatItCanDo) {
  const struct {
    std::uint16_t result, setupType, capability;
    std::uint8_t number, encryption;
  } cases[] = {
      {0, 1, 0x3, 0x01, 0},      {0x3000, 1, 0x1, 0x01, 0}, {0x7000, 2, 0x2, 0x01, 0},
      {0x0001, 1, 0x3, 0x01, 0}, {0, 1, 0x3, 0x90, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.result << " number " << int{c.number});
    sim::SetupDevice device =
        Device({.probeResult = c.result, .setupType = c.setupType, .capability = c.capability},
               {.deviceNumber = c.number, .encryptionType = c.encryption, .encryptionMode = c.encryption});
    const Bytes probe = Request('P', kType, kProbe, {}, 0xFF);
    for (const std::optional<Reply>& reply : {Ask(device, probe), AskAll(device, probe)}) {
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->result, c.result);
      EXPECT_EQ(reply->number, c.number);
      EXPECT_EQ(reply->length, reply->data.size());
      const Probe read = ReadProbe(reply->data);
      ASSERT_FALSE(read.overran);
      EXPECT_EQ(read.mac, kMac);
      EXPECT_EQ(read.version, 0x20);
      EXPECT_EQ(read.encryptionType, c.encryption);
      EXPECT_EQ(read.encryptionMode, c.encryption);
      EXPECT_EQ(read.hardware, kHardware);
      EXPECT_EQ(read.setupType, c.setupType);
      EXPECT_EQ(read.capability, c.capability);
      EXPECT_EQ(read.address, ntohl(inet_addr("192.0.2.2")));
      EXPECT_EQ(read.model, "Sim Printer");
    }
  }
}

TEST_F(CablelessDeviceTest, TheProbeFiltersByHardwareTypeAndMacAddress) {
  const Mac any = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Mac other = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x02};
  const struct {
    const char* what;
    Bytes data;
    bool answered;
  } cases[] = {
      {"no filter", {}, true},
      {"any of both", Filter(0xFFFFFFFF, any), true},
      {"its hardware type", Filter(kHardware, any), true},
      {"its MAC address", Filter(0xFFFFFFFF, kMac), true},
      {"both its own", Filter(kHardware, kMac), true},
      {"another hardware type", Filter(0x00010003, any), false},
      {"hardware type 0", Filter(0, any), false},
      {"another MAC address", Filter(kHardware, other), false},
      {"filters cut short", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
  };
  sim::SetupDevice device = Device();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AskAll(device, Request('P', kType, kProbe, c.data, 0xFF)).has_value(), c.answered);
  }
  // A device of hardware type 0 is found by its type too.
  sim::SetupDevice zero = Device({}, {.hardwareType = 0});
  EXPECT_TRUE(AskAll(zero, Request('P', kType, kProbe, Filter(0, any), 0xFF)));
}

TEST_F(CablelessDeviceTest, AnswersOnlyTheFunctionsItHas) {
  const struct {
    const char* what;
    std::optional<sim::CablelessProfile> cableless;
    char letter;
    std::uint16_t function;
  } cases[] = {
      {"the probe, not in cable-less mode", std::nullopt, 'P', kProbe},
      {"the access point, not in cable-less mode", std::nullopt, 'Q', kAccessPoint},
      {"the network to join, read back", sim::CablelessProfile{}, 'Q', kJoin},
      {"the access point without one", sim::CablelessProfile{.capability = 0x1}, 'Q', kAccessPoint},
      {"shared storage without it", sim::CablelessProfile{.capability = 0x2}, 'Q', kStorage},
      {"a function it lacks", sim::CablelessProfile{}, 'Q', 0x0040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupProfile profile{.cableless = c.cableless};
    sim::SetupDevice device(kMac, "192.0.2.2", "Sim Printer", true, profile);
    const std::optional<Reply> reply = Ask(device, Request(c.letter, kType, c.function));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0xFF00);
    EXPECT_TRUE(reply->data.empty());
  }
}

// Its own access point, plain, word-protected (always, when the device protects at all) and stream-protected by the
// number that the program sends it with; to all with the MAC address first.
TEST_F(CablelessDeviceTest, TellsItsOwnAccessPointUnderEveryProtection) {
  const sim::CablelessAccessPoint point{
      .ssid = "OlvexDirect-77", .securityMode = 4, .key = "direct-key-77", .supportClients = 3, .clients = 2};
  const Bytes layout =
      ByteWriter().U8(14).Text("OlvexDirect-77").U32(4).U8(13).Text("direct-key-77").U32(3).U32(2).Take();
  sim::SetupDevice plain = Device({.accessPoint = point});
  EXPECT_EQ(Ask(plain, Request('Q', kType, kAccessPoint))->data, layout);
  // Encryption type 1 with the mode off: only the functions that always protect are protected.
  sim::SetupDevice words = Device({.accessPoint = point}, {.encryptionType = 1});
  const std::optional<Reply> worded = Ask(words, Request('Q', kType, kAccessPoint, {}, 0x01));
  EXPECT_EQ(worded->length, layout.size());
  EXPECT_EQ(Bytes(WordProtection(worded->data, false)).size(), layout.size() + layout.size() % 2);
  Bytes unworded = WordProtection(worded->data, false);
  unworded.resize(layout.size());
  EXPECT_EQ(unworded, layout);
  EXPECT_EQ(Ask(words, Request('Q', kType, kStorage, {}, 0x01))->data, (Bytes{0, 0}));  // Not protected.
  const std::optional<Reply> streamed = Ask(plain, Request('Q', kType, kAccessPoint, {}, kStreamNumber));
  EXPECT_EQ(StreamProtection(streamed->data), layout);
  const std::optional<Reply> toAll = AskAll(plain, Request('Q', kType, kAccessPoint, {}, kStreamNumber));
  ASSERT_TRUE(toAll);
  EXPECT_EQ(toAll->result, 0xE000);
  EXPECT_EQ(StreamProtection(toAll->data), Joined(MacBytes(kMac), layout));
}

// The network to join and the storage setting wait for a session, keep to their layouts, and take effect at the
// Lock; the key is never read back.
TEST_F(CablelessDeviceTest, HoldsTheNetworkAndStorageUntilTheLock) {
  sim::SetupDevice device = Device({.joinTime = 3600s});
  const Bytes join = Join(1, "OlvexHome", "home-passphrase");
  EXPECT_EQ(Ask(device, Request('S', kType, kJoin, join))->result, 0xF001);
  EXPECT_EQ(Ask(device, Request('S', kType, kStorage, {1, 0}))->result, 0xF001);
  EXPECT_EQ(Ask(device, Request('S', kType, kStorage, {1}))->result, 0xF001);
  ASSERT_EQ(Unlock(device), 0);
  const struct {
    const char* what;
    std::uint16_t function;
    Bytes data;
  } bad[] = {
      {"a join without its key", kJoin, Bytes(join.begin(), join.begin() + 36)},
      {"a key longer than its data", kJoin, Joined(Bytes(join.begin(), join.begin() + 35), {0, 20, 'k'})},
      {"a key of 65 bytes", kJoin, Join(1, "OlvexHome", std::string(65, 'k'))},
      {"storage of one byte", kStorage, {1}},
      {"storage of three bytes", kStorage, {1, 0, 0}},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(device, Request('S', kType, c.function, c.data))->result, 0xF002);
  }
  EXPECT_EQ(Ask(device, Request('S', kType, kJoin, join))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', kType, kStorage, {1, 0}))->result, 0);
  EXPECT_TRUE(device.Setting(kType, kJoin).empty());
  EXPECT_EQ(Ask(device, Request('Q', kType, kStorage))->data, (Bytes{0, 0}));
  EXPECT_EQ(Ask(device, Request('Q', kType, kJoin))->result, 0xFF00);
  EXPECT_EQ(device.Cableless(), Stage::kWaiting);

  EXPECT_EQ(Lock(device), 0);
  EXPECT_EQ(device.Setting(kType, kJoin), join);
  EXPECT_EQ(device.Setting(kType, kStorage), (Bytes{1, 0}));
  EXPECT_EQ(device.Cableless(), Stage::kMoving);
  EXPECT_FALSE(Ask(device, Request('P', 0, 0, {}, 0xFF)));  // On its way: silent.
  EXPECT_FALSE(Ask(device, Request('P', kType, kProbe, {}, 0xFF)));
  EXPECT_EQ(device.Reboots(), 0);

  // A plain Lock ends a session without applying its network.
  sim::SetupDevice plainLock = Device();
  ASSERT_EQ(Unlock(plainLock), 0);
  ASSERT_EQ(Ask(plainLock, Request('S', kType, kJoin, join))->result, 0);
  ASSERT_EQ(Lock(plainLock, 0x00), 0);
  EXPECT_EQ(plainLock.Cableless(), Stage::kWaiting);
  EXPECT_TRUE(Ask(plainLock, Request('P', kType, kProbe, {}, 0xFF)));
}

// Where the device goes after the Lock, by what it applied, and how it answers there.
TEST_F(CablelessDeviceTest, MovesToTheNetworkItWasGivenOrFallsSilent) {
  const struct {
    const char* what;
    Bytes join;
    Stage stage;
    const char* address;
    Mac mac;
  } cases[] = {
      {"the home network", Join(1, "OlvexHome", "home-passphrase", 4), Stage::kHome, "198.51.100.20", kMac},
      {"the home network, ad hoc", Join(0, "OlvexHome", "home-passphrase"), Stage::kHome, "198.51.100.20", kMac},
      {"its own access point", Join(3, "", "", 0), Stage::kOwnAccessPoint, "203.0.113.20", kSecondMac},
      {"a wrong key", Join(1, "OlvexHome", "home-passphrasf"), Stage::kLost, nullptr, kMac},
      {"the key cut short", Join(1, "OlvexHome", "home-passphras"), Stage::kLost, nullptr, kMac},
      {"no key", Join(1, "OlvexHome", ""), Stage::kLost, nullptr, kMac},
      {"another network", Join(1, "OlvexHome2", "home-passphrase"), Stage::kLost, nullptr, kMac},
      {"an unknown station mode", Join(2, "OlvexHome", "home-passphrase"), Stage::kLost, nullptr, kMac},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupDevice device = Device();
    SendTo(device, c.join);
    EXPECT_EQ(device.Cableless(), Stage::kMoving);
    PassJoinTime();
    EXPECT_EQ(device.Cableless(), c.stage);
    EXPECT_EQ(device.Mac(), c.mac);
    const std::optional<Reply> polled = Ask(device, Request('P', 0, 0, {}, 0xFF));
    if (!c.address) {
      EXPECT_FALSE(polled);
      EXPECT_FALSE(Ask(device, Request('P', kType, kProbe, {}, 0xFF)));
      EXPECT_FALSE(Ask(device, Request('Q', 0, 0x0010)));
      EXPECT_EQ(device.Address(), "192.0.2.2");
      continue;
    }
    ASSERT_TRUE(polled);
    EXPECT_EQ(Bytes(polled->data.begin(), polled->data.begin() + 6), MacBytes(c.mac));
    EXPECT_EQ(device.Address(), c.address);
    const std::uint32_t address = ntohl(inet_addr(c.address));
    EXPECT_EQ(ReadProbe(Ask(device, Request('P', kType, kProbe, {}, 0xFF))->data).address, address);
    EXPECT_EQ(Ask(device, Request('Q', 0, 0x0010))->data,
              ByteWriter().U16(20).U32(address).U32(0xFFFFFF00).U32(0).Take());
    EXPECT_EQ(Ask(device, Request('Q', 0, 0x0008))->data.at(7), 4);  // The current topology: wireless.
    const std::string ssid = c.stage == Stage::kHome ? "OlvexHome" : "OLVEX-SETUP-1234";
    EXPECT_EQ(Ask(device, Request('Q', 0, 0x0094))->data,
              ByteWriter().U8(c.join[0]).Put(Prefixed(ssid)).U16(11).Take());
  }
  // A device without an access point of its own cannot open one.
  sim::SetupDevice storageOnly = Device({.capability = 0x1});
  SendTo(storageOnly, Join(3, "", "", 0));
  PassJoinTime();
  EXPECT_EQ(storageOnly.Cableless(), Stage::kLost);
}

TEST_F(CablelessDeviceTest, ItsSecondMacAddressSetsTheLocalBitAndMovesTheFifthByte) {
  const struct {
    Mac mac, second;
  } cases[] = {
      {kMac, kSecondMac},
      {{0x00, 0x11, 0x22, 0x33, 0xF0, 0x55}, {0x02, 0x11, 0x22, 0x33, 0x70, 0x55}},
      {{0xFE, 0xFF, 0xFF, 0xFF, 0x80, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::SecondMac(c.mac), c.second);
}

// On its own access point the device is its second MAC address everywhere: in what it answers, in the requests to
// all that it takes as its own, and in the key of the word protection.
TEST_F(CablelessDeviceTest, OnItsOwnAccessPointItIsItsSecondMacAddress) {
  sim::SetupDevice device = Device({}, {.encryptionType = 1, .encryptionMode = 1});
  // Before the move the word protection is keyed by its own MAC address.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, WordProtection(LockData(0xF0, "", 60), true), 0x01))->result, 0);
  ASSERT_EQ(Ask(device, Request('S', kType, kJoin, StreamProtection(Join(3, "", "", 0)), kStreamNumber))->result, 0);
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, WordProtection(LockData(0x01, "", 60), true), 0x01))->result, 0);
  PassJoinTime();
  ASSERT_EQ(device.Cableless(), Stage::kOwnAccessPoint);
  const std::optional<Reply> names = AskAll(device, Request('Q', 0, 0x0020, {}, 0x01));
  ASSERT_TRUE(names);
  EXPECT_EQ(names->result, 0xE000);
  Bytes plain = WordProtection(names->data, false, kSecondMac);
  plain.resize(names->length);
  EXPECT_EQ(plain, Joined(MacBytes(kSecondMac), Joined(Prefixed("OLVEX-SIM"), Prefixed(""))));  // Name, location.
  const std::optional<Reply> probe = AskAll(device, Request('P', kType, kProbe, Filter(kHardware, kSecondMac), 0xFF));
  ASSERT_TRUE(probe);
  EXPECT_EQ(ReadProbe(probe->data).mac, kSecondMac);
  EXPECT_FALSE(AskAll(device, Request('P', kType, kProbe, Filter(kHardware, kMac), 0xFF)));
}

// A test makes single functions fail: with a result and nothing done, silent, or silent only to one device.
TEST_F(CablelessDeviceTest, RefusesTheFunctionsATestNames) {
  sim::SetupDevice device = Device({.refusals = {{.function = kJoin, .result = 0xF003},
                                                 {.function = kAccessPoint},
                                                 {.type = 0, .function = 0x0100, .toOneOnly = true}}});
  EXPECT_FALSE(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "", 60))));
  const std::optional<Reply> unlocked = AskAll(device, Request('I', 0, 0x0100, LockData(0xF0, "")));
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->result, 0xE000);
  EXPECT_EQ(unlocked->data, MacBytes(kMac));
  EXPECT_TRUE(device.Unlocked());
  const std::optional<Reply> join = Ask(device, Request('S', kType, kJoin, Join(1, "OlvexHome", "home-passphrase")));
  ASSERT_TRUE(join);
  EXPECT_EQ(join->result, 0xF003);
  EXPECT_TRUE(join->data.empty());
  EXPECT_FALSE(Ask(device, Request('Q', kType, kAccessPoint)));
  EXPECT_FALSE(AskAll(device, Request('Q', kType, kAccessPoint)));
  ASSERT_EQ(Lock(device), 0);
  EXPECT_EQ(device.Cableless(), Stage::kWaiting);  // Nothing was held to apply.
  EXPECT_TRUE(device.Setting(kType, kJoin).empty());
}

std::vector<std::string> Senders(const std::map<std::string, Bytes>& replies) {
  std::vector<std::string> senders;
  for (const auto& [from, reply] : replies) senders.push_back(from);
  return senders;
}

Bytes MacOf(const Bytes& reply) { return reply.size() >= 20 ? Bytes(reply.begin() + 14, reply.begin() + 20) : Bytes(); }

// Three devices on the setup network: one is sent home, one to its own access point and one with a wrong key. Each
// hears only the subnet it is on, so the computer finds each where it went, and the third nowhere.
TEST_F(CablelessDeviceTest, OnTheNetworkEachDeviceIsFoundOnlyWhereItWent) {
  test::EnterPrivateNetwork();
  const test::SecondNetwork network;
  for (const char* address :
       {"192.0.2.3/24", "192.0.2.4/24", "198.51.100.20/24", "198.51.100.21/24", "203.0.113.20/24"})
    network.AddAddress(address);
  std::vector<sim::NetDevice> devices(3);
  for (std::uint8_t i = 0; i < 3; ++i) {
    devices[i].kind = sim::NetDevice::Kind::kPrinter;
    devices[i].mac = {0x02, 0x00, 0x4F, 0x4C, 0x56, static_cast<std::uint8_t>(i + 1)};
    devices[i].address = "192.0.2." + std::to_string(i + 2);
    devices[i].setup = sim::SetupProfile{.cableless = sim::CablelessProfile{}};
  }
  devices[2].setup->cableless->homeAddress = "198.51.100.21";
  std::unique_ptr<sim::NetDeviceHost> host;
  network.Inside([&] { host = std::make_unique<sim::NetDeviceHost>(devices); });
  const platform::Descriptor client(socket(AF_INET, SOCK_DGRAM, 0));
  const int on = 1;
  setsockopt(client.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const Bytes probe = Request('P', kType, kProbe, Filter(kHardware, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0xFF);
  const Bytes poll = Request('P', 0, 0, {}, 0xFF);
  using List = std::vector<std::string>;

  EXPECT_EQ(Senders(Exchange(client, "192.0.2.255", probe)), (List{"192.0.2.2", "192.0.2.3", "192.0.2.4"}));
  const Bytes joins[] = {Join(1, "OlvexHome", "home-passphrase"), Join(3, "", "", 0), Join(1, "OlvexHome", "guess")};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string to = devices[i].address;
    // A session long enough for the join and the lock to follow over the wire: each exchange waits for a quiet
    // while, and a busy machine under the thread checker took more than the 0.6 s that 60 s are at this speed, so
    // that the lock found the session over and the device stayed.
    ASSERT_EQ(Exchange(client, to, Request('I', 0, 0x0100, LockData(0xF0, "", 6000))).at(to).at(11), 0);
    ASSERT_EQ(Exchange(client, to, Request('S', kType, kJoin, StreamProtection(joins[i]), kStreamNumber)).at(to).at(11),
              0);
    ASSERT_EQ(Exchange(client, to, Request('I', 0, 0x0101, LockData(0x01, "", 60))).at(to).size(), 14u);
  }
  EXPECT_TRUE(Exchange(client, "192.0.2.255", probe).empty());  // All of them on their way.
  std::this_thread::sleep_for(platform::RealDuration(std::chrono::seconds(11)));
  // Gone from the setup network: those that moved hear its broadcast, but not from a peer of another subnet.
  EXPECT_TRUE(Exchange(client, "192.0.2.255", probe).empty());

  const auto moveTo = [](const std::string& address) {
    ASSERT_EQ(test::Run("ip addr flush dev va && ip addr add " + address + " dev va"), 0);
  };
  moveTo("198.51.100.1/24");
  std::map<std::string, Bytes> home = Exchange(client, "198.51.100.255", poll);
  ASSERT_EQ(Senders(home), List{"198.51.100.20"});
  EXPECT_EQ(MacOf(home.begin()->second), MacBytes(devices[0].mac));
  EXPECT_EQ(Senders(Exchange(client, "198.51.100.20", Request('Q', 0, 0x0010))), List{"198.51.100.20"});
  EXPECT_TRUE(Exchange(client, "198.51.100.21", poll).empty());  // The one with the wrong key never came.

  moveTo("203.0.113.1/24");
  std::map<std::string, Bytes> own = Exchange(client, "203.0.113.255", poll);
  ASSERT_EQ(Senders(own), List{"203.0.113.20"});
  EXPECT_EQ(MacOf(own.begin()->second), MacBytes(sim::SecondMac(devices[1].mac)));

  host->WithDevice(2, [](sim::SetupDevice& device) { EXPECT_EQ(device.Cableless(), Stage::kLost); });
  moveTo("192.0.2.1/24");
  network.Inside([&] { host.reset(); });
}

}  // namespace
