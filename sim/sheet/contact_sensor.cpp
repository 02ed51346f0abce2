#include "sim/sheet/contact_sensor.h"

#include <algorithm>

#include "sim/wire/api/device_core.h"

namespace sim::sheet {
namespace {

constexpr std::uint32_t kMaskedElements = 32;
constexpr float kLightStrength[kChannels] = {1, 4 / 5.f, 2 / 3.f};
// Per unit of light time, at 300 dpi. Small enough that the host's steps in light time cannot jump over its target.
constexpr float kSensitivity = 18;
// Just high enough that no offset code pushes black below zero.
constexpr float kPedestal = 11400, kOffsetStep = 44.5467f;

}  // namespace

Response ResponseOf(std::uint32_t element, const Exposure& exposure) {
  const float gain = 208.f / static_cast<float>(283 - exposure.gain);
  Response response{.dark = gain * (kPedestal + 60 * Scatter(~element) - kOffsetStep * exposure.offset)};
  if (element < kMaskedElements) return response;

  const float offCentre = static_cast<float>(element) / static_cast<float>(SensorElements(exposure.dpi)) - 0.4f;
  const float perTime = gain * exposure.brightness * kSensitivity * 300 / static_cast<float>(exposure.dpi) *
                        (1 - 0.3f * offCentre * offCentre) * (1 - 0.12f * Scatter(element));
  for (int light = 0; light < kChannels; ++light) {
    if (exposure.channel != light && exposure.channel != kAllLights) continue;
    const std::uint32_t end = exposure.times[light];
    const std::uint32_t start = exposure.channel == kAllLights && light > 0 ? exposure.times[light - 1] : 0;
    response.white[light] = perTime * kLightStrength[light] * static_cast<float>(end - std::min(start, end));
  }
  return response;
}

}  // namespace sim::sheet
