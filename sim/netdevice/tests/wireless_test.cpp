// The wireless side of a configurable device, read and written in the datagrams' own layouts.

#include <arpa/inet.h>
#include <gmock/gmock.h>

#include <set>

#include "sim/netdevice/api/setup_device.h"
#include "sim/netdevice/tests/datagrams.h"

namespace {

using datagram::Ask;
using datagram::Device;
using datagram::kMac;
using datagram::LockData;
using datagram::Reply;
using datagram::Request;
using datagram::WordProtection;
using platform::ByteReader;
using platform::Bytes;
using platform::ByteWriter;
using sim::SeenNetwork;
using sim::WirelessSide;

Bytes Query(sim::SetupDevice& device, std::uint16_t function) {
  const std::optional<Reply> reply = Ask(device, Request('Q', 0, function));
  // A missing reply or a nonzero result fails the test without stopping it, and the caller then
  // compares against empty data.
  EXPECT_TRUE(reply && reply->result == 0) << std::hex << function;
  return reply ? reply->data : Bytes();
}

Bytes Words(std::initializer_list<std::uint32_t> words) {
  ByteWriter out;
  for (const std::uint32_t word : words) out.U32(word);
  return out.Take();
}

// One list of networks seen, read by its layout: packet id, signal level type, count, and that many groups of name,
// option, display text, channel, security type and signal level, with nothing after them.
struct NetworkList {
  std::uint8_t packetId = 0, signalLevelType = 0;
  std::vector<SeenNetwork> networks;
};

std::optional<NetworkList> ReadList(const Bytes& data) {
  ByteReader in(data);
  // Members in a braced list are initialized in order, so the packet id takes the first byte and
  // the signal level type the second.
  NetworkList list{.packetId = in.U8(), .signalLevelType = in.U8()};
  const std::uint8_t count = in.U8();
  // A text is one length byte and that many characters.
  const auto text = [&] { return std::string(platform::AsText(in.Take(in.U8()))); };
  // A count larger than the data holds ends the loop at the first read past the end, and the check
  // below then rejects the list.
  for (std::uint8_t i = 0; i < count && !in.Overran(); ++i) {
    SeenNetwork network;
    network.name = text();
    network.option = in.U8();
    network.display = text();
    network.channel = in.U8();
    network.security = in.U8();
    network.signal = in.U8();
    list.networks.push_back(network);
  }
  if (in.Overran() || !in.Rest().empty()) return std::nullopt;
  return list;
}

TEST(WirelessSideTest, TellsItsTopologiesAndTheSecurityItCanJoin) {
  // The topology is four words, the supported topologies first and the current one second. A given
  // supportTopology of 7 replaces the wired 3, and a currentTopology of 4 replaces the 1.
  const struct {
    const char* what;
    sim::SetupProfile profile;
    Bytes topology, security;
  } cases[] = {
      {"wired", {}, Words({3, 1, 0, 0}), Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"wired, topologies given", {.supportTopology = 7}, Words({7, 1, 0, 0}), Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"wireless",
       {.wireless = WirelessSide::kTwoNetworks},
       Words({5, 1, 0x100, 1}),
       Bytes{0, 2, 0, 0, 0x40, 0x1F, 0, 0, 0, 3}},
      {"crowded",
       {.currentTopology = 4, .wireless = WirelessSide::kFullLists},
       Words({5, 4, 0x100, 1}),
       Bytes{0, 2, 0, 0, 0x40, 0x1F, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SetupDevice device = Device(c.profile);
    EXPECT_EQ(Query(device, 0x0008), c.topology);
    EXPECT_EQ(Query(device, 0x0064), c.security);
    // Sent to all, after the MAC address.
    const Bytes mac(kMac.begin(), kMac.end());
    const std::optional<Bytes> toAll = device.Answer(Request('Q', 0, 0x0064, mac), true);
    ASSERT_TRUE(toAll);
    Bytes named = mac;
    named.insert(named.end(), c.security.begin(), c.security.end());
    // The reply's first 14 bytes are skipped. Behind them must come the MAC address that the
    // request named, then the same data as in the direct answer.
    EXPECT_EQ(Bytes(toAll->begin() + 14, toAll->end()), named);
  }
}

TEST(WirelessSideTest, ListsTheTwoAccessPointsInTheFirstList) {
  // The bytes of the first list, written out: both networks with every field.
  const Bytes expected = ByteWriter()
                             .U8(1)
                             .U8(0)
                             .U8(2)
                             .U8(8)
                             .Text("OlvexNet")
                             .U8(1)
                             .U8(8)
                             .Text("OlvexNet")
                             .U8(6)
                             .U8(6)
                             .U8(3)
                             .U8(5)
                             .Text("Guest")
                             .U8(0)
                             .U8(5)
                             .Text("Guest")
                             .U8(11)
                             .U8(1)
                             .U8(2)
                             .Take();
  // The wired-only device is expected to list the same two networks as the wireless one.
  for (const WirelessSide side : {WirelessSide::kWiredOnly, WirelessSide::kTwoNetworks}) {
    SCOPED_TRACE(static_cast<int>(side));
    sim::SetupDevice device = Device({.wireless = side});
    EXPECT_EQ(Query(device, 0x0056), expected);
    // The second list of access points and both ad hoc lists must still be well formed, with a
    // count of zero.
    for (const std::uint16_t function : {0x0057, 0x0058, 0x0059}) {
      const std::optional<NetworkList> list = ReadList(Query(device, function));
      ASSERT_TRUE(list) << function;
      EXPECT_NE(list->signalLevelType, 0xFF);  // The scan has finished, with nothing found.
      EXPECT_TRUE(list->networks.empty());
    }
  }
}

TEST(WirelessSideTest, FillsBothListsOfEachKindSevenAtATime) {
  sim::SetupDevice device = Device({.wireless = WirelessSide::kFullLists});
  for (const bool adHoc : {false, true}) {
    SCOPED_TRACE(adHoc ? "ad hoc" : "access points");
    // Access points are read from 0x0056 and 0x0057, ad hoc networks from 0x0058 and 0x0059, the
    // first list of each pair before the second.
    const std::optional<NetworkList> first = ReadList(Query(device, adHoc ? 0x0058 : 0x0056));
    const std::optional<NetworkList> second = ReadList(Query(device, adHoc ? 0x0059 : 0x0057));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->packetId, 1);
    EXPECT_EQ(second->packetId, 2);
    EXPECT_NE(first->signalLevelType, 0xFF);
    EXPECT_NE(second->signalLevelType, 0xFF);
    EXPECT_EQ(first->networks.size(), 7u);

    // The lists hold the first fourteen networks seen, in order; what lies beyond them is not reported.
    const std::vector<SeenNetwork> seen = sim::SeenNetworks(WirelessSide::kFullLists, adHoc);
    std::vector<SeenNetwork> listed = first->networks;
    listed.insert(listed.end(), second->networks.begin(), second->networks.end());
    // With 9 networks seen all 9 are listed, with 20 only 14. This must hold before the comparison
    // below, which reads as many elements from seen as listed has.
    ASSERT_EQ(listed.size(), std::min<std::size_t>(seen.size(), 14));
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), seen.begin()));

