#include "sim/network/api/server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <net/if.h>
#include <netdb.h>

#include <chrono>
#include <set>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "tests/support/api/bytes.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace {

using sim::Bytes;
using sim::NetProtocol;
using testing::ElementsAre;
using testing::IsEmpty;

class Client {
 public:
  Client(const sim::ScanServer& server, std::string_view magic) : magic_(magic) {
    const timeval limit{.tv_sec = 5};
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{AF_INET, htons(server.Port())};
    inet_pton(AF_INET, server.Address().c_str(), &address.sin_addr);
    EXPECT_EQ(connect(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  void Send(std::uint16_t type, const Bytes& payload) {
    platform::ByteWriter out;
    out.Text(magic_).U16(type).U16(12).U32(payload.size()).U16(0).Put(payload);
    send(socket_.Get(), out.Written().data(), out.Position(), MSG_NOSIGNAL);
  }

  Bytes Raw(std::size_t count) {
    Bytes bytes(count);
    bytes.resize(std::max<ssize_t>(recv(socket_.Get(), bytes.data(), count, MSG_WAITALL), 0));
    return bytes;
  }

  // The header's length, and the bytes that follow within the time limit.
  std::uint32_t Header(std::uint16_t type) {
    const Bytes header = Raw(12);
    platform::ByteReader in(header);
    EXPECT_EQ(in.Text(2), magic_);
    EXPECT_EQ(in.U16(), type);
    in.Skip(2);
    return in.U32();
  }

  void Limit(std::chrono::milliseconds limit) {
    const timeval time{.tv_sec = 0, .tv_usec = static_cast<suseconds_t>(limit.count() * 1000)};
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
  }

  // 0 when the server closed the connection, -1 with EAGAIN while it stays open and silent.
  ssize_t Next() {
    std::uint8_t byte = 0;
    return recv(socket_.Get(), &byte, 1, 0);
  }

  Bytes Expect(std::uint16_t type) {
    const Bytes header = Raw(12);
    platform::ByteReader in(header);
    EXPECT_EQ(in.Text(2), magic_);
    EXPECT_EQ(in.U16(), type);
    in.Skip(2);
    return Raw(in.U32());
  }

 private:
  platform::Descriptor socket_{socket(AF_INET, SOCK_STREAM, 0)};
  std::string_view magic_;
};

Bytes Exchange(const Bytes& bytes, std::uint32_t receive) {
  return platform::ByteWriter().U32(bytes.size()).U32(receive).Put(bytes).Take();
}

TEST(ScanServer, NtUnpacksTheParameterBlockAndStreamsThePage) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.protocol = NetProtocol::kNt});
  Client client(server, "NT");
  EXPECT_THAT(client.Expect(0x8000), ElementsAre(1, 2, 0));

  // 8 x 5 pixels, two lines to a block, and a depth that no scanner has.
  Bytes block(1176);
  block[0] = 0x01, block[8] = 7;
  block[3] = 0x02, block[33] = 2;
  block[4] = 0x04, block[50] = 8, block[52] = 5;
  client.Send(0x0200, block);
  EXPECT_THAT(client.Expect(0x8200), ElementsAre(1, 0, 0, 0, 0, 0, 0, 0));

  client.Send(0x0100, {0x1B, 'G'});
  EXPECT_EQ(client.Expect(0x8300).size(), 6u + 16);
  EXPECT_EQ(client.Expect(0x8300).size(), 6u + 16);
  EXPECT_EQ(client.Expect(0x8300).at(1), 0x20);

  client.Send(0x0100, {0x1B, '('});
  EXPECT_EQ(client.Raw(10).at(0), 0x80);
  ASSERT_TRUE(server.SendTrigger({3}));
  EXPECT_THAT(client.Expect(0x8400), ElementsAre(3));
}

