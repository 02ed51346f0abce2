// The host's devices seen from another namespace over the veth pair: one broadcast, multicast or directed broadcast
// answered by each device with its own identity, OVPC over TCP, the answer when a device is back from a restart,
// and the faults that shape the answers.
#include "sim/netdevice/api/net_device.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <map>
#include <set>

#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"
#include "sim/netdevice/tests/datagrams.h"
#include "tests/support/api/network.h"
#include "tests/support/api/network_suite.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::ByteWriter;

constexpr const char* kGroup = "239.255.32.89";
constexpr double kFast = 100;

Bytes Request(char letter, std::uint16_t function, const Bytes& data = {}, std::uint8_t number = 0) {
  return ByteWriter()
      .Text("OLVEX")
      .U8(letter)
      .U8(0)
      .U8(number)
      .U16(function)
      .U16(0)
      .U16(static_cast<std::uint16_t>(data.size()))
      .Put(data)
      .Take();
}
const Bytes kDiscovery = Request('P', 0x0000, {}, 0xFF);

Bytes MacOf(std::uint8_t device) { return {0x02, 0x00, 0x4F, 0x4C, 0x58, device}; }

// A session of ten minutes: 6 s here.
Bytes LockData(std::uint8_t mode) { return ByteWriter().U8(mode).U16(600).U16(0).Take(); }

struct Identity {
  Bytes mac;
  std::string address;
  std::string model;
};

// The identity in an answer to discovery: MAC address, five fields, IPv4 address, model name.
Identity ReadIdentity(const Bytes& answer) {
  platform::ByteReader in(answer);
  in.Skip(14);
  Identity identity;
  const platform::ByteSpan mac = in.Take(6);
  identity.mac.assign(mac.begin(), mac.end());
  in.Skip(1 + 1 + 1 + 2 + 4);
  const in_addr address{htonl(in.U32())};
  identity.address = inet_ntoa(address);
  identity.model = std::string(platform::AsText(in.Take(in.U8())));
  EXPECT_FALSE(in.Overran());
  return identity;
}

std::uint16_t Result(const Bytes& answer) { return static_cast<std::uint16_t>(answer.at(10) << 8 | answer.at(11)); }

// A client in the first namespace, on the pair's address.
class Client {
 public:
  Client() {
    const int on = 1;
    setsockopt(socket_.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Bound to the pair's address, so that broadcasts and groups leave through the pair.
    const sockaddr_in own{AF_INET, 0, {inet_addr("192.0.2.1")}};
    bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&own), sizeof own);
    setsockopt(socket_.Get(), IPPROTO_IP, IP_MULTICAST_IF, &own.sin_addr, sizeof own.sin_addr);
  }

  // Whether a datagram comes within the real time given.
  bool Waiting(std::chrono::milliseconds limit) const {
    pollfd wait{socket_.Get(), POLLIN, 0};
    return poll(&wait, 1, static_cast<int>(limit.count())) == 1;
  }

  void Send(const char* to, const Bytes& request) const { datagram::Send(socket_, to, request); }

  // Every datagram that comes within the real time given, by sender (the last of each).
  std::map<std::string, Bytes> Collect(std::chrono::milliseconds quiet = 150ms) const {
    return datagram::Collect(socket_, quiet);
  }

  std::map<std::string, Bytes> Exchange(const char* to, const Bytes& request) const {
    Send(to, request);
    return Collect();
  }

 private:
  platform::Descriptor socket_{socket(AF_INET, SOCK_DGRAM, 0)};
};

std::vector<std::string> Senders(const std::map<std::string, Bytes>& replies) {
  std::vector<std::string> list;
  for (const auto& [from, bytes] : replies) list.push_back(from);
  return list;
}

class NetDeviceHostTest : public test::NetworkSuite<> {
 protected:
  static void SetUpTestSuite() {
    NetworkSuite::SetUpTestSuite();
    for (const char* address : {"192.0.2.3/24", "192.0.2.4/24", "192.0.2.9/24", "192.0.2.10/24"})
      network_->AddAddress(address);
  }
  void SetUp() override { platform::SetClockSpeed(kFast); }
  void TearDown() override {
    network_->Inside([&] { host_.reset(); });
    platform::SetClockSpeed(1);
  }

