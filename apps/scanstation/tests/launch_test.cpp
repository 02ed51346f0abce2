// The launch event's parameter list, the choice of the scanner, and what is stored for the scan window.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "apps/scanstation/dialogs/windows.h"
#include "apps/scanstation/scan_assistant_prefs.h"
#include "apps/scanstation/stand_alone.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "scan/iif/api/sa_scanner_if.h"
#include "scan/imageproc/api/flippers.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using platform::AEDesc;

// Builds a text item as a Pascal string: Text("abcdef") holds the byte 6 and then the six letters,
// 7 bytes in all. Text("") still holds one byte, a zero length, so it counts as a descriptor with
// data. A length of 0 or more replaces the true length byte, which lets the byte disagree with the
// text.
AEDesc Text(std::string_view text, int length = -1) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(length < 0 ? text.size() : length)};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return AEDesc::Of('TEXT', bytes);
}
// Four arbitrary bytes are enough: lists that begin with them are accepted below, so their content
// is not compared with a fixed value.
AEDesc Sign() { return AEDesc::Of('sign', std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}); }

platform::AppleEvent LaunchEvent(std::vector<AEDesc> items) {
  platform::AppleEvent event{kLaunchEventClass, kLaunchEventId, {}};
  event.parameters[platform::kDirectObject] = AEDesc::List(std::move(items));
  return event;
}

// Items 1 to 3 are signatures; `items` begin at item 4.
platform::AppleEvent WithItems(std::vector<AEDesc> items) {
  // The first entry of `items` becomes item 4. The order from there is product name (4),
  // destination folder (5), prefix (6), start number (7), application (8), file format (9) and the
  // item that can take the application away (10).
  std::vector<AEDesc> all{Sign(), Sign(), Sign()};
  all.insert(all.end(), items.begin(), items.end());
  return LaunchEvent(all);
}

class Launch : public testing::Test {
 protected:
  // The folder is made on disk before its FSSpec, because a launch with a missing destination
  // folder is refused.
  Launch() {
    std::filesystem::create_directories(folder);
    spec = *platform::FSSpecFromPosixPath(folder.string());
  }

  std::filesystem::path folder = test::Home() / "scans";
  FSSpec spec{};
  CStandAlone app;
};

