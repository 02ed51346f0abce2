// Tone tables and colour coefficients.

#include <algorithm>
#include <cmath>

#include "scan/core/api/units.h"
#include "scan/core/scanner/scanner.h"

namespace {

// Passes every entry of every channel through `curve`.
template <typename Curve>
void Remap(GammaStruct& gamma, Curve curve) {
  // Clamping makes results beyond a byte stop at 0 or 255, where the bare cast would wrap them
  // round.
  for (auto& table : gamma.channel)
    for (std::uint8_t& entry : table) entry = static_cast<std::uint8_t>(std::clamp(curve(entry), 0, 255));
}

// Brightness and contrast run from -1000 to 1000; anything beyond counts as not given.
int ToLevels(int setting) { return setting >= -1000 && setting <= 1000 ? setting * 127 / 1000 : 0; }

// Area segmentation is adjusted in optical density, as seen on a screen of this gamma.
constexpr double kDensityGamma = 1.8;
// Stands in for black, since the logarithm of level 0 is infinite.
constexpr double kDarkestLevel = 0.1;

// White, 255, has density 0, and a tenth of it, 25.5, has 1.8. Darker levels have higher
// densities.
double ToDensity(double level) { return -kDensityGamma * std::log10(level / 255); }
double FromDensity(double density) { return 255 * std::pow(10.0, density / -kDensityGamma); }

struct Levels {
  double dark = kDarkestLevel, light = 255;

  template <typename Adjust>
  void AdjustDensity(Adjust adjust, double floor) {
    for (double* level : {&dark, &light}) *level = std::max(FromDensity(adjust(ToDensity(*level))), floor);
  }
  // Draws both ends towards their middle.
  void Narrow(double percent, double floor) {
    const double middle = ToDensity((dark + light) / 2);
    // At 50 percent each end moves half of its distance from the middle.
    AdjustDensity([&](double density) { return density + (density - middle) * percent / -100; }, floor);
  }
};

}  // namespace

// Contrast and brightness form a straight line, and gamma then bends its result. A contrast of 500
// gives a cut of 63, so level 63 maps to 0 and 192 to 255. The cut stays within 127 either way, so
// the divisor is at least 1.
void CScanner::BuildGammaTable(bool identityOnly, int brightness, int contrast, int gamma, GammaStruct* table) {
  *table = GammaStruct::Identity();
  if (identityOnly) return;
  const int cut = ToLevels(contrast), lift = ToLevels(brightness);
  Remap(*table, [&](int level) { return (level - cut) * 255 / (255 - 2 * cut) + lift; });
  if (gamma < 50 || gamma > 300 || gamma == 100) return;
  // A gamma of 200 takes the square root: level 64 becomes 128.
  Remap(*table, [&](int level) { return static_cast<int>(255 * std::pow(level / 255.0, 100.0 / gamma) + 0.5); });
}

void CScanner::BuildCCKGammaTable(const GammaStruct* source, GammaStruct* target) {
  ColorStruct matrix = kIdentityMatrix;
  GetRedCorrectionMatrix(FilmType::kReflective, matrix.data());
  for (std::size_t c = 0; c < 3; ++c) {
    const double diagonal = matrix[4 * c];
    // Entries 0, 4 and 8 are the diagonal. One that is not positive leaves its channel's curve
    // unbent.
    const double exponent = diagonal > 0 ? 1 / diagonal : 1;
    const auto from = source->channel[c];
    for (std::size_t level = 0; level < 256; ++level) {
      const double x = 255 * std::pow(level / 255.0, exponent);
      // The bent level falls between two entries: 10.25 takes entry 10 plus a quarter of the step
      // to entry 11. The cap keeps level 255 inside the table.
      const auto below = static_cast<std::size_t>(x), above = std::min<std::size_t>(below + 1, 255);
      target->channel[c][level] =
          static_cast<std::uint8_t>(0.5 + from[below] + (x - below) * (from[above] - from[below]));
    }
  }
}

void CScanner::BuildAASGammaTable(int brightness, int contrast, GammaStruct* table) {
  *table = GammaStruct::Identity();
  if (brightness == 0 && contrast == 0) return;

  Levels in, out;
  // Brightness 1000 adds 0.3 to the density, which lowers the input's light end from 255 to about
  // 174, so everything above that turns white.
  if (brightness != 0)
    in.AdjustDensity([&](double density) { return density + 0.003 * (0.1 * brightness); }, kDarkestLevel);
  const double percent = std::clamp(0.1 * contrast, -99.0, 99.0);
  // Positive contrast narrows the input range and steepens the line; negative contrast narrows the
  // output range and flattens it.
  if (percent > 0) in.Narrow(percent, kDarkestLevel);
  if (percent < 0) out.Narrow(-percent, 0);

  // The straight line through (in.dark, out.dark) and (in.light, out.light).
  const double ratio = out.light / out.dark;
  if (ratio - 1 == 0) return;
  // The input level at which the line reaches 0; levels up to it become black. The checks around
  // it prevent divisions by zero.
  const double zero = (ratio * in.dark - in.light) / (ratio - 1);
  if (in.light - zero == 0) return;
  const double slope = out.light / (in.light - zero);
  Remap(*table, [&](int level) { return zero >= level ? 0 : TruncateToInt32(0.5 + (level - zero) * slope); });
}

// The copy has no length check, so `matrix` must have room for a full matrix.
void CScanner::GetColorCoefficient(FilmType film, bool identity, double* matrix) {
  const auto& profiles = hardwareInfo_.dProfileMatrix;
  std::ranges::copy(identity || film == FilmType::kMonoNegative ? kIdentityMatrix
                    : film == FilmType::kPositive               ? profiles[1]
                    : film == FilmType::kColorNegative          ? profiles[2]
                                                                : profiles[0],
                    matrix);
}
