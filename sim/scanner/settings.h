// What scan settings mean, which ones a scanner accepts, and their form in the extended parameter block.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "sim/scanner/api/scanner.h"

namespace sim {

inline constexpr std::size_t kParameterBlockBytes = 64;

bool UsesFeeder(Unit unit);
bool UsesFilm(Unit unit);

// The unit that a code on the wire selects; nothing when the scanner lacks it.
std::optional<Unit> UnitOfCode(const ScannerConfig& config, std::uint8_t code);
Extent AreaOf(const ScannerConfig& config, Unit unit);

bool IsColor(const ScanSettings& settings);

// Tone tables by channel: red, green, blue, and the one for monochrome scans.
using ToneTables = std::array<std::array<std::uint8_t, 256>, 4>;
inline constexpr std::size_t kMonochromeTable = 3;
ToneTables IdentityTables();
// The index of the table that the channel letter of a download names.
std::optional<std::size_t> ToneTableOf(char channel);
// Whether the gamma mode puts the downloaded tables to use.
bool UsesToneTables(const ScanSettings& settings);
// With the zoom taken into account.
std::uint32_t DpiX(const ScanSettings& settings);
std::uint32_t DpiY(const ScanSettings& settings);
std::size_t LineBytes(const ScanSettings& settings);

bool IsColorMode(std::uint8_t code);
bool IsDepth(std::uint8_t bits);
bool HasResolution(const ScannerConfig& config, std::uint32_t dpi);
bool AreaFits(const ScannerConfig& config, const ScanSettings& settings);
bool CanScan(const ScannerConfig& config, const ScanSettings& settings);

// Nothing when the scanner cannot scan what the block asks for.
std::optional<ScanSettings> ParseParameterBlock(const ScannerConfig& config, std::span<const std::uint8_t> block);
Bytes ParameterBlock(const ScanSettings& settings);

}  // namespace sim