TEST_F(Launch, EachItemIsTakenOnlyWithinItsRule) {
  struct Case {
    const char* what;
    std::vector<AEDesc> items;  // From item 4 on.
    bool accepted;
  };
  // An empty text skips an item without an error, in the folder's and the application's place too.
  // It serves as filler that moves the tested value to its position: three of them put the start
  // number at item 7. A list may also end early, as the cases with a name alone show.
  const AEDesc none = Text("");
  const std::vector<Case> cases{
      {"a name of 32", {Text(std::string(32, 'n'))}, true},
      {"a name of 33", {Text(std::string(33, 'n'))}, false},
      {"a prefix of 24", {none, AEDesc::Of('null', {}), Text(std::string(24, 'p'))}, true},
      {"a prefix of 25", {none, AEDesc::Of('null', {}), Text(std::string(25, 'p'))}, false},
      {"dots only", {none, AEDesc::Of('null', {}), Text("...")}, false},
      {"a colon", {none, AEDesc::Of('null', {}), Text("a:b")}, false},
      {"a slash", {none, AEDesc::Of('null', {}), Text("a/../../x")}, false},
      {"a zero byte", {none, AEDesc::Of('null', {}), Text(std::string("a\0b", 3))}, false},
      {"number 999", {none, none, none, Text("999")}, true},
      {"number 0", {none, none, none, Text("0")}, false},
      {"number 0999", {none, none, none, Text("0999")}, false},
      {"format 8", {none, none, none, none, none, Text("8")}, true},
      {"format 0", {none, none, none, none, none, Text("0")}, false},
      {"format 9", {none, none, none, none, none, Text("9")}, false},
      {"no application", {none, none, none, none, none, none, Text("2")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, since the flag and the status persist in CStandAlone and an
    // earlier result would otherwise show through.
    CStandAlone fresh;
    fresh.GetOpenParm(WithItems(c.items));
    EXPECT_EQ(fresh.LaunchedWithParameters(), c.accepted);
    EXPECT_EQ(fresh.LaunchStatus(), c.accepted ? 0 : platform::kBadParameter);
  }
}

TEST_F(Launch, StoresWhatWasAccepted) {
  FSSpec application = spec;
  application.name.Assign("Viewer.app");  // Not checked: it need not exist.
  // The prefix loses its leading dots, "..abc" to "abc", the text "7" becomes the number 7, and
  // format digit 5 is stored as the name of the format, not as the digit.
  app.GetOpenParm(WithItems(
      {Text("Sim Office"), AEDesc::Spec(spec), Text("..abc"), Text("7"), AEDesc::Spec(application), Text("5")}));
  ASSERT_TRUE(app.LaunchedWithParameters());
  const auto& launch = app.Launch();
  EXPECT_EQ(launch.productName, "Sim Office");
  EXPECT_EQ(launch.destFolder, spec);
  EXPECT_EQ(launch.prefix, "abc");
  EXPECT_EQ(launch.startNumber, 7);
  EXPECT_EQ(launch.application, application);
  EXPECT_EQ(launch.fileFormat, "PICT(*.pct)");

  // Item 10 with 1 takes the application away again.
  app.GetOpenParm(WithItems(
      {Text("Sim Office"), AEDesc::Spec(spec), Text("x"), Text("1"), AEDesc::Spec(application), Text("2"), Text("1")}));
  EXPECT_EQ(app.Launch().application, FSSpec{});
}

TEST_F(Launch, RefusesFoldersThatAreMissingOrDoNotFitTheRecord) {
  FSSpec missing = spec;
  missing.name.Assign("nowhere");
  // A folder that is not there gives the file error itself and not the general kBadParameter.
  EXPECT_EQ(app.GetOpenParm(WithItems({Text(""), AEDesc::Spec(missing)})), platform::kFileNotFound);
  EXPECT_FALSE(app.LaunchedWithParameters());

  // A name whose length byte claims more than the 63 characters that the stored record has room for.
  for (const int item : {5, 8}) {
    // Fillers bring the bad record to its place: one for item 5, the folder, and four for item 8,
    // the application.
    std::vector<AEDesc> items(item - 4, Text(""));
    AEDesc overlong = AEDesc::Spec(spec);
    // The name's length byte follows the 2-byte volume number and the 4-byte folder number, so it
    // is at offset 6. 64 is the smallest length that no longer fits.
    overlong.data[6] = 64;
    items.push_back(overlong);
    CStandAlone fresh;
    EXPECT_EQ(fresh.GetOpenParm(WithItems(items)), platform::kBadParameter) << item;
    EXPECT_FALSE(fresh.LaunchedWithParameters()) << item;
  }
}

TEST_F(Launch, DescriptorDataIsCopiedUpToTheBuffer) {
  const AEDesc text = Text("abcdef");
  std::uint8_t buffer[4]{};
  std::size_t count = 0;
  OSType type = 0;
  EXPECT_EQ(CStandAlone::AEGetDescData(&text, &type, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(type, OSType{'TEXT'});
  // The descriptor has 7 bytes and the buffer 4, so 6, a, b and c arrive. The count tells how many
  // bytes were copied, not how many there were, and the cut is not reported as an error.
  EXPECT_EQ(count, sizeof buffer);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(buffer[3], 'c');
  const AEDesc empty = AEDesc::Of('TEXT', {});
  EXPECT_EQ(CStandAlone::AEGetDescData(&empty, &type, buffer, sizeof buffer, &count), platform::kBadParameter);
  EXPECT_EQ(CStandAlone::AEGetDescData(nullptr, &type, buffer, sizeof buffer, &count), platform::kBadParameter);
}

TEST_F(Launch, AnEventWithoutAListChangesNothing) {
  platform::AppleEvent empty{kLaunchEventClass, kLaunchEventId, {}};
  EXPECT_NE(app.GetOpenParm(empty), 0);
  EXPECT_EQ(app.GetOpenParm(LaunchEvent({})), platform::kBadParameter);
  // A list of signatures alone succeeds but carries no parameters. It does not reset the status
  // either: the kBadParameter read below is still that of the empty list before it.
  EXPECT_EQ(app.GetOpenParm(LaunchEvent({Sign(), Sign(), Sign()})), 0);
  EXPECT_FALSE(app.LaunchedWithParameters());
  EXPECT_EQ(app.LaunchStatus(), platform::kBadParameter);
}

TEST_F(Launch, ANamedScannerIsTakenWithoutADialogAndAnUnknownOneEndsTheChoice) {
  unsigned char product[256]{}, file[256]{};
  platform::CopyToPascal("Sim Office", product);
  ASSERT_EQ(app.SelectDataSource(product, file), 0);
  EXPECT_EQ(platform::PascalView(file), "Sim Office");

  // The buffer is filled again because SelectDataSource takes the wanted name from it. A name that
  // matches no source ends the choice with kNoDataSource.
  platform::CopyToPascal("Sim Nowhere", product);
  EXPECT_EQ(app.SelectDataSource(product, file), kNoDataSource);
  // The list lives only while the choice runs: its hold and the interface object are both gone afterwards.
  EXPECT_EQ(g_pIIF, nullptr);
  EXPECT_EQ(g_CIF, nullptr);
}

TEST_F(Launch, TheParametersAreStoredBigEndianInTheAssistantFile) {
  InstallOLCommonFlippers();
  // 513 is 0x0201, so its byte order shows: stored big-endian it is 00 00 02 01, and read the
  // wrong way round it would be 16908288.
  app.GetOpenParm(WithItems({Text("Sim Office"), AEDesc::Spec(spec), Text("page"), Text("513")}));
  ASSERT_EQ(app.WriteAppParm(), 0);

  CScanAssistantPrefs prefs;
  FSSpec file{};
  ASSERT_EQ(prefs.MakeMyFSSpec(&file), 0);
  // The file is read and parsed as raw bytes, without the preference class, so a mistake made
  // alike in writing and reading cannot hide.
  const platform::Bytes bytes = *platform::ReadFile(file, ::test::kFileMostBytes);
  const auto map = platform::ResourceMap::Parse(bytes);
  ASSERT_TRUE(map);
  const platform::Resource* record = map->Find(kScanAssistantType, kScanAssistantId);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->data.size(), kScanAssistantSize);
  platform::ByteReader in(record->data);
  EXPECT_EQ(in.I16(), spec.vRefNum);
  EXPECT_EQ(in.I32(), spec.parID);
  // The folder record takes 2 + 4 + 64 = 70 bytes, so the prefix's length byte is at 70 and its
  // letters start at 71. The prefix field has 64 bytes as well, which puts the start number at
  // 134.
  EXPECT_EQ(record->data[70], 4);
  EXPECT_EQ(std::string(record->data.begin() + 71, record->data.begin() + 75), "page");
  EXPECT_EQ((platform::ByteReader(std::span(record->data).subspan(134)).I32()), 513);

  Str63 prefix{};
  std::int32_t number = 0;
  EXPECT_EQ(prefs.GetFilePrefix(prefix.data()), 0);
  EXPECT_EQ(prefs.GetFileStartNumber(&number), 0);
  EXPECT_EQ(prefix, "page");
  EXPECT_EQ(number, 513);
}

}  // namespace
