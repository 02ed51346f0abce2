/*
 * Builds the address of a help page from the place of a bundle, and hands addresses to the
 * browser. HtmlFileUrl asks CurrentLocalization for the language folder, decodes the bundle's
 * address with PathOf, joins the path and escapes the result. OpenUrlByDefaultBrowser undoes most
 * of that escaping again just before the launch. No state is kept between calls.
 */
#include "scan/help/api/help_urls.h"

#include <cctype>
#include <filesystem>

#include "platform/core/api/bundle.h"
#include "platform/events/api/programs.h"

namespace help {
namespace {

constexpr char kFileScheme[] = "file://";

// The parameter is unsigned because std::isalnum must not be given a negative value, which a plain
// char above 127 can be. The slash counts as unreserved so that the path keeps its separators.
bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string Escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = kFileScheme;
  for (const unsigned char c : path) {
    if (IsUnreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // High half first: a space, 0x20, becomes "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every escape but that of the space is undone; the browser is handed the space still escaped.
std::optional<std::string> UnescapedButSpaces(std::string_view url) {
  std::string text;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      text += url[i];
      continue;
    }
    if (i + 2 >= url.size()) return std::nullopt;
    const int high = HexValue(url[i + 1]), low = HexValue(url[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == ' ' || c == '\0') {
      if (c == '\0') return std::nullopt;
      // Copies the three characters as they came, so "a%20b%41" turns into "a%20bA".
      text.append(url.substr(i, 3));
    } else {
      text += c;
    }
    i += 2;
  }
  return text;
}

}  // namespace

std::string FileUrl(std::string_view path) { return Escaped(path); }

std::optional<std::string> PathOf(std::string_view url) {
  if (!url.starts_with(kFileScheme)) return std::nullopt;
  std::string path;
  for (std::size_t i = std::size(kFileScheme) - 1; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1, low = high < 0 ? -1 : HexValue(url[i + 2]);
    // A bad first digit also leaves `low` at -1, so this one test covers both digits and a cut-off
    // escape. "%00" is refused too.
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string CurrentLocalization(std::string_view bundleURL, std::string_view identifier) {
  // The identifier goes first; the address is decoded only when no bundle is found by it.
  platform::BundlePtr bundle = platform::FindBundle(identifier);
  if (!bundle) {
    const std::optional<std::string> path = PathOf(bundleURL);
    if (!path) return {};
    bundle = platform::OpenBundle(*path);
  }
  return bundle ? bundle->PreferredLocalization() : std::string();
}

std::string HtmlFileUrl(std::string_view bundleURL, std::string_view identifier, std::string_view bundleName,
                        std::string_view folder, std::string_view page) {
  if (bundleURL.empty() || identifier.empty() || bundleName.empty()) return {};
  const std::string localization = CurrentLocalization(bundleURL, identifier);
  const std::optional<std::string> base = PathOf(bundleURL);
  // `base` needs its own test, since a bundle found by identifier yields a localization even if
  // the address cannot be decoded.
  if (localization.empty() || folder.empty() || page.empty() || !base) return {};
  const std::filesystem::path bundle(*base);
  // With "/L/A.bundle" as base, "H.bundle", "en", "p" and "i.html" give
  // "/L/H.bundle/Contents/Resources/en.lproj/p/i.html".
  const std::filesystem::path file = bundle.parent_path() / std::string(bundleName) / "Contents/Resources" /
                                     (localization + ".lproj") / std::string(folder) / std::string(page);
  return Escaped(file.lexically_normal().string());
}

OSErr OpenUrlByDefaultBrowser(std::string_view url) {
  if (url.empty()) return platform::kBadParameter;
  const std::optional<std::string> text = UnescapedButSpaces(url);
  if (!text) return platform::kNoErr;
  return platform::OpenUrl(*text);
}

}  // namespace help