    std::set<std::string> names;
    bool repeated = false;
    // insert reports false for a name already in the set, so a single repeat is enough. Networks
    // that share a name must be listed separately, not merged.
    for (const SeenNetwork& network : listed) repeated |= !names.insert(network.name).second;
    EXPECT_TRUE(repeated);
    if (!adHoc) {
      // More access points than the lists hold, and every security type among those listed.
      EXPECT_GT(seen.size(), 14u);
      std::set<int> types;
      for (const SeenNetwork& network : listed) types.insert(network.security);
      // All eleven types have to be among the first fourteen networks, so reordering the simulated
      // ones can break this.
      EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    } else {
      // More than seven, so that the second ad hoc list is not empty either.
      EXPECT_GT(seen.size(), 7u);
    }
  }
}

TEST(WirelessSideTest, KeepsWhatASessionWroteByteForByte) {
  sim::SetupDevice device = Device({.password = "pw", .wireless = WirelessSide::kTwoNetworks, .rebootTime = {}});
  // What is written is shorter than what is read: one word for the current topology out of four,
  // and two bytes of security out of ten.
  const Bytes topology = Words({4});
  const Bytes security = {1, 4};
  // Key and passphrase each carry a two-byte length before the text, here 5 and 12.
  const Bytes key = ByteWriter().U16(5).Text("k3y!!").Take();
  const Bytes passphrase = ByteWriter().U16(12).Text("long phrase!").Take();
  const Bytes station = ByteWriter().U8(1).U8(5).Text("Attic").U16(2).Take();
  const Bytes tcpIp = ByteWriter().U16(0x8000).U32(0xC0000221).U32(0xFFFF0000).U32(0xC0000201).Take();
  const std::pair<std::uint16_t, Bytes> written[] = {{0x0010, tcpIp}, {0x0008, topology},   {0x0064, security},
                                                     {0x0065, key},   {0x006C, passphrase}, {0x0094, station}};

  // Before the session is opened with the password every one of the six writes is refused,
  // whatever its function.
  for (const auto& [function, data] : written) {
    EXPECT_EQ(Ask(device, Request('S', 0, function, data))->result, 0xF001) << function;  // Locked.
  }
  // Function 0x0100 opens the session in which settings can be written, and 0x0101 below closes it
  // and puts them into effect.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, LockData(0xF0, "pw")))->result, 0);
  for (const auto& [function, data] : written) {
    EXPECT_EQ(Ask(device, Request('S', 0, function, data))->result, 0) << function;
  }
  // A part that is not the written one, or one of another size, is refused.
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0008, Words({4, 1})))->result, 0xF002);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0064, {1, 4, 0, 0}))->result, 0xF002);
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0064, {1}))->result, 0xF002);
  EXPECT_TRUE(device.Setting(0, 0x006C).empty());  // Nothing before the Lock.
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, LockData(0x01, "pw")))->result, 0);

  EXPECT_EQ(device.Setting(0, 0x0010), tcpIp);
  // The 4 has replaced only the second word of 5, 1, 0x100, 1.
  EXPECT_EQ(device.Setting(0, 0x0008), Words({5, 4, 0x100, 1}));  // The supported topologies stay.
  // The written 1, 4 has replaced the first two bytes, and the eight after them are as they were.
  EXPECT_EQ(device.Setting(0, 0x0064), (Bytes{1, 4, 0, 0, 0x40, 0x1F, 0, 0, 0, 3}));
  EXPECT_EQ(device.Setting(0, 0x0065), key);
  EXPECT_EQ(device.Setting(0, 0x006C), passphrase);
  EXPECT_EQ(device.Setting(0, 0x0094), station);
  // The keys are never given back.
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x0065))->result, 0xFF00);
  EXPECT_EQ(Ask(device, Request('Q', 0, 0x006C))->result, 0xFF00);
  EXPECT_TRUE(Ask(device, Request('Q', 0, 0x006C))->data.empty());
}

