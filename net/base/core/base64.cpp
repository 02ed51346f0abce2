#include "net/base/api/base64.h"

#include <optional>
#include <string>
#include <vector>

#include "net/base/api/byte_array.h"
#include "net/base/api/exception.h"

namespace {

constexpr net::Module kModule{"OVMIME", "OVBase64"};
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBytesPerLine = 57;

// Written into a buffer of just the size it needs, so that a large text is made once and never moved.
std::vector<std::uint8_t> Encoded(std::span<const std::uint8_t> bytes) {
  // Four characters for every three bytes, and a line end after every line and at the close.
  std::vector<std::uint8_t> text((bytes.size() + 2) / 3 * 4 + (bytes.size() / kBytesPerLine + 1) * 2);
  std::uint8_t* out = text.data();
  const auto lineEnd = [&out] {
    *out++ = '\r';
    *out++ = '\n';
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < count; ++i) group |= bytes[at + i] << (16 - 8 * i);
    for (std::size_t i = 0; i < 4; ++i) *out++ = i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '=';
    if ((at + count) % kBytesPerLine == 0) lineEnd();
  }
  lineEnd();
  return text;
}

// False when padding ends the data with this group. Missing characters count as zero.
bool DecodeGroup(std::string_view characters, std::string& bytes) {
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] != '=') group |= kAlphabet.find(characters[i]) << (18 - 6 * i);
  }
  const std::size_t padding = characters.find('=', 2);
  const std::size_t count = padding == std::string_view::npos ? 3 : padding - 1;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(group >> (16 - 8 * i));
  return count == 3;
}

std::optional<std::string> Decoded(std::span<const std::uint8_t> text) {
  std::string bytes, group;
  bytes.reserve(text.size() / 4 * 3 + 3);
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c != '=' && kAlphabet.find(c) == std::string_view::npos) return std::nullopt;
    group += c;
    if (group.size() < 4) continue;
    if (!DecodeGroup(group, bytes)) return bytes;
    group.clear();
  }
  if (!group.empty()) DecodeGroup(group, bytes);
  return bytes;
}

void WriteAll(IOVStream& out, std::span<const std::uint8_t> bytes) {
  net::StreamUse use(out, OPEN_MODE_WRITE);
  // Even with no bytes: a memory stream that was never written refuses to be read.
  out.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  use.Finish();
}

}  // namespace

std::vector<std::uint8_t> COVBase64::Encode(std::span<const std::uint8_t> bytes) try {
  return Encoded(bytes);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVBase64::Encode(IOVStream* in, IOVStream* out) try {
  if (!in || !out) net::Throw<EOVInvalidParamException>(kModule);
  COVByteArray bytes;
  bytes.ReadAll(in);
  WriteAll(*out, Encoded(bytes.Data()));
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVBase64::Decode(IOVStream* in, IOVStream* out) try {
  if (!in) net::Throw<EOVInvalidParamException>(kModule);
  COVByteArray text;
  text.ReadAll(in);
  const std::optional<std::string> bytes = Decoded(text.Data());
  if (bytes && out) WriteAll(*out, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  return bytes.has_value();
} catch (...) {
  net::ConvertAtBorder(kModule);
}
