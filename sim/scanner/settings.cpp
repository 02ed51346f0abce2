/*
 * Works out what scan settings amount to on a given scanner and converts them to and from the
 * extended parameter block. ParseParameterBlock and ParameterBlock walk the same two lists of
 * member pointers, which keeps their layouts alike. Parsing ends in CanScan, which checks
 * resolution, colour mode, depth and area against the configuration. The functions share no
 * changing state, but those that look up an area rely on a unit the scanner has, as UnitOfCode
 * returns it.
 */
#include "sim/scanner/settings.h"

#include <array>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "sim/scanner/protocol.h"

namespace sim {
namespace {

using namespace protocol;
using S = ScanSettings;

// The codes on the wire follow from the position, 0 to 6, so a new one belongs at the end.
enum UnitCode : std::uint8_t {
  kGlassCode,
  kOptionCode,  // the feeder or the film unit, whichever is connected
  kDuplexCode,
  kInfraredCode,
  kVisibleCode,
  kSecondAreaCode,
  kFineInfraredCode,
};

// The parameter block: these numbers, colour mode, depth and unit, these bytes, a gap of two, and the quiet mode.
constexpr std::array kBlockNumbers{&S::resolutionX, &S::resolutionY, &S::left, &S::top, &S::width, &S::height};
// The order of both lists is the order on the wire. The numbers fill bytes 0 to 23, with the
// height at 20; colour mode, depth and unit are 24 to 26, these bytes 27 to 38, and the quiet mode
// is at 41.
constexpr std::array kBlockBytes{&S::speed,           &S::linesPerBlock, &S::gammaMode,    &S::brightness,
                                 &S::colorCorrection, &S::halftone,      &S::threshold,    &S::segmentation,
                                 &S::sharpness,       &S::mirror,        &S::negativeFilm, &S::lampMode};

// Does not undo UnitOfCode in full: the film unit chosen as kVisibleCode goes back as kOptionCode,
// and kFineInfraredCode as kInfraredCode.
UnitCode CodeOf(Unit unit) {
  switch (unit) {
    case Unit::kGlass: return kGlassCode;
    case Unit::kDuplexFeeder: return kDuplexCode;
    case Unit::kFilmInfrared: return kInfraredCode;
    case Unit::kSecondFilmArea: return kSecondAreaCode;
    default: return kOptionCode;
  }
}

}  // namespace

bool UsesFeeder(Unit unit) { return unit == Unit::kFeeder || unit == Unit::kDuplexFeeder; }
bool UsesFilm(Unit unit) { return unit != Unit::kGlass && !UsesFeeder(unit); }

std::optional<Unit> UnitOfCode(const ScannerConfig& config, std::uint8_t code) {
  if (code == kGlassCode) return Unit::kGlass;
  // A feeder takes precedence: when one is configured, the film codes select nothing.
  if (config.feeder) {
    if (code == kOptionCode) return Unit::kFeeder;
    if (code == kDuplexCode && config.feeder->duplex) return Unit::kDuplexFeeder;
  } else if (config.filmUnit) {
    if (code == kOptionCode || code == kVisibleCode) return Unit::kFilm;
    if ((code == kInfraredCode || code == kFineInfraredCode) && config.filmUnit->infrared) return Unit::kFilmInfrared;
    if (code == kSecondAreaCode && config.filmUnit->secondArea) return Unit::kSecondFilmArea;
  }
  return std::nullopt;
}

Extent AreaOf(const ScannerConfig& config, Unit unit) {
  if (unit == Unit::kGlass) return config.glass;
  // The feeder and film unit are optional and read unchecked, so the unit must be one the
  // configuration has.
  if (UsesFeeder(unit)) return config.feeder->area;
  return unit == Unit::kSecondFilmArea ? *config.filmUnit->secondArea : config.filmUnit->area;
}

bool IsColor(const S& settings) { return settings.colorMode == kRgb || settings.colorMode == kBgr; }

ToneTables IdentityTables() {
  ToneTables tables;
  for (auto& table : tables) {
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  }
  return tables;
}

std::optional<std::size_t> ToneTableOf(char channel) {
  // The position in the string is the table index, so M gives 3, the same as kMonochromeTable.
  // Lower case letters find nothing.
  const std::size_t index = std::string_view("RGBM").find(channel);
  return index == std::string_view::npos ? std::nullopt : std::optional(index);
}

// Modes 3 and 4 are the two that the host follows with tables of its own.
bool UsesToneTables(const S& settings) { return settings.gammaMode == 3 || settings.gammaMode == 4; }
// The product is formed in 64 bits so that it cannot overflow, and the division rounds down: 75
// dpi at 50 percent is 37.
std::uint32_t DpiX(const S& settings) { return std::uint64_t{settings.resolutionX} * settings.zoomX / 100; }
std::uint32_t DpiY(const S& settings) { return std::uint64_t{settings.resolutionY} * settings.zoomY / 100; }

std::size_t LineBytes(const S& settings) {
  // Eight pixels share a byte. A remainder would be cut off, which is why CanScan wants a width
  // divisible by 8 at this depth.
  if (settings.depth == 1) return settings.width / 8;
  // Depths above 8 take two bytes a sample: 100 colour pixels at 12 bits are 100 * 3 * 2 = 600
  // bytes.
  return std::size_t{settings.width} * (IsColor(settings) ? 3 : 1) * (settings.depth > 8 ? 2 : 1);
}

bool IsColorMode(std::uint8_t code) {
  return code == kGray || code == kRedOnly || code == kGreenOnly || code == kBlueOnly || code == kRgb || code == kBgr;
}

bool IsDepth(std::uint8_t bits) { return bits == 1 || bits == 8 || bits == 12 || bits == 14 || bits == 16; }

bool HasResolution(const ScannerConfig& config, std::uint32_t dpi) {
  // The test against 0 matters when the configured minimum is 0 itself.
  return dpi > 0 && dpi >= config.minResolution && dpi <= config.maxResolution;
}

bool AreaFits(const ScannerConfig& config, const S& settings) {
  // 64-bit parameters keep start + length from wrapping round to a small sum that would fit.
  // Limits are in units of the base resolution: 2550 at base 300 is 5100 pixels at 600 dpi, so a
  // start of 5000 leaves room for 100.
  const auto fits = [&](std::uint64_t start, std::uint64_t length, std::uint64_t limit, std::uint32_t dpi) {
    return length > 0 && start + length <= limit * dpi / config.baseResolution;
  };
  const Extent area = AreaOf(config, settings.unit);
  return settings.width <= config.maxLinePixels && fits(settings.left, settings.width, area.width, DpiX(settings)) &&
         fits(settings.top, settings.height, area.height, DpiY(settings));
}

bool CanScan(const ScannerConfig& config, const S& settings) {
  // One-bit scans must also be monochrome and fill whole bytes: a width of 24 passes, 20 does not.
  return HasResolution(config, settings.resolutionX) && HasResolution(config, settings.resolutionY) &&
         IsColorMode(settings.colorMode) && IsDepth(settings.depth) && AreaFits(config, settings) &&
         (settings.depth != 1 || (!IsColor(settings) && settings.width % 8 == 0));
}

std::optional<S> ParseParameterBlock(const ScannerConfig& config, std::span<const std::uint8_t> block) {
  platform::ByteReader in(block, std::endian::little);
  // The block carries no zoom, so those fields keep their defaults.
  S settings;
  for (const auto field : kBlockNumbers) settings.*field = in.U32();
  settings.colorMode = in.U8();
  settings.depth = in.U8();
  const auto unit = UnitOfCode(config, in.U8());
  for (const auto field : kBlockBytes) settings.*field = in.U8();
  in.Skip(2);
  settings.quietMode = in.U8();

  // Judged only after the whole block is read, since an early return would gain nothing and the
  // unit is needed by CanScan.
  if (!unit || (settings.quietMode != 0 && !config.quietMode)) return std::nullopt;
  settings.unit = *unit;
  return CanScan(config, settings) ? std::optional(settings) : std::nullopt;
}

Bytes ParameterBlock(const S& settings) {
  platform::ByteWriter out(std::endian::little);
  for (const auto field : kBlockNumbers) out.U32(settings.*field);
  out.U8(settings.colorMode).U8(settings.depth).U8(CodeOf(settings.unit));
  for (const auto field : kBlockBytes) out.U8(settings.*field);
  out.Fill(2).U8(settings.quietMode);
  Bytes block = out.Take();
  // The fields end after 42 bytes; zeros fill the block up to 64.
  block.resize(kParameterBlockBytes);
  return block;
}

}  // namespace sim
