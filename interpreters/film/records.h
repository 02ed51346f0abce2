// The scan records that every part of the engine shares.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/bytes.h"

namespace film {

using platform::Bytes;
using platform::ByteSpan;

// The host's settings for the next scan, 44 bytes. Bytes 0 to 41 mirror the device's own table.
struct stESC_CMD {
  static constexpr std::size_t kDeviceBytes = 42;

  std::uint32_t Main_Res = 0, Sub_Res = 0;
  std::uint32_t Pixel_Start = 0, Line_Start = 0, Pixel_Num = 0, Line_Num = 0;
  std::uint8_t Color_Mode = 0, Bit_Depth = 0, Source = 0, Mode_g = 0, Block_Lines = 0, Gamma_Select = 0;
  std::array<std::uint8_t, 3> deviceValues1{};  // bytes 30 to 32
  std::uint8_t Threshold = 0;
  std::array<std::uint8_t, 3> deviceValues2{};  // bytes 34 to 36
  std::uint8_t Film_Type = 0, Correction_Flags = 0;
  std::array<std::uint8_t, 3> deviceValues3{};  // bytes 39 to 41
  std::uint8_t PICE_Pass = 0, Lamp_Select = 0;

  // Takes bytes 0 to `count` - 1 of the device's layout; the rest stay.
  void Load(ByteSpan bytes, std::size_t count);
  Bytes DeviceBytes() const;  // bytes 0 to 41
};

// Which kind of option unit the device reports.
enum OptionType : std::uint8_t { kOptionFilmUnit = 0, kOptionNone = 1, kOptionFeeder = 2 };

enum ColorMode : std::uint8_t {
  kColorGrey = 0x00,
  kColorLineSequential = 0x12,
  kColorPixel = 0x13,
  kColorInfrared = 0x20,
};

enum Source : std::uint8_t { kSourceFlatbed = 0, kSourceFilm = 1, kSourceInfrared = 3, kSourceFilm2 = 4 };

}  // namespace film
