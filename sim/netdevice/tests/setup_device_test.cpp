#include "sim/netdevice/api/setup_device.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <map>

#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/tests/datagrams.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using datagram::Ask;
using datagram::AskAll;
using datagram::Device;
using datagram::Exchange;
using datagram::Joined;
using datagram::kMac;
using datagram::LockData;
using datagram::MacBytes;
using datagram::Md5Hex;
using datagram::Reply;
using datagram::Request;
using datagram::StreamProtection;
using datagram::WordProtection;
using platform::Bytes;
using platform::ByteWriter;

Bytes TcpIp(std::uint16_t autoIp, const char* address, const char* mask, const char* gateway) {
  return ByteWriter()
      .U16(autoIp)
      .U32(ntohl(inet_addr(address)))
      .U32(ntohl(inet_addr(mask)))
      .U32(ntohl(inet_addr(gateway)))
      .Take();
}

class SetupDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::SetClockSpeed(100); }
};

// Every form in which the password may travel, right and wrong.
TEST_F(SetupDeviceTest, TakesThePasswordInTheFormItAnnounces) {
  const std::string hashed = Md5Hex("secret02:00:4F:4C:56:01");
  const struct {
    std::uint16_t cipher;
    bool hash;
    std::string right, wrong;
  } cases[] = {
      {0, false, "secret", "Secret"},
      {1, false, "c2VjcmV0\r\n", "c2VjcmV0"},
      {2, false, "5ebe2294ecd0e0f08eab7690d2a6ee69", "secret"},
      {0, true, hashed, "secret"},
      {2, true, hashed, "5ebe2294ecd0e0f08eab7690d2a6ee69"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right);
    sim::SetupDevice device = Device({.password = "secret", .cipherType = c.cipher, .passwordHash = c.hash});
    EXPECT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, c.wrong)))->result, 0x1000);
    EXPECT_FALSE(device.Unlocked());
    EXPECT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, c.right)))->result, 0);
    EXPECT_TRUE(device.Unlocked());
    // The support query tells the program whether to send the digest with the MAC address (a wired device: no
    // scan of networks after it).
    const std::uint8_t hashed = c.hash ? 1 : 0;
    EXPECT_EQ(Ask(device, Request('Q', 0, 0x0100))->data, (Bytes{0, hashed, 0, 0, 0, 0, 0}));
  }
  // A device that takes no password lets any pass; one without a password takes the empty one in its form.
  sim::SetupDevice open = Device({.password = "secret", .cipherType = 0xFFFF});
  EXPECT_EQ(Ask(open, Request('I', 0, 0x0100, LockData(0xF0, "")))->result, 0);
  sim::SetupDevice none = Device({.cipherType = 1, .passwordHash = true});
  EXPECT_EQ(Ask(none, Request('I', 0, 0x0100, LockData(0xF0, "\r\n")))->result, 0);
}

