#include "sim/network/api/server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"

namespace {

using sim::Bytes;
using sim::NetProtocol;
using testing::ElementsAre;
using testing::IsEmpty;

class Client {
 public:
  Client(const sim::ScanServer& server, std::string_view magic) : magic_(magic) {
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

}  // namespace
