// The model-information files beside a medium, the resource rules they hold, and the media row that the resource
// folder's language folders choose.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "install/script/api/file_set.h"

namespace install::script {
namespace {

namespace fs = std::filesystem;

// LanguageLayoutTerminate drops the model list that CLanguageLayout keeps between calls. It runs
// before and after a test, so a list filled by one test cannot answer for the next.
class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Tests within one process share this path, so
    // TearDown has to remove it.
    root_ = fs::temp_directory_path() / ("olvex-media-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    CLanguageLayout::LanguageLayoutTerminate();
  }
  void TearDown() override {
    CLanguageLayout::LanguageLayoutTerminate();
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path root_;
};

TEST_F(Media, ModelFilesAndProducts) {
  Write(root_ / "_model/a.omi", "[Strings]\nPRODUCT_NAME\tAlpha\t\"Alpha One\"\n");
  Write(root_ / "_model/b.SKU", "[Strings]\nPRODUCT_NAME\tBeta\n");
  Write(root_ / "_model/c.omi", "[Strings]\nPRODUCT_NAME\t\"Alpha one\"\nOTHER\tx\n");
  Write(root_ / "_model/notes.txt", "");
  Write(root_ / "_model/e.omi", "[Strings]\nPRODUCT_NAME\tGamma Ray\n");
  fs::create_directories(root_ / "_model/d.omi");
  ASSERT_TRUE(CLanguageLayout::QueryModelInformationFile((root_ / "Setup.oif").string()));
  // Filled once: another folder changes nothing.
  EXPECT_TRUE(CLanguageLayout::QueryModelInformationFile("/nonexistent/x"));
  EXPECT_EQ(CLanguageLayout::QueryOMIForProductName("ALPHA ONE"), 2) << "the last match wins";
  EXPECT_EQ(CLanguageLayout::QueryOMIForProductName("Beta"), 0) << "sku files come first";
  EXPECT_EQ(CLanguageLayout::QueryOMIForProductName("Gamma Ray"), -1) << "unquoted blanks are dropped";
  EXPECT_EQ(CLanguageLayout::QueryOMIForProductName("GammaRay"), 3);
  std::string value;
  // Without a product name the value comes from b.SKU, the entry at index 0.
  EXPECT_TRUE(CLanguageLayout::GetStringDescFromOMI(nullptr, "PRODUCT_NAME", value));
  EXPECT_EQ(value, "Beta");
  const std::string alpha = "alpha one";
  EXPECT_TRUE(CLanguageLayout::GetStringDescFromOMI(&alpha, "OTHER", value));
  EXPECT_EQ(value, "x");
  const std::string gamma = "Gamma";
  // Gamma is only the start of GammaRay, and e.omi has no OTHER line in any case.
  EXPECT_FALSE(CLanguageLayout::GetStringDescFromOMI(&gamma, "OTHER", value));
}

TEST_F(Media, ResourceRules) {
  struct Case {
    const char* name;
    const char* strings;  // the lines of section Strings, or null for no model file
    bool allowed;
  };
  // For Media/EU/Manual the parent key is EU and the own key is Manual. N in either case forbids,
  // a list under the parent key admits just the folders it names, and another value under the own
  // key forbids nothing.
  const Case cases[] = {
      {"parent says N", "EU\tN\n", false},
      {"parent lists the folder", "EU\t\"Other,Manual\"\n", true},
      {"parent lists others", "EU\t\"Other,More\"\n", false},
      {"parent names one folder", "EU\tmanual\n", true},
      {"own name says Y", "Manual\tY\n", true},
      {"own name says n", "Manual\tn\n", false},
      {"own name with another value", "Manual\tmaybe\n", true},
      {"no line", "X\tN\n", true},
      {"no model file", nullptr, true},
  };
  for (const Case& c : cases) {
    // The list is filled once, so without this call the first case's file would answer for the
    // later ones. The folder is removed as well, or the case without a model file would find its
    // predecessor's.
    CLanguageLayout::LanguageLayoutTerminate();
    fs::remove_all(root_ / "Media/_model");
    if (c.strings) Write(root_ / "Media/_model/m.omi", std::string("[Strings]\n") + c.strings);
    EXPECT_EQ(CLanguageLayout::IsResourcePathAllowedForSKU((root_ / "Media/EU/Manual").string()), c.allowed) << c.name;
  }
  EXPECT_FALSE(CLanguageLayout::IsResourcePathAllowedForSKU(""));
  // With no files beside the parent, one level higher is tried.
  CLanguageLayout::LanguageLayoutTerminate();
  Write(root_ / "Disc/_model/m.omi", "[Strings]\nEU\tN\n");
  EXPECT_FALSE(CLanguageLayout::IsResourcePathAllowedForSKU((root_ / "Disc/Media/EU/Manual").string()));
}

TEST_F(Media, RowsByLanguageFolders) {
  struct Case {
    std::vector<const char*> folders;
    const char* name;
    const char* extension;
    std::int32_t host;
  };
  // English alone selects Asia, and folders such as .svn and _html do not change that, while a
  // second language folder turns it into Home. Asia counts as Asia with TC inside it, but not when
  // it is empty beside English.
  const std::vector<Case> cases = {
      {{"FR", "Japanese"}, "Japan", "Japan", 1},
      {{"Asia/TC"}, "Asia", "Asia", 4},
      {{"English"}, "Asia", "Asia", 4},
      {{"English", ".svn", "_html"}, "Asia", "Asia", 4},
      {{"English", "de"}, "Home", "EN", 0},
      {{"English", "Asia"}, "Home", "EN", 0},
      {{}, "Home", "EN", 0},
  };
  for (const Case& c : cases) {
    const fs::path resource = root_ / "_cdres";
    fs::remove_all(resource);
    fs::create_directories(resource);
    for (const char* folder : c.folders) fs::create_directories(resource / folder);
    const CMediaSKU sku(resource.string());
    EXPECT_EQ(sku.GetMediaSKUName(), c.name) << c.folders.size();
    EXPECT_EQ(sku.GetMediaSKUFolderNameExtension(), c.extension);
    EXPECT_EQ(sku.GetMediaSKUIndexForTumelo(), c.host);
  }
  // A file is no language folder, and a folder that a model file forbids does not count.
  const fs::path resource = root_ / "_cdres";
  fs::remove_all(resource);
  Write(resource / "Japanese", "");
  fs::create_directories(resource / "FR");
  // FR is looked up by its own name in the files beside its parent _cdres, which is root_/_model.
  // No LanguageLayoutTerminate comes after the loop, so this file is seen only if the lookups made
  // without model files left no list behind.
  Write(root_ / "_model/m.omi", "[Strings]\nFR\tN\n");
  EXPECT_EQ(CMediaSKU::GetMediaSKUArrayIndex(resource.string()), 14);
  EXPECT_EQ(CMediaSKU::QueryMediaSKUIndexInResourceFolder((root_ / "missing").string(), nullptr), -1);
}

}  // namespace
}  // namespace install::script
