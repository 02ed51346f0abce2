// The printer's replies, decoded: the device-information ("cd") reply with its version mark, serial, USB ID,
// replaced-cartridge counts and extension chunks; the binary status reply and its records; invitation kinds and
// device IDs. Every decoder answers nothing for a reply that is short, malformed or refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace printer::xio {

using platform::Bytes;
using platform::ByteSpan;

inline constexpr std::string_view kD4ReplyHeader{"@BDC PS\r\ncd:", 12};
inline constexpr std::string_view kStatusHeader{"@BDC ST2\r\n", 10};
inline constexpr std::string_view kCdRefusedNA{"cd:\0:NA;\f", 9};
inline constexpr std::string_view kCdRefusedBusy{"cd:\0:BUSY;\f", 11};
inline constexpr std::string_view kIaRefusedEmpty{"ia:;\f", 5};
inline constexpr std::string_view kIaRefusedNA{"ia:NA;\f", 7};

// Status record types.
inline constexpr std::uint8_t kStatusCodeRecord = 0x01;
inline constexpr std::uint8_t kSerialRecord = 0x1F;
inline constexpr std::uint8_t kSerial40Record = 0x40;

// The length at bytes 14-15 is all there: longer than 16 bytes and at least that length + 16.
bool CheckD4Data(ByteSpan reply);
// Neither refusal, at least 13 bytes, the header first.
bool IsD4DataCorrect(ByteSpan reply);
// The byte after the first "/" of the last four, when non-zero; else 7.
int D4DataVersion(ByteSpan reply);
// The 10-character serial where the version puts it (versions 8, 16, 48, 17, 18, 19).
std::optional<std::string> SerialFromD4Data(ByteSpan reply);
// The 18-character USB ID at offset 47 of a reply of version 7 or less.
std::optional<std::string> UsbIdFromD4Data(ByteSpan reply);
// Bytes 16 and 17 added, as far as the reply reaches; nothing below version 8.
std::optional<int> ReplacedCartridgeNumber(ByteSpan reply);
// The 128-byte chunk at offset 21 of a reply longer than 152 bytes without the not-available mark.
std::optional<Bytes> ExtensionDataFromD4Reply(ByteSpan reply);
// The size bytes of the 19-byte extension-size reply: 0, or -1 when the reply has another form.
int ExtensionCdDataSize(ByteSpan reply, std::uint8_t* low, std::uint8_t* high);

// The body of a status reply: the header, the length at bytes 10-11, and that many bytes; nothing for an empty body
// or one that runs past the reply.
std::optional<ByteSpan> StatusBody(ByteSpan status);
// The data of the first record of that type in a body (type, length n, n bytes); nothing when there is none, or when
// a record runs past the body before it is found.
std::optional<ByteSpan> FindStatusRecord(ByteSpan body, std::uint8_t type);
// The data of the first status record of that type as ASCII text.
std::optional<std::string> StringFromStatusReply(ByteSpan status, std::uint8_t type);
// The printer's status code: the first byte of the type-1 record; 0 without one.
int STCodeFromPrinterStatus(ByteSpan status);

// ASCII text of the bytes; nothing when one is 0x80 or more.
std::optional<std::string> AsciiText(ByteSpan bytes);

// `text` with every occurrence of `separator` removed; nothing when either is empty.
std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator);
// The device ID without the maker's words ("Olvex ", "Olvex_", "OLVEX ", "OLVEX_", in that order); nothing when empty.
std::optional<std::string> ConvertDeviceID(std::string_view deviceId);
// An invitation kind, a number (its truth) or hexadecimal text (bit 0 of its last digit): the serial or USB ID can be
// read. A digit that is not hexadecimal reads as 0.
bool CanGetSerialOrUsbId(const platform::PropertyList& kind);
// Bit 0 of the second-to-last digit: the driver log is supported.
bool IsDriverLogSupportInvitationKind(std::string_view kind);

}  // namespace printer::xio