TEST(ScanServer, IsPassesBytesThroughAndStreamsAnExtendedImage) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner);
  Client client(server, "IS");
  client.Expect(0x8000);
  for (const Bytes& bytes : {Bytes{0x1B, 'A'}, {0, 0, 0, 0, 8, 0, 4, 0}, {0x0C, 0}}) {
    client.Send(0x2000, Exchange(bytes, 1));
    EXPECT_THAT(client.Expect(0xA000), ElementsAre(0x06));
  }
  client.Send(0x2000, Exchange({0x1C, 'G'}, 14));
  EXPECT_THAT(client.Expect(0xA000), ElementsAre(2, 0, 8, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0));

  platform::ByteWriter request;
  request.U32(3).Put(Exchange({}, 9)).Put(Exchange({6}, 9)).Put(Exchange({6}, 9));
  client.Send(0x2200, Exchange(request.Take(), 0));
  for (int block = 0; block < 4; ++block) EXPECT_EQ(client.Expect(0xA200).size(), 9u);
  client.Send(0x2201, Exchange({0x18}, 1));
  EXPECT_THAT(client.Expect(0xA201), ElementsAre(0x06));
  EXPECT_THAT(scanner.Recorded().complaints, IsEmpty());
}

TEST(ScanServer, ServesOneClientAtATimeAndDropsOneThatTalksNonsense) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner);
  std::optional<Client> first(std::in_place, server, "IS");
  EXPECT_EQ(first->Expect(0x8000).at(2), 0);
  EXPECT_THAT(Client(server, "IS").Expect(0x8000), ElementsAre(1, 2, 128, 0, 0, 1, 0, 4, 127, 0, 0, 1));

  first.reset();
  Client next(server, "IS");
  EXPECT_EQ(next.Expect(0x8000).at(2), 0);
  next.Send(0x2000, {0, 0, 0, 9});
  EXPECT_THAT(next.Raw(1), IsEmpty());
  EXPECT_THAT(server.Recorded().complaints, ElementsAre("exchange cut short"));
}

TEST(ScanServer, NtConnectRepliesGoWrongAsTheConfigurationSays) {
  struct Case {
    sim::ServerConfig config;
    Bytes payload;
  };
  Bytes frontDesk = test::BytesOf(
      "\x01\x02\x03"
      "front-desk");
  frontDesk.push_back(0);
  Bytes accepted(132);
  accepted[0] = 1, accepted[1] = 2;
  const Case cases[] = {
      {{.refusal = 1}, {1, 2, 1, 192, 0, 2, 7}},
      {{.refusal = 2}, {1, 2, 2, 192, 0, 2, 7}},
      {{.refusal = 3}, frontDesk},
      {{.refusal = 4}, {1, 2, 4}},
      {{.refusal = 5}, {1, 2, 5, 192, 0, 2, 7}},
      {{.refusal = 6}, {1, 2, 6}},
      {{.refusal = 7}, {1, 2, 7, 192, 0, 2, 7}},
      {{.refusal = 8}, {1, 2, 8}},
      {{.refusal = 64}, {1, 2, 64}},
      {{.refusal = 65}, {1, 2, 65}},
      {{.noProtocol = true}, {0, 0, 0}},
      {{.longGreeting = true}, accepted},
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.payload));
    sim::Scanner scanner;
    c.config.protocol = NetProtocol::kNt;
    sim::ScanServer server(scanner, c.config);
    // A refusal holds for every connection, and leaves the scanner to nobody.
    for (int connection = 0; connection < 2; ++connection) {
      Client client(server, "NT");
      EXPECT_EQ(client.Expect(0x8000), c.payload);
      if (c.config.refusal != 0) {
        EXPECT_THAT(client.Raw(1), IsEmpty()) << "the refused connection stays open";
      }
    }
    EXPECT_EQ(server.Recorded().connections, c.config.refusal != 0 ? 0 : 2);
  }

  sim::Scanner scanner;
  sim::ScanServer foreign(scanner, {.protocol = NetProtocol::kNt, .foreignMagic = true});
  Client client(foreign, "NT");
  EXPECT_EQ(client.Raw(15), (Bytes{'I', 'S', 0x80, 0, 0x80, 12, 0, 0, 0, 3, 0, 0, 1, 2, 0}));

  sim::Scanner other;
  sim::ScanServer is(other, {.address = "127.0.0.3", .refusal = 8});
  EXPECT_THAT(Client(is, "IS").Expect(0x8000), ElementsAre(1, 2, 8, 0, 0, 0));
}

