/*
 * Checks the small value types and streams of the base library in turn: date and time, hardware
 * address, memory stream, file paths, string stream and the texts of network addresses. Hex makes
 * byte arrays comparable as text, and Thrown from the helpers catches the expected exceptions. In
 * the stream tests the order of steps matters, as each read, write or seek sets the position for
 * the next. The file test works under the test's home folder and needs a/b/c.txt not to exist when
 * it starts.
 */
#include <string>
#include <vector>

#include "net/base/api/date_time.h"
#include "net/base/api/file_utility.h"
#include "net/base/api/mac_address.h"
#include "net/base/api/memory_stream.h"
#include "net/base/api/random.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/string_stream.h"
#include "net/base/tests/helpers.h"

namespace {

using net::test::Thrown;

std::string Hex(const COVByteArray& bytes) {
  // The string is copied within this statement, before the temporary that made the text is
  // destroyed. The false asks for lower-case digits.
  return std::string(COVString().ByteArrayToHexString(bytes.GetBuffer(), bytes.GetDataLength(), false).View());
}

TEST(DateTimeTest, TextsAndBytes) {
  // In the bytes 07d9 is the year 2009, followed by one byte each for month, day, hour, minute and
  // second. The next byte holds tenths of a second, so 250 milliseconds give 02. A zone adds its
  // sign, 2b for plus, then hours and minutes. A null in the last column leaves the bytes
  // unchecked.
  const struct {
    const char* text;
    bool accepted;
    const char* shown;
    const char* bytes;
  } cases[] = {
      {"2009/03/07 14:05:09", true, "2009/03/07 14:05:09", "07d903070e050900"},
      {"2009/03/07 14:05:09.250+09:00", true, "2009/03/07 14:05:09+09:00", "07d903070e0509022b0900"},
      {"2009/03/07 14:05:09+13:30", false, "", ""},
      {"2009/03/07 14:05:09-12:00", true, "2009/03/07 14:05:09-12:00", nullptr},
      {"2009/03/07 14:05:09-12:30", false, "", ""},
      {"1969/12/31 23:59:59", false, "", ""},
      {"2009/13/01 00:00:00", false, "", ""},
      {"2009/02/31 00:00:00", true, "2009/02/31 00:00:00", nullptr},
      {"07:30", true, "07:30", "071e"},
  };
  for (const auto& c : cases) {
    COVDateTime value;
    EXPECT_EQ(value.Set(c.text), c.accepted) << c.text;
    // A refused text has nothing to show, so its other columns are not looked at.
    if (!c.accepted) continue;
    EXPECT_STREQ(value.ToString(), c.shown);
    if (c.bytes) {
      EXPECT_EQ(Hex(value.ToByteArray()), c.bytes) << c.text;
    }
  }
  COVDateTime value;
  value.Set("2009/03/07 10:20:30.400");
  value.SetHour(5);
  // SetHour keeps the minutes and seconds but clears the 400 milliseconds.
  EXPECT_STREQ(value.GetTimeStringMillSec(), "05:20:30.000");
  value.SetYear(5);
  // The year is taken as given, without adding a century, and is padded to two digits.
  EXPECT_TRUE(value.GetDateString().View().starts_with("05/"));

  value.SetDateTime(2010, 12, 31, 23, 58, 59, 999);
  int field[7] = {};
  value.getDateTime(field[0], field[1], field[2], field[3], field[4], field[5], field[6]);
  EXPECT_EQ(std::vector<int>(field, field + 7), (std::vector<int>{2010, 12, 31, 23, 58, 59, 999}));
}

TEST(MacAddressTest, TextForms) {
  // Colons, hyphens or no separator, in either case of letters, all give the same address. On
  // output a null separator means none.
  for (const char* text : {"00:11:22:AA:bb:CC", "00-11-22-aa-bb-cc", "001122AABBCC"}) {
    const COVMACAddress address(text);
    EXPECT_STREQ(address.GetAddressString(":", true), "00:11:22:AA:BB:CC") << text;
    EXPECT_STREQ(address.GetAddressString(nullptr, false), "001122aabbcc") << text;
  }
  // A short text fills the first bytes and leaves the others zero.
  EXPECT_STREQ(COVMACAddress("0011").GetAddressString(nullptr, false), "001100000000");
  // One character that is no hex digit makes the whole address zero, including the valid parts
  // around it.
  EXPECT_STREQ(COVMACAddress("00:1G:22").GetAddressString(nullptr, false), "000000000000");
  EXPECT_TRUE(COVMACAddress().IsEmpty());
  EXPECT_FALSE(COVMACAddress("000000000001").IsEmpty());
  // The same argument gives the same number on both calls.
  EXPECT_EQ(COVRandom::GetRandom(7), COVRandom::GetRandom(7));
}

TEST(MemoryStreamTest, BlocksModesAndPositions) {
  COVMemoryStream stream;
  std::uint8_t bytes[300] = {};
  // Using a stream that is not open, or opening it in an unknown mode, gives the open exception.
  // An open stream used against its mode gives the IO exception instead.
  EXPECT_TRUE(Thrown<EOVOpenException>([&] { stream.Read(bytes, 1); }));
  EXPECT_TRUE(Thrown<EOVOpenException>([&] { stream.Open(static_cast<_OV_OPEN_MODES>(5)); }));
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(bytes, 300);
  EXPECT_EQ(stream.GetSize(), 300);
  EXPECT_TRUE(Thrown<EOVIOException>([&] { stream.Read(bytes, 1); }));  // a mode for writing

  COVMemoryStream small;
  small.SetMinBufferSize(16);
  small.Open(OPEN_MODE_WRITE_UPDATE);
  EXPECT_TRUE(Thrown<EOVIOException>([&] { small.Read(bytes, 1); }));  // nothing written yet
  // Two writes of ten bytes, so the second one crosses the boundary of the first 16-byte block.
  for (std::uint8_t i = 0; i < 20; i += 10) {
    std::uint8_t ten[10];
    for (std::uint8_t j = 0; j < 10; ++j) ten[j] = static_cast<std::uint8_t>(i + j);
    small.Write(ten, 10);
  }
  // GetSize tells the space taken and not the data: 20 bytes need two blocks of 16.
  EXPECT_EQ(small.GetSize(), 32);
  small.Seek(0);
  std::uint8_t read[20] = {};
  EXPECT_EQ(small.Read(read, 20), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read[i], i);
  EXPECT_EQ(small.Read(read, 1), 0);
  small.Write(read, 1);
  EXPECT_EQ(small.Read(read, 1), 0);  // past the end there is no position until Seek()
  // The byte written after the end was appended, which makes 21. Position 21 is therefore the end
  // itself, which may be sought and reads nothing, while 22 lies beyond it and throws.
  small.Seek(21);
  EXPECT_EQ(small.Read(read, 1), 0);
  EXPECT_TRUE(Thrown<EOVIOException>([&] { small.Seek(22); }));
  small.Close();
  // Opening for reading keeps the data and starts again at its first byte.
  small.Open(OPEN_MODE_READ);
  EXPECT_EQ(small.Read(read, 3), 3);
  EXPECT_EQ(read[2], 2);
}

TEST(FileUtilityTest, PathsAndAccess) {
  // A slash is put in only where the folder lacks one, and an empty folder adds none, so the name
  // stays relative.
  EXPECT_STREQ(COVFileUtility::MakeFilePath("dir", "f.txt"), "dir/f.txt");
  EXPECT_STREQ(COVFileUtility::MakeFilePath("dir/", "f.txt"), "dir/f.txt");
  EXPECT_STREQ(COVFileUtility::MakeFilePath("", "f.txt"), "f.txt");
  COVString folder, file;
  COVFileUtility::SplitFilePath("/usr/lib/x.so", folder, file);
  EXPECT_STREQ(folder, "/usr/lib");
  EXPECT_STREQ(file, "x.so");
  // A slash at the very start does not split the path. It stays with the file name, so joining the
  // two parts gives the same path again.
  COVFileUtility::SplitFilePath("/x.so", folder, file);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(file, "/x.so");

  const std::string home = ::test::Home().string();
  EXPECT_TRUE(COVFileUtility::IsExist(home.c_str(), OVFU_EXIST_FOLDER));
  EXPECT_FALSE(COVFileUtility::IsExist(home.c_str(), OVFU_EXIST_FILE));
  const std::string deep = home + "/a/b/c.txt";
  // Trying to read creates nothing. Trying to write creates the missing folders a and b as well as
  // the file.
  EXPECT_FALSE(COVFileUtility::TryFileAccess(deep.c_str(), "r"));
  EXPECT_TRUE(COVFileUtility::TryFileAccess(deep.c_str(), "w"));
  EXPECT_TRUE(COVFileUtility::IsExist(deep.c_str(), OVFU_EXIST_FILE));
  std::int32_t error = 0;
  EXPECT_FALSE(COVFileUtility::DeleteFile((home + "/missing").c_str(), &error));
  // The error passed out is the system's errno value.
  EXPECT_EQ(error, ENOENT);
}

TEST(StringStreamTest, AppendsAndReads) {
  COVStringStream stream;
  stream.SetString("keep");
  // Opening to append keeps the text that is there, and opening to write empties it.
  stream.Open(OPEN_MODE_APPEND);
  EXPECT_STREQ(stream.GetString(), "keep");
  stream.Open(OPEN_MODE_WRITE);
  EXPECT_EQ(stream.GetDataLength(), 0);
  stream.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  stream.Write(reinterpret_cast<const std::uint8_t*>("de"), 2);
  stream.Write(reinterpret_cast<const std::uint8_t*>("a\0b"), 3);
  stream.Seek(0);
  std::uint8_t buffer[10] = {};
  // Three bytes went into the last write, but the text ends at the zero among them: 3 + 2 + 1 = 6.
  EXPECT_EQ(stream.Read(buffer, 10), 6);
  EXPECT_EQ(stream.Read(buffer, 10), 0);
  stream.Seek(10);
  // Beyond the end the result is the length minus the position, 6 - 10, and not zero as it is at
  // the end.
  EXPECT_EQ(stream.Read(buffer, 10), -4);
}

TEST(AddressTextTest, ChecksAndNormalForms) {
  for (const char* good : {"192.168.0.1", "192.168.000.001"})
    EXPECT_TRUE(COVSocketAddress::IsEnableIPv4AddressString(good));
  // Each number must be at most 255, and there must be four of them. An empty text and a null
  // pointer are refused alike.
  for (const char* bad : {"1.2.3", "256.1.1.1", ""}) EXPECT_FALSE(COVSocketAddress::IsEnableIPv4AddressString(bad));
  EXPECT_FALSE(COVSocketAddress::IsEnableIPv4AddressString(nullptr));
  for (const char* good : {"::", "::1", "fe80::1", "::ffff:192.168.0.1", "2001:db8:0:0:1:0:0:1"}) {
    EXPECT_TRUE(COVSocketAddress::IsEnableIPv6AddressString(good)) << good;
  }
  // A plain dotted quad is no IPv6 address, although one may end a longer form such as
  // ::ffff:192.168.0.1.
  for (const char* bad : {"fe80:1", "1.2.3.4", "1::2::3", ":::"}) {
    EXPECT_FALSE(COVSocketAddress::IsEnableIPv6AddressString(bad)) << bad;
  }
  // A text that is no IPv4 address normalizes to the zero address.
  EXPECT_STREQ(COVSocketAddress::GetNormalizeIPv4AddressString("myhost"), "0.0.0.0");
  // Leading zeros do not mean octal: 010 is read as 10. The zero in the mask then clears the 37.
  EXPECT_STREQ(COVSocketAddress::GetIPv4NetworkAddressString("192.168.010.037", "255.255.255.000"), "192.168.10.0");
  // The answer is 2 for IPv6, 1 for IPv4 and 0 when there is no address. An empty text counts as
  // IPv4.
  EXPECT_EQ(COVSocketAddress::GetIPAddressType("::1"), 2);
  EXPECT_EQ(COVSocketAddress::GetIPAddressType("127.0.0.1"), 1);
  EXPECT_EQ(COVSocketAddress::GetIPAddressType(""), 1);
  // Names under .invalid are reserved and do not resolve, so the result does not depend on the
  // network.
  EXPECT_EQ(COVSocketAddress::GetIPAddressType("no-such-host.invalid"), 0);

  // An address given as bytes is named by its dotted quad, without leading zeros.
  const struct {
    std::uint8_t bytes[4];
    const char* text;
  } quads[] = {{{0, 0, 0, 0}, "0.0.0.0"}, {{255, 255, 255, 255}, "255.255.255.255"}, {{10, 0, 200, 7}, "10.0.200.7"}};
  for (const auto& quad : quads) {
    COVSocketAddress address;
    // The bytes are taken in the order in which the quad is written, with the first one leftmost.
    address.SetIPv4Address(quad.bytes);
    EXPECT_STREQ(address.GetAddress(), quad.text);
  }
}

}  // namespace
