// The chip's per-channel look-up tables.
#include <cmath>
#include <cstring>

#include "interpreters/sheet/engine/device.h"

namespace sheet {
namespace {

// The stride of 512 bytes is exactly one table: 256 entries of two bytes.
constexpr std::uint32_t kGammaAddress = 0x01000000, kGammaStride = 0x200;
constexpr std::size_t kEntries = 65536;

}  // namespace

// Fills all 65536 entries of a channel, rounding to the nearest value. Gamma has to be positive,
// since it is a divisor. SetGamma writes to the start of the same array, so whichever ran last
// decides what WriteMap sends.
int CDevice::InitializeGammaMap(int channel, float gamma) {
  if (channel < 0 || channel > 2 || gamma <= 0.f) return 0;
  std::uint16_t* map = gammaMaps_.data() + channel * kEntries;
  map[0] = 0;
  for (std::size_t i = 1; i < kEntries; ++i) {
    map[i] = static_cast<std::uint16_t>(std::pow(static_cast<double>(i) / 65535.0, 1.0 / gamma) * 65535.0 + 0.5);
  }
  return 1;
}

int CDevice::SetUserMap(const std::uint8_t* table, int channel) {
  if (channel < 0 || channel > 2) return 0;
  std::memcpy(userMaps_.data() + 256 * channel, table, 256);
  return 1;
}

// A gamma of 0 only marks the maps as not prepared and leaves their contents alone.
int CDevice::SetGamma(float gamma) {
  if (gamma == 0.f) {
    gammaPrepared_ = false;
    return 1;
  }
  const int level = Value("GammaLevel", 0) == 1 ? Value("GammaLevel", 1) : 0;
  for (int c = 0; c < 3; ++c) {
    std::uint16_t* map = gammaMaps_.data() + c * kEntries;
    map[0] = 0;
    for (int i = 1; i < 256; ++i) {
      // The curve is applied first and the host's table second. With gamma 2 and an identity
      // table, level 64 gives k = 128 and an entry of 32768.
      const auto k = static_cast<int>(std::pow(i / 255.0, 1.0 / gamma) * 255.0 + 0.5) % 256;
      map[i] = static_cast<std::uint16_t>(userMaps_[256 * c + k] * 256);
    }
    // Forces the darkest levels to black; the second condition keeps a large setting inside the
    // 256 entries.
    for (int i = 1; i <= level && i < 256; ++i) map[i] = 0;
  }
  gammaPrepared_ = true;
  return 1;
}

int CDevice::WriteMap() {
  asic_->SetReg(5, asic_->Reg(5) | 0x08);
  const bool colour = working_.bits == 24 || working_.bits == 48;
  for (int reg : {197, 198, 199, 200, 201, 202}) asic_->SetReg(reg, 0);
  asic_->SetReg(189, asic_->Reg(189) & ~0x07);
  asic_->SetReg(190, asic_->Reg(190) | 0x07);
  for (int c = 0; c < 3; ++c) {
    // In modes other than 24 and 48 bits, all three tables get the map of channel 1. Only its
    // first 256 entries are sent, low byte first.
    const std::uint16_t* map = gammaMaps_.data() + (colour ? c : 1) * kEntries;
    std::uint8_t bytes[512];
    for (int i = 0; i < 256; ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>(map[i]);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(map[i] >> 8);
    }
    if (asic_->WriteDramData(bytes, sizeof bytes, kGammaAddress + kGammaStride * c) != 1) return 0;
  }
  return 1;
}

}  // namespace sheet
