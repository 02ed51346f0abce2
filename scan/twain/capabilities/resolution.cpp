// The resolution and scaling capabilities of CTwainCap.
#include <cmath>

#include "scan/core/api/units.h"
#include "scan/twain/capabilities/twain_cap.h"

namespace {

// Percentages, matching the range of 0.5 to 2.0 that ICAP_XSCALING and ICAP_YSCALING offer.
constexpr int kMinZoom = 50, kMaxZoom = 200;

struct Limits {
  double min, max;
};

// For scanners that zoom by themselves: the first zoom at which a resolution in range gives the wanted size.
ScanSize::Side SplitIntoZoom(const ScanSize::Side& in, Limits limits) {
  // Resolution times percent is the quantity to preserve: 300 dpi at 100 % is 30000, and so is 600
  // dpi at 50 %.
  const double target = in.scale * in.resolution;
  ScanSize::Side out{.resolution = in.resolution, .scale = in.scale};
  double bestRemainder = target;
  for (int zoom = kMinZoom; zoom <= kMaxZoom; ++zoom) {
    const double resolution = target / zoom;
    // The truncated resolution is compared, because that is what the scanner gets; with a maximum
    // of 600, 600.9 still passes. If no zoom passes, out keeps the values that came in.
    if (std::trunc(resolution) < limits.min || std::trunc(resolution) > limits.max) continue;
    const double remainder = target - zoom * resolution;
    if (remainder != 0 && remainder > bestRemainder) continue;
    out = {.resolution = TruncateToInt32(resolution), .scale = static_cast<double>(zoom)};
    if (remainder == 0) break;
    bestRemainder = remainder;
  }

  // Rounding down would lose pixels where the next resolution up gives a different size.
  const double effective = out.effectiveResolution = target / out.scale;
  const double above = std::ceil(effective);
  // With a maximum of 300, 168 dpi at 119 % gives the target 19992, zoom 67 and an effective
  // resolution of 298.39. Truncated sizes per 100 differ, 199 for the target and 200 for 299 dpi,
  // so 299 is taken instead of 298. A fraction below a tenth is ignored.
  if (std::trunc(10 * (effective - std::trunc(effective))) > 0 &&
      std::trunc(effective * out.scale / 100) != std::trunc(above * out.scale / 100) &&
      std::trunc(out.scale * above) < limits.max * kMaxZoom)
    out.resolution = TruncateToInt32(above);
  return out;
}

// For scanners that take any resolution.
ScanSize::Side FoldIntoResolution(const ScanSize::Side& in, Limits) {
  // 75 dpi at 55 % becomes 41 dpi at 100 %, with 41.25 kept as the effective resolution.
  const double effective = in.resolution * in.scale / 100;
  return {.resolution = TruncateToInt32(effective), .scale = 100, .effectiveResolution = effective};
}

}  // namespace

void CTwainCap::InitResolutions() {
  Add(ICAP_XNATIVERESOLUTION, Fixed(hardware_.dwOpticalResolutionX))
      .Accepts(kReadOnly)
      .HandledBy(&CTwainCap::DoICapXNativeResolution);
  Add(ICAP_YNATIVERESOLUTION, Fixed(hardware_.dwOpticalResolutionY)).Accepts(kReadOnly);
  for (const TW_UINT16 id : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    Add(id, CRangeFix32(hardware_.dwMinResolution, hardware_.dwMaxResolution, 1, 72))
        .HandledBy(&CTwainCap::DoICapResolution);
  }
  for (const TW_UINT16 id : {ICAP_XSCALING, ICAP_YSCALING})
    Add(id, CRangeFix32(0.5, 2.0, 0.01, 1.0)).HandledBy(&CTwainCap::DoICapScaling);
}

// Film is scanned at the second native resolution in both directions.
Condition CTwainCap::DoICapXNativeResolution(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (IsTransmissive() && (MessageBit(msg) & kReads)) return AnswerReal(cap, Real(ICAP_YNATIVERESOLUTION));
  return DoCapOperation(msg, cap);
}

// The maker's interface may go beyond the ranges: it knows how far the engine can enlarge.
Condition CTwainCap::DoICapResolution(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg != MSG_SET || !IsUserInterface()) return DoCapOperation(msg, cap);
  auto& range = GetContainer<CRangeFix32>(cap.Cap);
  TW_FIX32 value{};
  if (const Condition failed = CRangeFix32::GetValue(cap, value)) return failed;
  // Only the lower end is checked here. GetAppropriateResolution later refuses a product above the
  // maximum times 200, so with a maximum of 600 the interface can get 1200 dpi at 100 %.
  if (twain::ToFloat(value) < range.GetMinValue()) return TWCC_BADVALUE;
  range.SetCurrentValue(value);
  return TWCC_SUCCESS;
}

Condition CTwainCap::DoICapScaling(TW_UINT16 msg, TW_CAPABILITY& cap) {
  if (msg != MSG_SET || !IsUserInterface()) return DoCapOperation(msg, cap);
  // The one-value setter is called by name so that the range's limits do not apply; the product
  // with the resolution is checked in GetAppropriateResolution.
  return GetContainer<CRangeFix32>(cap.Cap).COneValueFix32::CapSet(cap);
}

Condition CTwainCap::GetAppropriateResolution(const ScanSize& in, ScanSize& out) const {
  const auto& range = GetContainer<CRangeFix32>(ICAP_XRESOLUTION);  // Both directions have the same.
  const Limits limits{std::trunc(range.GetMinValue()), std::trunc(range.GetMaxValue())};
  // Both directions are checked before either is split, so out stays untouched on failure.
  for (const ScanSize::Side& side : {in.x, in.y}) {
    const double target = side.scale * side.resolution;
    if (target < limits.min * kMinZoom || target > limits.max * kMaxZoom) return TWCC_BADVALUE;
  }
  const auto split = hardware_.dwCommandType == 2 || hardware_.dwCommandType == 3 ? FoldIntoResolution : SplitIntoZoom;
  out = {split(in.x, limits), split(in.y, limits)};
  return TWCC_SUCCESS;
}

Condition CTwainCap::GetCurrentScanSize(ScanSize& out) const {
  const auto requested = [&](Axis axis) {
    return ScanSize::Side{.resolution = TruncateToInt32(Resolution(axis)), .scale = ScalingPercent(axis)};
  };
  return GetAppropriateResolution({requested(Axis::kX), requested(Axis::kY)}, out);
}
