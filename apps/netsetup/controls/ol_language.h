// The wizard's user-interface language: whether it is written right to left, and which folder holds its guide
// files. The language is the "OLLanguage" text of the bundle's own localisation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
}

namespace netsetup {

struct OLLanguageEntry {
  std::int32_t id;     // 0 for the entry that ends the table
  const char* key;     // "ar", "zh_CN"; null at the end
  const char* folder;  // the guide folder, "AR", "SC"; null at the end
};

// The entry of the bundle's "OLLanguage" text, matched without regard to case; the English entry without a bundle,
// the terminating entry {0, null, null} when nothing matches.
const OLLanguageEntry& GetOLLanguageTable(const platform::Bundle* bundle);
std::string GetOLLanguageGuideFolder(const platform::Bundle* bundle);  // "EN" when the entry has none
std::string GetOLLanguageGuideFolder_English(const platform::Bundle* bundle);
bool GetOLLanguageRightToLeft(const platform::Bundle* bundle);  // Arabic and Hebrew

// The same for the program's own bundle; right to left is worked out once.
struct OLLanguage {
  static bool rightToLeft();
  static std::string guideFolder();
  static std::string guideFolder_English();
};

// A page's layout name: the name itself, or the name followed by "_ar" for a language written right to left.
std::string LayoutName(std::string_view name, bool rightToLeft = OLLanguage::rightToLeft());
bool IsRightToLeftLayout(std::string_view layoutName);

// The Unicode controls of bidirectional text, one character each, in UTF-8.
struct OLDCString {
  static constexpr std::string_view stringLRE = "\u202A";
  static constexpr std::string_view stringRLE = "\u202B";
  static constexpr std::string_view stringPDF = "\u202C";
  static constexpr std::string_view stringLRO = "\u202D";
  static constexpr std::string_view stringRLO = "\u202E";
  static constexpr std::string_view stringLRM = "\u200E";
  static constexpr std::string_view stringRLM = "\u200F";
};

}  // namespace netsetup
