/*
 * Checks the simulated network scanner at two levels: the functions that turn a request's bytes
 * into a reply are called directly, without sockets, and a host of two devices is then probed over
 * UDP. The direct tests cover which requests get an answer and how the information replies are
 * laid out. An empty result means the device stays silent. The probe packet is shared between the
 * direct and the UDP tests.
 */
#include "sim/netdevice/api/net_device.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>

#include "platform/core/api/descriptor.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::string_view_literals;
using platform::AsBytes;
using platform::Bytes;
using testing::HasSubstr;

// The `sv` suffix keeps the embedded zeros, giving the full 14 bytes; a plain C string would end
// after the sixth.
constexpr auto kProbe = "OLVEXP\0\xFF\0\0\0\0\0\0"sv;

// Builds an SLP version 2 attribute request (function 6). Each text follows its own 16-bit length,
// and empty ones still take two bytes. The total length counts the 5 bytes up to and including
// itself: for "service:device.1" without tags, `rest` is 7 + 12 + 25 = 44 bytes and the field
// holds 49.
Bytes SlpRequest(std::string_view url, std::string_view tags) {
  platform::ByteWriter rest;
  rest.U16(0x2000).U24(0).U16(0x1234);
  for (const std::string_view text : {"en"sv, ""sv, url, "DEFAULT"sv, tags, ""sv}) rest.U16(text.size()).Text(text);
  return platform::ByteWriter().U8(2).U8(6).U24(5 + rest.Position()).Put(rest.Written()).Take();
}

TEST(NetDevice, AnswersOnlyWhatIsMeantForIt) {
  const sim::NetDevice scanner;
  EXPECT_EQ(sim::AnswerOvpc(scanner, AsBytes(kProbe)).value().size(), 14u + 62);
  EXPECT_EQ(sim::AnswerOvpc(scanner, AsBytes("OLVEXQ\0\0\0\x10\0\0\0\0"sv)).value().size(), 14u + 23);
  // The byte after 'Q' selects the device type: 0 and 4 are answered, 2 is not.
  EXPECT_TRUE(sim::AnswerOvpc(scanner, AsBytes("OLVEXQ\4\0\0\0\0\0\0\0"sv)));
  EXPECT_FALSE(sim::AnswerOvpc(scanner, AsBytes("OLVEXQ\2\0\0\0\0\0\0\0"sv)));
  EXPECT_FALSE(sim::AnswerOvpc(scanner, AsBytes(kProbe.substr(0, 13))));

  const Bytes reply = sim::AnswerSlp(scanner, SlpRequest("service:device.32473", "x-32473-p-nd:*")).value();
  const std::string text(platform::AsText(reply));
  // The transaction number 0x1234 must come back, at offset 10 behind version, function, length,
  // flags and extension offset (1 + 1 + 3 + 2 + 3).
  EXPECT_EQ(text.substr(10, 2), "\x12\x34");
  EXPECT_THAT(text, HasSubstr("(x-32473-p-nd:mac=02004F4C5601)"));
  EXPECT_THAT(text, testing::Not(HasSubstr("dev:")));
  EXPECT_FALSE(sim::AnswerSlp(scanner, SlpRequest("service:device.1", "")));
}

// The replies to the information requests, read field by field as the protocol lays them out.
TEST(NetDevice, InformationRepliesFollowTheProtocolLayout) {
  const sim::NetDevice scanner;
  const Bytes identity = sim::AnswerOvpc(scanner, AsBytes("OLVEXQ\0\0\0\0\0\0\0\0"sv)).value();
  // The fields read after the 14-byte header add up to the stated 62: 32 + 8 + 6 + 12 + 4.
  platform::ByteReader in(identity);
  EXPECT_EQ(in.Text(5), "OLVEX");
  EXPECT_EQ(in.U8(), 'q');
  EXPECT_EQ(in.U8(), 0);        // Device type: the interface.
  EXPECT_EQ(in.U8(), 0);        // Device number.
  EXPECT_EQ(in.U16(), 0);       // Function.
  EXPECT_EQ(in.U16(), 0xE000);  // Result: the extended identity, which adds five fields.
  EXPECT_EQ(in.U16(), 62);      // Data length.
  EXPECT_EQ(in.Text(32), "Sim Net Card");
  in.Skip(4 + 2 + 2);  // Card type and versions.
  std::array<std::uint8_t, 6> mac{};
  in.CopyTo(mac);
  EXPECT_EQ(mac, scanner.mac);
  in.Skip(4 + 4 + 1 + 1 + 1 + 1);  // Protocols, the protocol version, physical type and encryption.
  EXPECT_EQ(in.U32(), 8u);         // What the device supports: a scanner.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Overran());

  const Bytes device = sim::AnswerOvpc(scanner, AsBytes("OLVEXQ\4\0\0\0\0\0\0\0"sv)).value();
  platform::ByteReader reply(device);
  reply.Skip(6);
  EXPECT_EQ(reply.U8(), 4);
  reply.Skip(3);
  EXPECT_EQ(reply.U16(), 0);  // An ordinary result.
  // The stated length leaves out the 14-byte header.
  EXPECT_EQ(reply.U16(), device.size() - 14);
  reply.CopyTo(mac);
  EXPECT_EQ(mac, scanner.mac);
  reply.Skip(1 + 2);                           // Connection type and channel.
  const std::uint16_t idLength = reply.U16();  // Counts its own two bytes.
  EXPECT_EQ(reply.Text(idLength - 2), scanner.deviceId);
  EXPECT_EQ(platform::AsText(reply.Rest()), scanner.model + '\0');  // The mode name takes the rest.
  EXPECT_FALSE(reply.Overran());
}

TEST(NetDevice, EachAnswersABroadcastFromItsOwnAddress) {
  test::EnterPrivateNetwork();
  const sim::NetDeviceHost host(sim::NumberedDevices(2, "127.0.0.5"));
  const platform::Descriptor client(socket(AF_INET, SOCK_DGRAM, 0));
  const int on = 1;
  setsockopt(client.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const auto send = [&](const char* address) {
    const sockaddr_in to{AF_INET, htons(3289), {inet_addr(address)}};
    sendto(client.Get(), kProbe.data(), kProbe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  const auto nextSender = [&] {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // Only the sender's address matters, so the datagram's content is dropped by reading into a
    // buffer of size zero.
    recvfrom(client.Get(), nullptr, 0, 0, reinterpret_cast<sockaddr*>(&from), &size);
    return std::string(inet_ntoa(from.sin_addr));
  };
  send("127.0.0.6");
  EXPECT_EQ(nextSender(), "127.0.0.6");
  // One probe to the loopback broadcast address must bring a reply from both devices, each from
  // its own address and in the order of their numbers.
  send("127.255.255.255");
  EXPECT_EQ(nextSender(), "127.0.0.5");
  EXPECT_EQ(nextSender(), "127.0.0.6");
}

}  // namespace
