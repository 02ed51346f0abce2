#include "printer/xio/api/replies.h"

#include <gtest/gtest.h>

namespace printer::xio {
namespace {

using platform::PropertyList;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A "cd" reply of `size` bytes whose length field covers it, with the version mark at its end.
Bytes D4Reply(std::size_t size, int version) {
  Bytes reply(size, '.');
  std::copy(kD4ReplyHeader.begin(), kD4ReplyHeader.end(), reply.begin());
  const std::size_t length = size - 16;
  reply[14] = std::uint8_t(length);
  reply[15] = std::uint8_t(length >> 8);
  reply[16] = 2;
  reply[17] = 3;
  for (std::size_t i = 0; i < 10 && 62 + i < size; ++i) reply[62 + i] = std::uint8_t('a' + i);
  for (std::size_t i = 0; i < 10 && 74 + i < size; ++i) reply[74 + i] = std::uint8_t('0' + i);
  const std::size_t idLength = version <= 7 ? 18 : 10;
  for (std::size_t i = 0; i < idLength && 47 + i < size; ++i) reply[47 + i] = std::uint8_t('A' + i);
  reply[size - 4] = '/';
  reply[size - 3] = std::uint8_t(version);
  return reply;
}

TEST(D4Reply, ReadsSerialAndUsbIdWhereTheVersionPutsThem) {
  // Where the serial or USB ID is read from, if at all; the version mark may overlap it in the shortest replies.
  struct Case {
    std::size_t size;
    int version;
    std::size_t serialAt, usbIdAt;
  };
  constexpr std::size_t kNone = 0;
  const Case kCases[] = {
      {66, 7, kNone, 47},  {65, 7, kNone, kNone}, {58, 8, 47, kNone},     {57, 8, kNone, kNone},
      {60, 16, 47, kNone}, {60, 48, 47, kNone},   {73, 17, 62, kNone},    {72, 17, kNone, kNone},
      {80, 18, 62, kNone}, {85, 19, 74, kNone},   {84, 19, kNone, kNone}, {90, 9, kNone, kNone},
  };
  const auto text = [](const Bytes& reply, std::size_t at, std::size_t length) -> std::optional<std::string> {
    if (at == kNone) return std::nullopt;
    return std::string(reply.begin() + at, reply.begin() + at + length);
  };
  for (const Case& c : kCases) {
    const Bytes reply = D4Reply(c.size, c.version);
    EXPECT_EQ(D4DataVersion(reply), c.version) << c.size;
    EXPECT_EQ(SerialFromD4Data(reply), text(reply, c.serialAt, 10)) << c.size << " v" << c.version;
    EXPECT_EQ(UsbIdFromD4Data(reply), text(reply, c.usbIdAt, 18)) << c.size << " v" << c.version;
  }
  EXPECT_EQ(SerialFromD4Data(D4Reply(100, 19)), "0123456789");
  EXPECT_EQ(SerialFromD4Data(D4Reply(100, 17)), "abcdefghij");
  EXPECT_EQ(UsbIdFromD4Data(D4Reply(100, 7)), "ABCDEFGHIJKLMNOPQR");
  // A length that claims more than is there, and text that is not ASCII, give nothing.
  Bytes claims = D4Reply(85, 19);
  claims[14] = 100;
  EXPECT_FALSE(CheckD4Data(claims));
  EXPECT_FALSE(SerialFromD4Data(claims));
  Bytes wide = D4Reply(85, 19);
  wide[75] = 0xC3;
  EXPECT_FALSE(SerialFromD4Data(wide));
  EXPECT_FALSE(CheckD4Data(Bytes(16, 0)));
}

TEST(D4Reply, VersionMarkAndCartridges) {
  Bytes noMark = D4Reply(60, 8);
  noMark[56] = '.';
  EXPECT_EQ(D4DataVersion(noMark), 7);
  Bytes zero = D4Reply(60, 0);
  EXPECT_EQ(D4DataVersion(zero), 7);
  Bytes lastByte(60, '.');
  lastByte[59] = '/';
  EXPECT_EQ(D4DataVersion(lastByte), 7);
  EXPECT_EQ(D4DataVersion(Of("/\x13")), 7);
  EXPECT_EQ(D4DataVersion(Of("abcd/\x13xy")), 0x13);

  EXPECT_EQ(ReplacedCartridgeNumber(D4Reply(60, 8)), 5);
  Bytes eighteen = D4Reply(60, 8);
  eighteen.resize(18);
  eighteen[14] = '/';
  eighteen[15] = 8;
  EXPECT_EQ(ReplacedCartridgeNumber(eighteen), eighteen[16]);
  EXPECT_FALSE(ReplacedCartridgeNumber(D4Reply(66, 7)));
}

TEST(D4Reply, AcceptsOnlyTheHeaderAndRefusesTheRefusals) {
  EXPECT_TRUE(IsD4DataCorrect(Of("@BDC PS\r\ncd:x")));
  EXPECT_FALSE(IsD4DataCorrect(Of("@BDC PS\r\ncd:")));
  EXPECT_FALSE(IsD4DataCorrect(Of("@BDC PS\r\ncx:x")));
  EXPECT_FALSE(IsD4DataCorrect(Of(kCdRefusedNA)));
  EXPECT_FALSE(IsD4DataCorrect(Of(kCdRefusedBusy)));
}

TEST(D4Reply, ExtensionSizeAndChunks) {
  const std::string size = std::string(kD4ReplyHeader) + std::string("\0\0:\x05\x01;\f", 7);
  std::uint8_t low = 0, high = 0;
  EXPECT_EQ(ExtensionCdDataSize(Of(size), &low, &high), 0);
  EXPECT_EQ(high * 256 + low, 0x105);
  std::string na = size;
  na[15] = 'N';
  na[16] = 'A';
  for (const std::string& bad : {na, size + "x", size.substr(0, 18), "x" + size.substr(1)}) {
    EXPECT_EQ(ExtensionCdDataSize(Of(bad), &low, &high), -1);
  }

  Bytes chunk = D4Reply(153, 8);
  for (int i = 0; i < 128; ++i) chunk[21 + i] = std::uint8_t(i);
  const auto data = ExtensionDataFromD4Reply(chunk);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 128u);
  EXPECT_EQ((*data)[127], 127);
  EXPECT_FALSE(ExtensionDataFromD4Reply(D4Reply(152, 8)));
  chunk[15] = 'N';
  chunk[16] = 'A';
  chunk[18] = '\f';
  EXPECT_FALSE(ExtensionDataFromD4Reply(chunk));
}

Bytes Status(std::string_view body, std::size_t claimed = std::string_view::npos) {
  if (claimed == std::string_view::npos) claimed = body.size();
  Bytes status = Of(kStatusHeader);
  status.push_back(std::uint8_t(claimed));
  status.push_back(std::uint8_t(claimed >> 8));
  status.insert(status.end(), body.begin(), body.end());
  status.resize(256, 0);
  return status;
}

TEST(StatusReply, WalksItsRecords) {
  const std::string body(
      "\x02\x01\x05\x01\x01\x04\x1f\x03"
      "ABC"
      "\x40\x02"
      "XY",
      15);
  const Bytes status = Status(body);
  EXPECT_EQ(STCodeFromPrinterStatus(status), 4);
  EXPECT_EQ(StringFromStatusReply(status, kSerialRecord), "ABC");
  EXPECT_EQ(StringFromStatusReply(status, kSerial40Record), "XY");
  EXPECT_FALSE(StringFromStatusReply(status, 0x33));

  // A body that ends after a record's type byte, a record past its body, a length past the buffer.
  EXPECT_EQ(STCodeFromPrinterStatus(Status(std::string("\x02\x01\x05\x01", 4))), 0);
  EXPECT_FALSE(StringFromStatusReply(Status(std::string("\x02\x05\x05\x1f\x01Z", 6), 4), kSerialRecord));
  EXPECT_FALSE(StringFromStatusReply(Status(std::string("\x1f\x01Z", 3), 300), kSerialRecord));
  EXPECT_EQ(STCodeFromPrinterStatus(Status(std::string("\x01\x00", 2))), 0);
  EXPECT_FALSE(StatusBody(Status("", 0)));
  Bytes wrong = status;
  wrong[4] = 'X';
  EXPECT_FALSE(StringFromStatusReply(wrong, kSerialRecord));
  EXPECT_FALSE(StatusBody(Of(kStatusHeader)));
  EXPECT_FALSE(StringFromStatusReply(Status(std::string("\x1f\x02\x80Z", 4)), kSerialRecord));
}

TEST(DeviceId, RemovesTheMakersWordsAndReadsKinds) {
  EXPECT_EQ(ConvertDeviceID("Olvex PX-500"), "PX-500");
  EXPECT_EQ(ConvertDeviceID("OLVEX_PX-500"), "PX-500");
  EXPECT_EQ(ConvertDeviceID("PX-500"), "PX-500");
  EXPECT_EQ(ConvertDeviceID("Olvex OLVEX_PX Olvex_500"), "PX 500");
  EXPECT_FALSE(ConvertDeviceID(""));
  EXPECT_EQ(CutStringFromString("a--b--c", "--"), "abc");
  EXPECT_FALSE(CutStringFromString("abc", ""));
  EXPECT_FALSE(CutStringFromString("", "a"));

  const std::tuple<const char*, bool, bool> kKinds[] = {{"01", true, false}, {"10", false, true}, {"11", true, true},
                                                        {"3", true, false},  {"", false, false},  {"0z", false, false},
                                                        {"1g", false, true}};
  for (const auto& [kind, serial, log] : kKinds) {
    EXPECT_EQ(CanGetSerialOrUsbId(PropertyList(std::string(kind))), serial) << kind;
    EXPECT_EQ(IsDriverLogSupportInvitationKind(kind), log) << kind;
  }
  EXPECT_TRUE(CanGetSerialOrUsbId(PropertyList(std::int64_t{2})));
  EXPECT_FALSE(CanGetSerialOrUsbId(PropertyList(false)));
  EXPECT_FALSE(CanGetSerialOrUsbId(PropertyList()));
}

}  // namespace
}  // namespace printer::xio