TEST(ScanServer, AnOlderScannerNamesItselfInTheStatusThatTheNtServerRelays) {
  for (const bool overlong : {false, true}) {
    sim::Scanner scanner({.product = "Sim Network", .statusName = "Sim Network"});
    sim::ScanServer server(scanner, {.protocol = NetProtocol::kNt, .longStatus = overlong});
    Client client(server, "NT");
    client.Expect(0x8000);
    client.Send(0x0100, {0x1B, 'f'});
    const Bytes reply = client.Expect(0x8100);
    ASSERT_EQ(reply.size(), overlong ? 129u : 4u + 42);
    EXPECT_EQ(std::string(reply.begin() + 30, reply.begin() + 46), "Sim Network     ");
    EXPECT_EQ(reply[5] & 0x80, 0x80) << "the feeder";
  }
}

// Brings a page to the point where its first block of image data is the next packet, and answers that packet's type
// and the size of the block.
struct PageAt {
  std::uint16_t type;
  std::size_t blockBytes;
};

PageAt StartPage(Client& client, NetProtocol protocol) {
  client.Expect(0x8000);
  if (protocol == NetProtocol::kNt) {
    Bytes block(1176);
    block[0] = 0x01, block[8] = 7;
    block[3] = 0x02, block[33] = 2;
    block[4] = 0x04, block[50] = 8, block[52] = 5;
    client.Send(0x0200, block);
    client.Expect(0x8200);
    client.Send(0x0100, {0x1B, 'G'});
    return {0x8300, 6 + 16};
  }
  for (const Bytes& bytes : {Bytes{0x1B, 'A'}, {0, 0, 0, 0, 8, 0, 4, 0}, {0x0C, 0}}) {
    client.Send(0x2000, Exchange(bytes, 1));
    client.Expect(0xA000);
  }
  client.Send(0x2000, Exchange({0x1C, 'G'}, 14));
  client.Expect(0xA000);
  platform::ByteWriter request;
  request.U32(3).Put(Exchange({}, 9)).Put(Exchange({6}, 9)).Put(Exchange({6}, 9));
  client.Send(0x2200, Exchange(request.Take(), 0));
  return {0xA200, 9};
}

TEST(ScanServer, TheFirstBlockOfImageDataGoesWrongAsTheBlockFaultSays) {
  using sim::BlockFault;
  constexpr std::chrono::milliseconds kSilence{300};
  for (const NetProtocol protocol : {NetProtocol::kNt, NetProtocol::kIs}) {
    const std::string_view magic = protocol == NetProtocol::kNt ? "NT" : "IS";
    SCOPED_TRACE(magic);
    {
      sim::Scanner scanner;
      sim::ScanServer server(scanner, {.protocol = protocol, .blockFault = BlockFault::kCloseMidBlock});
      Client client(server, magic);
      const PageAt page = StartPage(client, protocol);
      EXPECT_EQ(client.Header(page.type), page.blockBytes);
      EXPECT_EQ(client.Raw(page.blockBytes).size(), page.blockBytes / 2) << "half the block, then the end";
      EXPECT_EQ(client.Next(), 0);
    }
    {
      sim::Scanner scanner;
      sim::ScanServer server(scanner, {.protocol = protocol, .blockFault = BlockFault::kStallMidBlock});
      Client client(server, magic);
      const PageAt page = StartPage(client, protocol);
      EXPECT_EQ(client.Header(page.type), page.blockBytes);
      EXPECT_EQ(client.Raw(page.blockBytes / 2).size(), page.blockBytes / 2);
      client.Limit(kSilence);
      EXPECT_EQ(client.Next(), -1) << "silent, and still open";
      EXPECT_EQ(errno, EAGAIN);
    }
    {
      sim::Scanner scanner;
      sim::ScanServer server(scanner, {.protocol = protocol, .blockFault = BlockFault::kHugeLength});
      Client client(server, magic);
      const PageAt page = StartPage(client, protocol);
      EXPECT_EQ(client.Header(page.type), 0xFFFFFFFFu);
      EXPECT_EQ(client.Raw(page.blockBytes).size(), page.blockBytes);
      client.Limit(kSilence);
      EXPECT_EQ(client.Next(), -1) << "nothing behind the block, and still open";
    }
    {
      sim::Scanner scanner;
      sim::ScanServer server(scanner, {.protocol = protocol, .blockFault = BlockFault::kOverLength});
      Client client(server, magic);
      const PageAt page = StartPage(client, protocol);
      constexpr std::uint32_t kDeclared = (1u << 20) + 1;
      EXPECT_EQ(client.Header(page.type), kDeclared);
      const Bytes payload = client.Raw(kDeclared);
      ASSERT_EQ(payload.size(), kDeclared);
      EXPECT_TRUE(std::all_of(payload.begin() + page.blockBytes, payload.end(), [](auto b) { return b == 0; }));
      EXPECT_EQ(client.Expect(page.type).size(), page.blockBytes) << "the page goes on as usual";
    }
  }
}

