/*
 * Looks up the wizard's language in a fixed table and derives from the entry the guide folder and
 * the writing direction. The free functions work on a bundle that they are given; OLLanguage calls
 * them with the main bundle, and LayoutName takes its default direction from there.
 */
#include "apps/netsetup/controls/ol_language.h"

#include <strings.h>
#include <array>

#include "platform/core/api/bundle.h"

namespace netsetup {
namespace {

// These two have to equal the ids of "ar" and "he" in the table below, since the direction is
// decided by id alone.
constexpr std::int32_t kArabic = 1;
constexpr std::int32_t kHebrew = 10;

// In this order: "en" stands before "el", as it always has.
constexpr std::array<OLLanguageEntry, 29> kLanguages{{
    {1, "ar", "AR"},  {2, "cs", "CS"},     {3, "da", "DA"},     {4, "de", "DE"},       {6, "en", "EN"},
    {5, "el", "EL"},  {7, "es", "ES"},     {8, "fi", "FI"},     {9, "fr", "FR"},       {10, "he", "HE"},
    {11, "hu", "HU"}, {12, "id", "ID"},    {13, "it", "IT"},    {14, "ja", "JA"},      {15, "ko", "KO"},
    {16, "ms", "MS"}, {17, "nl", "NL"},    {18, "no", "NO"},    {19, "pl", "PL"},      {20, "pt", "PT"},
    {21, "ro", "RO"}, {22, "ru", "RU"},    {23, "sv", "SV"},    {24, "th", "TH"},      {25, "tr", "TR"},
    {26, "uk", "UK"}, {27, "zh_CN", "SC"}, {28, "zh_TW", "TC"}, {0, nullptr, nullptr},
}};
constexpr OLLanguageEntry kEnglish{6, "en", "EN"};
constexpr char kEnglishFolder[] = "EN";

}  // namespace

// The result refers to a constant of static storage, so it stays valid and nobody frees it.
const OLLanguageEntry& GetOLLanguageTable(const platform::Bundle* bundle) {
  if (!bundle) return kEnglish;
  const std::string language = bundle->LocalizedString("OLLanguage");
  for (const OLLanguageEntry& entry : kLanguages) {
    // The null key is tested first, so strcasecmp never gets it; an unknown language thus ends at
    // the terminating entry.
    if (!entry.key || strcasecmp(entry.key, language.c_str()) == 0) return entry;
  }
  return kLanguages.back();
}

std::string GetOLLanguageGuideFolder(const platform::Bundle* bundle) {
  const OLLanguageEntry& entry = GetOLLanguageTable(bundle);
  // The terminating entry has a null folder, from which no std::string may be built.
  return entry.folder ? entry.folder : kEnglishFolder;
}

std::string GetOLLanguageGuideFolder_English(const platform::Bundle*) { return kEnglishFolder; }

bool GetOLLanguageRightToLeft(const platform::Bundle* bundle) {
  if (!bundle) return false;
  const std::int32_t id = GetOLLanguageTable(bundle).id;
  return id == kArabic || id == kHebrew;
}

bool OLLanguage::rightToLeft() {
  // Fixed at the first call; a later change of language is not seen, whereas guideFolder looks the
  // entry up each time.
  static const bool rightToLeft = GetOLLanguageRightToLeft(platform::MainBundle().Get());
  return rightToLeft;
}

std::string OLLanguage::guideFolder() { return GetOLLanguageGuideFolder(platform::MainBundle().Get()); }

std::string OLLanguage::guideFolder_English() { return GetOLLanguageGuideFolder_English(platform::MainBundle().Get()); }

std::string LayoutName(std::string_view name, bool rightToLeft) {
  std::string layout(name);
  // The suffix is the same for Hebrew as for Arabic.
  if (rightToLeft) layout += "_ar";
  return layout;
}

bool IsRightToLeftLayout(std::string_view layoutName) { return layoutName.ends_with("_ar"); }

}  // namespace netsetup
