// The SNMPv1 agent: its answers byte for byte, and a walk by net-snmp's own tools in a private network.
#include <gtest/gtest.h>

#include <cstdio>

#include "sim/netdevice/api/snmp_agent.h"
#include "tests/support/api/network.h"

namespace sim {
namespace {

using platform::Bytes;

// 1.3.6.1.4.1.52113.1.1.3.1.21.1.1.COLUMN.ROW
Bytes FirmwareCell(std::uint8_t column, std::uint8_t row) {
  // The length byte 0x11 counts the 17 bytes after it. The first, 0x2B, packs 1.3 as 1 * 40 + 3,
  // and 52113 takes three base-128 digits, 3, 23 and 17, with the top bit set on all but the last:
  // 83 97 11. Column and row are one byte each, so both must stay below 128.
  return {0x06, 0x11, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x83,   0x97, 0x11,
          0x01, 0x01, 0x03, 0x01, 0x15, 0x01, 0x01, column, row};
}

// Builds the message from the inside out, since each header needs the size of what it encloses.
// With a firmware cell of 19 bytes the binding is 23 bytes, the body 35 and the message content
// 47. Every length is written as a single byte, so no part may reach 128 bytes.
Bytes Request(std::uint8_t pdu, const Bytes& oid, std::string_view community = "tarnq") {
  Bytes binding{0x30, static_cast<std::uint8_t>(oid.size() + 2)};
  binding.insert(binding.end(), oid.begin(), oid.end());
  binding.insert(binding.end(), {0x05, 0x00});
  Bytes body{0x02, 0x02, 0x12, 0x34, 0x02, 0x01,
             0x00, 0x02, 0x01, 0x00, 0x30, static_cast<std::uint8_t>(binding.size())};
  body.insert(body.end(), binding.begin(), binding.end());
  Bytes message{0x02, 0x01, 0x00, 0x04, static_cast<std::uint8_t>(community.size())};
  message.insert(message.end(), community.begin(), community.end());
  message.insert(message.end(), {pdu, static_cast<std::uint8_t>(body.size())});
  message.insert(message.end(), body.begin(), body.end());
  // The size is read while the argument list is built, before the insertion, so it does not count
  // the two header bytes themselves.
  message.insert(message.begin(), {0x30, static_cast<std::uint8_t>(message.size())});
  return message;
}

TEST(SnmpAgent, AnswersGetAndGetNextByteForByte) {
  const SnmpAgentOptions options{.objects = InterfaceFirmwareObjects("NW.2.05")};
  // The lengths nest: a 19-byte name and a 9-byte value make 28 (0x1C), the binding with its
  // header 30 (0x1E), the response 42 (0x2A) and the message 54 (0x36).
  const Bytes header{0x30, 0x36, 0x02, 0x01, 0x00, 0x04, 0x05, 't',  'a',  'r',  'n',  'q',  0xA2, 0x2A,
                     0x02, 0x02, 0x12, 0x34, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x1E, 0x30, 0x1C};
  Bytes firmware = header;
  const Bytes cell = FirmwareCell(2, 2);
  firmware.insert(firmware.end(), cell.begin(), cell.end());
  firmware.insert(firmware.end(), {0x04, 0x07, 'N', 'W', '.', '2', '.', '0', '5'});
  EXPECT_EQ(AnswerSnmp(options, Request(0xA0, FirmwareCell(2, 2))), firmware);
  // The name after row 1 is row 2, so a get-next from row 1 must give the very bytes of a get for
  // row 2.
  EXPECT_EQ(AnswerSnmp(options, Request(0xA1, FirmwareCell(2, 1))), firmware);

  // Past the end of the table, and a name it lacks: noSuchName at index 1, with the name asked and no value.
  const Bytes past{0x30, 0x2F, 0x02, 0x01, 0x00, 0x04, 0x05, 't',  'a',  'r',  'n',  'q',  0xA2, 0x23,
                   0x02, 0x02, 0x12, 0x34, 0x02, 0x01, 0x02, 0x02, 0x01, 0x01, 0x30, 0x17, 0x30, 0x15};
  // Cell 3.2 is the last of the table, and column 4 does not exist.
  for (const Bytes& asked : {FirmwareCell(3, 2), FirmwareCell(4, 0)}) {
    Bytes expected = past;
    expected.insert(expected.end(), asked.begin(), asked.end());
    expected.insert(expected.end(), {0x05, 0x00});
    EXPECT_EQ(AnswerSnmp(options, Request(0xA1, asked)), expected);
  }
  // Offset 20 is the value of the error status: 2 bytes of message header, 3 of version, 7 of
  // community, 2 of response header, 4 of request id, then the tag and length of the status.
  EXPECT_EQ(AnswerSnmp(options, Request(0xA0, FirmwareCell(2, 3)))->at(20), 0x02);

  // What no agent of this community answers.
  Bytes truncated = Request(0xA0, FirmwareCell(2, 2));
  // The outer length now promises one byte more than there is.
  truncated.pop_back();
  Bytes version2 = Request(0xA0, FirmwareCell(2, 2));
  // Offset 4 is the value of the version, where 0 stands for SNMPv1 and 1 for SNMPv2c.
  version2[4] = 0x01;
  // The cases are a foreign community, a set request (0xA3), a cut message, the wrong version, a
  // four-byte length far beyond the data, and no data at all.
  for (const Bytes& request : {Request(0xA0, FirmwareCell(2, 2), "public"), Request(0xA3, FirmwareCell(2, 2)),
                               truncated, version2, Bytes{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes{}}) {
    EXPECT_FALSE(AnswerSnmp(options, request));
  }
}

TEST(SnmpAgent, AStuckAgentAnswersEveryGetNextWithItsFirstObject) {
  const SnmpAgentOptions options{.objects = InterfaceFirmwareObjects("NW.2.05"), .stuck = true};
  // Asks from the last cell, where an agent that is not stuck reports noSuchName, so finding cell
  // 2.1 in the reply shows that the walk was sent back to the start.
  const auto reply = AnswerSnmp(options, Request(0xA1, FirmwareCell(3, 2)));
  ASSERT_TRUE(reply);
  const Bytes first = FirmwareCell(2, 1);
  EXPECT_TRUE(std::search(reply->begin(), reply->end(), first.begin(), first.end()) != reply->end());
}

// The name and the value of the one binding of an answer, each as its whole TLV; the value is all that follows the
// name, as the binding is the last of the message.
struct Binding {
  Bytes name, value;
};

Binding BindingOf(const Bytes& answer) {
  platform::ByteReader in(answer);
  // Reads one tag and length at the cursor. With enter it stops there, so that the next call reads
  // the first element inside; otherwise it skips the content and returns the element with its
  // header.
  const auto tlv = [&](bool enter) {
    const std::size_t start = in.Position();
    in.U8();
    std::size_t length = in.U8();
    // In the long form the low seven bits say how many length bytes follow. Answers with the
    // nested value need it, as they exceed 127 bytes.
    if (length & 0x80) length = in.Unsigned(length & 0x7F);
    if (enter) return Bytes();
    in.Skip(length);
    return Bytes(answer.begin() + static_cast<std::ptrdiff_t>(start),
                 answer.begin() + static_cast<std::ptrdiff_t>(in.Position()));
  };
  tlv(true);                           // the message
  tlv(false), tlv(false);              // version, community
  tlv(true);                           // the response
  tlv(false), tlv(false), tlv(false);  // id, error status, error index
  tlv(true), tlv(true);                // the list, the binding
  Binding binding{tlv(false)};
  EXPECT_FALSE(in.Overran());
  // The value is not read through tlv because the nested one starts with 30 80, and the length
  // byte 0x80 states no size.
  binding.value.assign(answer.begin() + static_cast<std::ptrdiff_t>(in.Position()), answer.end());
  return binding;
}

Bytes OidTlv(Bytes arcs) {
  // Expects arcs already encoded in base 128, fewer than 128 bytes in all, as the length gets one
  // byte.
  arcs.insert(arcs.begin(), {0x06, static_cast<std::uint8_t>(arcs.size())});
  return arcs;
}

// 1.3.6.1.4.1.32473.1.2.2.1.1.1.1, the column of the device id.
const Bytes kDeviceIdColumn = OidTlv({0x2B, 6, 1, 4, 1, 0x81, 0xFD, 0x59, 1, 2, 2, 1, 1, 1, 1});

TEST(SnmpAgent, AnEndlessWalkGivesAnotherNameAtEveryStep) {
  const SnmpAgentOptions options{.objects = InterfaceFirmwareObjects("NW.2.05"), .endlessNames = true};
  Bytes name = FirmwareCell(3, 1);
  name.pop_back();
  // Dropping the row leaves 16 bytes of content, so the length must go from 0x11 to 0x10. The
  // first get-next then lands on row 1.
  name[1] -= 1;  // the name column, with no row
  // 300 steps take the count past 127 and 255, the most that one base-128 digit and one byte can
  // hold.
  for (int row = 1; row <= 300; ++row) {
    const auto answer = AnswerSnmp(options, Request(0xA1, name));
    ASSERT_TRUE(answer);
    const Binding binding = BindingOf(*answer);
    const std::string text = "Module " + std::to_string(row);
    Bytes value{0x04, static_cast<std::uint8_t>(text.size())};
    value.insert(value.end(), text.begin(), text.end());
    ASSERT_EQ(binding.value, value);
    // Each name is compared with the one just before it, and is then the name asked next.
    ASSERT_NE(binding.name, name);
    name = binding.name;
  }
  // A get is answered as ever.
  EXPECT_EQ(BindingOf(*AnswerSnmp(options, Request(0xA0, FirmwareCell(2, 2)))).value,
            (Bytes{0x04, 0x07, 'N', 'W', '.', '2', '.', '0', '5'}));
}

TEST(SnmpAgent, TheDeviceIdAndEveryValueGoWrongAsTheFaultsSay) {
  const std::string id = "MFG:OLVEX;MDL:P;";
  Bytes text{0x04, static_cast<std::uint8_t>(id.size())};
  text.insert(text.end(), id.begin(), id.end());
  // The two bytes of the byte order mark belong to the string, so the length counts them too.
  Bytes bom{0x04, static_cast<std::uint8_t>(id.size() + 2), 0xFF, 0xFE};
  bom.insert(bom.end(), id.begin(), id.end());
  Bytes nested;
  // Each 30 80 opens a sequence of indefinite length, which two zero bytes close. 600 openings
  // therefore need the 1200 zeros added below, 2400 bytes in all.
  for (int i = 0; i < 600; ++i) nested.insert(nested.end(), {0x30, 0x80});
  nested.resize(nested.size() + 1200, 0);
  struct Case {
    SnmpAgentOptions options;
    Bytes value;
  };
  // The integer 02 02 05 04 is 1284, sent where a walker expects text.
  const Case cases[] = {
      {{.deviceId = id}, text},
      {{.deviceId = id, .deviceIdInteger = true}, {0x02, 0x02, 0x05, 0x04}},
      {{.deviceId = id, .deviceIdBom = true}, bom},
      {{.deviceId = id, .berNested = true}, nested},
  };
  const Bytes row = [] {
    // Leaves out the tag and length of the column, so that OidTlv can write a new length that
    // counts the added row 1.
    Bytes arcs(kDeviceIdColumn.begin() + 2, kDeviceIdColumn.end());
    arcs.push_back(1);
    return OidTlv(arcs);
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    const auto answer = AnswerSnmp(c.options, Request(0xA1, kDeviceIdColumn));
    ASSERT_TRUE(answer);
    const Binding binding = BindingOf(*answer);
    EXPECT_EQ(binding.name, row);
    EXPECT_EQ(binding.value, c.value);
  }
  // Without a device id the agent has no such object.
  EXPECT_EQ(BindingOf(*AnswerSnmp({}, Request(0xA1, kDeviceIdColumn))).value, (Bytes{0x05, 0x00}));
}

std::string Tool(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  // A read of zero bytes ends the loop, which is the end of the output once the command has closed
  // its side.
  for (char chunk[256]; const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe);) out.append(chunk, got);
  pclose(pipe);
  return out;
}

TEST(SnmpAgent, NetSnmpWalksTheFirmwareTable) {
  test::EnterPrivateNetwork();
  const SnmpAgent agent({.objects = InterfaceFirmwareObjects("NW.2.05")});
  // The tool's own time-out and retries, for a loaded machine on which an answer can take seconds.
  EXPECT_EQ(Tool("snmpwalk -v1 -c tarnq -On -t 10 -r 3 127.0.0.1 .1.3.6.1.4.1.52113.1.1.3.1.21.1.1 2>&1"),
            ".1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.1 = STRING: \"BT.1.00\"\n"
            ".1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.2 = STRING: \"NW.2.05\"\n"
            ".1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3.1 = STRING: \"Boot\"\n"
            ".1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3.2 = STRING: \"Firmware\"\n"
            "End of MIB\n");
  EXPECT_GE(agent.Answered(), 5) << "four rows and the end, and any request that the tool sent again";
  EXPECT_EQ(ParseOid(".1.3.6.1"), (Oid{1, 3, 6, 1}));
  // In turn: nothing, a single arc, an empty arc, a trailing dot, a letter, and a first arc above
  // 2, the highest root there is.
  for (const char* bad : {"", "1", "1..3", "1.3.", "x.1", "3.1"}) EXPECT_FALSE(ParseOid(bad)) << bad;
  EXPECT_EQ(OidText({1, 3, 6, 1, 52113}), "1.3.6.1.52113");
}

}  // namespace
}  // namespace sim
