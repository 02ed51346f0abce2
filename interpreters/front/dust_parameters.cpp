// The dust-removal parameters by source type and resolution.
#include "interpreters/front/front.h"

namespace front {
namespace {

// Both ends of a range are inclusive, and neighbouring rows meet without a gap, as 300 and 301 do,
// so one row fits each resolution up to 65535.
struct NoiseRow {
  std::uint16_t low, high;
  std::uint8_t value;
};
struct ThresholdRow {
  std::uint16_t low, high;
  std::uint32_t t1, t2, t3;
};

// The largest values that 32 and 24 bits can hold; a streak is repaired when its product exceeds
// the threshold.
constexpr std::uint32_t kAll = 4'294'967'295u, kLow24 = 16'777'215u;
constexpr NoiseRow ic2Noise_FB[] = {{0, 300, 0}, {301, 65535, 1}};
constexpr NoiseRow ic2Noise_TPU[] = {{0, 1200, 0}, {1201, 65535, 1}};
constexpr NoiseRow ic2Noise_IR[] = {{0, 1200, 0}, {1201, 65535, 1}};
constexpr ThresholdRow ic2Threshold_FB_NORM[] = {{0, 350, kAll, kAll, kAll},
                                                 {351, 600, kAll, kAll, kAll},
                                                 {601, 850, kAll, kAll, kAll},
                                                 {851, 65535, kAll, kAll, kAll}};
constexpr ThresholdRow ic2Threshold_FB_DICE[] = {{0, 800, kLow24, kLow24, kLow24},
                                                 {801, 65535, kLow24, kLow24, kLow24}};
constexpr ThresholdRow kNorm3[] = {
    {0, 1200, kAll, kAll, kAll}, {1201, 2450, kAll, kAll, kAll}, {2451, 65535, kAll, kAll, kAll}};
constexpr ThresholdRow kDice3[] = {
    {0, 800, kLow24, kLow24, kLow24}, {801, 1600, kLow24, kLow24, kLow24}, {1601, 65535, kLow24, kLow24, kLow24}};

// Returns a pointer into the static table, or null for a resolution above 65535, which the 32-bit
// argument allows.
template <class Row, std::size_t N>
const Row* Find(const Row (&rows)[N], std::uint32_t resolution) {
  for (const Row& row : rows) {
    if (row.low <= resolution && resolution <= row.high) return &row;
  }
  return nullptr;
}

}  // namespace

// The results 1, 3 and 5 are those for which GetDICEFlag sets its flag. For example, option 4 with
// byte37 equal to 1 gives 5, which selects the kDice3 thresholds.
std::uint32_t SourceType(std::uint8_t option, std::uint8_t byte37, std::uint8_t byte38) {
  switch (option) {
    case 0: return byte38 != 0 ? 1 : 0;
    case 1:
    case 5: return byte37 == 1 ? 4 : 2;
    case 3:
    case 6: return 6;
    case 4: return byte37 == 1 ? 5 : 3;
    default: return 0;
  }
}

// Without a matching row the output keeps its value, so the caller must set it first, as
// GetImageHeader does with zeros. Type 2 at 1201 finds the second row and gets 1.
void IC2::GetNoiseRemoveValue(const _IMAGE_INFO& d, std::uint8_t& noise) {
  const NoiseRow* row = d.sourceType <= 1   ? Find(ic2Noise_FB, d.resolution)
                        : d.sourceType <= 5 ? Find(ic2Noise_TPU, d.resolution)
                        : d.sourceType == 6 ? Find(ic2Noise_IR, d.resolution)
                                            : nullptr;
  if (row) noise = row->value;
}

void IC2::GetThreshold(const _IMAGE_INFO& d, std::uint32_t& t1, std::uint32_t& t2, std::uint32_t& t3) {
  const ThresholdRow* row = nullptr;
  switch (d.sourceType) {
    case 0: row = Find(ic2Threshold_FB_NORM, d.resolution); break;
    case 1: row = Find(ic2Threshold_FB_DICE, d.resolution); break;
    case 2:
    case 4: row = Find(kNorm3, d.resolution); break;
    // Type 6 shares these thresholds with types 3 and 5 but not their flag.
    case 3:
    case 5:
    case 6: row = Find(kDice3, d.resolution); break;
    default: break;
  }
  if (row) t1 = row->t1, t2 = row->t2, t3 = row->t3;
}

void IC2::GetDICEFlag(const _IMAGE_INFO& d, std::uint8_t& flag) {
  flag = d.sourceType == 1 || d.sourceType == 3 || d.sourceType == 5 ? 1 : 0;
}

}  // namespace front
