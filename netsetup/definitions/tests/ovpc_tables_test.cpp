#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "netsetup/definitions/api/ovpc_tables.h"
#include "platform/core/api/folders.h"

namespace {

using netsetup::OVPCProtectionTables;

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = platform::FolderPath(platform::Folder::kTemporaryItems) + "/" + name;
  std::ofstream(path) << text;
  return path;
}

TEST(OVPCTables, TheDefaultIndexTableGivesEveryKeyOffsetOnce) {
  unsigned seen = 0;
  for (std::uint32_t entry : netsetup::DefaultOVPCProtectionTables().indexTable) seen |= 1u << (entry % 8);
  EXPECT_EQ(seen, 0xFFu);
}

TEST(OVPCTables, ASettingsFileReplacesTheLinesThatReadWellAndKeepsTheRest) {
  const OVPCProtectionTables& defaults = netsetup::DefaultOVPCProtectionTables();
  const std::string seeds(128, 'a');
  const OVPCProtectionTables read = netsetup::ReadOVPCProtectionTables(
      Write("tables.txt", "rotation=1,2,3,4,5,6,7,8\nseeds=" + seeds + "\nindex=0,0,1,2,3,4,5,6\nnoise\n"));
  EXPECT_EQ(read.rotationCounts, (std::array<std::uint16_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (std::uint8_t byte : read.keySeeds) EXPECT_EQ(byte, 0xAA);
  EXPECT_EQ(read.indexTable, defaults.indexTable);  // Two groups on one offset: refused.

  for (const char* bad : {"rotation=1,2,3", "rotation=1,2,3,4,5,6,7,8,9", "rotation=1,2,x,4,5,6,7,8", "seeds=00",
                          "rotation=1,,3,4,5,6,7,8"}) {
    const OVPCProtectionTables kept = netsetup::ReadOVPCProtectionTables(Write("bad.txt", bad));
    EXPECT_EQ(kept.rotationCounts, defaults.rotationCounts) << bad;
    EXPECT_EQ(kept.keySeeds, defaults.keySeeds) << bad;
  }
  const OVPCProtectionTables none = netsetup::ReadOVPCProtectionTables("/nonexistent/ovpc-tables.txt");
  EXPECT_EQ(none.indexTable, defaults.indexTable);
}

TEST(OVPCTables, TheCurrentTablesComeFromThePreferences) {
  std::ofstream(platform::FolderPath(platform::Folder::kPreferences) + "/ovpc-tables.txt") << "index=7,6,5,4,3,2,1,0\n";
  EXPECT_EQ(netsetup::CurrentOVPCProtectionTables().indexTable, (std::array<std::uint32_t, 8>{7, 6, 5, 4, 3, 2, 1, 0}));
  std::filesystem::remove(platform::FolderPath(platform::Folder::kPreferences) + "/ovpc-tables.txt");
}

}  // namespace
