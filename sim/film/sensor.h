// From light to numbers: what lies on the glass and in the holder, the lamps, the sensor and the analog front end.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "sim/film/api/film_scanner.h"
#include "sim/film/registers.h"

namespace sim::film {

inline constexpr int kSensorModes = 6;

struct Scene {
  FilmScannerConfig config;
  Page glass{};
  std::optional<Page> glassByFrontLamp{};
  bool stripSoiled = false;
  Film film{};
  FilmHolder holder = FilmHolder::kInPlace;
};

// A run of the sensor's elements under fixed settings. Lines hold red, green and blue for each element.
class Sensor {
 public:
  // The registers' sensor mode must exist.
  Sensor(const Scene& scene, const Registers& registers, std::uint32_t firstElement, std::uint32_t elements);

  // The front end's output with the carriage at `step`. Only lamps that the registers have on can be lit.
  void Expose(double step, Lamps lit, std::span<float> line);
  // What a perfect sensor would see on the glass, from 0 to 1.
  void LookAtGlass(double step, std::span<float> line) const;

 private:
  struct Light {
    // What each sample gains from a white or clear original.
    std::vector<float> response;
    // What it saw last, from 0 to 1.
    std::vector<float> seen;
  };

  Light MakeLight(float strength, float brightestAt, const std::array<std::uint32_t, kChannels>& exposures) const;
  template <class Shade>
  void Look(double step, std::span<float> line, Shade shade) const;
  void LookAtGlass(const Page& page, double step, std::span<float> line) const;
  void LookThroughHolder(bool infrared, double step, std::span<float> line) const;
  float HolderTransmittance(double x, double y) const;

  Scene scene_;
  FrontEnd frontEnd_;
  int mode_;
  std::uint32_t first_, elements_;
  std::vector<float> black_;
  Light main_, front_, film_, infrared_;
};

}  // namespace sim::film
