// The two preference files of ScanStation: the launch parameters for the scan window, and the scanner chosen last.
#include <gtest/gtest.h>

#include "apps/scanstation/dialogs/windows.h"
#include "apps/scanstation/scan_assistant_prefs.h"
#include "apps/scanstation/select_source_dialog.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "scan/imageproc/api/flippers.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using platform::kNoErr;

class Prefs : public testing::Test {
 protected:
  // The flippers and the application's resource map are set up once, before any case writes or
  // reads a preference record.
  static void SetUpTestSuite() {
    InstallOLCommonFlippers();
    const auto app = platform::OpenBundle(test::StageFolder() / "Applications/ScanStation.app");
    g_MyRefNum = app->OpenResourceMap();
  }

  // Opens a preference file directly, without its class, so that a case can plant or inspect raw
  // records.
  static platform::ResFileRef OpenFile(const FSSpec& file) {
    return *platform::OpenResFile(file, ::test::kFileMostBytes);
  }

  test::OwnHome home_;  // no preference file that another case made
};

TEST_F(Prefs, OpeningTheAssistantFileAfreshGivesAZeroRecord) {
  CScanAssistantPrefs first;
  ASSERT_EQ(first.Open(true), kNoErr);
  const std::int32_t seven = 7;
  const Str63 prefix("scan");
  EXPECT_EQ(first.SetFileStartNumber(&seven), kNoErr);
  EXPECT_EQ(first.SetFilePrefix(prefix.data()), kNoErr);
  EXPECT_EQ(first.Write(), kNoErr);
  first.Close();

  CScanAssistantPrefs second;
  // Opening with true and closing again, without a Write, is enough to clear what the first object
  // stored. The third object shows this from the file, with start values of -1 and "old" that
  // prove the getters really write.
  ASSERT_EQ(second.Open(true), kNoErr);
  second.Close();
  CScanAssistantPrefs third;
  std::int32_t number = -1;
  Str63 read("old");
  EXPECT_EQ(third.GetFileStartNumber(&number), kNoErr);
  EXPECT_EQ(third.GetFilePrefix(read.data()), kNoErr);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(read, "");
}

TEST_F(Prefs, ARecordThatWasNeverWrittenGoesWithTheFile) {
  CScanAssistantPrefs prefs;
  ASSERT_EQ(prefs.Open(true), kNoErr);
  EXPECT_EQ(prefs.SetFilePrefix(Str63("unsaved").data()), kNoErr);
  // Setters change only the record in memory and Close does not save it; Write has to be called
  // first. After Close the getter reads the file again, so the zero record made by Open(true)
  // comes back.
  prefs.Close();
  Str63 prefix("old");
  EXPECT_EQ(prefs.GetFilePrefix(prefix.data()), kNoErr);
  EXPECT_EQ(prefix, "") << "what the file holds, not the setter's change";
}

TEST_F(Prefs, AGetterWithoutAFileLeavesItsArgument) {
  CScanAssistantPrefs prefs;
  std::int32_t number = 42;
  // The home folder is new, so no file exists. The getter reports that and does not create one or
  // touch the number.
  EXPECT_EQ(prefs.GetFileStartNumber(&number), platform::kFileNotFound);
  EXPECT_EQ(number, 42);
}

TEST_F(Prefs, AStoredLengthBeyondItsFieldIsNoValue) {
  CScanAssistantPrefs prefs;
  ASSERT_EQ(prefs.Open(true), kNoErr);
  // 63 characters is the most that fits beside the length byte in a 64-byte field.
  const Str63 full(std::string(63, 'p'));
  EXPECT_EQ(prefs.SetFilePrefix(full.data()), kNoErr);
  EXPECT_EQ(prefs.Write(), kNoErr);
  FSSpec file{};
  ASSERT_EQ(prefs.MakeMyFSSpec(&file), kNoErr);
  prefs.Close();

  // A record that someone else wrote, with length bytes that run past the 64-byte fields.
  const platform::ResFileRef open = OpenFile(file);
  platform::Bytes record = *platform::ReadResource(open, kScanAssistantType, kScanAssistantId);
  record[sapr::kPrefix] = 200;
  // The folder's name starts 6 bytes into its record, after the volume and folder numbers. A
  // length of 64 is one more than the field can hold.
  record[sapr::kDestFolder + 6] = 64;
  ASSERT_EQ(platform::WriteResource(open, {kScanAssistantType, kScanAssistantId, "", record}), kNoErr);
  platform::CloseResFile(open);

  CScanAssistantPrefs reader;
  Str255 prefix("kept");
  FSSpec folder{1, 2, Str63("kept")};
  // An impossible length is reported like a missing record, and the caller's values stay as they
  // were.
  EXPECT_EQ(reader.GetFilePrefix(prefix.data()), platform::kResourceNotFound);
  EXPECT_EQ(reader.GetDestFolderFSSpec(&folder), platform::kResourceNotFound);
  EXPECT_EQ(prefix, "kept");
  EXPECT_EQ(folder.name, "kept");
}

