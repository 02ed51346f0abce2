// The sheet on its way from the slot, past the paper sensor and the image sensor. Lengths are in 1/1200 inch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "sim/common/api/page.h"

namespace sim::sheet {

struct PaperPath {
  static constexpr std::uint32_t kUnitsPerInch = 1200;
  // A sheet that is pushed in stops this far from the image sensor,
  static constexpr std::int64_t kLead = 192;
  // and leaves the paper sensor with this much still to be read.
  static constexpr std::int64_t kSensorGap = 760;

  std::int64_t Length() const { return sheet ? sheet->HeightAt(kUnitsPerInch) : 0; }
  // Even a scrap is felt until it has begun to pass the image sensor.
  bool Felt() const { return sheet && position < std::max<std::int64_t>(Length() - kSensorGap, 1); }

  std::optional<Page> sheet;
  // How much of the sheet has passed the image sensor.
  std::int64_t position = -kLead;
  bool jammed = false;
};

}  // namespace sim::sheet
