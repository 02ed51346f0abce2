#include "update/engine/api/text.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/core/api/versions.h"

namespace update {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CompareVersions(std::string_view left, std::string_view right, bool longest) {
  return platform::CompareVersions(left, right, longest);
}

bool IsReadableVersion(std::string_view version) { return platform::IsReadableVersion(version); }

std::string PatternToRegex(std::string_view pattern, bool anchored) {
  std::string expression = ReplaceAll(pattern, ".", "\\.");
  expression = ReplaceAll(expression, "*", "[[:graph:]]*");
  expression = ReplaceAll(expression, "?", ".");
  return anchored ? "^" + expression + "$" : expression;
}

bool IsTamePattern(std::string_view pattern) {
  constexpr std::ptrdiff_t kMaxRepetitions = 8;
  return std::count(pattern.begin(), pattern.end(), '+') <= kMaxRepetitions &&
         pattern.find('{') == std::string_view::npos;
}

bool MatchesRegex(const std::string& expression, std::string_view text, std::string* group) {
  regex_t compiled;
  if (regcomp(&compiled, expression.c_str(), REG_EXTENDED | (group ? 0 : REG_NOSUB)) != 0) return false;
  const std::string subject(text);
  regmatch_t matches[2];
  const bool found = regexec(&compiled, subject.c_str(), group ? 2 : 0, group ? matches : nullptr, 0) == 0;
  if (found && group) {
    *group = matches[1].rm_so >= 0 ? subject.substr(matches[1].rm_so, matches[1].rm_eo - matches[1].rm_so) : "";
  }
  regfree(&compiled);
  return found;
}

bool MatchesPattern(std::string_view pattern, std::string_view text, bool anchored) {
  return IsTamePattern(pattern) && MatchesRegex(PatternToRegex(pattern, anchored), text);
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  if (separator.empty()) return {std::string(text)};
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
    parts.emplace_back(text.substr(start, at - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::vector<std::string> SplitParagraphs(std::string_view text) {
  std::string unified = ReplaceAll(text, "\r\n", "\r");
  unified = ReplaceAll(unified, "\n", "\r");
  return Split(unified, "\r");
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += separator;
    joined += parts[i];
  }
  return joined;
}

std::string ReplaceAll(std::string_view text, std::string_view target, std::string_view replacement) {
  if (target.empty()) return std::string(text);
  return Join(Split(text, target), replacement);
}

std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view target, std::string_view replacement) {
  if (target.empty() || text.empty()) return std::string(text);
  const std::string upperText = Upper(text), upperTarget = Upper(target);
  std::string result;
  std::size_t start = 0;
  for (std::size_t at; (at = upperText.find(upperTarget, start)) != std::string::npos; start = at + target.size()) {
    result.append(text.substr(start, at - start));
    result.append(replacement);
  }
  result.append(text.substr(start));
  return result;
}

std::string RemoveFirst(std::string_view text, std::string_view part) {
  const std::size_t at = part.empty() ? std::string_view::npos : text.find(part);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at)) + std::string(text.substr(at + part.size()));
}

std::string Trim(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(characters);
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ContainsIgnoringCase(std::string_view text, std::string_view part) { return Contains(Upper(text), Upper(part)); }

bool IsDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsDigit); }

unsigned HexValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  unsigned value = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    value = value * 16 + static_cast<unsigned>(IsDigit(c) ? c - '0' : c - 'a' + 10);
  }
  return value;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 1, point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 2, point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 3, point = c & 0x07;
    } else {
      return false;
    }
    if (i + length >= text.size()) return false;
    for (std::size_t k = 1; k <= length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length + 1;
  }
  return true;
}

double RealValue(std::string_view text) {
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

std::string MegabytesText(std::string_view bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", RealValue(bytes) / 1024.0 / 1024.0);
  return text;
}

std::string SpaceEscapedUrl(std::string_view text) { return ReplaceAll(text, " ", "%20"); }

std::string PercentEscapedUrl(std::string_view text) {
  static constexpr std::string_view kEscaped = "\"#%<>[\\]^`{|}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // The service already encoded its values: an escape that stands is kept, not escaped once more.
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      escaped += c;
    } else if (byte <= 0x20 || byte >= 0x7F || kEscaped.find(c) != std::string_view::npos) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> UrlQuery(std::string_view url) {
  const std::vector<std::string> parts = Split(url, "?");
  if (parts.size() != 2) return std::nullopt;
  return parts[1];
}

std::string HostOfUrl(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  rest = rest.starts_with('[') ? rest.substr(1, rest.find(']') - 1) : rest.substr(0, rest.find(':'));
  std::string host(rest);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

bool IsSafeComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Extension(std::string_view path) {
  const std::string name = LastComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

std::string WithoutExtension(std::string_view path) {
  const std::string extension = Extension(path);
  return extension.empty() ? std::string(path) : std::string(path.substr(0, path.size() - extension.size() - 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (path.back() != '/') path += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return path + std::string(name);
}

}  // namespace update