// The passphrase is always protected, as the key is, when the device protects at all; other settings only in the
// protected mode.
TEST(WirelessSideTest, TakesThePassphraseProtectedAsTheKey) {
  // Type 1 with mode 0 is the mixed case: passwords and the passphrase travel protected, ordinary
  // settings plain.
  sim::SetupDevice device = Device({.encryptionType = 1, .encryptionMode = 0});
  const Bytes passphrase = ByteWriter().U16(9).Text("odd-sized").Take();  // Eleven bytes: padded when protected.
  const Bytes names = ByteWriter().U8(4).Text("Desk").U8(0).Take();
  const Bytes unlock = LockData(0xF0, ""), lock = LockData(0x01, "");
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0100, WordProtection(unlock, true), 0, unlock.size()))->result, 0);
  // Padding makes the protected data longer than the original, so the true size, 11, travels
  // beside it. The device needs it to cut the padding off, and the comparison after the Lock fails
  // if any is left.
  EXPECT_EQ(Ask(device, Request('S', 0, 0x006C, WordProtection(passphrase, true), 0, passphrase.size()))->result, 0);
  // These names go in plain and must be accepted as they are, since mode 0 does not protect them.
  EXPECT_EQ(Ask(device, Request('S', 0, 0x0020, names))->result, 0);
  ASSERT_EQ(Ask(device, Request('I', 0, 0x0101, WordProtection(lock, true), 0, lock.size()))->result, 0);
  EXPECT_EQ(device.Setting(0, 0x006C), passphrase);
  EXPECT_EQ(device.Setting(0, 0x0020), names);
}

// The configuration service writes the current topology and the security mode, and leaves the words beside them.
TEST(WirelessSideTest, TheServiceChangesOnlyWhatItNames) {
  sim::SetupDevice device = Device({.wireless = WirelessSide::kTwoNetworks});
  // The service numbers things differently from the datagrams: its LanMode 1 is stored as topology
  // 4.
  device.WriteService("NWDataInfo", {{"LanMode", "1"}});
  device.WriteService("WLANDataInfo", {{"AssociationMode", "2"}, {"SecurityType", "9"}});
  EXPECT_EQ(device.Setting(0, 0x0008), Words({5, 4, 0x100, 1}));
  // The two wireless values turn the first bytes from 0, 2 into 1, 254. The eight bytes after them
  // must survive.
  EXPECT_EQ(device.Setting(0, 0x0064), (Bytes{1, 254, 0, 0, 0x40, 0x1F, 0, 0, 0, 3}));
  sim::ServiceGroups groups;
  device.ReadService(groups);
  // Reading translates back, so LanMode is 1 again and SecurityType 9. A value the device left out
  // would be created here as an empty string and fail the comparison.
  EXPECT_EQ(groups["NWDataInfo"]["SupportTopology"], "5");
  EXPECT_EQ(groups["NWDataInfo"]["LanMode"], "1");
  EXPECT_EQ(groups["WLANDataInfo"]["SecurityType"], "9");
}

}  // namespace
