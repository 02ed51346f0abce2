// Texts between the framework and the windows.
#include "netsetup/framework/api/string_bridge.h"

#include <cstring>
#include <string_view>

#include "net/base/api/exception.h"
#include "platform/core/api/bundle.h"

namespace {

// Whether the bytes are well-formed UTF-8: no stray continuation, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  // Each pass handles one character: the lead byte gives its length, its first payload bits and
  // the smallest value that length may carry.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
      return false;
    }
    // A character cut off by the end of the text is refused here, so the loop below cannot read
    // past the last byte.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = value << 6 | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

COVString COVStringFromString(const std::string& text) {
  // The length is counted up to the first null character, so "ab\0cd" becomes "ab".
  return COVString(text.c_str(), static_cast<std::int32_t>(std::strlen(text.c_str())), OV_CHARSET_UTF8);
}

std::string StringFromCOVString(const COVString& text) {
  std::string bytes;
  try {
    bytes = text.Convert(OV_CHARSET_UTF8, false).View();
  } catch (EOVException* thrown) {
    // The exception arrives as a pointer, so whoever catches it has to release it.
    thrown->Destroy();
    return {};
  }
  return IsValidUtf8(bytes) ? bytes : std::string();
}

// Arguments are appended to the result and not scanned again, so a "%s" inside one stays text.
// Missing arguments leave nothing behind; surplus ones are ignored.
std::string StringFromCOVStringFormat(const COVString& format, std::initializer_list<std::string> arguments) {
  const std::string text = StringFromCOVString(format);
  std::string filled;
  auto next = arguments.begin();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%' || at + 1 == text.size()) {
      filled += text[at];
    } else if (text[at + 1] == 's') {
      if (next != arguments.end()) filled += *next++;
      ++at;
    } else if (text[at + 1] == '%') {
      filled += '%';
      ++at;
    } else {
      // Only the percent sign is copied; the next pass takes the following character, so "%d"
      // survives whole.
      filled += text[at];
    }
  }
  return filled;
}

COVString OVEFWStringProviderBridge::GetString(const char* id) const {
  const std::string key = id != nullptr ? id : "";
  const platform::BundlePtr bundle = platform::MainBundle();
  return COVStringFromString(bundle ? bundle->LocalizedString(key) : key);
}