// A client that hangs up in mid-page, with blocks still on their way to it, resets its connection while the server
// may be in the middle of sending it the next one. The next client, which comes at once, finds the scanner free.
TEST(ScanServer, AClientThatHangsUpInMidPageLeavesTheScannerToTheNext) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.protocol = NetProtocol::kNt});
  // 1600 x 2000 pixels of a byte each, 40 lines to a block: 64 000 bytes a block, and far more than the sockets hold.
  Bytes settings(1176);
  settings[3] = 0x02, settings[33] = 40;
  settings[4] = 0x04;
  platform::ByteWriter area(std::endian::little);
  area.U16(0).U16(0).U16(1600).U16(2000);
  std::copy_n(area.Written().begin(), 8, settings.begin() + 46);
  constexpr int kRounds = 2000;
  for (int round = 0; round < kRounds; ++round) {
    Client client(server, "NT");
    ASSERT_EQ(client.Expect(0x8000).at(2), 0) << "in use, in round " << round;
    client.Send(0x0200, settings);
    client.Expect(0x8200);
    client.Send(0x0100, {0x1B, 'G'});
    ASSERT_EQ(client.Expect(0x8300).size(), 6u + 64000) << round;
  }
}

// Starts a job and brings the packets behind it up to the 40th, each a one-byte reply.
void FortyPacketsOfAJob(Client& client) {
  client.Send(0x2100, {});
  EXPECT_THAT(client.Expect(0xA100), ElementsAre(0x06));
  for (int packet = 2; packet <= 40; ++packet) {
    client.Send(0x2000, Exchange(packet % 2 == 0 ? Bytes{0x1B, 'A'} : Bytes{0, 0, 0, 0, 8, 0, 4, 0}, 1));
    ASSERT_THAT(client.Expect(0xA000), ElementsAre(0x06)) << packet;
  }
}

TEST(ScanServer, IsFloodsWithEventsFromTheFortiethPacketBehindAJobStart) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.eventFlood = true});
  Client client(server, "IS");
  client.Expect(0x8000);
  for (int round = 0; round < 3; ++round) {  // packets before the job start are not counted
    client.Send(0x2000, Exchange({0x1B, 'A'}, 1));
    client.Expect(0xA000);
    client.Send(0x2000, Exchange({0, 0, 0, 0, 8, 0, 4, 0}, 1));
    client.Expect(0xA000);
  }
  FortyPacketsOfAJob(client);
  client.Send(0x1000, {});
  for (int event = 0; event < 3; ++event) {
    const Bytes payload = client.Expect(0x9000);
    ASSERT_EQ(payload.size(), std::size_t{1} << 20);
    EXPECT_EQ(payload[0], 1);
  }
}

TEST(ScanServer, AFloodEndsWithItsClientAndTheNextOneIsServed) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.eventFlood = true});
  {
    Client client(server, "IS");
    client.Expect(0x8000);
    FortyPacketsOfAJob(client);
    // A request that still waits when the flood breaks off gets nothing more.
    client.Send(0x2000, Exchange({0x1B, 'A'}, 1));
    EXPECT_EQ(client.Header(0x9000), 1u << 20);
  }
  // The server may take a moment to see the flood's client go; until then a newcomer hears that the scanner is busy.
  EXPECT_TRUE(test::WaitFor([&] {
    Client next(server, "IS");
    return next.Expect(0x8000).at(2) == 0;
  }));
}

