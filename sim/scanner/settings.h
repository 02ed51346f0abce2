// What scan settings mean, which ones a scanner accepts, and their form in the extended parameter block.
#pragma once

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