TEST_F(SetupDeviceTest, HoldsWhatASessionWroteAndRebootsOntoIt) {
  sim::SetupDevice device = Device({.password = "old", .rebootTime = 2s});
  const Bytes original = device.Setting(0, 0x0010);
  const Bytes written = TcpIp(0x8000, "192.0.2.30", "255.255.0.0", "192.0.2.1");
  const Bytes names = ByteWriter().U8(4).Text("Desk").U8(3).Text("Hall").Take();

  EXPECT_EQ(Ask(device, Request('S', 0, 0x0010, written))->result, 0xF001);  // Locked.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "old", 30)))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0010, written))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0020, names))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0008, ByteWriter().U32(2).Take()))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0010, Bytes(5)))->result, 0xF002);  // Too short.
  EXPECT_EQ(device.Setting(0, 0x0010), original);                             // Nothing before the Lock.

  EXPECT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "new")))->result, 0);
  EXPECT_TRUE(device.Rebooting());
  EXPECT_EQ(device.Address(), "192.0.2.30");
  EXPECT_FALSE(Ask(device, Request('P', 0, 0, {}, 0xFF)));  // Silent while it restarts.
  ASSERT_TRUE(test::WaitFor([&] { return !device.Rebooting(); }));

  EXPECT_EQ(device.Setting(0, 0x0010), written);
  EXPECT_EQ(device.Setting(0, 0x0020), names);
  // Without a radio it comes back on the cable, whatever topology was written.
  EXPECT_EQ(device.Setting(0, 0x0008), (Bytes{0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device.Reboots(), 1);
  EXPECT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "old")))->result, 0x1000);
  EXPECT_TRUE(device.PasswordMatches("new"));
  // The probe answer tells the new address.
  const Bytes identity = Ask(device, Request('P', 0, 0, {}, 0xFF))->data;
  EXPECT_EQ(Bytes(identity.begin() + 15, identity.begin() + 19), (Bytes{192, 0, 2, 30}));

  // A check of the password (Unlock, then a plain Lock) changes nothing and restarts nothing.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "new")))->result, 0);
  EXPECT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x00, "new")))->result, 0);
  EXPECT_FALSE(device.Rebooting());
  EXPECT_FALSE(device.Unlocked());

  // A factory reset: everything as it was, the factory password, and a restart on the old address.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "new")))->result, 0);
  EXPECT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0xFE, "new")))->result, 0);
  EXPECT_FALSE(device.Rebooting());
  EXPECT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x00, "")))->result, 0);
  EXPECT_TRUE(device.Rebooting());
  ASSERT_TRUE(test::WaitFor([&] { return !device.Rebooting(); }));
  EXPECT_EQ(device.Setting(0, 0x0010), original);
  EXPECT_EQ(device.Address(), "192.0.2.20");
  EXPECT_TRUE(device.PasswordMatches("old"));
}

TEST_F(SetupDeviceTest, ASessionEndsAtItsTimeOutWithoutAChange) {
  sim::SetupDevice device = Device({});
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "", 1)))->result, 0);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0020, ByteWriter().U8(1).Text("x").U8(0).Take()))->result, 0);
  ASSERT_TRUE(test::WaitFor([&] { return !device.Unlocked(); }));
  EXPECT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "")))->result, 0);
  EXPECT_FALSE(device.Rebooting());
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0020, Bytes{0, 0}))->result, 0xF001);
}

TEST_F(SetupDeviceTest, SleepsUntilWokenAndUnknownFunctionsAreUnsupported) {
  sim::SetupDevice device = Device({.powerSaving = true, .wakeupMs = 1000});
  device.SetAsleep(true);
  EXPECT_FALSE(Ask(device, Request('Q', 0, 0x0010)));
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x00A0))->data, (Bytes{1, 0x03, 0xE8}));
  EXPECT_EQ(Ask(device, Request('I', 0, 0x00A1, Bytes{1}))->result, 0);
  ASSERT_TRUE(test::WaitFor([&] { return !device.Asleep(); }));
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x0010))->data, device.Setting(0, 0x0010));
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x00A0))->data, (Bytes{0, 0x03, 0xE8}));

  EXPECT_EQ(Ask(device, Request('Q', 0, 0x0777))->result, 0xFF00);
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x0065))->result, 0xFF00);  // The wireless key is never read back.
  sim::SetupDevice awake = Device({});
  EXPECT_EQ(Ask(awake, Request('Q', 0, 0x00A0))->result, 0xFF00);
  EXPECT_FALSE(Ask(awake, Request('Q', 0, 0x0010, Bytes(2), 0, 5)));  // Shorter than its length says.
  EXPECT_FALSE(awake.Answer(platform::AsBytes("OLVEX")));
}

