// The language table, read from the "OLLanguage" text of bundles made for each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "apps/netsetup/controls/ol_language.h"
#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using netsetup::GetOLLanguageGuideFolder;
using netsetup::GetOLLanguageRightToLeft;
using netsetup::GetOLLanguageTable;

// Writes the folders and a minimal Info.plist under the test home and returns the path, leaving
// the strings file to the caller. The stream is a temporary that closes at the end of its
// statement, so the file is complete on return. The name goes into the XML as it stands, so it
// must hold no markup characters.
fs::path MakeBundle(const std::string& name) {
  const fs::path bundle = test::Home() / (name + ".bundle");
  fs::create_directories(bundle / "Contents/Resources/en.lproj");
  std::ofstream(bundle / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                   "<key>CFBundleIdentifier</key><string>com.olvex.test."
                                                << name << "</string></dict></plist>";
  return bundle;
}

// A bundle whose one localisation says `language`, or has no "OLLanguage" text at all.
platform::BundlePtr BundleSaying(const std::string& name, const std::optional<std::string>& language) {
  const fs::path bundle = MakeBundle(name);
  std::ofstream strings(bundle / "Contents/Resources/en.lproj/Localizable.strings");
  strings << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>BUTTON_OK</key><string>OK</string>";
  // An empty language still writes the key with an empty string, while nullopt writes no key; the
  // cases "empty" and "untranslated" tell the two apart.
  if (language) strings << "<key>OLLanguage</key><string>" << *language << "</string>";
  strings << "</dict></plist>";
  // The text may still sit in the stream's buffer, and the stream would otherwise close only after
  // OpenBundle had run.
  strings.close();
  return platform::OpenBundle(bundle.string());
}

struct LanguageCase {
  const char* name;
  std::optional<std::string> language;
  int id;
  const char* folder;
  bool rightToLeft;
};

TEST(OLLanguage, FindsTheEntryOfTheBundlesLanguage) {
  // "ZH_cn" and "AR" must match whatever their letter case. An unknown, absent or empty language
  // must give id 0 with the English folder, which differs from the id 6 of a real "en".
  const LanguageCase cases[] = {
      {"english", "en", 6, "EN", false},     {"greek", "el", 5, "EL", false},
      {"chinese", "ZH_cn", 27, "SC", false}, {"taiwan", "zh_TW", 28, "TC", false},
      {"hebrew", "he", 10, "HE", true},      {"arabic", "AR", 1, "AR", true},
      {"klingon", "tlh", 0, "EN", false},    {"untranslated", std::nullopt, 0, "EN", false},
      {"empty", "", 0, "EN", false},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle stays in scope for the whole round because the checks below pass the raw pointer
    // from Get().
    const platform::BundlePtr bundle = BundleSaying(c.name, c.language);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(GetOLLanguageTable(bundle.Get()).id, c.id);
    EXPECT_EQ(GetOLLanguageGuideFolder(bundle.Get()), c.folder);
    EXPECT_EQ(GetOLLanguageRightToLeft(bundle.Get()), c.rightToLeft);
    // This variant gives "EN" even where the bundle's own folder is another, such as "HE".
    EXPECT_EQ(netsetup::GetOLLanguageGuideFolder_English(bundle.Get()), "EN");
  }
}

// The wizard's own tables, each alone in a bundle.
TEST(OLLanguage, TheWizardsTablesNameTheirLanguage) {
  const struct {
    const char* lproj;
    const char* folder;
    bool rightToLeft;
  } tables[] = {{"en", "EN", false}, {"de", "DE", false}, {"ar", "AR", true}};
  for (const auto& table : tables) {
    SCOPED_TRACE(table.lproj);
    const fs::path bundle = MakeBundle(std::string("wizard_") + table.lproj);
    // MakeBundle always makes en.lproj; it is removed so that the bundle holds one localisation.
    // For "en" the folder is made again just below.
    fs::remove_all(bundle / "Contents/Resources/en.lproj");
    const fs::path lproj = bundle / "Contents/Resources" / (std::string(table.lproj) + ".lproj");
    fs::create_directories(lproj);
    // Overwriting lets the copy succeed when a strings file is already there, which copy_file
    // would otherwise report as an error.
    fs::copy_file(fs::path(LOCALIZABLE_DIR) / (std::string(table.lproj) + ".lproj/Localizable.strings"),
                  lproj / "Localizable.strings", fs::copy_options::overwrite_existing);
    const platform::BundlePtr opened = platform::OpenBundle(bundle.string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(GetOLLanguageGuideFolder(opened.Get()), table.folder);
    EXPECT_EQ(GetOLLanguageRightToLeft(opened.Get()), table.rightToLeft);
  }
}

TEST(OLLanguage, WithoutABundleIsEnglishLeftToRight) {
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses.
  EXPECT_STREQ(GetOLLanguageTable(nullptr).key, "en");
  EXPECT_EQ(GetOLLanguageGuideFolder(nullptr), "EN");
  EXPECT_FALSE(GetOLLanguageRightToLeft(nullptr));
  // A test program is no bundle: its language is left to right, the guide folder English.
  EXPECT_FALSE(netsetup::OLLanguage::rightToLeft());
  EXPECT_EQ(netsetup::OLLanguage::guideFolder_English(), "EN");
}

TEST(OLLanguage, NamesTheRightToLeftLayout) {
  EXPECT_EQ(netsetup::LayoutName("LicenseView", true), "LicenseView_ar");
  EXPECT_EQ(netsetup::LayoutName("LicenseView", false), "LicenseView");
  EXPECT_TRUE(netsetup::IsRightToLeftLayout("LicenseView_ar"));
  EXPECT_FALSE(netsetup::IsRightToLeftLayout("LicenseView"));
  // These three bytes are the UTF-8 form of U+200F, the right-to-left mark.
  EXPECT_EQ(netsetup::OLDCString::stringRLM, "\xE2\x80\x8F");
}

}  // namespace
