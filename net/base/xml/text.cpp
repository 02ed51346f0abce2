/*
 * Moves XML between strings and the document tree, with a memory stream as the go-between in both
 * directions. Text on its way out also passes through XmlCharacters, which keeps the stretches
 * that are well-formed UTF-8 and puts U+FFFD for each byte that starts no allowed character. Text
 * on its way in reaches Load byte for byte, without that filter.
 */
#include "net/base/api/xml_text.h"

#include <algorithm>

#include "net/base/api/memory_stream.h"

namespace net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the front of `text` that encodes a character XML 1.0 allows,
// or 0.
std::size_t XmlCharacterAt(std::string_view text) {
  // Bytes are widened unsigned, since a plain char may be negative. `text` must not be empty,
  // because byte 0 is read unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) return 0;
  // Keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF) return 0;  // overlong, or past Unicode
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

std::string XmlCharacters(std::string_view text) {
  std::string clean;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = XmlCharacterAt(text.substr(at)); length > 0) {
      at += length;
      continue;
    }
    if (clean.empty()) clean.reserve(text.size() + 16);
    clean.append(text.substr(copied, at - copied)).append(kReplacement);
    // Only one byte is skipped, so a sequence cut after E3 81 gives two replacements and the
    // character behind it survives.
    copied = ++at;
  }
  // A replacement leaves `copied` at 1 or more, so 0 means that nothing was replaced.
  if (copied == 0) return std::string(text);
  return clean.append(text.substr(copied));
}

void ParseXml(std::string_view text, COVXmlDocument& document) {
  COVMemoryStream stream;
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  stream.Close();
  document.Load(stream);
}

std::string XmlText(const COVXmlDocument& document) {
  COVMemoryStream stream;
  document.Save(stream);
  const std::int32_t length = stream.GetDataLength();
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    stream.Open(OPEN_MODE_READ);
    const std::int32_t read = stream.Read(reinterpret_cast<std::uint8_t*>(text.data()), length);
    stream.Close();
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
  }
  // Texts in a tree may hold whatever bytes a device sent; the document says UTF-8, so it must be that.
  return XmlCharacters(text);
}

}  // namespace net