  // A printer, a scanner that answers only broadcasts and a printer whose setup protocol says when it is back.
  static std::vector<sim::NetDevice> Devices() {
    std::vector<sim::NetDevice> devices(3);
    const char* addresses[] = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
    const char* models[] = {"Sim Printer A", "Sim Scanner B", "Sim Printer C"};
    for (std::uint8_t i = 0; i < 3; ++i) {
      devices[i].kind = i == 1 ? sim::NetDevice::Kind::kScanner : sim::NetDevice::Kind::kPrinter;
      devices[i].mac = {0x02, 0x00, 0x4F, 0x4C, 0x58, static_cast<std::uint8_t>(i + 1)};
      devices[i].address = addresses[i];
      devices[i].model = models[i];
      devices[i].setup = sim::SetupProfile{.rebootTime = 120s, .announceReturn = i == 2};
    }
    devices[1].broadcastOnly = true;
    return devices;
  }

  void Plug(const sim::NetHostOptions& options = {}) {
    network_->Inside([&] { host_ = std::make_unique<sim::NetDeviceHost>(Devices(), options); });
  }

  std::unique_ptr<sim::NetDeviceHost> host_;
  Client client_;
};

TEST_F(NetDeviceHostTest, EveryDeviceAnswersOneRequestToAllWithItsOwnIdentity) {
  Plug({.ovpcGroups = {kGroup}});
  const std::map<std::string, Identity> expected = {
      {"192.0.2.2", {{2, 0, 0x4F, 0x4C, 0x58, 1}, "192.0.2.2", "Sim Printer A"}},
      {"192.0.2.3", {{2, 0, 0x4F, 0x4C, 0x58, 2}, "192.0.2.3", "Sim Scanner B"}},
      {"192.0.2.4", {{2, 0, 0x4F, 0x4C, 0x58, 3}, "192.0.2.4", "Sim Printer C"}},
  };
  for (const char* to : {"255.255.255.255", "192.0.2.255", kGroup}) {
    SCOPED_TRACE(to);
    const std::map<std::string, Bytes> replies = client_.Exchange(to, kDiscovery);
    ASSERT_EQ(Senders(replies), (std::vector<std::string>{"192.0.2.2", "192.0.2.3", "192.0.2.4"}));
    for (const auto& [from, reply] : replies) {
      const Identity identity = ReadIdentity(reply);
      EXPECT_EQ(identity.mac, expected.at(from).mac) << from;
      EXPECT_EQ(identity.address, expected.at(from).address);
      EXPECT_EQ(identity.model, expected.at(from).model);
    }
  }
  // Unicast: each answers what is meant for it, but the one of broadcasts only stays silent.
  EXPECT_EQ(Senders(client_.Exchange("192.0.2.2", kDiscovery)), std::vector<std::string>{"192.0.2.2"});
  EXPECT_TRUE(client_.Exchange("192.0.2.3", kDiscovery).empty());
}

// Beyond discovery, a request to all names its device by the MAC address first, and that device alone answers, naming
// itself the same way; to one, request and answer are as before.
TEST_F(NetDeviceHostTest, EveryDeviceAnswersARequestToAllNamingItselfInTheAnswer) {
  Plug({.ovpcGroups = {kGroup}});
  const std::vector<std::string> all = {"192.0.2.2", "192.0.2.3", "192.0.2.4"};
  for (const char* to : {"255.255.255.255", "192.0.2.255", kGroup}) {
    SCOPED_TRACE(to);
    // Laid out as to one device: a query carries no data.
    const std::map<std::string, Bytes> replies = client_.Exchange(to, Request('Q', 0x0010));
    ASSERT_EQ(Senders(replies), all);
    for (std::uint8_t device = 1; device <= 3; ++device) {
      const Bytes& reply = replies.at(all[device - 1]);
      ASSERT_EQ(reply.size(), 14u + 6 + 14);
      EXPECT_EQ(Result(reply), 0xE000);
      EXPECT_EQ(reply[13], 20);  // The length counts the MAC address.
      EXPECT_EQ(Bytes(reply.begin() + 14, reply.begin() + 20), MacOf(device));
      EXPECT_EQ(Bytes(reply.begin() + 22, reply.begin() + 26),
                (Bytes{192, 0, 2, static_cast<std::uint8_t>(device + 1)}));
    }
    // A function that they lack: the result kept for broadcasts, and no data.
    const std::map<std::string, Bytes> lacking = client_.Exchange(to, Request('Q', 0x0777));
    ASSERT_EQ(Senders(lacking), all);
    for (const auto& [from, reply] : lacking) {
      EXPECT_EQ(Result(reply), 0xFF01) << from;
      EXPECT_EQ(reply.size(), 14u) << from;
    }
  }
  const Bytes unicast = client_.Exchange("192.0.2.2", Request('Q', 0x0010)).at("192.0.2.2");
  ASSERT_EQ(unicast.size(), 14u + 14);
  EXPECT_EQ(Result(unicast), 0);
  EXPECT_EQ(Bytes(unicast.begin() + 16, unicast.begin() + 20), (Bytes{192, 0, 2, 2}));
  EXPECT_EQ(Result(client_.Exchange("192.0.2.2", Request('Q', 0x0777)).at("192.0.2.2")), 0xFF00);
}

