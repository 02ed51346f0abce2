// One run of the sensor: lines are exposed, shaded, reduced, toned and packed as the host reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/film/sensor.h"

namespace sim::film {

// Where the carriage is, and what kind of start the host asked for.
struct PassStart {
  std::uint32_t carriage = 0;
  // Only the film unit's lamp moves: it is looking for the edge of the holder.
  bool aligning = false;
  // The device calibrates itself.
  bool preview = false;
};

class Pass {
 public:
  // Why the device cannot run with these settings, if it cannot.
  static std::optional<std::string> Objection(const Registers& registers, bool preview);

  Pass(const Scene& scene, const Registers& registers, PassStart start);

  const FilmPass& Summary() const { return summary_; }
  bool Done() const { return line_ == settings_.lines; }
  // Appends a line, and the trailer if one is due.
  void Next(Bytes& out);

 private:
  struct Correction {
    float black, scale;
  };

  std::vector<Correction> UnpackShading(int stream) const;
  void Expose();
  void Reduce();
  void Pack(Bytes& out) const;

  Processing settings_;
  Lamps lamps_;
  bool aligning_;
  FilmPass summary_;
  Sensor sensor_;
  std::array<std::vector<Correction>, 2> corrections_;
  // Empty without a curve.
  std::array<std::vector<std::uint16_t>, kChannels> tones_;
  std::vector<float> levels_;
  std::vector<std::uint16_t> samples_;
  std::uint32_t line_ = 0;
};

}  // namespace sim::film
