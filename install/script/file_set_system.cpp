// What the setup file says of looks and systems: text styles, item colours, the language to use and the flag of the
// running system.
#include "install/actions/api/log_file.h"
#include "install/actions/api/util.h"
#include "install/script/api/file_set.h"
#include "install/script/file_set_text.h"

namespace install::script {
namespace {

// Looks up rows in the current setup script and turns their fields into a text style, colours, a
// language code or a system flag. The table walks share one pattern: FindFirstLine picks the
// section, small helpers test the line, and FindNextLine moves on until it returns false. They
// move the current line of the one script that GetCurrentEif returns, and only GetSystemFlag saves
// and restores it. The font check is shared by all lists and must be set before GetFontSpec can
// choose a listed family.
constexpr double kSystemFontSize = 13.0;
constexpr char kSystemFont[] = "";  // the desktop's own font
constexpr std::size_t kMostFontNames = 254;
constexpr char kClass[] = "CInfWalkList";

CInfWalkList::FontAvailableFunc g_fontAvailable = nullptr;

}  // namespace

void CInfWalkList::SetFontAvailableFunc(FontAvailableFunc available) { g_fontAvailable = available; }

std::uint32_t CInfWalkList::GetFontTraitMask(std::uint32_t fontStyle) {
  std::uint32_t mask = 0;
  if (fontStyle & kFontBold) mask |= 2;
  if (fontStyle & kFontItalic) mask |= 1;
  return mask;
}

// Underline, size, font and traits get their defaults before the first exit, so they are set even
// when the result is false. The first line whose expanded field 0 equals the name, case aside,
// wins; its field 1 lists families, field 2 is the size and field 3 the style bits.
bool CInfWalkList::GetFontSpec(std::string_view name, FontSpecStyle& style) {
  style.underline = false;
  style.size = kSystemFontSize;
  style.font = kSystemFont;
  style.traits = 0;
  CInfWalkInfo* setup = GetCurrentEif();
  if (name.empty() || !setup || !setup->FindFirstLine(u"FontSpec")) return false;
  std::string line;
  bool found = false;
  do {
    std::u16string key;
    setup->GetStringField(0, key);
    std::string expanded = Utf8(key);
    ReplaceString(expanded, setup, nullptr, true, false);
    if (SameCaseless(expanded, name)) {
      std::u16string text;
      setup->GetLineText(text);
      line = Utf8(text);
      found = true;
      break;
    }
  } while (setup->FindNextLine());
  if (!found) return false;

  std::string field;
  // The size is read before the families because the font check below asks for a family at that
  // size.
  if (ParseField(line, 2, field, true, false)) style.size = static_cast<double>(hatol(field));
  if (ParseField(line, 1, field, true, false)) {
    // Field 1 is itself a list and is parsed a second time. The first family the check accepts is
    // taken; the default font stays when none is.
    for (std::size_t n = 1; n <= kMostFontNames; ++n) {
      std::string family;
      if (!ParseField(field, n, family, true, false)) break;
      if (g_fontAvailable && g_fontAvailable(family, style.size)) {
        style.font = family;
        break;
      }
    }
  }
  if (ParseField(line, 3, field, true, false)) {
    const auto bits = static_cast<std::uint32_t>(hatol(field));
    style.traits = GetFontTraitMask(bits);
    style.underline = (bits & kFontUnderline) != 0;
  }
  return true;
}

bool CInfWalkList::GetColor(std::string_view line, std::optional<Rgb>& colour, DrawColorT which) {
  // Without three fields the colour stays the desktop's own for that kind, which no value stands for.
  colour.reset();
  if (which < kTextColor || which > kHighlightColor) return false;
  // Each kind owns three neighbouring fields: a kind of value 1 starts at 2 + 3 * 1 = 5 and reads
  // fields 5, 6 and 7.
  const std::size_t first = 2 + 3 * static_cast<std::size_t>(which);
  std::int64_t parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string field;
    if (!ParseField(line, first + i, field, true, false)) return false;
    parts[i] = hatol(field);
  }
  auto channel = [](std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255)); };
  colour = Rgb{channel(parts[0]), channel(parts[1]), channel(parts[2])};
  return true;
}

bool CInfWalkList::GetAllColor(std::string_view line, FontSpecStyle& style) {
  // All three calls run before the results are joined. Joined directly, && would skip the later
  // kinds after a miss and leave their old colours in the style.
  const bool text = GetColor(line, style.textColor, kTextColor);
  const bool background = GetColor(line, style.backgroundColor, kBackgroundColor);
  const bool highlight = GetColor(line, style.highlightColor, kHighlightColor);
  return text && background && highlight;
}

