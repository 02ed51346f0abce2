#include "netsetup/handoff/api/scanner_addresses.h"

#include <gtest/gtest.h>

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

TEST_F(ScannerAddresses, AMergeKeepsTheOtherDevicesAndOpensFolderAndFileToAll) {
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "First Scanner"));
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:bb", "Second Scanner"));
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:aa", "First Scanner II"));

  const PropertyList list = ReadScannerAddresses();
  ASSERT_NE(ModelOf(list, "00:11:22:33:44:aa"), nullptr);
  EXPECT_EQ(*ModelOf(list, "00:11:22:33:44:aa"), "First Scanner II");
  ASSERT_NE(ModelOf(list, "00:11:22:33:44:bb"), nullptr);
  EXPECT_EQ(*ModelOf(list, "00:11:22:33:44:bb"), "Second Scanner");
  EXPECT_EQ(list.As<PropertyList::Dictionary>()->size(), 2u);

  EXPECT_EQ(test::ModeOf(ScannerAddressFilePath()), 0666u);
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
