/*
 * Gives the system version as one number, read from a property list file, and a tick counter that
 * runs at 60 per second. OSVersion works out its number once and keeps it for the process; a file,
 * key or text it cannot use ends in kFallbackOSVersion.
 */
#include "printer/xio/api/system_support.h"

#include <sys/time.h>

#include <string>

#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"

namespace printer::xio {
namespace {

// A property list of a few keys.
constexpr std::uint64_t kSystemVersionMostBytes = 64 << 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The text must start with two digits, a point and a digit. "10.15.7" gives 10 * 10000 + 15 * 100
// + 7 = 101507; "10.100" falls back, as minor takes two digits and the third is not a point.
std::int32_t OSVersionFromProductVersion(std::string_view text) {
  if (text.size() < 4 || text.size() > 8) return kFallbackOSVersion;
  if (!IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != '.' || !IsDigit(text[3])) return kFallbackOSVersion;
  const int major = (text[0] - '0') * 10 + (text[1] - '0');
  if (major == 0) return kFallbackOSVersion;
  std::size_t at = 3;
  int minor = 0;
  for (int digits = 0; at < text.size() && IsDigit(text[at]) && digits < 2; ++digits)
    minor = minor * 10 + (text[at++] - '0');
  int third = 0;
  if (at < text.size()) {
    if (text[at++] != '.') return kFallbackOSVersion;
    for (int digits = 0; at < text.size() && IsDigit(text[at]) && digits < 2; ++digits) {
      third = third * 10 + (text[at++] - '0');
    }
    // A trailing point is accepted.
    if (at < text.size() && !(at + 1 == text.size() && text[at] == '.')) return kFallbackOSVersion;
  }
  const std::int32_t version = major * 10000 + minor * 100 + third;
  return version == 0 ? kFallbackOSVersion : version;
}

std::int32_t OSVersion() {
  static const std::int32_t version = [] {
    const auto bytes = platform::ReadFile(platform::FileRef(kSystemVersionFile), kSystemVersionMostBytes);
    if (!bytes || bytes.value.empty()) return kFallbackOSVersion;
    const auto list = platform::PropertyList::Parse(bytes.value);
    const std::string* product = list ? list.value.Find<std::string>("ProductVersion") : nullptr;
    // The text must fit the rule's 11-byte buffer.
    if (!product || product->size() > 10) return kFallbackOSVersion;
    return OSVersionFromProductVersion(*product);
  }();
  return version;
}

std::uint32_t XTickCount() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Set on the first call to one second back, so the first answer lies between 60 and 119.
  static const long base = now.tv_sec - 1;
  // Microseconds times 3 / 50000 are sixtieths of a second: 500000 gives 30.
  return static_cast<std::uint32_t>((now.tv_sec - base) * 60 + now.tv_usec * 3 / 50000);
}

}  // namespace printer::xio
