#include "sim/sheet/factory.h"

#include <algorithm>
#include <cmath>

#include "sim/sheet/contact_sensor.h"
#include "sim/sheet/flash.h"
#include "sim/wire/api/device_core.h"

namespace sim::sheet {
namespace {

constexpr std::uint8_t kOffset = 250, kGain = 238;
// At 300 dpi, these make the three lights equally bright.
constexpr std::array<std::uint32_t, kChannels> kColorTimes{600, 750, 900}, kGreyTimes{200, 450, 750};

// Offset and gain, then a dark level and a factor for each element. The light times take the place of the first three
// of those words, which belong to masked elements.
void WriteShadingBlock(platform::ByteWriter& out, std::uint32_t dpi, int channel) {
  Exposure exposure{dpi, channel, channel == kAllLights ? kGreyTimes : kColorTimes, kOffset, kGain};
  out.U16(kOffset).U16(kGain);
  for (std::uint32_t& time : exposure.times) out.Unsigned(time *= dpi / 300, 2);
  out.U16(0);
  for (std::uint32_t element = 2; element < SensorElements(dpi); ++element) {
    const auto [dark, white] = ResponseOf(element, exposure);
    const float factor = 65535.f * 0x2000 / std::max(white[0] + white[1] + white[2], 1.f);
    out.Unsigned(std::lround(dark), 2).Unsigned(std::min(std::lround(factor), 0xFFFFL), 2);
  }
}

}  // namespace

Bytes FactoryMemory(const SheetScannerConfig& config) {
  auto out = WireWriter();
  out.Fill(6);
  if (config.calibrated) out.U8(0x06).U8(config.flashBank == 0 ? 0xA6 : 0xA7);
  out.Fill(96 - out.Position());
  // Each mode is valid, and has been calibrated once.
  for (int word = 0; word < 8; ++word) out.U16(config.calibrated ? 1 : 0);
  return out.Text(config.serialNumber, 16).Take();
}

Bytes FactoryFlash(const SheetScannerConfig& config) {
  Bytes flash(Flash::kSize, 0xFF);
  if (!config.calibrated) return flash;
  std::size_t address = config.flashBank == 0 ? 0 : Flash::kSize / 2;
  for (const auto& channels : {std::vector{0, 1, 2}, std::vector{kAllLights}}) {
    for (const std::uint32_t dpi : {600, 300}) {
      platform::ByteWriter out({&flash[address], Flash::kSector}, std::endian::little);
      for (const int channel : channels) WriteShadingBlock(out, dpi, channel);
      address += Flash::kSector;
    }
  }
  return flash;
}

}  // namespace sim::sheet
