// One start of the sensor: lines are exposed, shaded, toned and packed as the registers said at that moment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/sheet/api/sheet_scanner.h"
#include "sim/sheet/chip.h"
#include "sim/sheet/contact_sensor.h"

namespace sim::sheet {

std::array<std::uint16_t, Chip::kGammaEntries> GammaTableOf(const Chip& chip, int channel);

class Scan {
 public:
  // Why the chip cannot scan with these settings, if it cannot.
  static std::optional<std::string> Objection(const Chip& chip);

  Scan(const Chip& chip, float brightness, bool darkBacking);

  const SheetScan& Summary() const { return summary_; }
  std::uint32_t Planes() const { return static_cast<std::uint32_t>(planes_.size()); }
  // `line` counts from the top of the sheet at the feed resolution.
  Bytes Line(const Page& sheet, std::int64_t line) const;

 private:
  struct Element {
    Response response;
    float shadingDark = 0, shadingFactor = 1;
  };
  struct Plane {
    std::vector<Element> elements;
    std::array<std::uint16_t, Chip::kGammaEntries> gamma;
  };

  Plane MakePlane(const Chip& chip, int channel, float brightness) const;
  std::uint32_t Tone(const Plane& plane, std::uint32_t level) const;

  SheetScan summary_;
  std::uint8_t threshold_;
  bool darkBacking_;
  std::vector<Plane> planes_;
};

}  // namespace sim::sheet