// Settings and instructions sent to all reach every device that hears them; what each does with them is what it would
// do with the same request to it alone. Here only the second device is in a session: it takes the new address and
// restarts onto it, the others refuse the setting and answer the Lock without a session, and keep their addresses.
TEST_F(NetDeviceHostTest, SettingsAndInstructionsToAllReachEveryDeviceAsToItAlone) {
  Plug();
  const Bytes moved = ByteWriter().U16(0x8000).U32(0xC0000209).U32(0xFFFFFF00).U32(0).Take();
  ASSERT_EQ(Result(client_.Exchange("192.0.2.2", Request('I', 0x0100, LockData(0xF0))).at("192.0.2.2")), 0);

  std::map<std::string, Bytes> replies = client_.Exchange("255.255.255.255", Request('S', 0x0010, moved));
  ASSERT_EQ(Senders(replies), (std::vector<std::string>{"192.0.2.2", "192.0.2.3", "192.0.2.4"}));
  EXPECT_EQ(Result(replies.at("192.0.2.2")), 0xE000);
  EXPECT_EQ(Bytes(replies.at("192.0.2.2").begin() + 14, replies.at("192.0.2.2").end()), MacOf(1));
  EXPECT_EQ(Result(replies.at("192.0.2.3")), sim::kSetupLocked);
  EXPECT_EQ(Result(replies.at("192.0.2.4")), sim::kSetupLocked);

  replies = client_.Exchange("192.0.2.255", Request('I', 0x0101, LockData(0x01)));
  ASSERT_EQ(Senders(replies), (std::vector<std::string>{"192.0.2.2", "192.0.2.3", "192.0.2.4"}));
  for (const auto& [from, reply] : replies) EXPECT_EQ(Result(reply), 0xE000) << from;
  host_->WithDevice(0, [&](sim::SetupDevice& d) {
    EXPECT_TRUE(d.Rebooting());
    EXPECT_EQ(d.Address(), "192.0.2.9");
    EXPECT_EQ(d.Setting(0, 0x0010), moved);
  });
  for (const auto& [index, address] : {std::pair<std::size_t, const char*>{1, "192.0.2.3"}, {2, "192.0.2.4"}}) {
    host_->WithDevice(index, [&](sim::SetupDevice& d) {
      EXPECT_FALSE(d.Rebooting()) << address;
      EXPECT_EQ(d.Address(), address);
    });
  }
}

