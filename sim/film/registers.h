// What the host programs before a pass. All of it stays from one pass to the next.
#pragma once

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace sim::film {

inline constexpr int kChannels = 3;

struct Lamps {
  bool main = false, front = false, film = false, infrared = false;
};

struct FrontEnd {
  std::array<std::uint16_t, kChannels> offsets{128, 128, 128};
  std::array<std::uint8_t, kChannels> gains{32, 32, 32};
};

struct Timing {
  std::uint8_t sensorMode = 0;
  bool slowClock = false;
  std::uint32_t line = 0;
  // When each colour of the film lamp comes on; they go off together.
  std::array<std::uint32_t, kChannels> colorStarts{};
  std::uint32_t mainLamp = 0, frontLamp = 0, filmLamp = 0;
  std::array<std::uint32_t, 64> events{};
};

// How the shading table of one stream of lines is packed.
struct ShadingFormat {
  int blackBits = 8, blackReduction = 0, whiteShift = 0;
  std::array<std::uint16_t, kChannels> whiteOffsets{};
  // What the white reference is to come out as, where 0x8000 is full scale.
  std::array<std::uint16_t, kChannels> targets{0x8000, 0x8000, 0x8000};
};

struct Processing {
  std::uint16_t firstPixel = 0, endPixel = 0;
  std::uint32_t lines = 0;
  std::uint8_t reduction = 0, depthCode = 0;
  // So many lines take so many motor steps.
  std::uint8_t strideLines = 0, strideSteps = 0;
  bool shaded = false, picture = false, moves = false, returnsHome = false;
  std::uint8_t threshold = 0;
  std::uint16_t linesPerRead = 0;

  // For the main lamp's lines and the front lamp's.
  std::array<ShadingFormat, 2> shading{};
  // By channel, for the line's even and odd pixels.
  std::array<std::array<std::uint16_t, 2>, kChannels> blackOffsets{};
  std::vector<std::uint16_t> shadingTable;
  bool dualLight = false;

  // 0 for none, 1 for a straight curve, 2 for gamma 1.8.
  std::uint8_t curve = 0;
  // In halves, how much the host has lengthened the exposure; the curve takes it out again.
  std::array<std::uint8_t, kChannels> boosts{};
};

struct Motion {
  std::uint32_t steps = 0;
  std::uint16_t skip = 0, rampUp = 0, rampDown = 0;
  bool backwards = false;

  std::int64_t Distance() const { return std::int64_t{steps} + rampUp + rampDown; }
};

struct Registers {
  Registers() {
    for (auto& table : toneTables) std::iota(table.begin(), table.end(), 0);
  }

  Lamps lamps;
  FrontEnd frontEnd;
  Timing timing;
  Processing processing;
  Motion motion;
  std::array<std::array<std::uint8_t, 256>, kChannels> toneTables;
};

}  // namespace sim::film
