/*
 * Turns a wanted stretch of the scan line into one that meets the width rules of the extended or
 * the standard commands. Both fitting functions give an empty span when the wanted one starts at
 * or past the limit, and otherwise widen, shift or narrow it. LeadingExcess then compares the
 * wanted and the fitted span to tell how many pixels to drop from each line.
 */
#include "scan/driver/protocol/line_span.h"

#include <algorithm>

namespace PMDD {
namespace {

std::int64_t RoundDown(std::int64_t value, std::int64_t unit) { return value / unit * unit; }
std::int64_t RoundUp(std::int64_t value, std::int64_t unit) { return RoundDown(value + unit - 1, unit); }

LineSpan Clip(LineSpan span, std::int64_t limit) { return {span.left, std::min(span.width, limit - span.left)}; }

// A mirrored line starts at its right edge, so that edge stays and the left one moves.
LineSpan FitMirroredBytes(LineSpan wanted, std::int64_t limit) {
  const LineSpan clipped = Clip(wanted, limit);
  // With right edge 13 and width 10, rounding up gives 16, which would start left of 0, so the
  // width drops to 8 and the span becomes {5, 8}.
  std::int64_t width = RoundUp(clipped.width, 8);
  if (width > clipped.Right()) width = RoundDown(clipped.width, 8);
  return {clipped.Right() - width, width};
}

}  // namespace

LineSpan PreScanParamProcess(LineSpan wanted, std::int64_t unit, std::int64_t limit) {
  const std::int64_t width = RoundUp(wanted.width, unit);
  const std::int64_t excess = width - wanted.width;
  if (excess == 0 || wanted.left + width <= limit) return {wanted.left, width};
  // Shifting by the excess keeps the wanted right edge: {90, 13} with unit 8 and limit 105 becomes
  // {87, 16}.
  if (wanted.left >= excess) return {wanted.left - excess, width};
  if (width <= limit) return {0, width};
  return {wanted.left, RoundDown(wanted.width, unit)};
}

LineSpan FitExtendedSpan(LineSpan wanted, std::int64_t limit, PixelFormat format, bool mirror,
                         std::uint32_t alignmentBytes) {
  if (wanted.left >= limit) return {};
  // Zero when no alignment is asked for or when it is smaller than one sample, so it is tested
  // before align(), which would divide by it.
  const std::int64_t unit = alignmentBytes * 8 / format.bits;
  const auto align = [&] { return PreScanParamProcess(wanted, unit, limit * 8 / format.bits); };
  if (format.IsLineArt()) {
    if (mirror) return FitMirroredBytes(wanted, limit);
    return unit > 0 ? align() : PreScanParamProcess(wanted, 8, limit);
  }

  LineSpan span = wanted;
  if (mirror) {
    span.left = std::min(wanted.left, limit - wanted.width);
  } else {
    span = unit > 0 ? align() : Clip(wanted, limit);
  }
  // Lines travel in an even number of bytes.
  if (span.width * format.BytesPerUnit() % 2 != 0) span.width += span.Right() < limit ? 1 : -1;
  return span;
}

LineSpan FitStandardSpan(LineSpan wanted, std::int64_t limit, PixelFormat format, bool mirror) {
  if (wanted.left >= limit) return {};
  if (mirror) return FitMirroredBytes(wanted, limit);
  const std::int64_t width = RoundUp(wanted.width, 8);
  if (wanted.left + width <= limit) return {wanted.left, width};
  // Line art moves left to end at the limit, while other formats lose pixels: {90, 9} with limit
  // 100 gives {84, 16} here and {90, 8} below.
  if (format.IsLineArt() && width <= limit) return {limit - width, width};
  return {wanted.left, RoundDown(limit - wanted.left, 8)};
}

std::uint32_t LeadingExcess(LineSpan wanted, LineSpan scanned, bool mirroredByScanner) {
  // The difference can be negative when the span was narrowed, and without the floor of 0 the cast
  // would make it a huge count.
  const std::int64_t excess = mirroredByScanner ? scanned.Right() - wanted.Right() : wanted.left - scanned.left;
  return static_cast<std::uint32_t>(std::max<std::int64_t>(excess, 0));
}

}  // namespace PMDD