TEST_F(NetDeviceHostTest, AnswersOvpcOnAConnectionToItsAddress) {
  Plug({.ovpcTcp = true});
  const auto ask = [&](const char* to) {
    const platform::Descriptor connection(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address{AF_INET, htons(3289), {inet_addr(to)}};
    if (connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Bytes();
    const Bytes request = Request('Q', 0x0010);
    send(connection.Get(), request.data(), request.size(), 0);
    Bytes answer(600);
    pollfd wait{connection.Get(), POLLIN, 0};
    if (poll(&wait, 1, 500) != 1) return Bytes();
    answer.resize(std::max<ssize_t>(0, recv(connection.Get(), answer.data(), answer.size(), 0)));
    return answer;
  };
  const Bytes answer = ask("192.0.2.4");
  ASSERT_EQ(answer.size(), 14u + 14);
  EXPECT_EQ(answer[5], 'q');
  EXPECT_EQ(Bytes(answer.begin() + 16, answer.begin() + 20), (Bytes{192, 0, 2, 4}));
  EXPECT_TRUE(ask("192.0.2.3").empty());  // Broadcasts only.
}

TEST_F(NetDeviceHostTest, ADeviceThatSaysItIsBackAnswersThoseThatPolledItMeanwhile) {
  Plug();
  // A new address for each of two devices, which then restart: 1.2 s here.
  const auto move = [&](const char* device, std::uint32_t to) {
    const Bytes settings = ByteWriter().U16(0x8000).U32(to).U32(0xFFFFFF00).U32(0).Take();
    ASSERT_EQ(Result(client_.Exchange(device, Request('I', 0x0100, LockData(0xF0))).at(device)), 0);
    ASSERT_EQ(Result(client_.Exchange(device, Request('S', 0x0010, settings)).at(device)), 0);
    ASSERT_EQ(Result(client_.Exchange(device, Request('I', 0x0101, LockData(0x01))).at(device)), 0);
  };
  move("192.0.2.2", 0xC0000209);
  move("192.0.2.4", 0xC000020A);
  // Polled while both restart: neither answers now, only the third device.
  EXPECT_EQ(Senders(client_.Exchange("192.0.2.255", kDiscovery)), std::vector<std::string>{"192.0.2.3"});
  host_->WithDevice(0, [](sim::SetupDevice& d) { EXPECT_TRUE(d.Rebooting()); });
  // When they are back, the one that says so answers that poll from its new address; the other stays silent.
  const std::map<std::string, Bytes> unasked = client_.Collect(2500ms);
  ASSERT_EQ(Senders(unasked), std::vector<std::string>{"192.0.2.10"});
  EXPECT_EQ(ReadIdentity(unasked.at("192.0.2.10")).mac, (Bytes{2, 0, 0x4F, 0x4C, 0x58, 3}));
  EXPECT_EQ(ReadIdentity(unasked.at("192.0.2.10")).address, "192.0.2.10");
  host_->WithDevice(0, [](sim::SetupDevice& d) { EXPECT_FALSE(d.Rebooting()); });
}

TEST_F(NetDeviceHostTest, FaultsShapeTheAnswers) {
  Plug();
  const auto answer = [&](const Bytes& request) {
    const std::map<std::string, Bytes> replies = client_.Exchange("192.0.2.2", request);
    return replies.contains("192.0.2.2") ? replies.at("192.0.2.2") : Bytes();
  };
  const Bytes whole = answer(Request('Q', 0x0010));
  ASSERT_EQ(whole.size(), 14u + 14);

  // Cut inside the address field, with the length set to match, or still telling the whole data.
  host_->SetFaults({.cut = sim::NetFaults::Cut{.function = 0x0010, .keep = 4}});
  Bytes expected(whole.begin(), whole.begin() + 18);
  expected[13] = 4;
  EXPECT_EQ(answer(Request('Q', 0x0010)), expected);
  EXPECT_EQ(answer(Request('Q', 0x0020)).size(), 14u + 11);  // Other functions as they are.
  host_->SetFaults({.cut = sim::NetFaults::Cut{.function = 0x0056, .keep = 6, .keepLength = true}});
  const Bytes list = answer(Request('Q', 0x0056));  // Inside the first group: its name's length, two letters.
  EXPECT_EQ(list, (Bytes{'O', 'L', 'V', 'E', 'X', 'q', 0, 0, 0, 0x56, 0, 0, 0, 41, 1, 0, 2, 8, 'O', 'l'}));

  // A count beyond its one byte says 0xFF, the groups as they are.
  host_->SetFaults({.groupCount = 0x7FFFFFFF});
  const Bytes counted = answer(Request('Q', 0x0056));
  ASSERT_EQ(counted.size(), 14u + 41);
  EXPECT_EQ(counted[16], 0xFF);
  host_->SetFaults({.groupCount = 1});
  EXPECT_EQ(answer(Request('Q', 0x0056))[16], 1);
  host_->SetFaults({});
  // A reply that the test lays out itself: a four-byte count of 2^31-1 and one group.
  const Bytes planted = ByteWriter().U8(1).U8(0).U32(0x7FFFFFFF).U8(1).Text("x").U8(0).Take();
  host_->WithDevice(0, [&](sim::SetupDevice& d) { d.SetSetting(0, 0x0056, planted); });
  const Bytes read = answer(Request('Q', 0x0056));
  EXPECT_EQ(Bytes(read.begin() + 14, read.end()), planted);

  // Busy: found, but every other request refused.
  host_->SetFaults({.busy = true});
  EXPECT_EQ(Result(answer(kDiscovery)), 0);
  const Bytes refused = answer(Request('I', 0x0100, LockData(0xF0)));
  EXPECT_EQ(Result(refused), sim::kSetupBusy);
  EXPECT_EQ(refused.size(), 14u);
  host_->WithDevice(0, [](sim::SetupDevice& d) { EXPECT_FALSE(d.Unlocked()); });
  host_->SetFaults({});
  EXPECT_EQ(Result(answer(Request('Q', 0x0010))), 0);

  // Late, on the platform clock: 5 s there are 50 ms here.
  host_->SetFaults({.delay = 5s});
  const auto start = std::chrono::steady_clock::now();
  client_.Send("192.0.2.2", Request('Q', 0x0010));
  ASSERT_TRUE(client_.Waiting(test::kPatience));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
}

}  // namespace

// Hostile hosts, seen datagram by datagram: sender, port and bytes, in the order in which they came.
struct Heard {
  std::string sender;
  std::uint16_t port;
  Bytes bytes;
};

class HostileHostTest : public NetDeviceHostTest {
 protected:
  // Sends from a socket of its own to that port, and keeps every datagram that comes until none has for a while. The
  // first may take longer: a busy machine under the thread checker was seen to answer after more than that while.
  std::vector<Heard> Ask(const char* to, std::uint16_t port, const Bytes& request) {
    const platform::Descriptor socket(::socket(AF_INET, SOCK_DGRAM, 0));
    const int on = 1, room = 1 << 22;
    setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    const sockaddr_in own{AF_INET, 0, {inet_addr("192.0.2.1")}};
    bind(socket.Get(), reinterpret_cast<const sockaddr*>(&own), sizeof own);
    const sockaddr_in address{AF_INET, htons(port), {inet_addr(to)}};
    sendto(socket.Get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
    std::vector<Heard> heard;
    constexpr int kFirstAnswerMs = 10000, kQuietMs = 300;
    for (pollfd wait{socket.Get(), POLLIN, 0}; poll(&wait, 1, heard.empty() ? kFirstAnswerMs : kQuietMs) == 1;) {
      Bytes bytes(4096);
      sockaddr_in sender{};
      socklen_t size = sizeof sender;
      bytes.resize(std::max<ssize_t>(
          0, recvfrom(socket.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size)));
      heard.push_back({inet_ntoa(sender.sin_addr), ntohs(sender.sin_port), std::move(bytes)});
    }
    return heard;
  }

  static Bytes SlpRequest() {
    ByteWriter rest;
    rest.U16(0x2000).U24(0).U16(0x4321);
    for (const std::string_view text : {"en", "", "service:device.32473", "DEFAULT", "x-32473-p-nd:*", ""}) {
      rest.U16(static_cast<std::uint16_t>(text.size())).Text(text);
    }
    return ByteWriter().U8(2).U8(6).U24(5 + rest.Position()).Put(rest.Written()).Take();
  }

  // The attribute list of an SLP attribute reply.
  static std::string Attributes(const Heard& heard) {
    const Bytes& reply = heard.bytes;
    platform::ByteReader in(reply);
    in.Skip(12);
    in.Skip(in.U16());  // the language
    in.Skip(2);         // the error code
    const std::string list(platform::AsText(in.Take(in.U16())));
    EXPECT_FALSE(in.Overran());
    return list;
  }
};

TEST_F(HostileHostTest, ASearchFloodFollowsTheGenuineAnswerWithOtherMacAddressesFromTheSameSender) {
  Plug();
  host_->SetFaults({.searchFlood = true});
  const std::vector<Heard> heard = Ask("192.0.2.2", 3289, kDiscovery);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(ReadIdentity(heard.front().bytes).mac, MacOf(1)) << "the genuine answer comes first";
  std::set<Bytes> others;
  for (std::size_t i = 1; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].sender, "192.0.2.2");
    const Identity identity = ReadIdentity(heard[i].bytes);
    EXPECT_NE(identity.mac, MacOf(1));
    EXPECT_EQ(identity.model, "Sim Printer A");
    others.insert(identity.mac);
  }
  // Datagrams that the client's room cannot hold are lost, as on a real network; what came is all different.
  EXPECT_EQ(others.size(), heard.size() - 1);
  EXPECT_LE(others.size(), std::size_t{sim::kSearchFloodAnswers});
  EXPECT_GE(others.size(), std::size_t{sim::kSearchFloodAnswers} / 10);

  const std::vector<Heard> slp = Ask("192.0.2.2", 427, SlpRequest());
  ASSERT_GT(slp.size(), 1u);
  EXPECT_THAT(Attributes(slp.front()), testing::HasSubstr("nd:mac=02004F4C5801)"));
  EXPECT_THAT(Attributes(slp.back()), testing::Not(testing::HasSubstr("nd:mac=02004F4C5801)")));
}