bool CInfWalkList::CompareCurrentLang(const SystemInfo& system, std::string_view text) {
  if (text.empty()) return false;
  const bool numeric = actions::CStringUtil::IsLangRegionCodeStr(std::string(text));
  const auto value = static_cast<std::uint32_t>(hatol(text));
  if (system.lRealSystemVersion < 0x1030) return numeric && value == system.ulLangRegionCode;
  if (!localeFunc_ || !localeFunc_->localeIdentifier) return false;
  // Text that is not a number is compared as an ISO code. A number is split into its low and high
  // 16 bits, so 0x00020001 asks for the identifier of 1 and 2.
  if (!numeric) return text == system.strISOCode;
  const std::string identifier = localeFunc_->localeIdentifier(static_cast<std::uint16_t>(value & 0xFFFF),
                                                               static_cast<std::uint16_t>(value >> 16));
  return identifier == system.strISOCode;
}

std::uint32_t CInfWalkList::GetMappedLangCode(const SystemInfo& system) {
  actions::CLogFile::WriteLogInfoLv1(kClass, "GetMappedLangCode", actions::kGoingIn, std::nullopt);
  std::uint32_t result = system.ulLangRegionCode;
  CInfWalkInfo* setup = GetCurrentEif();
  if (setup && setup->FindFirstLine(u"LanguagesMapping")) {
    do {
      std::u16string lineText;
      setup->GetLineText(lineText);
      const std::string line = Utf8(lineText);
      const std::size_t count = setup->GetFieldCount();
      for (std::size_t n = 1; n <= count; ++n) {
        std::string field;
        if (!ParseField(line, n, field, true, false) || !CompareCurrentLang(system, field)) continue;
        std::string key;
        ParseField(line, 0, key, true, false);
        // There is no break, so the last matching line of the section wins; the system's own code
        // stays when none matches.
        result = static_cast<std::uint32_t>(hatol(key));
      }
    } while (setup->FindNextLine());
  }
  actions::CLogFile::WriteLogInfoRtnULongLv1(kClass, "GetMappedLangCode", result);
  return result;
}

bool CInfWalkList::IsSameSystemArchiType(std::string_view text, SystemArchiT archi) {
  if (SameCaseless(text, "PCPPC")) return archi == kArchiPowerPC;
  if (SameCaseless(text, "PCITL")) return archi == kArchiIntel;
  return true;
}

bool CInfWalkList::IsMatchOptionFlag(std::uint32_t bits, const SystemInfo& system) {
  // Bit 1 demands a possible PPC module and bit 2 its absence, so 0 fits any system and 3 fits
  // none.
  if ((bits & 1) && !system.bPossibePPCModule) return false;
  if ((bits & 2) && system.bPossibePPCModule) return false;
  return true;
}

// Gives field 0 of the first line that passes the processor, option and version tests, or 0 when
// none does. A continue jumps to FindNextLine in the loop condition, so a rejected line is still
// stepped over.
std::int64_t CInfWalkList::GetSystemFlag(const SystemInfo& system) {
  CInfWalkInfo* setup = GetCurrentEif();
  if (!setup) return 0;
  setup->SaveRestorePosition(true);
  std::int64_t result = 0;
  if (setup->FindFirstLine(u"OS.Definition")) {
    do {
      std::u16string lineText;
      setup->GetLineText(lineText);
      const std::string line = Utf8(lineText);
      std::string processor, lowest, highest, options;
      if (ParseField(line, 1, processor, true, false) &&
          !IsSameSystemArchiType(processor, static_cast<SystemArchiT>(system.SystemArchiType))) {
        continue;
      }
      if (ParseField(line, 9, options, true, false) &&
          !IsMatchOptionFlag(static_cast<std::uint32_t>(hatol(options)), system)) {
        continue;
      }
      const bool hasLowest = ParseField(line, 3, lowest, true, false);
      const bool hasHighest = ParseField(line, 4, highest, true, false);
      if (!hasLowest && !hasHighest) continue;
      if (hasLowest && actions::CStringUtil::ConvertStrVerToLongVer(lowest, nullptr) > system.lSystemVersion) continue;
      if (hasHighest) {
        bool third = false;
        std::int32_t top = actions::CStringUtil::ConvertStrVerToLongVer(highest, &third);
        // An upper bound without a third part covers the whole range below it: a bound converted
        // to 0x1040 becomes 0x104F.
        if (!third) top += 15;
        if (system.lSystemVersion > top) continue;
      }
      std::string key;
      ParseField(line, 0, key, true, false);
      result = hatol(key);
      break;
    } while (setup->FindNextLine());
  }
  setup->SaveRestorePosition(false);
  return result;
}

}  // namespace install::script
