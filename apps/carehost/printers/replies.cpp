/*
 * Decodes printer replies held in memory, answering nullopt, false or 0 when a reply is too short
 * or contradicts its own lengths. For device information, SerialFromD4Data first has the length
 * field checked, then lets the version mark choose where the serial lies. SerialFromStatus is
 * independent of that path and walks typed records instead. No state is kept between calls.
 */
#include "apps/carehost/printers/replies.h"

#include <algorithm>
#include <cctype>

#include "platform/core/api/bytes.h"
#include "plugins/care/research/api/file_utility.h"

namespace carehost::printers {
namespace {

constexpr std::size_t kLengthOffset = 14;
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kSerialBytes = 10;
constexpr std::size_t kMarkBytes = 4;
constexpr std::uint8_t kMark = '/';
constexpr std::size_t kStatusLengthOffset = 10;
constexpr std::size_t kStatusBodyOffset = 12;
constexpr std::uint8_t kSerialRecord = 0x1F;

// Version 0, which stands for a missing mark, falls to the default too, so an unmarked reply
// yields no serial.
std::optional<std::size_t> SerialOffset(int version) {
  switch (version) {
    case 8:
    case 16:
    case 48: return 47;
    case 17:
    case 18: return 62;
    default: return std::nullopt;
  }
}

std::string Ascii(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::optional<std::string> ConvertDeviceId(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return care::RemoveMakerWords(name, care::kMakerWordsMixedFirst);
}

bool IsD4DataCorrect(std::span<const std::uint8_t> reply) {
  if (reply.size() < kHeaderBytes + 1) return false;
  platform::ByteReader in(reply.subspan(kLengthOffset), std::endian::little);
  const std::size_t length = in.U16();
  // Surplus bytes are accepted: a length of 4 needs at least 20 bytes in the reply.
  return !in.Overran() && reply.size() >= length + kHeaderBytes;
}

int D4DataVersion(std::span<const std::uint8_t> reply) {
  if (reply.size() <= kMarkBytes) return 0;
  // Counted from the end of the span, so the caller must pass the reply cut to the bytes received.
  const auto tail = reply.last(kMarkBytes);
  const auto mark = std::ranges::find(tail, kMark);
  // The version is the byte after the mark, which must itself lie within the reply.
  if (mark == tail.end() || mark + 1 == tail.end()) return 0;
  return *(mark + 1);
}

std::optional<std::string> SerialFromD4Data(std::span<const std::uint8_t> reply) {
  if (!IsD4DataCorrect(reply)) return std::nullopt;
  const auto offset = SerialOffset(D4DataVersion(reply));
  // Asks for one byte beyond the serial: at least 58 bytes for offset 47, 73 for offset 62.
  if (!offset || reply.size() < *offset + kSerialBytes + 1) return std::nullopt;
  return Ascii(reply.subspan(*offset, kSerialBytes));
}

std::optional<std::string> SerialFromStatus(std::span<const std::uint8_t> status) {
  if (status.size() <= kStatusBodyOffset) return std::nullopt;
  platform::ByteReader header(status.subspan(kStatusLengthOffset), std::endian::little);
  const std::size_t length = header.U16();
  // The subtraction cannot wrap, because the size check above guarantees more than 12 bytes.
  if (header.Overran() || status.size() - kStatusBodyOffset < length) return std::nullopt;
  platform::ByteReader records(status.subspan(kStatusBodyOffset, length), std::endian::little);
  while (records.Remaining() > 0) {
    const std::uint8_t type = records.U8();
    const std::size_t size = records.U8();
    const auto data = records.Take(size);
    // Checked before the type, so a record cut short by the body's end never yields a partial
    // serial.
    if (records.Overran()) return std::nullopt;
    if (type == kSerialRecord) return Ascii(data);
  }
  return std::nullopt;
}

std::optional<bool> CanGetSerial(const platform::PropertyList& kind) {
  if (const auto* number = kind.As<std::int64_t>()) return *number != 0;
  if (const auto* real = kind.As<double>()) return *real != 0;
  if (const auto* flag = kind.As<bool>()) return *flag;
  const auto* text = kind.As<std::string>();
  if (!text) return std::nullopt;
  if (text->empty()) return false;
  const char last = text->back();
  const std::string_view digits = "0123456789abcdef";
  const auto value = digits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(last))));
  // npos has its lowest bit set, so it must be excluded first. "01" gives true, "1E" (14) false,
  // and "1x" false rather than nullopt.
  return value != std::string_view::npos && (value & 1) != 0;
}

}  // namespace carehost::printers
