// The contact image sensor with its three lights, and the analog front end behind it.
#pragma once

#include <array>
#include <cstdint>

namespace sim::sheet {

inline constexpr int kChannels = 3;
// A fourth channel, in which the lights take turns within one line.
inline constexpr int kAllLights = 3;

constexpr std::uint32_t SensorElements(std::uint32_t dpi) { return 9 * dpi; }
constexpr std::uint32_t SheetEdge(std::uint32_t dpi) { return dpi == 300 ? 126 : 150; }

struct Exposure {
  std::uint32_t dpi = 300;
  int channel = 0;
  // When each light goes off. With kAllLights, green starts where red ends, and blue where green does.
  std::array<std::uint32_t, kChannels> times{};
  std::uint8_t offset = 0, gain = 0;
  float brightness = 1;
};

// What one element puts out: its dark level, and what full reflection of each light adds to that.
struct Response {
  float dark = 0;
  std::array<float, kChannels> white{};
};

Response ResponseOf(std::uint32_t element, const Exposure& exposure);

}  // namespace sim::sheet
