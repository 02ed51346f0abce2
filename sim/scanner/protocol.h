// The bytes of the command protocol, as the device knows them.
#pragma once

#include <cstdint>

namespace sim::protocol {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kEject = 0x0C;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kCancel = 0x18;
inline constexpr std::uint8_t kFeed = 0x19;
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kFs = 0x1C;

// The status byte of a header or an image block.
inline constexpr std::uint8_t kTrouble = 0x80;
inline constexpr std::uint8_t kNotReady = 0x40;
inline constexpr std::uint8_t kLastBlock = 0x20;  // standard scans
inline constexpr std::uint8_t kPageEnded = 0x20;  // extended scans
inline constexpr std::uint8_t kStopRequested = 0x10;

// Answers to capture and release.
inline constexpr std::uint8_t kGranted = 0x80;
inline constexpr std::uint8_t kTaken = 0x40;

// Colour modes. The monochrome ones name the channel that is read.
inline constexpr std::uint8_t kGray = 0x00;
inline constexpr std::uint8_t kRedOnly = 0x10;
inline constexpr std::uint8_t kGreenOnly = 0x20;
inline constexpr std::uint8_t kBlueOnly = 0x30;
inline constexpr std::uint8_t kRgb = 0x13;
inline constexpr std::uint8_t kBgr = 0x23;

inline constexpr std::uint8_t kAutoFocus = 0xFF;
inline constexpr int kFocusBias = 0x40;

constexpr std::uint8_t BitIf(bool condition, std::uint8_t bit) { return condition ? bit : 0; }

}  // namespace sim::protocol
