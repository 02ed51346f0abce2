#include "printer/ppd/api/ppd_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace printer::ppd {
namespace {

namespace fs = std::filesystem;

constexpr char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"8.4.1\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"OX9200.PPD\"\n*Manufacturer: \"Olvex\"\n"
    "*Product: \"(OLVEX Inkjet 9200)\"\n*ModelName: \"OLVEX Inkjet 9200\"\n*NickName: \"OLVEX Inkjet 9200\"\n"
    "*APPrinterUtilityPath: \"/Library/Printers/OLVEX/Utilities/Ink Utility.app\"\n"
    "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n*CloseUI: *PageSize\n";

constexpr std::uint64_t kBound = 1 << 20;

fs::path Lay(const std::string& name, const std::string& text) {
  const fs::path path = test::Home() / name;
  test::WriteFile(path, text);
  return path;
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(PpdFileTest, ReadsTheAttributesOfTheFile) {
  std::optional<PpdFile> ppd = PpdFile::Open(Lay("queue.ppd", kPpd), kBound);
  ASSERT_TRUE(ppd);
  EXPECT_EQ(ppd->Attribute("ModelName"), "OLVEX Inkjet 9200");
  EXPECT_EQ(ppd->Attribute("Product"), "(OLVEX Inkjet 9200)");
  EXPECT_EQ(ppd->Attribute("APPrinterUtilityPath"), "/Library/Printers/OLVEX/Utilities/Ink Utility.app");
  EXPECT_EQ(ppd->Attribute("FileVersion"), "8.4.1");
  EXPECT_EQ(ppd->Attribute("OLIJMarket"), std::nullopt);
}

// The bound holds for the file as it lies: one of exactly the bound's size is read, one byte more is not.
TEST(PpdFileTest, OpensAFileOfTheBoundAndRefusesWhatItCannotTakeWhole) {
  const std::uint64_t size = sizeof kPpd - 1;
  const struct {
    const char* name;
    std::string text;
    std::uint64_t mostBytes;
    bool opens;
  } cases[] = {
      {"at the bound", kPpd, size, true},
      {"a byte past the bound", kPpd, size - 1, false},
      {"empty", "", kBound, false},
      {"not a PPD", "*%% a print job, not a description\n*Product: \"(OLVEX)\"\n", kBound, false},
      {"a damaged keyword", std::string(kPpd).replace(std::string_view(kPpd).find("Product"), 7, "Prod\x01uct"), kBound,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PpdFile::Open(Lay("case.ppd", c.text), c.mostBytes).has_value(), c.opens) << c.name;
  }
  EXPECT_FALSE(PpdFile::Open((test::Home() / "missing.ppd").string(), kBound)) << "missing";
}

// A compressed file is taken as the parser would read it, unpacked: the bound holds for what it unpacks to, so a small
// file that unpacks to a vast one is refused, while one that unpacks within the bound reads as its text.
TEST(PpdFileTest, HoldsTheBoundForWhatACompressedFileUnpacksTo) {
  const auto packed = [](const std::string& name, const std::string& text) {
    const fs::path path = test::Home() / name;
    gzFile file = gzopen(path.c_str(), "wb9");
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
    return path;
  };
  std::string vast = kPpd;
  while (vast.size() <= 4 * kBound) vast += "*% padding that packs to almost nothing\n";
  const fs::path bomb = packed("bomb.ppd.gz", vast);
  ASSERT_LT(fs::file_size(bomb), kBound / 8);
  EXPECT_FALSE(PpdFile::Open(bomb, kBound));

  std::optional<PpdFile> small = PpdFile::Open(packed("small.ppd.gz", kPpd), kBound);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->Attribute("ModelName"), "OLVEX Inkjet 9200");
  EXPECT_FALSE(PpdFile::Open(packed("twice.ppd.gz", test::ReadFile(packed("once.ppd.gz", kPpd))), kBound))
      << "packed twice";
}

// The text alone, for a caller that searches it itself: as it lies, or as it unpacks.
TEST(PpdFileTest, GivesTheTextOfAPlainOrAPackedFile) {
  const platform::Bytes text(kPpd, kPpd + sizeof kPpd - 1);
  EXPECT_EQ(ReadPpdText(Lay("plain.ppd", kPpd).string(), kBound), text);
  const fs::path packed = test::Home() / "packed.ppd.gz";
  gzFile file = gzopen(packed.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, kPpd, sizeof kPpd - 1), static_cast<int>(sizeof kPpd - 1));
  gzclose(file);
  EXPECT_EQ(ReadPpdText(packed.string(), kBound), text);
  EXPECT_EQ(ReadPpdText(packed.string(), sizeof kPpd - 2), std::nullopt) << "it unpacks a byte past the bound";
}

// Every descriptor that an open makes, the memory file and the parser's copy of it, is closed once it is done with,
// whether the file parsed or not.
TEST(PpdFileTest, LeavesNoDescriptorOpen) {
  const fs::path parsed = Lay("parsed.ppd", kPpd);
  const fs::path refused = Lay("refused.ppd", "not a PPD\n");
  const std::size_t before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    std::optional<PpdFile> ppd = PpdFile::Open(parsed, kBound);
    ASSERT_TRUE(ppd);
    ASSERT_FALSE(PpdFile::Open(refused, kBound));
    ASSERT_FALSE(PpdFile::Open(parsed, 16));
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace printer::ppd
