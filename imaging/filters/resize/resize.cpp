/*
 * Scales an image in one call or in successive bands. The caller asks GetSendInLine how many input
 * lines to bring and passes them to Zoom; Prepare checks them and, on the first band, sets up the
 * scaling, and MakeLine then builds output lines from the input lines that their taps name.
 * Between bands, inputReceived_ and outputDone_ keep the position, savedLines_ keeps the end of
 * the input, and outputStore_ keeps output lines that still wait for delivery.
 */
#include "imaging/filters/resize/resize.h"

#include <algorithm>

namespace imgflt {
namespace {

// The bytes of `width` pixels, or 0 when a line of `bytesPerLine` does not hold them.
std::size_t LineBytes(int bitsPerPixel, std::int64_t width, std::uint32_t bytesPerLine) {
  const PixelFormat format = bitsPerPixel == 1 ? PixelFormat::FromBitsPerPixel(1) : FormatOf(bitsPerPixel);
  return format.Fits(width, bytesPerLine) ? format.RowBytes(static_cast<std::uint64_t>(width)) : 0;
}

}  // namespace

Resize::Resize(const tagIMAGE_SETTING& setting, std::uint8_t method)
    : CBase(setting),
      // A single line or column has nothing to interpolate between.
      method_(std::min({inWidth, inLines, outWidth, outLines}) == 1 ? kNearest : method) {}

std::int64_t Resize::GetSendInLine(std::int64_t wanted) {
  const std::int64_t left = inLines - inputReceived_;
  const std::int64_t held = std::ssize(outputStore_);
  if (left <= 0 || outputDone_ >= outLines || held >= wanted) return 0;
  const bool first = inputReceived_ == 0;
  const bool finishes = outputDone_ + held + wanted - kLookAhead >= outLines;

  if (inLines == outLines) {
    if (first) return std::min(std::max(wanted + kLookAhead, kSavedLines), left);
    return std::min(finishes ? wanted - kLookAhead : wanted - held, left);
  }
  if (!first && finishes) return left;
  // Going from 100 lines to 50, a first request for 10 lines gives 10 * 100 / 50 + 4 = 24, before
  // the extra lines for shrinking.
  std::int64_t need = (wanted - held) * inLines / outLines + (first ? kSavedLines : kLookAhead);
  if (inLines > outLines) need += static_cast<std::int64_t>((1.0f - lineRatio) * 10.0f);
  return std::min(need, left);
}

std::int32_t Resize::Zoom(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  if (std::min({inWidth, inLines, outWidth, outLines}) < 1) return kBadSize;
  // A call without lines only drains what is left. It must follow an accepted band, because
  // ZoomBand dereferences the tables that Prepare builds.
  if (in->lines < 1 && inputReceived_ == 0) return kBadSize;
  return platform::ExportGuard(kNoMemory, [&] {
    if (in->lines > 0) {
      if (const std::int32_t fault = Prepare(*in)) return fault;
    }
    return in->lines == inLines && out->lines == outLines ? ZoomImage(*in, *out) : ZoomBand(*in, *out);
  });
}

// Checks a band, and builds the tables from the first.
std::int32_t Resize::Prepare(const tagIMAGE_INFO& in) {
  if (method_ < kNearest || method_ > kCubicForMoire || in.bytesPerLine > inBytesPerLine) return kBadParameter;
  if (resampler_) {
    const bool same = in.width == firstBand_.width && in.bitsPerPixel == firstBand_.bitsPerPixel;
    return same && in.bytesPerLine >= inLineBytes_ ? kDone : kBadParameter;
  }

  const Method method = method_ == kNearest    ? Method::kNearest
                        : method_ == kBilinear ? Method::kBilinear
                                               : Method::kCubic;
  // Nearest goes by the depth of the band itself, which lets 1 bit through; the interpolating
  // methods go by the depth in the setting.
  const int bits = method == Method::kNearest ? in.bitsPerPixel : bitsPerPixel;
  const PixelFormat format = FormatOf(bits);
  if (!format.Known() && !(bits == 1 && method == Method::kNearest)) return kBadFormat;
  inLineBytes_ = LineBytes(bits, in.width, in.bytesPerLine);
  outLineBytes_ = LineBytes(bits, outWidth, outBytesPerLine);
  if (inLineBytes_ == 0 || outLineBytes_ == 0) return kBadParameter;

  // Set only once every check has passed. resampler_ comes last because its presence marks the
  // preparation as complete for later bands.
  firstBand_ = in;
  vertical_.emplace(method, inLines, outLines, format.Deep());
  resampler_.emplace(method, bits, in.width, outWidth);
  return kDone;
}

std::int32_t Resize::ZoomImage(const tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
  DescribeOutput(out);
  if (method_ >= kCubic && in.bytesPerLine == outBytesPerLine && inLines == outLines) {
    std::copy_n(in.data, inLines * in.bytesPerLine, out.data);
    return kDone;
  }
  for (std::int64_t line = 0; line < outLines; ++line) MakeLine(line, in, 0, LineOf(out, line));
  return kDone;
}

std::int32_t Resize::ZoomBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
  if (vertical_->Stalls() && inLines > 1) return kBadSize;
  const std::int64_t bandStart = inputReceived_;
  inputReceived_ += std::clamp<std::int64_t>(in.lines, 0, inLines - bandStart);
  // Until the input is complete, the last two lines received serve only as look-ahead: after 12
  // lines, only outputs that lie within the first 10 are made.
  const std::int64_t reachable =
      inputReceived_ == inLines ? outLines : vertical_->OutputsWithin(inputReceived_ - kLookAhead);

  DescribeOutput(out);
  BandWriter writer(out, outputStore_, outLineBytes_);
  for (; outputDone_ < reachable; ++outputDone_) MakeLine(outputDone_, in, bandStart, writer.NextLine());

  for (std::int64_t line = std::max(inputReceived_ - kSavedLines, bandStart); line < inputReceived_; ++line) {
    const std::uint8_t* const data = LineOf(in, line - bandStart);
    savedLines_[line % kSavedLines].assign(data, data + inLineBytes_);
  }
  return kDone;
}

// `in` begins at input line `bandStart`; the lines just above it are the saved ones.
void Resize::MakeLine(std::int64_t line, const tagIMAGE_INFO& in, std::int64_t bandStart, std::uint8_t* out) {
  const Taps taps = vertical_->At(line);
  const std::int64_t lastLine = std::min(bandStart + in.lines, inLines) - 1;
  Resampler::Lines lines;
  for (std::int64_t tap = 0; tap < std::ssize(lines); ++tap) {
    const std::int64_t source = std::clamp<std::int64_t>(taps.first + tap, 0, lastLine);
    lines[tap] = source >= bandStart ? LineOf(in, source - bandStart) : savedLines_[source % kSavedLines].data();
  }
  resampler_->Run(lines, taps, out);
}

void Resize::DescribeOutput(tagIMAGE_INFO& out) const {
  CopyLayout({.width = outWidth, .bytesPerLine = outBytesPerLine, .bitsPerPixel = bitsPerPixel}, out);
}

}  // namespace imgflt
