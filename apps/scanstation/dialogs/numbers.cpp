#include "apps/scanstation/dialogs/numbers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/api/pascal_string.h"

namespace {

constexpr std::size_t kMaxLength = 255;

void Store(std::string_view text, unsigned char* out) {
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength);
  out[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), out + 1);
}

}  // namespace

void FloatToString(float value, unsigned char* out, std::int16_t digits) {
  if (!out) return;
  static constexpr const char* kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
  const char* format = digits >= 0 && digits <= 3 ? kFormats[digits] : "%.8f";
  char text[400];
  const int length = std::snprintf(text, sizeof text, format, static_cast<double>(value));
  Store({text, length < 0 ? 0 : std::min<std::size_t>(length, sizeof text - 1)}, out);
}

void FixedToString(std::int32_t fixed, unsigned char* out, std::uint8_t digits) {
  FloatToString(static_cast<float>(fixed) / 65536.0f, out, digits);
}

void StringToFloat(unsigned char* text, double* out) {
  if (!text || !out) return;
  const std::string copy(platform::PascalView(text));
  *out = std::strtod(copy.c_str(), nullptr);
  Store(copy, text);
}

void StringToFloatString(const unsigned char* digits, unsigned char* out, std::int32_t decimals) {
  if (!digits || !out) return;
  std::string_view text = platform::PascalView(digits);
  // A sign is not a digit: it goes in front of the "0." that short numbers get.
  std::string sign;
  if (!text.empty() && text.front() == '-') {
    sign = "-";
    text.remove_prefix(1);
  }
  const std::size_t length = text.size();
  std::string result;
  if (decimals <= 0) {
    result = std::string(text);
  } else if (length > static_cast<std::size_t>(decimals)) {
    result = std::string(text.substr(0, length - decimals)) + "." + std::string(text.substr(length - decimals));
  } else if (length + decimals + sign.size() >= 253) {
    result = std::string(text);  // "0." and the zeros would not fit.
  } else {
    result = "0." + std::string(decimals - length, '0') + std::string(text);
  }
  Store(sign + result, out);
}

void LongToFloatString(std::int32_t value, unsigned char* out, std::int32_t decimals) {
  Str255 digits{};
  platform::CopyToPascal(std::to_string(value), digits.data());
  StringToFloatString(digits.data(), out, decimals);
}

bool IsContainMetaChar(const unsigned char* name) {
  return platform::PascalView(name).find_first_of(";^!</(") != std::string_view::npos;
}