TEST_F(SetupDeviceTest, ProtectsDataByItsDeviceNumberOrEncryptionMode) {
  // The stream cipher, for a device number from 0x80 on, once the header carries it: not the probe, sent before.
  sim::SetupDevice stream = Device({.password = "pw", .deviceNumber = 0x80});
  const std::optional<Reply> identity = Ask(stream, Request('P', 0, 0, {}, 0xFF));
  EXPECT_EQ(identity->number, 0x80);
  EXPECT_EQ(Bytes(identity->data.begin(), identity->data.begin() + 6), Bytes(kMac.begin(), kMac.end()));
  const std::optional<Reply> polled = Ask(stream, Request('P', 0, 0, {}, 0x80));
  EXPECT_EQ(Bytes(polled->data.begin(), polled->data.begin() + 6), StreamProtection(Bytes(kMac.begin(), kMac.end())));
  EXPECT_EQ(StreamProtection(Ask(stream, Request('Q', 0, 0x0010, {}, 0x80))->data), stream.Setting(0, 0x0010));
  EXPECT_NE(Ask(stream, Request('I', 0, 0x0100, LockData(0xF0, "pw"), 0x80))->result, 0);  // Sent plain.
  EXPECT_EQ(Ask(stream, Request('I', 0, 0x0100, StreamProtection(LockData(0xF0, "pw")), 0x80))->result, 0);

  // The word protection, for encryption type and mode 1; an odd part is padded, its length stays odd.
  sim::SetupDevice words = Device({.password = "abc", .encryptionType = 1, .encryptionMode = 1, .rebootTime = 1s});
  const Bytes names = words.Setting(0, 0x0020);
  ASSERT_EQ(names.size() % 2, 1u);
  const Bytes odd = ByteWriter().U8(3).Text("Odd").U8(0).Take();
  const std::optional<Reply> plainIdentity = Ask(words, Request('P', 0, 0, {}, 0xFF));
  EXPECT_EQ(Bytes(plainIdentity->data.begin(), plainIdentity->data.begin() + 6), Bytes(kMac.begin(), kMac.end()));
  const std::optional<Reply> protectedNames = Ask(words, Request('Q', 0, 0x0020));
  EXPECT_EQ(protectedNames->length, names.size());
  Bytes padded = names;
  padded.push_back(0);
  EXPECT_EQ(WordProtection(protectedNames->data, false), padded);
  const Bytes unlock = LockData(0xF0, "abc");  // Seven bytes.
  ASSERT_EQ(Ask(words, Request('I', 0, 0x0100, WordProtection(unlock, true), 0, unlock.size()))->result, 0);
  ASSERT_EQ(Ask(words, Request('S', 0, 0x0020, WordProtection(odd, true), 0, odd.size()))->result, 0);
  const Bytes lock = LockData(0x81, "abc");
  ASSERT_EQ(Ask(words, Request('I', 0, 0x0101, WordProtection(lock, true), 0, lock.size()))->result, 0);
  EXPECT_FALSE(words.Rebooting());  // Only a change of address restarts the device.
  EXPECT_EQ(words.Setting(0, 0x0020), odd);
  // The commit that leaves the protected mode: the device now answers plain, and says so.
  const std::optional<Reply> after = Ask(words, Request('Q', 0, 0x0020));
  EXPECT_EQ(after->length, odd.size());
  EXPECT_EQ(after->data, odd);
  EXPECT_EQ(Ask(words, Request('P', 0, 0, {}, 0xFF))->data[8], 0);  // Encryption mode.
}

// A request sent to all is laid out as the same request to one device.
Bytes RequestToAll(char letter, std::uint8_t type, std::uint16_t function, const Bytes& data = {},
                   std::uint8_t number = 0) {
  return Request(letter, type, function, data, number);
}

