// Device-information and status replies as printers of each generation send them, and the short and odd ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/carehost/printers/replies.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using carehost::printers::D4DataVersion;
using carehost::printers::SerialFromD4Data;

// A device-information reply of `size` bytes whose length field covers it, the serial at `at`, and a version mark
// "/" and `version` `markFromEnd` bytes before the end.
Bytes D4Reply(std::size_t size, std::optional<std::uint8_t> version, std::size_t at = 0, std::size_t markFromEnd = 4) {
  // The filler is a letter and not "/", so the sole version mark is the one placed below.
  Bytes reply(size, 'x');
  // The field counts the bytes after a 16-byte header, low byte first: 80 bytes give 64, written
  // as 64 and 0. A size below 16 would wrap around.
  const std::size_t length = size - 16;
  reply[14] = static_cast<std::uint8_t>(length & 0xFF);
  reply[15] = static_cast<std::uint8_t>(length >> 8);
  // Position 0 stands for "no serial". Otherwise the ten characters must fit: at 47 they end at
  // byte 56, so the reply needs at least 57 bytes.
  if (at) {
    const std::string serial = "AB12CD34EF";
    std::copy(serial.begin(), serial.end(), reply.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Written after the serial, so in a short reply the mark can overwrite its end. With 57 bytes
  // and the mark four from the end, bytes 53 and 54 lie inside the serial.
  if (version) {
    reply[size - markFromEnd] = '/';
    // With the mark as the last byte there is no room for a version, and writing one would go past
    // the end.
    if (markFromEnd > 1) reply[size - markFromEnd + 1] = *version;
  }
  return reply;
}

// The version decides where the serial is looked for: byte 47 for versions 8, 16 and 48, byte 62
// for 17 and 18. The 59-byte and 74-byte replies are the tightest that hold the serial, the mark
// and the version one after another: 47 to 56, then 57 and 58, or 62 to 71, then 72 and 73.
TEST(DeviceInformation, GivesTheSerialWhereItsVersionKeepsIt) {
  const struct Case {
    const char* what;
    Bytes reply;
    int version;
    std::optional<std::string> serial;
  } cases[] = {
      {"no mark: version 0, no serial", D4Reply(80, std::nullopt, 47), 0, std::nullopt},
      {"a mark of 0", D4Reply(80, 0, 47), 0, std::nullopt},
      {"version 8", D4Reply(80, 8, 47), 8, "AB12CD34EF"},
      {"version 8, 59 bytes", D4Reply(59, 8, 47, 2), 8, "AB12CD34EF"},
      {"version 8, 57 bytes", D4Reply(57, 8, 47), 8, std::nullopt},
      {"version 16", D4Reply(80, 16, 47), 16, "AB12CD34EF"},
      {"version 48", D4Reply(80, 48, 47), 48, "AB12CD34EF"},
      {"version 17", D4Reply(90, 17, 62), 17, "AB12CD34EF"},
      {"version 17, 74 bytes", D4Reply(74, 17, 62, 2), 17, "AB12CD34EF"},
      {"version 17, 72 bytes", D4Reply(72, 17, 62), 17, std::nullopt},
      {"version 18", D4Reply(90, 18, 62), 18, "AB12CD34EF"},
      // This reader predates version 19: its serial at 74 is not looked for, and the status is asked instead.
      {"version 19", D4Reply(100, 19, 74), 19, std::nullopt},
      {"version 7", D4Reply(80, 7, 47), 7, std::nullopt},
      {"the mark one byte earlier", D4Reply(80, 8, 47, 3), 8, "AB12CD34EF"},
      {"the mark two bytes earlier", D4Reply(80, 8, 47, 2), 8, "AB12CD34EF"},
      // A "/" as the last byte marks no version: there is no byte after it to read.
      {"a slash as the last byte", D4Reply(80, 8, 47, 1), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // The version is checked apart from the serial, because a known version may still come without
    // one, as in the 57-byte reply.
    EXPECT_EQ(D4DataVersion(c.reply), c.version) << c.what;
    EXPECT_EQ(SerialFromD4Data(c.reply), c.serial) << c.what;
  }
}

TEST(DeviceInformation, RefusesRepliesShorterThanTheyClaim) {
  Bytes reply = D4Reply(80, 8, 47);
  reply[14] = 80 - 15;  // one byte more than it holds
  EXPECT_FALSE(carehost::printers::IsD4DataCorrect(reply));
  EXPECT_EQ(SerialFromD4Data(reply), std::nullopt);
  // The first four are too short to hold the length field at bytes 14 and 15. The last has a
  // header and a length of 0, and a reply without data is refused as well.
  for (const Bytes& tiny : {Bytes{}, Bytes{'/'}, Bytes{'x', '/'}, Bytes{'a', 'b', 'c', '/', 8}, Bytes(16, 0)}) {
    EXPECT_FALSE(carehost::printers::IsD4DataCorrect(tiny)) << tiny.size();
    EXPECT_EQ(SerialFromD4Data(tiny), std::nullopt) << tiny.size();
  }
  EXPECT_EQ(D4DataVersion(Bytes{'a', '/', 8, 'c'}), 0) << "four bytes are too few for a mark";
  // Five bytes are enough: the mark at index 2 stands three from the end, with the version right
  // after it.
  EXPECT_EQ(D4DataVersion(Bytes{'a', 'b', '/', 8, 'c'}), 8);
}

// A status buffer: the prefix (or none), the body length and the body, then zeros up to 256 bytes.
Bytes Status(const std::string& prefix, const Bytes& body, std::optional<std::uint16_t> length = std::nullopt) {
  Bytes status(prefix.begin(), prefix.end());
  // The prefix takes exactly ten bytes, as "@BDC ST2\r\n" does. The length follows at 10 and 11,
  // and the body starts at 12.
  status.resize(10, ' ');
  // A given length replaces the true one, which lets a case claim more than the buffer holds.
  const std::uint16_t size = length.value_or(static_cast<std::uint16_t>(body.size()));
  status.push_back(static_cast<std::uint8_t>(size & 0xFF));
  status.push_back(static_cast<std::uint8_t>(size >> 8));
  status.insert(status.end(), body.begin(), body.end());
  // The maximum keeps a body that is already longer than 256 bytes from being cut.
  status.resize(std::max<std::size_t>(status.size(), 256), 0);
  return status;
}

TEST(Status, GivesTheSerialRecord) {
  // A record is a tag, a count and that many bytes; the tag 0x1F carries the serial.
  const Bytes serial{0x1F, 4, 'S', 'N', '4', '2'};
  const Bytes other{0x01, 2, 0x00, 0x04};
  // The reader has to step over the first record by its count: it starts at 12 and takes 2 + 2
  // bytes, so the serial record starts at 16 and its text at 18.
  Bytes both = other;
  both.insert(both.end(), serial.begin(), serial.end());
  const struct Case {
    const char* what;
    Bytes status;
    std::optional<std::string> serial;
  } cases[] = {
      {"after another record", Status("@BDC ST2\r\n", both), "SN42"},
      {"without the prefix", Status("garbage!!!", serial), "SN42"},
      {"no serial record", Status("@BDC ST2\r\n", other), std::nullopt},
      {"a record past the body", Status("@BDC ST2\r\n", Bytes{0x1F, 9, 'S', 'N'}, 4), std::nullopt},
      {"a body past the buffer", Status("@BDC ST2\r\n", serial, 300), std::nullopt},
      {"an empty serial", Status("@BDC ST2\r\n", Bytes{0x1F, 0}), ""},
  };
  // An empty serial and no serial are different answers: a record with count 0 gives "", a missing
  // or overlong one gives no value.
  for (const Case& c : cases) EXPECT_EQ(carehost::printers::SerialFromStatus(c.status), c.serial) << c.what;
  // Twelve bytes hold the prefix and the length but no byte of a body.
  EXPECT_EQ(carehost::printers::SerialFromStatus(Bytes(12, 0)), std::nullopt) << "shorter than 13 bytes";
}

TEST(Printers, AreNamedAndChosenByTheirDeviceIdAndInvitationKind) {
  using carehost::printers::ConvertDeviceId;
  EXPECT_EQ(ConvertDeviceId("OLVEX SP-100"), "SP-100");
  // Both spellings of the maker's word go together with the "_" after them, wherever they stand in
  // the text.
  EXPECT_EQ(ConvertDeviceId("Olvex_SP-100 OLVEX_x"), "SP-100 x");
  EXPECT_EQ(ConvertDeviceId("OLVEX OLVEX SP"), "SP");
  EXPECT_EQ(ConvertDeviceId(""), std::nullopt);

  using carehost::printers::CanGetSerial;
  using platform::PropertyList;
  EXPECT_EQ(CanGetSerial(PropertyList(std::string("01"))), true);
  // The answers for texts agree with the lowest bit of a hexadecimal number: 0A is 1010 in binary
  // and gives false, 1b is 11011 and gives true.
  EXPECT_EQ(CanGetSerial(PropertyList(std::string("0A"))), false);
  EXPECT_EQ(CanGetSerial(PropertyList(std::string("1b"))), true);
  EXPECT_EQ(CanGetSerial(PropertyList(std::string(""))), false);
  EXPECT_EQ(CanGetSerial(PropertyList(std::int64_t{1})), true);
  EXPECT_EQ(CanGetSerial(PropertyList(std::int64_t{0})), false);
  EXPECT_EQ(CanGetSerial(PropertyList(true)), true);
  // A value that is not there gives no answer, unlike the empty text above, which gives false.
  EXPECT_EQ(CanGetSerial(PropertyList()), std::nullopt);
}

}  // namespace
