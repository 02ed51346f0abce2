// What CareHost reads out of a printer's replies: its device ID as the host names printers, whether it takes part
// in the invitations, and its serial, from the device-information reply or else from the status.
//
// Device-information reply: a 16-bit little-endian length at bytes 14-15 with the data after byte 16, and a version
// mark among its last four bytes, "/" and the version byte. The serial is 10 ASCII characters at byte 47 (versions
// 8, 16 and 48) or at byte 62 (versions 17 and 18); this older reader knows no other place.
//
// Status: "@BDC ST2\r\n" (not checked here), a 16-bit little-endian body length at bytes 10-11, and records of a
// type byte, a length byte and that many bytes; the serial is the record of type 0x1F.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace carehost::printers {

// "OLVEX SP-100" -> "SP-100": every "Olvex ", "Olvex_", "OLVEX " and "OLVEX_" removed, in that order; nullopt for
// an empty name.
std::optional<std::string> ConvertDeviceId(std::string_view name);

// Long enough for its own length field.
bool IsD4DataCorrect(std::span<const std::uint8_t> reply);
// The byte after the first "/" among the last four, when there is one and it is not 0; else 0. A "/" as the very
// last byte marks nothing.
int D4DataVersion(std::span<const std::uint8_t> reply);
std::optional<std::string> SerialFromD4Data(std::span<const std::uint8_t> reply);

// The serial in a status reply read into a buffer of the printer's status length.
std::optional<std::string> SerialFromStatus(std::span<const std::uint8_t> status);

// Whether an "InfoInvitationKind" value decides that the serial may be read: a number by its truth, a string of
// hexadecimal digits by bit 0 of its last one. Nullopt for a value of neither kind, which decides nothing.
std::optional<bool> CanGetSerial(const platform::PropertyList& kind);

}  // namespace carehost::printers
