/*
 * Puts page images through a tone curve and then a small symmetric blur, band by band.
 * Construction turns the loaded parameters into a 256-entry tone table, a margin and blur weights,
 * and records a status that Filter hands back at once if it is not kDone. Before each band the
 * caller learns from GetSendInLine how many input lines to supply; Filter then checks the two
 * bands and computes the output. The window and the line counters live on between bands, so one
 * object serves one image, from top to bottom.
 */
#include "imaging/filters/document/tone_filter.h"

#include <algorithm>
#include <cmath>

namespace imgflt {
namespace {

// The two rule sets differ in whether 24-bit images are taken and in which code reports each kind
// of fault, so callers of the one cannot expect the codes of the other.
constexpr ToneFilter::Rules kGrayRules{
    .servesColor = false, .badParameter = kBadParameter, .badImageFormat = kBadFormat, .badBandFormat = kBadFormat};
constexpr ToneFilter::Rules kEnhanceRules{
    .servesColor = true, .badParameter = kBadSize, .badImageFormat = kBadParameter, .badBandFormat = kBadSize};

// For each strength from 1 on, the weights of the 5 x 5 window's tap groups in units of 1/1024.
constexpr Weights kStrengths[] = {
    {1024, 0, 0, 0, 0, 0},      // 1
    {1016, 2, 0, 0, 0, 0},      // 2
    {1008, 4, 0, 0, 0, 0},      // 3
    {992, 8, 0, 0, 0, 0},       // 4
    {928, 24, 0, 0, 0, 0},      // 5
    {864, 32, 8, 0, 0, 0},      // 6
    {768, 54, 10, 0, 0, 0},     // 7
    {656, 80, 12, 0, 0, 0},     // 8
    {576, 96, 16, 0, 0, 0},     // 9
    {512, 104, 24, 0, 0, 0},    // 10
    {448, 112, 32, 0, 0, 0},    // 11
    {384, 120, 40, 0, 0, 0},    // 12
    {336, 124, 48, 0, 0, 0},    // 13
    {304, 128, 52, 0, 0, 0},    // 14
    {272, 128, 56, 4, 0, 0},    // 15
    {240, 128, 56, 12, 0, 0},   // 16
    {224, 128, 56, 16, 0, 0},   // 17
    {200, 120, 60, 18, 4, 0},   // 18
    {176, 114, 62, 20, 8, 0},   // 19
    {160, 108, 62, 22, 12, 0},  // 20
    {144, 100, 64, 24, 16, 0},  // 21
    {136, 92, 64, 26, 20, 0},   // 22
    {120, 88, 60, 28, 22, 6},   // 23
    {112, 84, 58, 28, 24, 10},  // 24
    {104, 80, 56, 30, 24, 16},  // 25
    {96, 76, 56, 30, 26, 18},   // 26
    {88, 74, 54, 30, 28, 20},   // 27
    {84, 70, 53, 32, 28, 24},   // 28
    {80, 66, 50, 32, 30, 28},   // 29
    {76, 64, 50, 33, 30, 30},   // 30
    {72, 60, 48, 34, 32, 32},   // 31
    {68, 56, 46, 34, 34, 35},   // 32
    {64, 56, 44, 36, 34, 36},   // 33
    {60, 52, 44, 37, 36, 36},   // 34
    {56, 52, 44, 38, 36, 36},   // 35
    {48, 48, 40, 42, 38, 38},   // 36
    {44, 44, 40, 43, 40, 38},   // 37
    {40, 42, 36, 44, 42, 40},   // 38
    {36, 40, 32, 46, 43, 43},   // 39
    {32, 38, 30, 46, 44, 46},   // 40
};
// From this strength on, the table gives weight to taps two pixels from the centre, so the window
// needs a margin of 2.
constexpr int kFirstWideStrength = 15;

// Tone and Configure rely on these bounds: the knees must be in rising order, and the strength
// picks a row of kStrengths.
bool Usable(const tagDDEFILTERPARAM& p) {
  return 0 <= p.lowIn && p.lowIn < p.highIn && p.highIn <= 255 && 0 <= p.lowOut && p.lowOut < p.highOut &&
         p.highOut <= 255 && p.gamma >= 0 && p.strength >= 1 && p.strength <= std::ssize(kStrengths);
}

// Straight up to the low knee, a power curve to the high knee, straight again to white.
int Tone(const tagDDEFILTERPARAM& p, int level) {
  // A run of 0 occurs when the low knee is at 0, where only level 0 is affected, or when gamma is
  // 0, where the exponent becomes 0 and the curve jumps to highOut.
  const auto slope = [](double rise, double run) { return run == 0 ? 0 : rise / run; };
  if (level <= p.lowIn) return static_cast<int>(level * slope(p.lowOut, p.lowIn));
  if (level <= p.highIn) {
    const double linear = (level - p.lowIn) * slope(p.highOut - p.lowOut, p.highIn - p.lowIn) / 255;
    // With knees (50, 20) and (200, 220) and gamma 2, level 125 gives 159.7 + 20, cut to 179.
    // Level 200 would reach 245, so the cap at highOut is what makes the curve meet the upper
    // line.
    return static_cast<int>(std::min<double>(255 * std::pow(linear, slope(1, p.gamma)) + p.lowOut, p.highOut));
  }
  return std::min(static_cast<int>((level - p.highIn) * slope(255 - p.highOut, 255 - p.highIn) + p.highOut), 255);
}

}  // namespace

DDEBin::DDEBin(const tagIMAGE_SETTING& setting, const tagDDEBININFO& info)
    : ToneFilterAs(setting, kGrayRules, CDDE_ParamHDbin().LoadFilterParam(info)) {}

DDEAas::DDEAas(const tagIMAGE_SETTING& setting, const tagDDEAASINFO& info)
    : ToneFilterAs(setting, kGrayRules, CDDE_ParamAAS().LoadFilterParam(info)) {}

DDEEnhance::DDEEnhance(const tagIMAGE_SETTING& setting, const tagTXTENHSINFO& info)
    : ToneFilterAs(setting, kEnhanceRules, CDDE_ParamKemri().LoadFilterParam(info)) {}

ToneFilter::ToneFilter(const tagIMAGE_SETTING& setting, const Rules& rules,
                       const std::optional<tagDDEFILTERPARAM>& parameters)
    : CBase(setting), rules_(rules), status_(Configure(parameters)) {}

std::int32_t ToneFilter::Configure(const std::optional<tagDDEFILTERPARAM>& parameters) {
  if (!KeepsSize()) return rules_.badParameter;
  if (bitsPerPixel != 8 && !(bitsPerPixel == 24 && rules_.servesColor)) return rules_.badImageFormat;
  // Set before the parameters are checked, so GetSendInLine knows the image's length even when
  // they turn out unusable.
  imageLines_ = inLines;
  if (!parameters || !Usable(*parameters)) return rules_.badParameter;

  margin_ = parameters->strength < kFirstWideStrength ? 1 : 2;
  // Strength 1 is no blur at all, and its centre weight would be 1024 * 64 = 65536, one more than
  // 16 bits hold. The weights stay unset and FilterBand copies the line instead.
  if (parameters->strength > 1) {
    weights_ = kStrengths[parameters->strength - 1];
    // Takes the table's 1/1024 units to the 1/65536 that Blur expects.
    for (std::uint16_t& weight : *weights_) weight *= 64;
  }
  for (int level = 0; level < 256; ++level) tones_[level] = Tone(*parameters, level);
  return kDone;
}

// The input runs a margin ahead of the output, until it ends.
std::int64_t ToneFilter::GetSendInLine(std::int64_t wanted) const {
  // For 100 lines, a margin of 2 and bands of 10, the first band needs 12 lines, the following
  // ones 10, and the last only 8.
  return std::max<std::int64_t>(std::min(linesProduced_ + wanted + margin_, imageLines_) - linesConsumed_, 0);
}

std::int32_t ToneFilter::Filter(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out) {
  if (status_ != kDone) return status_;
  return platform::ExportGuard(kNoMemory, [&] {
    if (const std::int32_t fault = Prepare(in, out)) return fault;
    FilterBand(in, out);
    return kDone;
  });
}

// Checks a pair of bands, and makes the window for the first.
std::int32_t ToneFilter::Prepare(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out) {
  if (rules_.servesColor && in.bitsPerPixel != 8 && in.bitsPerPixel != 24) return rules_.badBandFormat;
  const PixelFormat format = FormatOf(rules_.servesColor ? in.bitsPerPixel : 8);
  if (!format.Fits(out.width, out.bytesPerLine)) return rules_.badBandFormat;

  // An input band without lines is not examined, since at the foot of the image there may be
  // nothing left to send.
  if (in.lines > 0 && (in.bytesPerLine > inBytesPerLine || !format.Fits(out.width, in.bytesPerLine))) {
    return rules_.badParameter;
  }
  // More lines than GetSendInLine asks for are refused; fewer are accepted, and FilterBand repeats
  // the last one to make up the margin.
  if (out.lines < 0 || in.lines > GetSendInLine(out.lines)) return rules_.badParameter;
  if (window_) {
    return format == window_->Format() && std::cmp_equal(out.width, window_->Width()) ? kDone : rules_.badParameter;
  }
  // The first band must bring a line, because until one has been pushed there is nothing to
  // repeat.
  if (in.lines < 1) return rules_.badParameter;
  // This size is also the length of PushToned's loop, so it must equal the window's line.
  toned_.resize(out.width * format.PixelBytes());
  window_.emplace(out.width, format, margin_);
  return kDone;
}

void ToneFilter::FilterBand(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out) {
  std::int64_t taken = 0;
  for (std::int64_t line = 0; line < out.lines; ++line, ++linesProduced_) {
    while (window_->LinesPushed() <= linesProduced_ + margin_) {
      taken < in.lines ? PushToned(LineOf(in, taken++)) : window_->PushLastAgain();
    }
    if (weights_) {
      Blur(*window_, *weights_, LineOf(out, line));
    } else {
      std::copy_n(window_->Line<std::uint8_t>(0), window_->LineBytes(), LineOf(out, line));
    }
  }
  while (taken < in.lines) PushToned(LineOf(in, taken++));  // A first band of which no output was wanted.
  // Repeated lines are left out, as this counts only what the caller has sent.
  linesConsumed_ += taken;
}

void ToneFilter::PushToned(const std::uint8_t* line) {
  // Toning comes before the blur, so the window holds toned samples and the mean is taken over
  // those. Colour channels all share the one table.
  std::transform(line, line + toned_.size(), toned_.begin(), [&](std::uint8_t level) { return tones_[level]; });
  window_->Push(toned_.data());
}

}  // namespace imgflt
