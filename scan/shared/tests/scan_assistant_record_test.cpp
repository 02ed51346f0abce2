/*
 * Encodes a sample record, checks single bytes at their offsets, and parses it back in either byte
 * order, cut short, lengthened, or with a name length that is out of range.
 */
#include "scan/shared/api/scan_assistant_record.h"

#include <gtest/gtest.h>

namespace {

ScanAssistantRecord Sample() {
  ScanAssistantRecord record;
  record.destination = {.vRefNum = -2, .parID = 0x01020304, .name = Str63("Scans")};
  record.prefix = Str63("page");
  record.startNumber = 0x0A0B0C0D;
  record.application = {.vRefNum = 7, .parID = 99, .name = Str63("Viewer")};
  return record;
}

TEST(ScanAssistantRecord, LiesBigEndianAtItsOffsets) {
  const platform::Bytes bytes = Sample().Encode();
  ASSERT_EQ(bytes.size(), kScanAssistantSize);
  // The value -2 is 0xFFFE in 16 bits, high byte first. The folder's parID follows at 2, and at 6
  // its name, a length byte and then the characters.
  EXPECT_EQ(bytes[sapr::kDestFolder], 0xFF);
  EXPECT_EQ(bytes[sapr::kDestFolder + 1], 0xFE);
  EXPECT_EQ(bytes[sapr::kDestFolder + 2], 0x01);
  EXPECT_EQ(bytes[sapr::kDestFolder + 6], 5);
  EXPECT_EQ(bytes[sapr::kDestFolder + 7], 'S');
  EXPECT_EQ(bytes[sapr::kPrefix], 4);
  EXPECT_EQ(bytes[sapr::kStartNumber], 0x0A);
  EXPECT_EQ(bytes[sapr::kAppFolder + 1], 7);
  EXPECT_EQ(bytes[sapr::kAppFolder + 6], 6);
  EXPECT_EQ(ScanAssistantRecord::Parse(bytes), Sample());
}

TEST(ScanAssistantRecord, ReadsInTheOrderItIsGiven) {
  const platform::Bytes little = Sample().Encode(std::endian::little);
  EXPECT_EQ(little[sapr::kStartNumber], 0x0D);
  EXPECT_EQ(ScanAssistantRecord::Parse(little, std::endian::little), Sample());
  // Nothing in the bytes tells their order, so the caller has to know it: the wrong one does not
  // give the sample back.
  EXPECT_NE(ScanAssistantRecord::Parse(little), Sample());
}

TEST(ScanAssistantRecord, IsOnlyTheWhole208Bytes) {
  platform::Bytes bytes = Sample().Encode();
  bytes.pop_back();
  EXPECT_FALSE(ScanAssistantRecord::Parse(bytes));
  bytes.resize(kScanAssistantSize + 1);
  EXPECT_FALSE(ScanAssistantRecord::Parse(bytes));
}

TEST(ScanAssistantRecord, ANameLongerThanItsFieldIsNone) {
  platform::Bytes bytes = Sample().Encode();
  // A Str63 holds at most 63 characters. A length of 64 does not stop Parse; NameOf gives no name
  // for that field, while the others can still be read.
  bytes[sapr::kPrefix] = 64;
  const auto record = ScanAssistantRecord::Parse(bytes);
  ASSERT_TRUE(record);
  EXPECT_FALSE(ScanAssistantRecord::NameOf(record->prefix));
  EXPECT_EQ(ScanAssistantRecord::NameOf(record->destination.name), "Scans");
  bytes[sapr::kPrefix] = 63;
  EXPECT_EQ(ScanAssistantRecord::NameOf(ScanAssistantRecord::Parse(bytes)->prefix)->size(), 63u);
}

}  // namespace
