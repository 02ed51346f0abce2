#include "companions/mcmount/api/mount_share.h"

#include <algorithm>

namespace mcmount {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Reads one quoted text at `at`, undoing \" and \\; moves past it.
std::optional<std::string> Quoted(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string value;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return value;
    }
    if (c == '\\') {
      if (++at >= text.size()) return std::nullopt;
      const char escaped = text[at];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

// Moves past white space and comments; false for a comment that does not end.
bool SkipSpace(std::string_view text, std::size_t& at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t end = text.find("*/", at + 2);
      if (end == std::string_view::npos) return false;
      at = end + 2;
    } else if (text.substr(at, 2) == "//") {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      break;
    }
  }
  return true;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string PercentEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::optional<std::string> ShareURL(std::string_view workgroup, std::string_view host, std::string_view share,
                                    std::optional<std::string_view> password) {
  if (host.empty() || share.empty()) return std::nullopt;
  std::string url = "smb://";
  if (!workgroup.empty()) url += PercentEscaped(workgroup) + ";";
  url += kGuestUser;
  if (password) url += ":" + PercentEscaped(*password);
  url += "@" + PercentEscaped(host) + "/" + PercentEscaped(share) + "/";
  return url;
}

std::string FileURL(std::string_view path) {
  std::string url = "file://";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    url += PercentEscaped(path.substr(start, end - start));
    if (end < path.size()) url += '/';
    start = end + 1;
  }
  return url;
}

std::string StringsFileText(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text;
  for (const auto& [key, value] : entries) text += "\"" + Escaped(key) + "\" = \"" + Escaped(value) + "\";\n";
  return text;
}

std::optional<std::map<std::string, std::string>> ParseStringsFile(std::string_view text) {
  std::map<std::string, std::string> entries;
  std::size_t at = 0;
  while (true) {
    if (!SkipSpace(text, at)) return std::nullopt;
    if (at == text.size()) return entries;
    auto key = Quoted(text, at);
    if (!key || !SkipSpace(text, at) || at >= text.size() || text[at++] != '=' || !SkipSpace(text, at)) {
      return std::nullopt;
    }
    auto value = Quoted(text, at);
    if (!value || !SkipSpace(text, at) || at >= text.size() || text[at++] != ';') return std::nullopt;
    entries[std::move(*key)] = std::move(*value);
  }
}

}  // namespace mcmount
