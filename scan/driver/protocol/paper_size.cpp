/*
 * Maps the scanner's size sensor bits to entries of a fixed table of paper sizes and converts
 * those to pixels. The position of the highest set bit is the table index, and DetectedSize falls
 * back to the caller's maximum when no entry matches.
 */
#include "scan/driver/protocol/paper_size.h"

#include <bit>

namespace PMDD {
namespace {

// SensedPaper indexes this table by code, so each entry must stay at the position that its code
// names.
constexpr PaperSize kPaperSizes[] = {
    {0, 11693, 16535},  // A3
    {1, 11000, 17000},  // tabloid
    {2, 10118, 14331},  // JIS B4
    {3, 8500, 14000},   // legal
    {4, 8268, 11693},   // A4
    {5, 11693, 8268},   // A4 across
    {6, 8500, 11000},   // letter
    {7, 11000, 8500},   // letter across
    {8, 7165, 10118},   // JIS B5
    {9, 10118, 7165},   // JIS B5 across
    {10, 5827, 8268},   // A5
    {11, 8268, 5827},   // A5 across
    {12, 7250, 10500},  // executive
    {13, 10500, 7250},  // executive across
};

}  // namespace

DETECTED_PAPER_SIZE PaperSize::InPixels(std::uint32_t resolution) const {
  const auto pixels = [&](std::uint64_t mils) { return static_cast<std::uint32_t>(mils * resolution / 1000); };
  return {code, pixels(width), pixels(height)};
}

std::optional<PaperSize> SensedPaper(SizeSensors sensors) {
  // Counts from the top bit: 0x0800 gives 4, which is A4. No bits give 16, past the table, and of
  // several bits the highest wins.
  const std::size_t code = std::countl_zero(sensors);
  return code < std::size(kPaperSizes) ? std::optional(kPaperSizes[code]) : std::nullopt;
}

DETECTED_PAPER_SIZE DetectedSize(SizeSensors sensors, std::uint32_t resolution, Area maximum) {
  const auto paper = SensedPaper(sensors);
  return paper ? paper->InPixels(resolution) : DETECTED_PAPER_SIZE{kPaperCodeUnknown, maximum.width, maximum.height};
}

std::optional<PaperSize> ShorterPaper(const PaperSize& paper) {
  // The first match in table order is taken: A3 yields A4 across, and legal yields letter.
  for (const PaperSize& other : kPaperSizes) {
    if (other.width == paper.width && other.height < paper.height) return other;
  }
  return std::nullopt;
}

// Tests for sizes 5, 7, 9, 12 and 13, and unlike SensedPaper accepts any of their bits, not just
// the highest.
bool IsOCRPaper(SizeSensors sensors) { return sensors & 0x054C; }

}  // namespace PMDD
