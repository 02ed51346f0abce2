#include "netsetup/definitions/api/ovpc_tables.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace netsetup {

const OVPCProtectionTables& DefaultOVPCProtectionTables() {
  static const OVPCProtectionTables tables{
      {3, 7, 11, 5, 13, 2, 9, 6},
      {
          0x73, 0xB7, 0x5F, 0xF2, 0x61, 0x3E, 0x0F, 0xFB, 0x5B, 0x1B, 0x26, 0xBD, 0xEC, 0x5C, 0xC1, 0xD8,
          0x91, 0x2D, 0x26, 0xB2, 0xE6, 0xC9, 0xE2, 0x23, 0xE4, 0x26, 0x67, 0x8C, 0x38, 0xC3, 0xB1, 0xFF,
          0x98, 0x4B, 0xC0, 0xCE, 0x6E, 0x87, 0x31, 0x81, 0x46, 0x6E, 0x3D, 0x01, 0x54, 0xE8, 0x47, 0xAE,
          0xB3, 0x43, 0x1C, 0x98, 0x43, 0x80, 0xF9, 0xDA, 0xB2, 0xC5, 0x2F, 0x67, 0x18, 0x59, 0x3A, 0x42,
      },
      {13, 10, 23, 0, 19, 6, 9, 28},
  };
  return tables;
}

namespace {

template <typename T>
bool ReadNumbers(std::string_view text, std::array<T, 8>& out) {
  std::array<T, 8> values{};
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    if (count == values.size() || item.empty()) return false;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), values[count]);
    if (error != std::errc() || end != item.data() + item.size()) return false;
    ++count;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count != values.size()) return false;
  out = values;
  return true;
}

bool ReadSeeds(std::string_view text, std::array<std::uint8_t, 64>& out) {
  if (text.size() != 128) return false;
  std::array<std::uint8_t, 64> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2) return false;
  }
  out = bytes;
  return true;
}

bool DistinctOffsets(const std::array<std::uint32_t, 8>& index) {
  unsigned seen = 0;
  for (std::uint32_t entry : index) seen |= 1u << (entry % 8);
  return seen == 0xFF;
}

}  // namespace

OVPCProtectionTables ReadOVPCProtectionTables(const std::string& path) {
  // Three lines of numbers; a file far past that is damaged, and is set aside for the built-in tables.
  constexpr std::uint64_t kTablesMostBytes = 64 << 10;
  OVPCProtectionTables tables = DefaultOVPCProtectionTables();
  const platform::Result<platform::Bytes> read =
      platform::ReadFile(platform::FileRef(path), kTablesMostBytes, platform::Oversized::kSetAside);
  if (!read) return tables;
  std::string_view text = platform::AsText(*read);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view view = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = view.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = view.substr(0, equals);
    const std::string_view value = view.substr(equals + 1);
    if (key == "rotation") {
      ReadNumbers(value, tables.rotationCounts);
    } else if (key == "seeds") {
      ReadSeeds(value, tables.keySeeds);
    } else if (key == "index") {
      std::array<std::uint32_t, 8> index{};
      if (ReadNumbers(value, index) && DistinctOffsets(index)) tables.indexTable = index;
    }
  }
  return tables;
}

OVPCProtectionTables CurrentOVPCProtectionTables() {
  const std::string folder = platform::FolderPath(platform::Folder::kPreferences);
  if (folder.empty()) return DefaultOVPCProtectionTables();
  return ReadOVPCProtectionTables(folder + "/ovpc-tables.txt");
}

}  // namespace netsetup
