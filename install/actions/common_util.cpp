#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "install/actions/api/util.h"
#include "platform/ui/api/desktop.h"

namespace install::actions {
namespace {

bool SamePrefixCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A number of a property list as the C type asked for; absent or of another kind gives 0.
template <typename T>
T NumberValue(const PropertyList* dictionary, const std::string& key) {
  const PropertyList* entry = dictionary ? dictionary->Find(key) : nullptr;
  if (!entry) return T{};
  if (const auto* number = entry->As<std::int64_t>()) return static_cast<T>(*number);
  if (const auto* real = entry->As<double>()) return static_cast<T>(*real);
  if (const auto* truth = entry->As<bool>()) return static_cast<T>(*truth ? 1 : 0);
  return T{};
}

std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

bool CCommonUtil::IsCommandLineOption(const Strings& arguments, const std::string& option, CommandLineCheckT check,
                                      std::string* value, bool raw) {
  if (option.empty()) return false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (!raw) {
      if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) continue;
      argument.remove_prefix(1);
    }
    const bool matches = check == kOptionWhole
                             ? argument.size() == option.size() && SamePrefixCaseless(argument, option)
                         : check == kOptionPrefix ? SamePrefixCaseless(argument, option)
                                                  : false;
    if (!matches) continue;
    if (value) *value = std::string(argument.substr(option.size()));
    return true;
  }
  return false;
}

bool CCommonUtil::GetBoolValueFromNSDictionary(const PropertyList* dictionary, const std::string& key) {
  return NumberValue<double>(dictionary, key) != 0;
}

std::int32_t CCommonUtil::GetLongValueFromNSDictionary(const PropertyList* dictionary, const std::string& key) {
  return static_cast<std::int32_t>(NumberValue<std::int64_t>(dictionary, key));
}

std::uint32_t CCommonUtil::GetUnsignedLongValueFromNSDictionary(const PropertyList* dictionary,
                                                                const std::string& key) {
  return static_cast<std::uint32_t>(NumberValue<std::int64_t>(dictionary, key));
}

double CCommonUtil::GetDoubleValueFromNSDictionary(const PropertyList* dictionary, const std::string& key) {
  return NumberValue<double>(dictionary, key);
}

bool CCommonUtil::AddDictionaryStringObject(PropertyList* dictionary, const std::string* key,
                                            const std::string* value) {
  if (!dictionary || !key || !value) return false;
  dictionary->Set(*key, PropertyList(*value));
  return true;
}

bool CCommonUtil::ReplaceObject(Strings& array, const std::string& object, std::size_t index, const std::string& filler,
                                std::uint32_t flags, std::int32_t subIndex) {
  if (index < array.size()) {
    std::optional<std::string> element = object;
    if (flags & 1) {
      element = (flags & 2) && subIndex != -1 ? GetAddSubIndexStr(array[index], object, subIndex)
                                              : std::optional(array[index] + object);
    }
    if (element) array[index] = std::move(*element);
    return true;
  }
  const std::optional<std::string> element = (flags & 2) ? GetAddSubIndexStr("", object, subIndex) : object;
  if (!element) return true;
  array.resize(index, filler);
  array.push_back(*element);
  return true;
}

std::optional<std::string> CCommonUtil::GetAddSubIndexStr(const std::string& list, const std::string& field,
                                                          std::int32_t subIndex) {
  if (subIndex < 0) return std::nullopt;
  const std::string text = Unquoted(list);
  Strings parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ReplaceObject(parts, Unquoted(field), static_cast<std::size_t>(subIndex), "", 0, -1);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + parts[i];
  return "\"" + joined + "\"";
}

bool CCommonUtil::IsCurrentModifyKey(std::uint32_t modifiers) {
  // The classic modifier bits and the keys that set them; the right-hand keys have codes of their own.
  static constexpr std::pair<std::uint32_t, std::uint8_t> kKeyCodeTable[] = {
      {0x0100, 55}, {0x0200, 56}, {0x0400, 57}, {0x0800, 58}, {0x1000, 59}, {0x2000, 60}, {0x4000, 61}, {0x8000, 62}};
  for (const auto& [bit, code] : kKeyCodeTable) {
    if ((modifiers & bit) && !platform::IsKeyDown(static_cast<platform::KeyMapKey>(code))) return false;
  }
  return true;
}

bool CCommonUtil::IsShowInfo(const Strings& arguments) {
  if (IsCurrentModifyKey(0x1200)) return true;
  return IsCommandLineOption(arguments, "SHOWINFO", kOptionWhole, nullptr, false);
}

bool CCommonUtil::IsCurrentNormalKey(std::uint8_t keyCode, const std::uint8_t* keyMap) {
  if (keyMap) return (keyMap[(keyCode & 0x7F) / 8] >> (keyCode % 8) & 1) != 0;
  return platform::IsKeyDown(static_cast<platform::KeyMapKey>(keyCode));
}

std::int32_t CCommonUtil::hatol(const std::string* text) {
  if (!text) return 0;
  return static_cast<std::int32_t>(std::strtoll(text->c_str(), nullptr, 10));
}

}  // namespace install::actions
