#include "printer/xio/api/replies.h"

#include <algorithm>

namespace printer::xio {
namespace {

bool Equals(ByteSpan bytes, std::string_view text) {
  return bytes.size() == text.size() && std::equal(bytes.begin(), bytes.end(), text.begin(),
                                                   [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
}

bool StartsWith(ByteSpan bytes, std::string_view text) {
  return bytes.size() >= text.size() && Equals(bytes.first(text.size()), text);
}

unsigned Little16(ByteSpan bytes, std::size_t at) { return bytes[at] | unsigned(bytes[at + 1]) << 8; }

std::optional<std::string> TextAt(ByteSpan reply, std::size_t offset, std::size_t length) {
  return AsciiText(reply.subspan(offset, length));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

bool CheckD4Data(ByteSpan reply) { return reply.size() > 16 && reply.size() >= Little16(reply, 14) + 16; }

bool IsD4DataCorrect(ByteSpan reply) {
  if (Equals(reply, kCdRefusedNA) || Equals(reply, kCdRefusedBusy) || reply.size() < 13) return false;
  return StartsWith(reply, kD4ReplyHeader);
}

int D4DataVersion(ByteSpan reply) {
  if (reply.size() < 5) return 7;
  const ByteSpan mark = reply.last(4);
  const auto slash = std::ranges::find(mark, std::uint8_t('/'));
  if (slash == mark.end() || slash + 1 == mark.end() || *(slash + 1) == 0) return 7;
  return *(slash + 1);
}

std::optional<std::string> SerialFromD4Data(ByteSpan reply) {
  if (!CheckD4Data(reply)) return std::nullopt;
  std::size_t offset = 0;
  switch (D4DataVersion(reply)) {
    case 8:
    case 16:
    case 48: offset = 47; break;
    case 17:
    case 18: offset = 62; break;
    case 19: offset = 74; break;
    default: return std::nullopt;
  }
  if (reply.size() < offset + 11) return std::nullopt;
  return TextAt(reply, offset, 10);
}

std::optional<std::string> UsbIdFromD4Data(ByteSpan reply) {
  if (!CheckD4Data(reply) || D4DataVersion(reply) > 7 || reply.size() < 66) return std::nullopt;
  return TextAt(reply, 47, 18);
}

std::optional<int> ReplacedCartridgeNumber(ByteSpan reply) {
  if (D4DataVersion(reply) < 8) return std::nullopt;
  int count = 0;
  if (reply.size() >= 18) count += reply[16];
  if (reply.size() >= 19) count += reply[17];
  return count;
}

std::optional<Bytes> ExtensionDataFromD4Reply(ByteSpan reply) {
  if (reply.size() <= 152) return std::nullopt;
  if (reply[15] == 'N' && reply[16] == 'A' && reply[18] == '\f') return std::nullopt;
  return Bytes(reply.begin() + 21, reply.begin() + 149);
}

int ExtensionCdDataSize(ByteSpan reply, std::uint8_t* low, std::uint8_t* high) {
  if (reply.size() != 19 || !StartsWith(reply, kD4ReplyHeader) || reply[12] != 0 || reply[13] != 0 ||
      reply[14] != ':' || reply[17] != ';' || reply[18] != '\f' || (reply[15] == 'N' && reply[16] == 'A')) {
    return -1;
  }
  if (low) *low = reply[15];
  if (high) *high = reply[16];
  return 0;
}

std::optional<ByteSpan> StatusBody(ByteSpan status) {
  if (status.size() <= kStatusHeader.size() || !StartsWith(status, kStatusHeader) || status.size() < 12) {
    return std::nullopt;
  }
  const std::size_t length = Little16(status, 10);
  if (length == 0 || status.size() < 12 + length) return std::nullopt;
  return status.subspan(12, length);
}

std::optional<ByteSpan> FindStatusRecord(ByteSpan body, std::uint8_t type) {
  for (std::size_t at = 0; at < body.size();) {
    if (at + 2 > body.size()) return std::nullopt;
    const std::size_t length = body[at + 1];
    if (at + 2 + length > body.size()) return std::nullopt;
    if (body[at] == type) return body.subspan(at + 2, length);
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::string> StringFromStatusReply(ByteSpan status, std::uint8_t type) {
  const auto body = StatusBody(status);
  const auto record = body ? FindStatusRecord(*body, type) : std::nullopt;
  return record ? AsciiText(*record) : std::nullopt;
}

int STCodeFromPrinterStatus(ByteSpan status) {
  const auto body = StatusBody(status);
  const auto record = body ? FindStatusRecord(*body, kStatusCodeRecord) : std::nullopt;
  return record && !record->empty() ? (*record)[0] : 0;
}

std::optional<std::string> AsciiText(ByteSpan bytes) {
  if (std::ranges::any_of(bytes, [](std::uint8_t byte) { return byte >= 0x80; })) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return std::nullopt;
  std::string cut;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(separator, at);
    cut.append(text.substr(at, found - at));
    if (found == std::string_view::npos) break;
    at = found + separator.size();
  }
  return cut;
}

std::optional<std::string> ConvertDeviceID(std::string_view deviceId) {
  if (deviceId.empty()) return std::nullopt;
  std::string id(deviceId);
  for (const std::string_view word : {"Olvex ", "Olvex_", "OLVEX ", "OLVEX_"}) {
    if (auto cut = CutStringFromString(id, word)) id = std::move(*cut);
  }
  return id;
}

bool CanGetSerialOrUsbId(const platform::PropertyList& kind) {
  if (const auto* flag = kind.As<bool>()) return *flag;
  if (const auto* number = kind.As<std::int64_t>()) return *number != 0;
  if (const auto* real = kind.As<double>()) return *real != 0;
  const auto* text = kind.As<std::string>();
  return text && !text->empty() && (HexDigit(text->back()) & 1);
}

bool IsDriverLogSupportInvitationKind(std::string_view kind) {
  return kind.size() >= 2 && (HexDigit(kind[kind.size() - 2]) & 1);
}

}  // namespace printer::xio
