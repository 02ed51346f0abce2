// Datagram headers, and both protections checked against values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "net/base/api/exception.h"
#include "net/base/api/xml_document.h"
#include "netsetup/modules/api/ovpc_definitions.h"
#include "netsetup/modules/api/ovpc_packet.h"

namespace {

// A function read from its definition element.
struct Function {
  explicit Function(const char* attributes) : element(document.CreateElement("Function")) {
    std::string text(attributes);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t equals = text.find('=', at);
      const std::size_t end = text.find(' ', equals);
      const std::string name = text.substr(at, equals - at);
      const std::string value = text.substr(equals + 1, end == std::string::npos ? end : end - equals - 1);
      element->SetAttribute(name.c_str(), value.c_str());
      at = end == std::string::npos ? text.size() : end + 1;
    }
    function.Analyzes(nullptr, element.get());
  }
  COVXmlDocument document;
  net::Owner<COVXmlElement> element;
  COVPCFunction function;
};

std::vector<std::uint8_t> Bytes(const COVPCPacket& packet) {
  const auto data = packet.Data();
  return {data.begin(), data.end()};
}

TEST(OVPCPacket, HeadersAreWrittenAndRepliesChecked) {
  Function query("deviceType=00 function=0010 packetType=Q");
  COVPCKeys keys;
  COVPCPacket packet;
  packet.MakeHeader(&keys, &query.function);
  const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  packet.Write(data, 6);
  packet.WriteDataLength();
  EXPECT_EQ(Bytes(packet),
            (std::vector<std::uint8_t>{'O', 'L', 'V', 'E', 'X', 'Q', 0, 0, 0, 0x10, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(packet.CheckDataLength());

  Function numbered("deviceType=02 function=0000 packetType=Q deviceNumber=01");
  keys.SetDeviceNumber(0x85);
  packet.MakeHeader(&keys, &numbered.function);
  EXPECT_EQ(packet.GetDataLength(), 14);
  EXPECT_EQ(packet.GetDeviceNumber(), 0x01);
  EXPECT_EQ(packet.GetDeviceType(), 0x02);

  COVPCPacket reply;
  const std::uint8_t answer[14] = {'O', 'L', 'V', 'E', 'X', 'q', 0, 7, 0, 0x10, 0x10, 0x00, 0, 0};
  reply.Write(answer, 14);
  EXPECT_TRUE(reply.CheckProtocolID());
  EXPECT_TRUE(reply.CheckReplyPacketType('Q'));
  EXPECT_FALSE(reply.CheckReplyPacketType('q'));
  const std::uint8_t function[2] = {0, 0x10};
  EXPECT_TRUE(reply.CheckFunction(function));
  EXPECT_EQ(reply.GetResult(), 0x1000);

  COVPCPacket shortReply;
  shortReply.Write(answer, 13);
  EXPECT_FALSE(shortReply.CheckHeaderSize());
  EXPECT_FALSE(shortReply.CheckProtocolID());
  EXPECT_EQ(shortReply.GetResult(), 0xF000);
}

TEST(OVPCPacket, TheProtectionIsChosenByTheFirstRuleThatApplies) {
  Function plain("deviceType=00 function=0010 packetType=Q");
  Function discovery("deviceType=00 function=0000 packetType=P");
  COVXmlDocument document;
  const net::Owner<COVXmlElement> forced(document.CreateElement("PacketFormat"));
  forced->SetAttribute("deviceType", "00");
  forced->SetAttribute("function", "0010");
  forced->SetAttribute("forceEncrypts", "true");
  COVPCPacketFormat forcing;
  forcing.Analyzes(nullptr, nullptr, forced.get());

  const struct {
    int number, mode, type;
    bool force, discovery, data;
    int expected;
  } cases[] = {
      {0x80, 0, 0, false, false, true, 2}, {0xFE, 0, 0, false, true, true, 2},  {0x80, 0, 0, false, false, false, 0},
      {0xFF, 1, 1, false, false, true, 1}, {0x7F, 0, 0, false, false, true, 0}, {0, 0, 2, true, false, true, 1},
      {0, 1, 0, true, false, true, 0},     {0, 1, 1, false, true, true, 0},     {0, 1, 1, true, true, true, 1},
      {0, 1, 2, false, false, true, 0},
  };
  for (const auto& c : cases) {
    COVPCKeys keys;
    keys.SetDeviceNumber(static_cast<std::uint8_t>(c.number));
    keys.SetEncryptionMode(static_cast<std::uint8_t>(c.mode));
    keys.SetEncryptionType(static_cast<std::uint8_t>(c.type));
    COVPCPacket packet;
    packet.MakeHeader(&keys, c.discovery ? &discovery.function : &plain.function);
    if (c.data) {
      const std::uint8_t byte = 9;
      packet.Write(&byte, 1);
    }
    EXPECT_EQ(packet.CheckEncrypt(&keys, c.force ? &forcing : nullptr), c.expected)
        << c.number << " " << c.mode << " " << c.type << " " << c.force << " " << c.discovery;
  }
}

TEST(OVPCPacket, ModeZeroRotatesWordsKeyedByTheMACAddress) {
  Function plain("deviceType=00 function=0010 packetType=S");
  COVPCKeys keys;
  keys.SetEncryptionMode(1);
  keys.SetEncryptionType(1);
  const std::uint8_t mac[6] = {0, 0x1B, 0x2C, 0x3D, 0x00, 0x05};
  keys.SetMACAddress(COVMACAddress(mac));
  COVPCPacket packet;
  packet.MakeHeader(&keys, &plain.function);
  const std::uint8_t data[3] = {0x12, 0x34, 0xAB};
  packet.Write(data, 3);
  packet.WriteDataLength();
  packet.Encrypts(&keys, nullptr);
  // K = 0x0005, rotation entry 5 of the default table: 2. 0x1234^K = 0x1231 -> 0x48C4; 0xAB00^K = 0xAB05 -> 0xAC16.
  EXPECT_EQ(Bytes(packet), (std::vector<std::uint8_t>{'O', 'L', 'V', 'E', 'X', 'S', 0, 0, 0, 0x10, 0, 0, 0, 3, 0x48,
                                                      0xC4, 0xAC, 0x16}));
  packet.Dencrypts(&keys, nullptr);
  EXPECT_EQ(packet.GetDataLength(), 18);
  EXPECT_EQ(packet.ReadDataLength(), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.Data().begin() + 14, packet.Data().end()),
            (std::vector<std::uint8_t>{0x12, 0x34, 0xAB, 0}));

  EXPECT_EQ(COVPCPacket::rotate(0x8001, 1, true), 0x0003);
  EXPECT_EQ(COVPCPacket::rotate(0x8001, 1, false), 0xC000);
}

// A plain ARC4, written apart from the module's, to check mode 2's key and stream.
std::vector<std::uint8_t> Arc4(const std::array<std::uint8_t, 32>& key, std::size_t drop,
                               const std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % 32]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::vector<std::uint8_t> out;
  int i = 0, j = 0;
  for (std::size_t n = 0; n < drop + data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    const std::uint8_t k = s[(s[i] + s[j]) & 0xFF];
    if (n >= drop) out.push_back(data[n - drop] ^ k);
  }
  return out;
}

TEST(OVPCPacket, ModeTwoIsTheKeyStreamAfterTheDroppedBytesBothWays) {
  netsetup::OVPCProtectionTables tables{};
  for (int i = 0; i < 64; ++i) tables.keySeeds[i] = static_cast<std::uint8_t>(i);
  tables.indexTable = {1, 0, 3, 2, 5, 4, 7, 6};
  // Group 0 (row 0, even bytes 0 2 4 6) lands at offset 4, group 1 (row 1, odd bytes 9 11 13 15) at 0, ...
  std::array<std::uint8_t, 32> key{};
  for (int group = 0; group < 8; ++group) {
    for (int k = 0; k < 4; ++k) key[4 * (group ^ 1) + k] = static_cast<std::uint8_t>(group * 8 + group % 2 + 2 * k);
  }
  ASSERT_EQ(key[0], 9);
  ASSERT_EQ(key[4], 0);

  Function plain("deviceType=00 function=0010 packetType=S");
  COVPCKeys keys;
  keys.SetDeviceNumber(0x80);
  keys.SetProtectionTables(tables);
  COVPCPacket packet;
  packet.MakeHeader(&keys, &plain.function);
  const std::vector<std::uint8_t> data{1, 2, 3, 4, 5, 6, 7};
  packet.Write(data.data(), 7);
  packet.WriteDataLength();
  packet.Encrypts(&keys, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.Data().begin() + 14, packet.Data().end()), Arc4(key, 1536, data));
  packet.Dencrypts(&keys, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.Data().begin() + 14, packet.Data().end()), data);
}

}  // namespace
