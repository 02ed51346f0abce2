// The record in which ScanStation leaves its launch parameters for the scan window: destination folder, file-name
// prefix, start number and the application to open afterwards. It is 208 bytes, stored big-endian; once the scan
// engine's flippers are installed, the resource files hand it over in the host's order instead, so a reader names the
// order it was given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/core/api/bytes.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"

inline constexpr OSType kScanAssistantType = 'SAPR';
inline constexpr std::int16_t kScanAssistantId = 10000;
inline constexpr std::size_t kScanAssistantSize = 208;
inline constexpr char kScanAssistantFileName[] = "Olvex Scan Assistant Prefs";

// The fields' offsets in the 208 bytes. A folder is a volume (2 bytes), a folder id (4) and a name field.
namespace sapr {
inline constexpr std::size_t kDestFolder = 0, kPrefix = 70, kStartNumber = 134, kAppFolder = 138;
inline constexpr std::size_t kNameField = 64;  // a length byte and up to 63 bytes
}  // namespace sapr

// The order in which the resource files hand the record over: the host's once a flipper for it is installed.
inline std::endian ScanAssistantOrder() {
  return platform::GetFlipper(kScanAssistantType) ? std::endian::native : std::endian::big;
}

struct ScanAssistantRecord {
  // The name fields are kept as they lie, so that a length byte that runs past its field can be refused.
  struct Folder {
    std::int16_t vRefNum = 0;
    std::int32_t parID = 0;
    Str63 name{};

    bool operator==(const Folder&) const = default;
  };

  Folder destination;
  Str63 prefix{};
  std::int32_t startNumber = 0;
  Folder application;

  bool operator==(const ScanAssistantRecord&) const = default;

  // Nothing unless `bytes` is the whole record.
  static std::optional<ScanAssistantRecord> Parse(platform::ByteSpan bytes, std::endian order = std::endian::big) {
    if (bytes.size() != kScanAssistantSize) return std::nullopt;
    platform::ByteReader in(bytes, order);
    ScanAssistantRecord record;
    ReadFolder(in, record.destination);
    in.CopyTo(record.prefix.bytes);
    record.startNumber = in.I32();
    ReadFolder(in, record.application);
    return in.Overran() ? std::nullopt : std::optional(record);
  }

  platform::Bytes Encode(std::endian order = std::endian::big) const {
    platform::ByteWriter out(order);
    WriteFolder(out, destination);
    out.Put(prefix.bytes).I32(startNumber);
    WriteFolder(out, application);
    return out.Take();
  }

  // The text of a name field, or nothing when its length byte runs past the field.
  static std::optional<std::string_view> NameOf(const Str63& field) {
    if (field.bytes[0] > Str63::kCapacity) return std::nullopt;
    return field.View();
  }

 private:
  static void ReadFolder(platform::ByteReader& in, Folder& folder) {
    folder.vRefNum = in.I16();
    folder.parID = in.I32();
    in.CopyTo(folder.name.bytes);
  }
  static void WriteFolder(platform::ByteWriter& out, const Folder& folder) {
    out.I16(folder.vRefNum).I32(folder.parID).Put(folder.name.bytes);
  }
};
