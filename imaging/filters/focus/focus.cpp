/*
 * Runs the line engines over an image that arrives in bands. FocusFilter checks the parameters,
 * then copies a very short image, serves the call from held lines, or filters the band. FilterBand
 * pushes input lines into the window and runs the engine on it whenever it is ready; lines beyond
 * the caller's request wait in `carry_`. Changes of tuning drop the engine but keep the window and
 * the held lines, so they take effect from the next filtered band.
 */
#include "imaging/filters/focus/focus.h"

#include <algorithm>

namespace imgflt {
namespace {

constexpr std::uint32_t kMaxAmount = 800;

}  // namespace

// The threshold is given on the 8-bit scale and shifted up for deeper samples: at 16 bits, 10
// becomes 2560. The clip tables hold it at every level until MakeClippingTable replaces them.
Focus::Focus(const tagIMAGE_SETTING& setting, const tagFILTER_SETTING& filter, std::uint8_t mode)
    : CBase(setting),
      mode_(mode),
      amount_(filter.amount),
      filterSize_(filter.filterSize),
      threshold_(std::uint64_t{filter.threshold} << std::max(BitsPerChannel(bitsPerPixel) - 8, 0)) {
  for (ClipTable& table : tuning_.clipTables) table.fill(threshold_);
}

std::int64_t Focus::GetSendInLine(std::int64_t wanted) {
  if (filterSize_ == 0) return wanted;
  const std::int64_t held = std::ssize(carry_);
  if (held >= wanted) return 0;

  std::int64_t need = wanted;
  if (!TooShortToFilter()) {
    const std::int64_t margin = GetMarginLines();
    // The first band also has to fill the window. With a margin of 2 and one line wanted, it needs
    // max(1, 3) + 2 = 5 lines, which equals GetMinInLines(); later bands need 3, less what is
    // held.
    need = std::max(wanted, margin + 1) + (window_ ? 0 : margin);
  }
  return std::max<std::int64_t>(std::min(need - held, inLines - linesIn_), 0);
}

std::int32_t Focus::FocusFilter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  if (!ParametersValid()) return kBadParameter;
  if (in->lines > 0 && in->bytesPerLine > inBytesPerLine) return kBadParameter;
  if (TooShortToFilter()) {
    CopyBand(*in, *out);
    return kDone;
  }

  if (in->lines <= 0 || std::ssize(carry_) >= out->lines) {
    // The held lines serve the call; the input band does not count as received. A drain may come without a layout
    // of its own, and then the lines go out at the output's stride.
    std::uint32_t stride = in->bytesPerLine;
    // Lines enter `carry_` through FilterBand, which makes the window first, so `window_` exists
    // whenever `carry_` is not empty.
    if (!carry_.empty() && stride < window_->LineBytes()) {
      if (in->lines > 0 || out->bytesPerLine < window_->LineBytes()) return kBadParameter;
      stride = out->bytesPerLine;
    }
    CopyLayout(*in, *out);
    out->bytesPerLine = stride;
    BandWriter{*out, carry_, 0};
    return kDone;
  }

  // Any nonzero result stops the call here, so kDone has to be zero.
  if (const std::int32_t fault = CheckBand(*in)) return fault;
  return platform::ExportGuard(kNoMemory, [&] {
    FilterBand(*in, *out);
    return kDone;
  });
}

// The amount is checked here for the unsharp mask alone; CheckBand checks the bilateral range and
// refuses unknown modes.
bool Focus::ParametersValid() const {
  const std::uint32_t maxSize = mode_ == kBilateral ? kMaxFilterSize : kMaxGaussianSize;
  if (filterSize_ < kMinFilterSize || filterSize_ > maxSize) return false;
  const std::uint32_t maxThreshold = FormatOf(bitsPerPixel).Deep() ? 65535 : 255;
  return mode_ != kUnsharpMask || (amount_ <= kMaxAmount && threshold_ <= maxThreshold);
}