// An answer to a request sent to all names its device by the MAC address before the data, and says a success as
// E000: each kind of answer, plain.
TEST_F(SetupDeviceTest, AnswersARequestToAllWithItsMacAddressFirst) {
  sim::SetupDevice device = Device({.password = "pw"});
  const Bytes tcpIp = device.Setting(0, 0x0010);
  const Bytes names = device.Setting(0, 0x0020);
  struct Case {
    const char* what;
    Bytes request;
    std::uint16_t result;
    Bytes data;
  };
  const Case cases[] = {
      {"a query", RequestToAll('Q', 0, 0x0010), 0xE000, Joined(MacBytes(), tcpIp)},
      {"a part of the device", RequestToAll('Q', 2, 0x0000, {}, 0x01), 0xE000,
       Joined(MacBytes(), device.Setting(2, 0))},
      {"a wrong password", RequestToAll('I', 0, 0x0100, LockData(0xF0, "no")), 0x1000, MacBytes()},
      {"a right one, no data", RequestToAll('I', 0, 0x0100, LockData(0xF0, "pw")), 0xE000, MacBytes()},
      {"a setting", RequestToAll('S', 0, 0x0020, names), 0xE000, MacBytes()},
      {"a scan refused (no radio)", RequestToAll('S', 0, 0x005A, {1}), 0xE000, Joined(MacBytes(), {2})},
      {"a Lock", RequestToAll('I', 0, 0x0101, LockData(0x00, "pw")), 0xE000, MacBytes()},
      {"an error", RequestToAll('S', 0, 0x0020, names), 0xF001, {}},  // The session is over.
      {"an unknown function", RequestToAll('Q', 0, 0x0777), 0xFF00, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Reply> reply = AskAll(device, c.request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, c.result);
    EXPECT_EQ(reply->length, c.data.size());
    EXPECT_EQ(reply->data, c.data);
  }

  // The identity's data begins with the MAC address already, and says its success as 0.
  const std::optional<Reply> identity = AskAll(device, Request('P', 0, 0, {}, 0xFF));
  EXPECT_EQ(identity->result, 0);
  EXPECT_EQ(Bytes(identity->data.begin(), identity->data.begin() + 6), MacBytes());
  EXPECT_NE(Bytes(identity->data.begin() + 6, identity->data.begin() + 12), MacBytes());
  // A list's group count lies six bytes further on, where a fault still puts it.
  device.SetGroupCount(1);
  const std::optional<Reply> seen = AskAll(device, RequestToAll('Q', 0, 0x0056));
  Bytes counted = device.Setting(0, 0x0056);
  counted[2] = 1;
  EXPECT_EQ(seen->data, Joined(MacBytes(), counted));
  // Unicast answers keep their form.
  const std::optional<Reply> unicast = Ask(device, Request('Q', 0, 0x0010));
  EXPECT_EQ(unicast->result, 0);
  EXPECT_EQ(unicast->data, tcpIp);
  // Busy, the refusal carries nothing.
  device.SetBusy(true);
  const std::optional<Reply> busy = AskAll(device, RequestToAll('Q', 0, 0x0010));
  EXPECT_EQ(busy->result, sim::kSetupBusy);
  EXPECT_TRUE(busy->data.empty());
}

// A request to all names no device: every device that hears it acts on it as on one sent to it alone, and tells in
// its answer who it is. Six bytes of a MAC address in front of the data are no name but the first bytes of the layout.
TEST_F(SetupDeviceTest, ActsOnARequestToAllLaidOutAsOneToItAlone) {
  sim::SetupDevice device = Device({.password = "pw"});
  const Bytes names = ByteWriter().U8(4).Text("Desk").U8(0).Take();
  ASSERT_EQ(AskAll(device, RequestToAll('I', 0, 0x0100, LockData(0xF0, "pw")))->result, 0xE000);
  EXPECT_TRUE(device.Unlocked());
  EXPECT_EQ(AskAll(device, RequestToAll('S', 0, 0x0020, names))->result, 0xE000);
  ASSERT_EQ(AskAll(device, RequestToAll('I', 0, 0x0101, LockData(0x01, "pw")))->result, 0xE000);
  EXPECT_FALSE(device.Unlocked());
  EXPECT_EQ(device.Setting(0, 0x0020), names);

  // The earlier form, with the MAC address before the Unlock's fields, reads the address as the lock mode and the
  // time-out, and the rest as a password that does not match.
  const std::optional<Reply> prefixed =
      AskAll(device, Request('I', 0, 0x0100, Joined(MacBytes(), LockData(0xF0, "pw"))));
  ASSERT_TRUE(prefixed);
  EXPECT_NE(prefixed->result, 0xE000);
  EXPECT_FALSE(device.Unlocked());

  // The identity, asked of all, is answered as to one device.
  for (const char letter : {'P', 'Q'}) {
    const std::optional<Reply> identity = AskAll(device, Request(letter, 0, 0, {}, 0xFF));
    ASSERT_TRUE(identity) << letter;
    EXPECT_EQ(identity->result, 0);
    EXPECT_EQ(Bytes(identity->data.begin(), identity->data.begin() + 6), MacBytes());
  }
}

// Where the data is protected, the answer to all protects its MAC address with the data; the request protects its
// layout's fields alone.
TEST_F(SetupDeviceTest, ProtectsTheMacAddressWithTheDataOfARequestAndAnswerToAll) {
  // Mode 0: a query of the names carries no data; the names, of odd length, come back six bytes longer and padded.
  sim::SetupDevice words = Device({.password = "abc", .encryptionType = 1, .encryptionMode = 1});
  const Bytes names = Joined(MacBytes(), words.Setting(0, 0x0020));
  const std::optional<Reply> named = AskAll(words, Request('Q', 0, 0x0020));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->result, 0xE000);
  EXPECT_EQ(named->length, names.size());
  EXPECT_EQ(named->data, WordProtection(names, true));
  // A refused Unlock: only the MAC address, protected.
  const Bytes wrong = LockData(0xF0, "xyz");
  const std::optional<Reply> refused =
      AskAll(words, Request('I', 0, 0x0100, WordProtection(wrong, true), 0, wrong.size()));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result, 0x1000);
  EXPECT_EQ(refused->length, 6);
  EXPECT_EQ(refused->data, WordProtection(MacBytes(), true));
  const Bytes right = LockData(0xF0, "abc");
  EXPECT_EQ(AskAll(words, Request('I', 0, 0x0100, WordProtection(right, true), 0, right.size()))->result, 0xE000);
  EXPECT_TRUE(words.Unlocked());

  // Mode 2, by the device number in the header.
  sim::SetupDevice stream = Device({.password = "pw", .deviceNumber = 0x80});
  const std::optional<Reply> tcpIp = AskAll(stream, Request('Q', 0, 0x0010, {}, 0x80));
  ASSERT_TRUE(tcpIp);
  EXPECT_EQ(tcpIp->result, 0xE000);
  EXPECT_EQ(StreamProtection(tcpIp->data), Joined(MacBytes(), stream.Setting(0, 0x0010)));
  const std::optional<Reply> unlocked =
      AskAll(stream, Request('I', 0, 0x0100, StreamProtection(LockData(0xF0, "pw")), 0x80));
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->result, 0xE000);
  EXPECT_EQ(StreamProtection(unlocked->data), MacBytes());
  EXPECT_TRUE(stream.Unlocked());
}

