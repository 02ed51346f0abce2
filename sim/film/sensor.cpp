#include "sim/film/sensor.h"

#include <algorithm>
#include <cmath>

#include "sim/wire/api/device_core.h"

namespace sim::film {
namespace {

// Across the sensor, places are in 1/6400 inch. Along the carriage's way they are in motor steps, as the blue row meets
// them.
constexpr double kUnitsPerInch = 6400, kStepsPerInch = 1600;

struct Mode {
  int pitch;
  int glassStart, filmStart;
  // How many steps an element trails, by its number modulo 4.
  std::array<int, 4> stagger;
};
constexpr Mode kModes[kSensorModes] = {
    {1, 1684, 18932, {4, 24, 0, 20}},
    {2, 842, 9466, {0, 4, 0, 4}},
    {4, 431, 4743, {}},
    {8, 215, 2371, {}},
    {12, 144, 1581, {}},
    {16, 107, 1185, {}},
};
constexpr int kRowLag[kChannels] = {80, 40, 0};
constexpr int kMaskedWidth = 1000, kSensorWidth = 57600;

constexpr double kGlassTop = 1052, kWindowTop = 1300, kFilmTop = 1901;
constexpr float kStrip[kChannels] = {30729.f / 0x8000, 31212.f / 0x8000, 31474.f / 0x8000};
constexpr double kStreakAt = 20000, kStreakWidth = 1600;

constexpr double kHoleAt[] = {-2, 16626}, kHoleWidth = 200, kHoleStep = 630, kHoleLength = 50;
constexpr double kObstacleAt = 8000, kObstacleWidth = 800;
constexpr float kOrangeBase[kChannels] = {1, 1 / 2.f, 1 / 3.f};

constexpr float kChannelSensitivity[kChannels] = {1, 0.95f, 0.9f};

float GainFactor(std::uint8_t code) { return 1.001f / (1 - 0.013905f * static_cast<float>(std::min<int>(code, 63))); }

bool Within(double value, double centre, double size) { return std::abs(value - centre) < size / 2; }

float Shade(const Page& page, double x, double steps, int channel) {
  if (x < 0 || steps < 0) return 1;
  const auto column = static_cast<std::int64_t>(x * page.Dpi() * (1 / kUnitsPerInch));
  const auto row = static_cast<std::int64_t>(steps * page.Dpi() * (1 / kStepsPerInch));
  return page.Sample(column, row, channel) * (1.f / 0xFFFF);
}

}  // namespace

Sensor::Sensor(const Scene& scene, const Registers& registers, std::uint32_t firstElement, std::uint32_t elements)
    : scene_(scene),
      frontEnd_(registers.frontEnd),
      mode_(registers.timing.sensorMode),
      first_(firstElement),
      elements_(elements),
      black_(elements * kChannels) {
  for (std::uint32_t i = 0; i < black_.size(); ++i) {
    const std::uint32_t element = first_ + i / kChannels;
    // Where the even and the odd elements are rows of their own, they have amplifiers of their own too.
    const float row = mode_ <= 1 && element % 2 != 0 ? 40 : 0;
    black_[i] = 16.f * frontEnd_.offsets[i % kChannels] - 1200 + row + 8 * Scatter(~element);
  }

  const Timing& timing = registers.timing;
  const auto forAll = [](std::uint32_t time) { return std::array{time, time, time}; };
  auto colorTimes = timing.colorStarts;
  for (std::uint32_t& time : colorTimes) time = timing.filmLamp - std::min(time, timing.filmLamp);
  if (registers.lamps.main) main_ = MakeLight(0.7f, 0.45f, forAll(timing.mainLamp));
  if (registers.lamps.front) front_ = MakeLight(0.65f, 0.6f, forAll(timing.frontLamp));
  if (registers.lamps.film) film_ = MakeLight(1, 0.5f, colorTimes);
  if (registers.lamps.infrared) infrared_ = MakeLight(1, 0.4f, forAll(timing.line));
}

Sensor::Light Sensor::MakeLight(float strength, float brightestAt,
                                const std::array<std::uint32_t, kChannels>& exposures) const {
  const int pitch = kModes[mode_].pitch;
  Light light{std::vector<float>(black_.size()), std::vector<float>(black_.size())};
  for (int channel = 0; channel < kChannels; ++channel) {
    // Elements that are read as one add up their charge.
    const float peak = strength * kChannelSensitivity[channel] * static_cast<float>(exposures[channel] * pitch) *
                       GainFactor(frontEnd_.gains[channel]);
    for (std::uint32_t i = 0; i < elements_; ++i) {
      const std::uint32_t element = first_ + i, place = element * pitch;
      if (place < kMaskedWidth || place >= kSensorWidth) continue;
      const float offCentre = static_cast<float>(place) / kSensorWidth - brightestAt;
      light.response[i * kChannels + channel] =
          peak * (1 - 0.5f * offCentre * offCentre) * (1 - 0.06f * Scatter(element * kChannels + channel));
    }
  }
  return light;
}

// `shade` gets the place of an element's middle, counted from the sensor's start, the step that it sees, and its
// channel.
template <class Shade>
void Sensor::Look(double step, std::span<float> line, Shade shade) const {
  const Mode& mode = kModes[mode_];
  for (std::uint32_t i = 0; i < elements_; ++i) {
    const std::uint32_t element = first_ + i;
    const double x = (element + 0.5) * mode.pitch - scene_.config.originShift;
    const double y = step - mode.stagger[element % 4];
    for (int channel = 0; channel < kChannels; ++channel) {
      line[i * kChannels + channel] = shade(x, y - kRowLag[channel], channel);
    }
  }
}

void Sensor::LookAtGlass(double step, std::span<float> line) const { LookAtGlass(scene_.glass, step, line); }

void Sensor::LookAtGlass(const Page& page, double step, std::span<float> line) const {
  const double left = kModes[mode_].glassStart * kModes[mode_].pitch;
  Look(step, line, [&](double x, double y, int channel) {
    if (y >= kGlassTop) return Shade(page, x - left, y - kGlassTop, channel);
    return scene_.stripSoiled && Within(x, kStreakAt, kStreakWidth) ? 0.02f : kStrip[channel];
  });
}

float Sensor::HolderTransmittance(double x, double y) const {
  if (y >= kWindowTop)
    return scene_.holder == FilmHolder::kObstructed && Within(x, kObstacleAt, kObstacleWidth) ? 0 : 1;
  const bool atHole = Within(y, kHoleStep, kHoleLength) &&
                      std::ranges::any_of(kHoleAt, [x](double hole) { return Within(x, hole, kHoleWidth); });
  return atHole && scene_.holder != FilmHolder::kWithoutHoles ? 1 : 0;
}

void Sensor::LookThroughHolder(bool infrared, double step, std::span<float> line) const {
  if (scene_.holder == FilmHolder::kMat) return void(std::ranges::fill(line, 0.f));
  constexpr double kMiddle = (kHoleAt[0] + kHoleAt[1]) / 2, kToHole = kHoleAt[1] - kMiddle;
  const double shrink = infrared ? kToHole / (kToHole + scene_.config.infraredSpread) : 1;
  const double left = kModes[mode_].filmStart * kModes[mode_].pitch;
  const Film& film = scene_.film;
  Look(infrared ? step - scene_.config.infraredLag : step, line, [&](double place, double y, int channel) {
    const double x = kMiddle + (place - left - kMiddle) * shrink;
    if (y < kFilmTop) return HolderTransmittance(x, y);
    const float dust = Shade(film.dust, x, y - kFilmTop, channel);
    if (infrared) return dust;
    return dust * Shade(film.picture, x, y - kFilmTop, channel) * (film.orangeBase ? kOrangeBase[channel] : 1);
  });
}

void Sensor::Expose(double step, Lamps lit, std::span<float> line) {
  std::ranges::copy(black_, line.begin());
  const auto add = [&](const Light& light, const std::vector<float>& seen) {
    for (std::size_t i = 0; i < light.response.size(); ++i) line[i] += light.response[i] * seen[i];
  };
  if (lit.main) {
    LookAtGlass(step, main_.seen);
    add(main_, main_.seen);
  }
  if (lit.front) {
    const bool seesTheSame = lit.main && !scene_.glassByFrontLamp;
    if (!seesTheSame) LookAtGlass(scene_.glassByFrontLamp.value_or(scene_.glass), step, front_.seen);
    add(front_, seesTheSame ? main_.seen : front_.seen);
  }
  if (lit.film || lit.infrared) {
    Light& light = lit.film ? film_ : infrared_;
    LookThroughHolder(!lit.film, step, light.seen);
    add(light, light.seen);
  }
  for (float& level : line) level = std::clamp(level, 0.f, 65535.f);
}

}  // namespace sim::film