std::int32_t Focus::CheckBand(const tagIMAGE_INFO& in) const {
  // An image shorter than the usual minimum is accepted if its first band holds all of it.
  if (!window_ && in.lines < std::min(GetMinInLines(), inLines)) return kBadSize;
  if (mode_ < kUnsharpMask || mode_ > kBilateral) return kBadParameter;
  if (mode_ == kBilateral && (amount_ < CBilateral::kMinLevel || amount_ > CBilateral::kMaxLevel)) return kBadParameter;

  const PixelFormat format = FormatOf(in.bitsPerPixel);
  if (!format.Known()) return mode_ == kBilateral ? kBadFormat : kNoMemory;  // Those two engines have one code for all.
  if (!format.Fits(in.width, in.bytesPerLine)) return kBadParameter;
  // The window keeps lines from earlier bands, so later bands must match its format and width.
  if (window_ && (format != window_->Format() || std::cmp_not_equal(in.width, window_->Width()))) return kBadParameter;
  return kDone;
}

// Needs `window_` for the format, so FilterBand creates that first. The default case is the
// bilateral mode, as CheckBand has refused the rest.
Focus::Engine Focus::MakeEngine() const {
  switch (mode_) {
    case kUnsharpMask: return CUnsharpMask(filterSize_, amount_, tuning_, window_->Format());
    case kSmoothing: return CSmoothing(filterSize_);
    default: return CBilateral(filterSize_, amount_, threshold_);
  }
}

void Focus::CopyBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
  out.lines = std::max<std::int64_t>(std::min(in.lines, out.lines), 0);
  std::copy_n(in.data, out.lines * in.bytesPerLine, out.data);
  linesIn_ += out.lines;
}

void Focus::FilterBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
  if (!window_) window_.emplace(in.width, FormatOf(in.bitsPerPixel), GetMarginLines());
  if (!engine_) engine_ = MakeEngine();

  CopyLayout(in, out);
  BandWriter writer(out, carry_, window_->LineBytes());
  const auto emit = [&] {
    if (window_->Ready()) std::visit([&](auto& engine) { engine.Run(*window_, writer.NextLine()); }, *engine_);
  };

  for (std::int64_t line = 0; line < in.lines; ++line) {
    window_->Push(LineOf(in, line));
    emit();
  }
  linesIn_ += in.lines;
  // After the image's last line, the bottom lines still lack neighbours below. Repeating the last
  // line once for each margin line brings them to the centre: with 10 lines and a margin of 2,
  // these are the final 2.
  if (linesIn_ < inLines) return;
  for (int line = 0; line < GetMarginLines(); ++line) {
    window_->PushLastAgain();
    emit();
  }
}

std::int32_t Focus::ReviseUSM(const tagREVISE_PARMS* revise) {
  std::ranges::copy(revise->levels[0], tuning_.ramp.begin());
  engine_.reset();
  return kDone;
}

// `curves` must hold 256 bytes for each clip table, one curve after another. The factors of 10000
// cancel out: a threshold of 100 with 15000 over 10000 gives a scale of 150.
std::int32_t Focus::MakeClippingTable(const std::uint8_t* curves, std::uint32_t numerator, std::uint32_t denominator,
                                      std::uint32_t threshold) {
  if (denominator == 0) return kBadParameter;
  const double scale = threshold * (numerator / 10000.0) / (denominator / 10000.0);
  engine_.reset();
  return platform::ExportGuard(kNoMemory, [&] {
    for (ClipTable& table : tuning_.clipTables) {
      table = MakeClipTable(std::span<const std::uint8_t, 256>(curves, 256), scale);
      curves += 256;
      if (!FormatOf(bitsPerPixel).Deep()) continue;
      for (std::uint32_t& entry : table) entry <<= 8;
    }
    return kDone;
  });
}

// Reads entries 0 to 3 and 5, so `points` needs six entries; entry 4 is skipped.
std::int32_t Focus::MakeLimitParam(const std::uint32_t* points, std::uint32_t value) {
  tuning_.limitFactor = LimitFactor({points[0], points[1], points[2], points[3], points[5]}, value);
  engine_.reset();
  return kDone;
}

}  // namespace imgflt