bool Answered(const std::map<std::string, Bytes>& replies, const std::string& from) { return replies.contains(from); }

// On the network: a device that comes back on its new address, one that answers broadcast only, and a stranger that
// answers what is meant for other hosts.
TEST_F(SetupDeviceTest, AnswersOnTheNetworkFromItsCurrentAddress) {
  test::EnterPrivateNetwork();
  std::vector<sim::NetDevice> devices = sim::NumberedDevices(3, "127.0.0.5");
  for (sim::NetDevice& device : devices) device.setup = sim::SetupProfile{.rebootTime = 60s};  // 0.6 s here.
  devices[1].broadcastOnly = true;
  devices[2].stranger = true;
  sim::NetDeviceHost host(devices);
  const platform::Descriptor client(socket(AF_INET, SOCK_DGRAM, 0));
  const int on = 1;
  setsockopt(client.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  using Senders = std::vector<std::string>;
  const auto senders = [](const std::map<std::string, Bytes>& replies) {
    Senders list;
    for (const auto& [from, bytes] : replies) list.push_back(from);
    return list;
  };

  EXPECT_EQ(senders(Exchange(client, "127.255.255.255", Request('P', 0, 0, {}, 0xFF))),
            (Senders{"127.0.0.5", "127.0.0.6", "127.0.0.7"}));
  EXPECT_EQ(senders(Exchange(client, "127.0.0.6", Request('Q', 0, 0x0010))), Senders{"127.0.0.7"});
  EXPECT_EQ(senders(Exchange(client, "127.0.0.7", Request('Q', 0, 0x0010))), Senders{"127.0.0.7"});

  const Bytes written = TcpIp(0x8000, "127.0.0.9", "255.0.0.0", "0.0.0.0");
  ASSERT_EQ(Exchange(client, "127.0.0.5", Request('I', 0, 0x0100, LockData(0xF0, ""))).at("127.0.0.5").at(11), 0);
  EXPECT_EQ(Exchange(client, "127.0.0.5", Request('S', 0, 0x0010, written)).at("127.0.0.5").at(11), 0);
  ASSERT_EQ(Exchange(client, "127.0.0.5", Request('I', 0, 0x0101, LockData(0x01, ""))).at("127.0.0.5").size(), 14u);
  EXPECT_EQ(senders(Exchange(client, "127.0.0.9", Request('P', 0, 0, {}, 0xFF))), Senders{"127.0.0.7"});
  ASSERT_TRUE(test::WaitFor([&] {
    bool back = false;
    host.WithDevice(0, [&](sim::SetupDevice& device) { back = !device.Rebooting(); });
    return back;
  }));
  const std::map<std::string, Bytes> replies = Exchange(client, "127.0.0.9", Request('Q', 0, 0x0010));
  ASSERT_TRUE(Answered(replies, "127.0.0.9"));
  EXPECT_EQ(Bytes(replies.at("127.0.0.9").begin() + 14, replies.at("127.0.0.9").end()), written);
  EXPECT_EQ(senders(Exchange(client, "127.0.0.5", Request('Q', 0, 0x0010))), Senders{"127.0.0.7"});
  // Bad peers: an empty datagram first, and an answer cut short whose length says so.
  host.SetFaults({.empty = true, .truncated = true});
  const std::map<std::string, Bytes> cut = Exchange(client, "127.0.0.9", Request('Q', 0, 0x0010));
  ASSERT_TRUE(Answered(cut, "127.0.0.9"));
  EXPECT_EQ(cut.at("127.0.0.9"),
            (Bytes{'O', 'L', 'V', 'E', 'X', 'q', 0, 0, 0, 0x10, 0, 0, 0, 6, 0x80, 0, 127, 0, 0, 9}));
  host.SetFaults({});

  // The stranger answered the session's requests too, and kept nothing of them.
  host.WithDevice(2, [&](sim::SetupDevice& device) { EXPECT_EQ(device.Address(), "127.0.0.7"); });
}

// A device without an address of its own answers on every address, and still tells a request to all from one to it.
TEST_F(SetupDeviceTest, ADeviceOnEveryAddressTellsARequestToAll) {
  test::EnterPrivateNetwork();
  sim::NetDevice device{.kind = sim::NetDevice::Kind::kPrinter, .mac = kMac};
  device.setup = sim::SetupProfile{};
  sim::NetDeviceHost host({device});
  const platform::Descriptor client(socket(AF_INET, SOCK_DGRAM, 0));
  const int on = 1;
  setsockopt(client.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const std::map<std::string, Bytes> toAll = Exchange(client, "127.255.255.255", RequestToAll('Q', 0, 0x0020));
  ASSERT_EQ(toAll.size(), 1u);
  const Bytes& named = toAll.begin()->second;
  ASSERT_GE(named.size(), 20u);
  EXPECT_EQ(named.at(10), 0xE0);
  EXPECT_EQ(Bytes(named.begin() + 14, named.begin() + 20), MacBytes());
  const std::map<std::string, Bytes> toOne = Exchange(client, "127.0.0.1", Request('Q', 0, 0x0020));
  ASSERT_EQ(toOne.size(), 1u);
  EXPECT_EQ(toOne.begin()->second.at(10), 0);
  EXPECT_EQ(toOne.begin()->second.at(14), 9);  // The name's length, "OLVEX-SIM".
}

}  // namespace
