/*
 * Turns the chip's settings and tables into finished scan lines. Scan copies what it needs when it
 * is constructed, with one plane for grey and three for colour, so later register writes do not
 * alter a running scan. Line then takes each pixel from the page through the sensor's response,
 * shading correction and gamma to packed output bytes. Objection has to be asked first, because
 * the constructor relies on a valid window and resolution.
 */
#include "sim/sheet/scan.h"

#include <algorithm>

#include "sim/wire/api/device_core.h"

namespace sim::sheet {
namespace {

constexpr int kOffsetRegisters = 0x20, kGainRegisters = 0x28;
constexpr std::uint32_t kShadingPageSize = 0x2000, kLeadInBytes = 8;
constexpr float kDarkBacking = 0.02f;

SheetScan Summarize(const Chip& chip) {
  // Code 0 is colour, and 1 to 3 pick a single channel. A colour line count includes every plane,
  // so 9000 there means 3000 lines.
  const int channelCode = chip[kFormat] >> 2 & 3;
  SheetScan scan{.resolution = chip[kDoubleResolution] / 2,
                 .feedResolution = chip[kFeedRate] / 60,
                 .firstPixel = chip[kWindowStart] - chip[kFirstElement],
                 .pixels = chip[kWindowEnd] - chip[kWindowStart],
                 .lines = chip[kLineCount] / (channelCode == 0 ? kChannels : 1),
                 .depth = chip[kOneBit] ? 1 : (chip[kSixteenBits] ? 16 : 8),
                 .color = channelCode == 0,
                 .channel = channelCode == 1 && chip[kTrueGrey] ? kAllLights : std::max(channelCode - 1, 0),
                 .moving = chip[kMotorRuns],
                 .lit = chip[kLightsOn],
                 .shaded = chip[kShading],
                 .gamma = chip[kGamma]};
  for (int i = 0; i < kChannels; ++i) {
    // The time runs from the common start to the light's own end: 900 - 300 = 600. An end before
    // the start gives zero rather than wrapping around.
    scan.lightTimes[i] = chip[LightEnd(i)] - std::min(chip[LightEnd(i)], chip[kLightsStart]);
    scan.offsets[i] = static_cast<std::uint8_t>(chip.frontEnd[kOffsetRegisters + i]);
    scan.gains[i] = static_cast<std::uint8_t>(chip.frontEnd[kGainRegisters + i]);
  }
  return scan;
}

}  // namespace

std::array<std::uint16_t, Chip::kGammaEntries> GammaTableOf(const Chip& chip, int channel) {
  std::array<std::uint16_t, Chip::kGammaEntries> table;
  auto in = WireReader(chip.gamma);
  // A table takes 512 bytes, so channel 2 starts at byte 1024. The channel must be 0 to 2.
  in.Seek(channel * sizeof table);
  for (std::uint16_t& entry : table) entry = in.U16();
  return table;
}

std::optional<std::string> Scan::Objection(const Chip& chip) {
  const SheetScan scan = Summarize(chip);
  if (scan.resolution != 300 && scan.resolution != 600) return "a resolution that the sensor lacks";
  if (scan.feedResolution == 0 || scan.feedResolution > 1200) return "a feed rate that the motor lacks";
  if (chip[kWindowEnd] <= chip[kWindowStart] || scan.lines == 0) return "an empty window";
  // The raw registers are compared first, since firstPixel is unsigned and wraps around when the
  // window starts before the first element.
  if (chip[kWindowStart] < chip[kFirstElement] || scan.firstPixel + scan.pixels > SensorElements(scan.resolution)) {
    return "a window beyond the sensor";
  }
  if (scan.depth == 1 && (scan.color || scan.pixels % 8 != 0)) return "single bits that do not fill bytes";
  if (chip[kLinePeriod] == 0) return "no line period";
  return std::nullopt;
}

Scan::Scan(const Chip& chip, float brightness, bool darkBacking)
    : summary_(Summarize(chip)), threshold_(static_cast<std::uint8_t>(chip[kThreshold])), darkBacking_(darkBacking) {
  // With the lights off, the brightness of 0 leaves only the dark level of each element.
  for (int plane = 0; plane < (summary_.color ? kChannels : 1); ++plane) {
    planes_.push_back(MakePlane(chip, summary_.color ? plane : summary_.channel, summary_.lit ? brightness : 0));
  }
}

Scan::Plane Scan::MakePlane(const Chip& chip, int channel, float brightness) const {
  // Grey from all three lights goes through the red channel's tables.
  const int tables = channel % kChannels;
  const Exposure exposure{summary_.resolution,    channel,   summary_.lightTimes, summary_.offsets[tables],
                          summary_.gains[tables], brightness};
  auto shading = WireReader(chip.memory);
  // Each element has two words. Page 2 with the lead-in and a first pixel of 100 starts at 0x4000
  // + 8 + 400 = 16792.
  shading.Seek(chip[ShadingPage(tables)] * kShadingPageSize + (chip[kNoLeadIn] ? 0 : kLeadInBytes) +
               4 * summary_.firstPixel);
  // The word that stands for a factor of 1. Fine shading halves the step between factors, and with
  // it the largest factor, from nearly 8 to nearly 4.
  const float unity = chip[kFineShading] ? 0x4000 : 0x2000;

  Plane plane{std::vector<Element>(summary_.pixels), GammaTableOf(chip, tables)};
  std::uint32_t number = summary_.firstPixel;
  for (Element& element : plane.elements) {
    element.response = ResponseOf(number++, exposure);
    if (!summary_.shaded) continue;
    element.shadingDark = shading.U16();
    element.shadingFactor = shading.U16() / unity;
  }
  return plane;
}

// Gives 16 bits for a 16-bit scan, and otherwise 8.
std::uint32_t Scan::Tone(const Plane& plane, std::uint32_t level) const {
  if (summary_.depth != 16) {
    // Rounds 16 bits to 8, as 65535 is 255 * 257: a level of 128 gives 0, and 129 gives 1.
    const std::uint32_t nearest = (level + 128) / 257;
    return summary_.gamma ? plane.gamma[nearest] >> 8 : nearest;
  }
  if (!summary_.gamma) return level;
  const std::uint32_t below = level / 257, part = level % 257;
  // Blends neighbouring entries: level 1000 is 3 * 257 + 229, so entry 3 weighs 28 and entry 4
  // weighs 229. The limit of 255 matters for level 65535, which has no entry above it.
  return (plane.gamma[below] * (257 - part) + plane.gamma[std::min(below + 1, 255u)] * part) / 257;
}

Bytes Scan::Line(const Page& sheet, std::int64_t line) const {
  const std::int64_t row = sheet.Under(line, summary_.feedResolution);
  // Negative for elements to the side of the sheet: at 300 dpi, element 126 sees column 0.
  const std::int64_t firstColumn = std::int64_t{summary_.firstPixel} - SheetEdge(summary_.resolution);
  const std::int64_t width = sheet.Image().Width(), height = sheet.Image().Height();

  Bytes out(planes_.size() * summary_.pixels * summary_.depth / 8);
  for (std::uint32_t x = 0; x < summary_.pixels; ++x) {
    const std::int64_t column = sheet.Under(firstColumn + x, summary_.resolution);
    // The backing shows ahead of the sheet and beside it, but not past its trailing edge.
    const bool seesDark = darkBacking_ && row < height && (row < 0 || column < 0 || column >= width);
    std::array<float, kChannels> reflected;
    for (int light = 0; light < kChannels; ++light) {
      reflected[light] = seesDark ? kDarkBacking : sheet.Sample(column, row, light) * (1.f / 0xFFFF);
    }

    for (std::size_t p = 0; p < planes_.size(); ++p) {
      const auto& [response, dark, factor] = planes_[p].elements[x];
      float level = response.dark;
      for (int light = 0; light < kChannels; ++light) level += response.white[light] * reflected[light];
      // The signal saturates before the dark level is taken off, so shading cannot bring back what
      // was clipped. A level of 40000 with dark 8000 and factor 1.5 gives 48000.
      level = std::clamp((std::min(level, 65535.f) - dark) * factor, 0.f, 65535.f);
      const std::uint32_t sample = Tone(planes_[p], static_cast<std::uint32_t>(level + 0.5f));

      // Planes follow one another within a line: with 100 pixels, pixel 5 of plane 2 is sample
      // 205.
      const std::size_t i = p * summary_.pixels + x;
      if (summary_.depth == 16) {
        out[2 * i] = static_cast<std::uint8_t>(sample);
        out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
      } else if (summary_.depth == 8) {
        out[i] = static_cast<std::uint8_t>(sample);
      } else if (sample >= threshold_) {
        // The buffer starts out as zeros, so only bright pixels need writing. The leftmost pixel
        // takes the highest bit: pixel 10 is 0x20 in byte 1.
        out[i / 8] |= 0x80 >> i % 8;
      }
    }
  }
  return out;
}

}  // namespace sim::sheet
