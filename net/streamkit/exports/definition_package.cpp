// The definition package that the bundle carries for the network setup's module engine: a package header and one
// XML section holding an empty module mapping. Nothing in the bundle reads it.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/api/export.h"

namespace {

constexpr std::string_view kMagic = "OVCM";
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSectionHeadSize = 16;
constexpr std::uint8_t kXmlSection = 1;

// Body markers of an XML section.
constexpr std::uint8_t kEnd = 0x00, kVersion = 0x02, kEncoding = 0x03, kStart = 0x10, kClose = 0x11;

constexpr std::string_view kRoot = "ModuleMapping";
constexpr std::string_view kXmlVersion = "1.0";
constexpr std::string_view kXmlEncoding = "utf-8";

// String table (one entry: the root's name, index 0, then the closing zero) and body.
constexpr std::size_t kTableSize = 1 + kRoot.size() + 1;
constexpr std::size_t kBodySize = (1 + 2 + kXmlVersion.size()) + (1 + 2 + kXmlEncoding.size()) + 3 + 3 + 1;
constexpr std::size_t kPayloadSize = kTableSize + kBodySize;
constexpr std::size_t kPackageSize = kHeaderSize + kSectionHeadSize + kPayloadSize;

constexpr std::array<std::uint8_t, kPackageSize> Package() {
  std::array<std::uint8_t, kPackageSize> bytes{};
  std::size_t at = 0;
  const auto put = [&](std::uint8_t byte) { bytes[at++] = byte; };
  const auto text = [&](std::string_view value) {
    for (const char c : value) put(static_cast<std::uint8_t>(c));
  };
  const auto u16 = [&](std::size_t value) {
    put(static_cast<std::uint8_t>(value >> 8));
    put(static_cast<std::uint8_t>(value));
  };
  text(kMagic);
  put(kFormatVersion);
  at = kHeaderSize;  // The rest of the header stays zero.
  put(kXmlSection);
  for (int shift = 24; shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(kPayloadSize >> shift));
  at = kHeaderSize + kSectionHeadSize;
  put(static_cast<std::uint8_t>(kRoot.size()));
  text(kRoot);
  put(0);
  put(kVersion), u16(kXmlVersion.size()), text(kXmlVersion);
  put(kEncoding), u16(kXmlEncoding.size()), text(kXmlEncoding);
  put(kStart), u16(0);
  put(kClose), u16(0);
  put(kEnd);
  return bytes;
}

}  // namespace

// The bytes themselves stand under the name, as an array would.
OLVEX_EXPORT const std::array<std::uint8_t, kPackageSize> g_OVCMDEF = Package();
OLVEX_EXPORT const std::int32_t g_OVCMDEFLen = static_cast<std::int32_t>(kPackageSize);
