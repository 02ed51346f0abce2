// The program's texts, from its own resource file: the names of the files that the drivers read too, and the
// messages of a connection test.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/scanprefs/connect_test.h"
#include "apps/scanprefs/records.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"
#include "scan/driver/api/errors.h"
#include "scan/shared/api/model_files.h"
#include "tests/support/api/folders.h"

namespace {

// Checks the texts in the staged application's resource file against the constants, messages and
// help pages that depend on them. The fixture opens the bundle and makes its resource file the
// current one, from which ProgramString then reads, and closes it after each case. If the bundle
// cannot be opened, the map keeps its "no file" value, so each case first asserts that there is
// one.
class ProgramTexts : public testing::Test {
 protected:
  ProgramTexts() {
    app_ = platform::OpenBundle(test::StageFolder() / "Applications/Olvex Software/ScanPrefsTool.app");
    map_ = app_ ? app_->OpenResourceMap() : platform::kNoResFile;
    platform::UseResFile(map_);
  }
  // The body runs before the members are destroyed, so the file is closed while the bundle is
  // still held.
  ~ProgramTexts() override { platform::CloseResFile(map_); }

  platform::BundlePtr app_;
  platform::ResFileRef map_ = platform::kNoResFile;
};

// The program and the drivers must arrive at the same folders and files; a text changed on one
// side only would make them read different settings.
TEST_F(ProgramTexts, TheFileNamesAreThoseThatTheDriversUse) {
  ASSERT_NE(map_, platform::kNoResFile);
  EXPECT_EQ(ProgramString(kFileNamesList, kVendorFolderItem), kVendorFolderName);
  EXPECT_EQ(ProgramString(kFileNamesList, kSettingsFolderItem), kSettingsFolderName);
  EXPECT_EQ(ProgramString(kFileNamesList, kDescriptionFolderItem), kDescriptionFolderName);
  EXPECT_EQ(ProgramString(kFileNamesList, kDataSourceFileItem), kDataSourceFileName);
  EXPECT_EQ(ProgramString(kFileNamesList, kSettingsFileItem), kSettingsFileName);
  EXPECT_EQ(ProgramString(kFileNamesList, kMachineSettingsFileItem), kMachineSettingsFileName);
  // IdentifierOfIdnFile gives no identifier for a name that ends this way.
  EXPECT_EQ(ProgramString(kFileNamesList, kDefaultIdentifierFileItem).find(" IDX"), std::string::npos);
}

TEST_F(ProgramTexts, EachResultWordHasItsLevelAndMessage) {
  ASSERT_NE(map_, platform::kNoResFile);
  const auto item = [](int n) { return ProgramString(10006, n); };
  struct Case {
    std::uint32_t word;
    std::uint16_t level;
    std::string text;
  };
  // The two host words share item 8 with the address behind it and differ only in level. The
  // address is passed for every word, and the exact comparison shows that the other messages leave
  // it out.
  const Case cases[] = {
      {kPMErrDeviceMissing, 3, ProgramString(kAlertTextsList, 9)},
      {kPMErrGeneral, 3, item(13)},
      {kPMErrNetTimeOut, 3, item(5)},
      {kPMErrServerNewer, 3, item(6)},
      {kPMErrInUseByHost, 2, item(8) + "192.0.2.7 "},
      {kPMErrReservedByHost, 3, item(8) + "192.0.2.7 "},
      {kPMErrAccessDenied, 2, item(11)},
      {0x1FFFF, 3, item(12)},
      {kPMErrServerStopped, 3, item(12)},
  };
  for (const Case& c : cases) {
    const TestMessage message = GetErrMsgString(c.word, 0, "192.0.2.7 ", "Sim Office");
    EXPECT_EQ(message.level, c.level) << std::hex << c.word;
    EXPECT_EQ(message.text, c.text) << std::hex << c.word;
    // A text missing from the file could be empty on both sides and still compare equal.
    EXPECT_FALSE(message.text.empty()) << std::hex << c.word;
  }
  // 0xC000 sets both option bits, 0x8000 and 0x4000, which the local test below passes one at a
  // time.
  const TestMessage reached = GetErrMsgString(0x20014, 0xC000, "", "Sim Office");
  EXPECT_EQ(reached.level, 1);
  EXPECT_NE(reached.text.find("Sim Office"), std::string::npos);
  EXPECT_NE(reached.text.find(ProgramString(10002, 1)), std::string::npos);  // The feeder before the film unit.
}

TEST_F(ProgramTexts, TheLocalTestNamesItsConnectionAndOptions) {
  ASSERT_NE(map_, platform::kNoResFile);
  const std::string reached = LocalTestText(true, 2, 0x8000);
  // Searching backwards from position 0 can match only there, so this asks whether the text starts
  // with the item.
  EXPECT_EQ(reached.rfind(ProgramString(10005, 1), 0), 0u);
  EXPECT_NE(reached.find(ProgramString(10003, 2)), std::string::npos);
  EXPECT_NE(reached.find(ProgramString(10002, 2)), std::string::npos);
  // The same connection number 2 takes item 4 when the test failed, against item 2 when it
  // succeeded, and the option is left out although its bit is set.
  const std::string failed = LocalTestText(false, 2, 0x4000);
  EXPECT_EQ(failed.rfind(ProgramString(10005, 2), 0), 0u);
  EXPECT_NE(failed.find(ProgramString(10003, 4)), std::string::npos);
  EXPECT_EQ(failed.find(ProgramString(10002, 1)), std::string::npos);
}

// The window, the add dialog, maintenance and power saving each have a page in the program's own help book.
TEST_F(ProgramTexts, EveryWindowsHelpPageIsInstalled) {
  ASSERT_NE(map_, platform::kNoResFile);
  // Item 1 of the list names the folder of the pages, and the later items name files within it.
  const std::filesystem::path pages = test::StageFolder() /
                                      "Applications/Olvex Software/ScanPrefsTool.app/Contents/PlugIns/Help/Help" /
                                      "Contents/Resources/en.lproj" / ProgramString(15001, 1);
  for (const int page : {16, 18, 19, 20}) {
    const std::string name = ProgramString(15001, page);
    ASSERT_FALSE(name.empty()) << page;
    EXPECT_TRUE(std::filesystem::is_regular_file(pages / name)) << pages / name;
  }
}

}  // namespace