// What a probe brings back within a second: each answer's sender, name and MAC.
std::set<std::string> ProbeAnswers(int family, const std::string& to, std::uint16_t port, std::string_view magic) {
  const platform::Descriptor socket(::socket(family, SOCK_DGRAM, 0));
  const int on = 1;
  setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const timeval limit{.tv_sec = 1};
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_storage target{};
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(target);
    v4 = {AF_INET, htons(port)};
    inet_pton(AF_INET, to.c_str(), &v4.sin_addr);
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
    v6 = {.sin6_family = AF_INET6, .sin6_port = htons(port), .sin6_scope_id = if_nametoindex("d0")};
    inet_pton(AF_INET6, to.c_str(), &v6.sin6_addr);
  }
  platform::ByteWriter probe;
  probe.Text(magic).U8(0x01).U8(0).U8(0).U8(12).U32(0).U16(0);
  sendto(socket.Get(), probe.Written().data(), probe.Position(), 0, reinterpret_cast<sockaddr*>(&target),
         sizeof target);
  std::set<std::string> answers;
  for (;;) {
    std::array<std::uint8_t, 512> datagram{};
    sockaddr_storage sender{};
    socklen_t size = sizeof sender;
    const ssize_t count =
        recvfrom(socket.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
    if (count < 12) return answers;
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    getnameinfo(reinterpret_cast<sockaddr*>(&sender), size, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    platform::ByteReader in(platform::ByteSpan(datagram).first(count));
    EXPECT_EQ(in.Text(2), magic);
    EXPECT_EQ(in.U8(), 0x81);
    in.Skip(9);
    const std::string name(in.Pascal()), mac(in.Pascal());
    EXPECT_FALSE(in.Overran());
    answers.insert(std::string(host) + " " + service + " " + name + " " + mac);
  }
}

TEST(ScanServer, ProbesAreHeardOnTheSubnetsBroadcastAndAnsweredFromTheServersAddress) {
  test::EnterPrivateNetwork();
  ASSERT_EQ(
      test::Run(
          "ip link add d0 type veth peer name d1 && ip link set d1 up && ip addr add 198.51.100.2/24 brd + dev d0 && "
          "ip addr add 198.51.100.3/24 brd + dev d0 && ip addr add fe80::b/64 dev d0 nodad && "
          "ip link set d0 up"),
      0);
  ASSERT_NO_THROW(test::AwaitLinks({"d0", "d1"}));
  sim::Scanner first({.product = "Sim Nexthop IS"}), second({.product = "Sim Nexthop IS"}), third;
  const sim::ScanServer a(first, {.address = "198.51.100.2", .port = 1865, .mac = "02004F4C5602"});
  const sim::ScanServer b(second, {.address = "198.51.100.3", .port = 1865, .mac = "02004F4C5603"});
  // On its link-local address alone, this one hears nothing of IPv4.
  const sim::ScanServer c(third, {.address = "fe80::b%d0", .port = 1865, .mac = "02004F4C5604"});
  const std::set<std::string> both = {"198.51.100.2 1865 Sim Nexthop IS 02004F4C5602",
                                      "198.51.100.3 1865 Sim Nexthop IS 02004F4C5603"};
  EXPECT_EQ(ProbeAnswers(AF_INET, "198.51.100.255", 1865, "IS"), both);
  EXPECT_EQ(ProbeAnswers(AF_INET, "198.51.100.3", 1865, "IS"),
            (std::set<std::string>{"198.51.100.3 1865 Sim Nexthop IS 02004F4C5603"}));
  EXPECT_EQ(ProbeAnswers(AF_INET6, "ff02::1", 1865, "IS"),
            (std::set<std::string>{"fe80::b%d0 1865 Sim Office 02004F4C5604"}));
  EXPECT_THAT(ProbeAnswers(AF_INET, "198.51.100.255", 1865, "NT"), IsEmpty());
}

}  // namespace
