/*
 * Percent-encodes text for a query string, and takes the host out of an http or https address to
 * compare it with an expected one. WebHostOf answers a malformed address with an empty string,
 * which IsWebAddressOn counts as no match. Nothing is kept between calls.
 */
#include "platform/core/api/url_text.h"

#include <cctype>

namespace platform {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::string QueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that a byte of 0x80 or more shifts to an index from 8 to 15, not a negative
    // one.
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      result += c;
    } else {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
    }
  }
  return result;
}

// Only the value is encoded; the key goes in as it stands.
std::string QueryParameter(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + QueryValue(value);
}

std::string WebHostOf(std::string_view address) {
  for (const char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return {};
  }
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return {};
  const std::string scheme = Lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return {};
  const std::string_view rest = address.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user part ("name@host") makes a reader take the wrong word for the host.
  if (authority.find('@') != std::string_view::npos) return {};
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return {};
    // The brackets stay: "[::1]:80" gives "[::1]" and leaves ":80" to be checked as the port.
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  const std::string_view port = authority.substr(host.size());
  if (!port.empty()) {
    // A ":" with no digits after it is refused.
    if (port.size() < 2) return {};
    for (const char c : port.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    }
  }
  if (host.empty()) return {};
  return Lower(host);
}

// Whole hosts must be equal but for case, so "a.example.com" is not on "example.com". A `host`
// written with a port never matches, as the port is cut from the address.
bool IsWebAddressOn(std::string_view address, std::string_view host) {
  const std::string found = WebHostOf(address);
  return !found.empty() && !host.empty() && found == Lower(host);
}

}  // namespace platform
