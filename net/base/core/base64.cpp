#include "net/base/api/base64.h"

#include <array>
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

// What each character stands for: its six bits, or one of these.
constexpr std::int8_t kInvalid = -1, kPad = -2, kLineBreak = -3;
constexpr auto kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    values[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  values['='] = kPad;
  values['\r'] = values['\n'] = kLineBreak;
  return values;
}();

// Line breaks are skipped, and missing characters count as zero. An '=' from the third character of a group on ends
// the data with that group; one before counts as zero.
std::optional<std::vector<std::uint8_t>> Decoded(std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::uint8_t* out = bytes.data();
  std::uint32_t group = 0;
  std::size_t filled = 0, padding = 0;  // padding: where the first '=' that counts stands, or 0
  const auto put = [&] {
    const std::size_t count = padding == 0 ? 3 : padding - 1;
    for (std::size_t i = 0; i < count; ++i) *out++ = static_cast<std::uint8_t>(group >> (16 - 8 * i));
    return count == 3;
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Whole groups of four plain characters, which nearly all are, go at once.
    while (filled == 0 && text.size() - at >= 4) {
      const std::int32_t a = kValues[text[at]], b = kValues[text[at + 1]], c = kValues[text[at + 2]],
                         d = kValues[text[at + 3]];
      if ((a | b | c | d) < 0) break;
      const std::uint32_t whole = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | d;
      out[0] = static_cast<std::uint8_t>(whole >> 16);
      out[1] = static_cast<std::uint8_t>(whole >> 8);
      out[2] = static_cast<std::uint8_t>(whole);
      out += 3;
      at += 4;
    }
    if (at == text.size()) break;
    const std::int8_t value = kValues[text[at]];
    if (value >= 0) {
      group |= static_cast<std::uint32_t>(value) << (18 - 6 * filled);
    } else if (value == kLineBreak) {
      continue;
    } else if (value == kInvalid) {
      return std::nullopt;
    } else if (filled >= 2 && padding == 0) {
      padding = filled;
    }
    if (++filled < 4) continue;
    const bool more = put();
    group = 0, filled = padding = 0;
    if (!more) break;
  }
  if (filled != 0) put();
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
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
  const auto bytes = Decoded(text.Data());
  if (bytes && out) WriteAll(*out, *bytes);
  return bytes.has_value();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::optional<std::vector<std::uint8_t>> COVBase64::Decode(std::span<const std::uint8_t> text) try {
  return Decoded(text);
} catch (...) {
  net::ConvertAtBorder(kModule);
}