TEST_F(HostileHostTest, SlpRepliesComeEmptyFirstOrWithAMacOfBackslashesOrLowerCase) {
  Plug();
  host_->SetFaults({.slpEmptyFirst = true});
  const std::vector<Heard> both = Ask("192.0.2.2", 427, SlpRequest());
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(Attributes(both[0]), "");
  EXPECT_EQ(both[0].bytes.at(10) << 8 | both[0].bytes.at(11), 0x4321) << "an answer to the same request";
  EXPECT_THAT(Attributes(both[1]), testing::HasSubstr("(x-32473-p-nd:mac=02004F4C5801)"));

  host_->SetFaults({.slpBadMac = true});
  const std::vector<Heard> bad = Ask("192.0.2.2", 427, SlpRequest());
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_THAT(Attributes(bad[0]), testing::HasSubstr("(x-32473-p-nd:mac=" + std::string(500, '\\') + ")"));

  host_->SetFaults({.slpLowerCaseMac = true});
  const std::vector<Heard> lower = Ask("192.0.2.2", 427, SlpRequest());
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_THAT(Attributes(lower[0]), testing::HasSubstr("(x-32473-p-nd:mac=02004f4c5801)"));
}

TEST_F(HostileHostTest, QuestionsToOneDeviceAreAnsweredFromAnotherPortOrAddress) {
  Plug();
  const auto from = [](const std::vector<Heard>& heard) {
    std::vector<std::string> senders;
    for (const Heard& one : heard) senders.push_back(one.sender + ":" + std::to_string(one.port));
    return senders;
  };
  host_->SetFaults({.replyOtherPort = true});
  EXPECT_THAT(from(Ask("192.0.2.2", 3289, kDiscovery)), testing::ElementsAre("192.0.2.2:3290"));
  EXPECT_THAT(from(Ask("192.0.2.2", 427, SlpRequest())), testing::ElementsAre("192.0.2.2:428"));
  // A request to all is answered as ever.
  EXPECT_THAT(from(Ask("192.0.2.255", 3289, kDiscovery)),
              testing::UnorderedElementsAre("192.0.2.2:3289", "192.0.2.3:3289", "192.0.2.4:3289"));

  host_->SetFaults({.replyOtherAddress = "192.0.2.9"});
  EXPECT_THAT(from(Ask("192.0.2.2", 3289, kDiscovery)), testing::ElementsAre("192.0.2.9:3289"));
  EXPECT_THAT(from(Ask("192.0.2.2", 427, SlpRequest())), testing::ElementsAre("192.0.2.9:427"));
  // The devices are reached at that address too (but the one that answers only broadcasts).
  EXPECT_THAT(from(Ask("192.0.2.9", 3289, kDiscovery)), testing::ElementsAre("192.0.2.9:3289", "192.0.2.9:3289"));
  EXPECT_THAT(from(Ask("192.0.2.255", 3289, kDiscovery)),
              testing::UnorderedElementsAre("192.0.2.2:3289", "192.0.2.3:3289", "192.0.2.4:3289"));
}
