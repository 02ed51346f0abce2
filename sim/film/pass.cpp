#include "sim/film/pass.h"

#include <algorithm>
#include <cmath>

namespace sim::film {
namespace {

constexpr std::size_t kTrailerBytes = 8;
constexpr std::uint32_t kLinesBeforeHolderEdge = 100;
constexpr int kToneSteps = 4096;

struct Ratio {
  std::uint32_t pixels, elements;
};

std::optional<Ratio> Reduction(std::uint8_t code) {
  if (code <= 5) return Ratio{1, 1u << code};
  if (code == 0xA) return Ratio{3, 4};
  if (code == 0xB) return Ratio{3, 8};
  return std::nullopt;
}

int Depth(std::uint8_t code) {
  constexpr int kDepths[] = {16, 8, 0, 1};
  return code < std::size(kDepths) ? kDepths[code] : 0;
}

// At the two highest resolutions the sensor is clocked fast up to the window, and the pixel counter misses most of the
// elements that go by. Two events of the timing generator mark that stretch.
std::uint32_t SkippedElements(const Timing& timing) {
  constexpr std::uint32_t kTimeBits = 0x3FFFFF, kNormalClock = 1, kFastClock = 2;
  if (timing.sensorMode > 1) return 0;
  const auto clock = [](std::uint32_t event) { return event >> 28 & 3; };
  const auto begin = std::ranges::find_if(timing.events, [&](std::uint32_t event) {
    return (event & kTimeBits) == (timing.slowClock ? 613 : 400) && clock(event) == kFastClock;
  });
  const auto end = std::find_if(begin, timing.events.end(), [&](auto event) { return clock(event) == kNormalClock; });
  if (end == timing.events.end()) return 0;
  const int time = static_cast<int>(*end & kTimeBits);
  const int clocks = timing.slowClock ? (time * 3 + 9) / 10 - 184 : time / 2 - 200;
  return std::max(clocks, 0) * (timing.sensorMode == 0 ? 6 : 2);
}

FilmPass Summarize(const Registers& registers, PassStart start) {
  const Processing& settings = registers.processing;
  const Ratio ratio = *Reduction(settings.reduction);
  const std::uint32_t elements = settings.endPixel - settings.firstPixel;
  return {.picture = settings.picture,
          .sensorMode = registers.timing.sensorMode,
          .firstElement = settings.firstPixel + SkippedElements(registers.timing),
          .elements = elements,
          .pixels = elements * ratio.pixels / ratio.elements,
          .lines = settings.lines,
          .depth = Depth(settings.depthCode),
          .startStep = start.carriage + (settings.moves ? registers.motion.rampUp + registers.motion.skip : 0),
          .shaded = settings.shaded && !start.preview,
          .dualLight = settings.dualLight,
          .preview = start.preview,
          .mainLamp = registers.lamps.main,
          .frontLamp = registers.lamps.front,
          .filmLamp = registers.lamps.film,
          .infrared = registers.lamps.infrared,
          .offsets = registers.frontEnd.offsets,
          .gains = registers.frontEnd.gains};
}

std::vector<std::uint16_t> Tones(const Processing& settings, int channel, const std::array<std::uint8_t, 256>& table) {
  std::vector<std::uint16_t> tones(kToneSteps);
  for (int i = 0; i < kToneSteps; ++i) {
    const double level = i / (kToneSteps - 1.0) / (1 + settings.boosts[channel] / 2.0);
    const double place = 255 * (settings.curve == 2 ? std::pow(level, 1 / 1.8) : level);
    const int below = std::min(static_cast<int>(place), 254);
    tones[i] = static_cast<std::uint16_t>(std::lerp<double>(table[below], table[below + 1], place - below) * 257 + 0.5);
  }
  return tones;
}

}  // namespace

std::optional<std::string> Pass::Objection(const Registers& registers, bool preview) {
  const Processing& settings = registers.processing;
  if (registers.timing.sensorMode >= kSensorModes) return "no such sensor mode";
  if (registers.timing.line == 0) return "no line time";
  if (settings.endPixel <= settings.firstPixel || settings.lines == 0) return "an empty window";
  if (!Reduction(settings.reduction) || Depth(settings.depthCode) == 0) return "no such pixel format";
  if (Summarize(registers, {}).pixels == 0) return "a window that is reduced to nothing";
  if (settings.linesPerRead == 0) return "no lines per read";
  if (settings.moves && (settings.strideLines == 0 || settings.strideSteps == 0)) return "no step ratio";
  if (settings.moves && registers.motion.backwards) return "a motion block for a move towards home";
  if (settings.shaded && !preview && settings.shadingTable.empty()) return "shading without a table";
  return std::nullopt;
}

Pass::Pass(const Scene& scene, const Registers& registers, PassStart start)
    : settings_(registers.processing),
      lamps_(registers.lamps),
      aligning_(start.aligning && settings_.moves),
      summary_(Summarize(registers, start)),
      sensor_(scene, registers, summary_.firstElement, summary_.elements),
      levels_(summary_.elements * kChannels),
      samples_(summary_.pixels * kChannels) {
  if (summary_.shaded) corrections_[0] = UnpackShading(0);
  if (summary_.shaded && settings_.dualLight) corrections_[1] = UnpackShading(1);
  for (int channel = 0; settings_.curve != 0 && channel < kChannels; ++channel) {
    tones_[channel] = Tones(settings_, channel, registers.toneTables[channel]);
  }
}

std::vector<Pass::Correction> Pass::UnpackShading(int stream) const {
  const ShadingFormat& format = settings_.shading[stream];
  std::vector<Correction> corrections(levels_.size());
  for (std::size_t i = 0; i < corrections.size(); ++i) {
    const std::size_t at = stream * corrections.size() + i, channel = i % kChannels;
    // The host leaves out the padding at the end of the line.
    const int entry = at < settings_.shadingTable.size() ? settings_.shadingTable[at] : 0;
    const int black = ((entry & ((1 << format.blackBits) - 1)) << format.blackReduction) +
                      settings_.blackOffsets[channel][i / kChannels % 2];
    const int white = (entry >> format.blackBits << format.whiteShift) + format.whiteOffsets[channel];
    const float target = 65535.f * format.targets[channel] / 0x8000;
    corrections[i] = {static_cast<float>(black), target / static_cast<float>(std::max(white - black, 1))};
  }
  return corrections;
}

void Pass::Next(Bytes& out) {
  Expose();
  Reduce();
  Pack(out);
  if (++line_ % settings_.linesPerRead == 0 || Done()) out.resize(out.size() + kTrailerBytes);
}

void Pass::Expose() {
  const bool travels = settings_.moves && !aligning_;
  const double step =
      summary_.startStep + (travels ? (line_ + 0.5) * settings_.strideSteps / settings_.strideLines : 0);
  if (summary_.preview) {
    sensor_.LookAtGlass(step, levels_);
    for (float& level : levels_) level *= 65535;
    return;
  }

  const std::uint32_t stream = settings_.dualLight ? line_ % 2 : 0;
  Lamps lit = lamps_;
  if (settings_.dualLight) (stream == 0 ? lit.front : lit.main) = false;
  if (aligning_ && line_ >= kLinesBeforeHolderEdge) lit = {};
  sensor_.Expose(step, lit, levels_);

  const std::vector<Correction>& corrections = corrections_[stream];
  for (std::size_t i = 0; i < corrections.size(); ++i) {
    levels_[i] = std::clamp((levels_[i] - corrections[i].black) * corrections[i].scale, 0.f, 65535.f);
  }
}

void Pass::Reduce() {
  const Ratio ratio = *Reduction(settings_.reduction);
  for (std::uint32_t pixel = 0, from = 0; pixel < summary_.pixels; ++pixel) {
    const std::uint32_t to = (pixel + 1) * ratio.elements / ratio.pixels;
    for (int channel = 0; channel < kChannels; ++channel) {
      float sum = 0;
      for (std::uint32_t element = from; element < to; ++element) sum += levels_[element * kChannels + channel];
      const auto level = static_cast<std::uint32_t>(sum / static_cast<float>(to - from) + 0.5f);
      const auto& tones = tones_[channel];
      samples_[pixel * kChannels + channel] =
          tones.empty() ? static_cast<std::uint16_t>(level) : tones[(level * (kToneSteps - 1) + 0x7FFF) / 0xFFFF];
    }
    from = to;
  }
}

void Pass::Pack(Bytes& out) const {
  const std::size_t start = out.size();
  out.resize(start + (samples_.size() * summary_.depth + 7) / 8);
  const std::span<std::uint8_t> line = std::span(out).subspan(start);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const auto high = static_cast<std::uint8_t>(samples_[i] >> 8);
    if (summary_.depth == 16) {
      line[2 * i] = static_cast<std::uint8_t>(samples_[i]);
      line[2 * i + 1] = high;
    } else if (summary_.depth == 8) {
      line[i] = high;
    } else if (high >= settings_.threshold) {
      line[i / 8] |= 0x80 >> i % 8;
    }
  }
}

}  // namespace sim::film