class SourcePrefs : public Prefs {
 protected:
  // Opening and closing the preferences first makes sure that the file exists; only then is the
  // given record written over whatever it holds.
  void Store(platform::Bytes record) {
    CSelectSourcePrefs prefs;
    ASSERT_EQ(prefs.Open(), kNoErr);
    FSSpec file{};
    ASSERT_EQ(prefs.MakeMyFSSpec(&file), kNoErr);
    prefs.Close();
    const platform::ResFileRef open = OpenFile(file);
    ASSERT_EQ(platform::WriteResource(open, {kSelectSourceType, kSelectSourceId, "", std::move(record)}), kNoErr);
    platform::CloseResFile(open);
  }
  // Reads the record's bytes as they are in the file. The file must exist already, since nothing
  // here creates it.
  platform::Bytes Stored() {
    CSelectSourcePrefs prefs;
    FSSpec file{};
    EXPECT_EQ(prefs.MakeMyFSSpec(&file), kNoErr);
    const platform::ResFileRef open = OpenFile(file);
    platform::Bytes record = platform::ReadResource(open, kSelectSourceType, kSelectSourceId).value;
    platform::CloseResFile(open);
    return record;
  }
};

TEST_F(SourcePrefs, AFirstChoiceMakesTheFileAndA64ByteRecord) {
  CSelectSourcePrefs prefs;
  ASSERT_EQ(prefs.Open(), kNoErr);
  Str255 name("untouched");
  // No stored name still gives kNoErr and leaves the buffer alone, so a caller must preset the
  // buffer to recognise this case.
  EXPECT_EQ(prefs.GetProductName(name.data()), kNoErr);
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(prefs.SetProductName(Str63("Sim Office").data()), kNoErr);
  prefs.Close();

  // The length byte 10 and the ten letters, then zeros up to the full record size.
  platform::Bytes expected(kSelectSourceSize, 0);
  expected[0] = 10;
  std::ranges::copy(std::string_view("Sim Office"), expected.begin() + 1);
  EXPECT_EQ(Stored(), expected);
}

TEST_F(SourcePrefs, AShorterNameKeepsTheBytesAfterIt) {
  platform::Bytes record(kSelectSourceSize, 0);
  record[0] = 11;
  std::ranges::copy(std::string_view("Sim Network"), record.begin() + 1);
  Store(record);

  CSelectSourcePrefs prefs;
  Str255 name{};
  ASSERT_EQ(prefs.GetProductName(name.data()), kNoErr);
  EXPECT_EQ(name, "Sim Network");
  EXPECT_EQ(prefs.SetProductName(Str63("Sim").data()), kNoErr);
  // Only the length byte differs from the old record, because "Sim" matches the three letters
  // already there. The file is read while prefs is still open, so SetProductName has saved the
  // name by itself.
  record[0] = 3;
  EXPECT_EQ(Stored(), record) << "the old name's tail stays after the new length byte";

  // Also when the name was never read: the record in the file is written over, not replaced by zeros.
  CSelectSourcePrefs unread;
  EXPECT_EQ(unread.SetProductName(Str63("S").data()), kNoErr);
  record[0] = 1;
  EXPECT_EQ(Stored(), record);
}

TEST_F(SourcePrefs, ARecordOfAnotherSizeOrAnOverlongNameIsNoName) {
  platform::Bytes overlong(kSelectSourceSize, 'x');
  overlong[0] = 40;  // More than the 33 characters of a product name.
  // Two bad records: ten bytes instead of the full size, and a full-sized one whose length byte
  // claims 40. Neither yields a name, and the next SetProductName leaves a record of the proper
  // size.
  for (const platform::Bytes& record : {platform::Bytes(10, 3), overlong}) {
    Store(record);
    CSelectSourcePrefs prefs;
    Str255 name("untouched");
    EXPECT_EQ(prefs.GetProductName(name.data()), kNoErr);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(prefs.SetProductName(Str63("Sim Office").data()), kNoErr);
    prefs.Close();
    EXPECT_EQ(Stored().size(), kSelectSourceSize);
  }
}

}  // namespace
