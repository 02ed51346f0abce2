#include "netsetup/handoff/api/scanner_addresses.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/api/folders.h"
#include "tests/support/api/files.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

const std::string* ModelOf(const PropertyList& list, std::string_view key) {
  const PropertyList* entry = list.Find(key);
  return entry != nullptr ? entry->Find<std::string>("Model Name") : nullptr;
}

class ScannerAddresses : public testing::Test {
 protected:
  void SetUp() override { fs::remove_all(fs::path(ScannerAddressFilePath()).parent_path()); }
};

TEST(ScannerAddressKey, PairsTwelveCharactersKeepingTheirCase) {
  EXPECT_EQ(ScannerAddressKey("0011223344aa"), "00:11:22:33:44:aa");
  EXPECT_EQ(ScannerAddressKey("0011223344AA"), "00:11:22:33:44:AA");
  EXPECT_EQ(ScannerAddressKey("0011223344a"), std::nullopt);
  EXPECT_EQ(ScannerAddressKey("0011223344aab"), std::nullopt);
  EXPECT_EQ(ScannerAddressKey(""), std::nullopt);
}

TEST_F(ScannerAddresses, AMergeKeepsTheOtherDevicesInAFileThatAllMayReadInAFolderThatAllMayWrite) {
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "First Scanner"));
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:bb", "Second Scanner"));
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "First Scanner II"));

  const PropertyList list = ReadScannerAddresses();
  ASSERT_NE(ModelOf(list, "00:11:22:33:44:aa"), nullptr);
  EXPECT_EQ(*ModelOf(list, "00:11:22:33:44:aa"), "First Scanner II");
  ASSERT_NE(ModelOf(list, "00:11:22:33:44:bb"), nullptr);
  EXPECT_EQ(*ModelOf(list, "00:11:22:33:44:bb"), "Second Scanner");
  EXPECT_EQ(list.As<PropertyList::Dictionary>()->size(), 2u);

  EXPECT_EQ(test::ModeOf(ScannerAddressFilePath()), 0644u);
  EXPECT_EQ(test::ModeOf(fs::path(ScannerAddressFilePath()).parent_path()), 01777u);
}

// Whoever may write the shared folder could put a link where the file or the folder goes: neither is followed.
TEST_F(ScannerAddresses, ALinkInThePlaceOfTheFileOrTheFolderIsNotFollowed) {
  const fs::path file = ScannerAddressFilePath(), folder = file.parent_path();
  const fs::path victim = test::FreshFolder("victim") / "precious.plist";
  test::WriteFile(victim, "mine");
  fs::create_directories(folder);
  fs::create_symlink(victim, file);
  EXPECT_TRUE(ReadScannerAddresses() == PropertyList());
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "Scanner"));
  EXPECT_EQ(test::ReadFile(victim), "mine");
  EXPECT_FALSE(fs::is_symlink(file));

  fs::remove_all(folder);
  fs::create_directory_symlink(victim.parent_path(), folder);
  EXPECT_FALSE(MergeScannerAddress("00:11:22:33:44:aa", "Scanner"));
  EXPECT_FALSE(fs::exists(victim.parent_path() / "olvextempES.plist"));
}

// A list that another user made, or could have changed, is none of ours: a merge starts afresh and replaces it with a
// file that only this user may change.
TEST_F(ScannerAddresses, AListThatAnotherUserCouldHaveWrittenCountsAsNone) {
  const fs::path file = ScannerAddressFilePath();
  const fs::path elsewhere = test::FreshFolder("elsewhere") / "addresses.plist";
  PropertyList planted, entry;
  entry.Set("Model Name", PropertyList(std::string("Planted")));
  planted.Set("00:11:22:33:44:ee", entry);
  const struct {
    const char* what;
    unsigned mode;
    bool otherUser, secondName;
  } kCases[] = {
      {"a file of ours that others may write", 0646, false, false},
      {"a file of ours that its group may write", 0664, false, false},
      {"a second name of a file elsewhere", 0644, false, true},
      {"a file of another user", 0644, true, false},  // last: only root can make it
  };
  fs::remove_all(file.parent_path());
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  EXPECT_TRUE(ReadScannerAddresses() == PropertyList()) << "a pipe";
  for (const auto& c : kCases) {
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    test::WriteFile(elsewhere, planted.ToXml(), fs::perms(c.mode));
    if (c.secondName) {
      ASSERT_EQ(::link(elsewhere.c_str(), file.c_str()), 0);
    } else {
      fs::copy_file(elsewhere, file);
      fs::permissions(file, fs::perms(c.mode));
    }
    if (c.otherUser && (::geteuid() != 0 || ::chown(file.c_str(), 65534, 65534) != 0)) {
      GTEST_SKIP() << "a file of another user needs root to be made";
    }
    EXPECT_TRUE(ReadScannerAddresses() == PropertyList()) << c.what;
    ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "Scanner")) << c.what;
    const PropertyList list = ReadScannerAddresses();
    EXPECT_EQ(ModelOf(list, "00:11:22:33:44:ee"), nullptr) << c.what;
    EXPECT_NE(ModelOf(list, "00:11:22:33:44:aa"), nullptr) << c.what;
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(status.st_uid == ::geteuid() && status.st_nlink == 1 && (status.st_mode & 07777) == 0644) << c.what;
    EXPECT_EQ(test::ReadFile(elsewhere), planted.ToXml()) << c.what;
  }
}

// A list of this user's that cannot be read (damaged, past its bound, or no dictionary) holds addresses that a merge
// would lose: it is set aside beside itself first, and where it cannot be, the merge writes nothing.
TEST_F(ScannerAddresses, AListOfOursThatCannotBeReadIsSetAsideBeforeAMergeNeverWrittenOver) {
  const fs::path file = ScannerAddressFilePath(), aside = file.string() + ".corrupt";
  const struct {
    const char* what;
    std::string contents;
  } kCases[] = {
      {"damaged", "<plist><dict><key>00:11:22:33:44:ee</key><dict><key>Model Name</key><string>Kept"},
      {"past its bound", "<plist><dict>" + std::string(std::size_t{1} << 21, ' ') + "</dict></plist>"},
      {"no dictionary", "<plist><array><string>00:11:22:33:44:ee</string></array></plist>"},
  };
  for (const auto& c : kCases) {
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    test::WriteFile(file, c.contents, fs::perms(0644));
    ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "Scanner")) << c.what;
    EXPECT_EQ(test::ReadFile(aside), c.contents) << c.what;
    EXPECT_NE(ModelOf(ReadScannerAddresses(), "00:11:22:33:44:aa"), nullptr) << c.what;

    // A folder in the way of the set-aside name: the unreadable file stays as it is.
    fs::remove_all(file.parent_path());
    fs::create_directories(aside);
    test::WriteFile(file, c.contents, fs::perms(0644));
    EXPECT_FALSE(MergeScannerAddress("00:11:22:33:44:aa", "Scanner")) << c.what;
    EXPECT_EQ(test::ReadFile(file), c.contents) << c.what;
  }
}

TEST_F(ScannerAddresses, AReplacementDropsWhatWasThere) {
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "Old"));
  PropertyList fresh;
  PropertyList entry;
  entry.Set("Model Name", PropertyList(std::string("New")));
  fresh.Set("00:11:22:33:44:cc", entry);
  ASSERT_TRUE(ReplaceScannerAddresses(fresh));
  EXPECT_TRUE(ReadScannerAddresses() == fresh);
}

}  // namespace
}  // namespace netsetup
