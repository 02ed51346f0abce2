/*
 * Runs a band through smoothing and then scaling, through whichever of the two the constructor set
 * up, or copies it when there is neither. GetSendInLine walks the stages backwards, from the lines
 * wanted to the lines to send in, and leaves in focusOutLines_ the height of the buffer between
 * them. With both stages present it therefore has to run before RemoveMoire.
 */
#include "imaging/filters/moire.h"

#include <algorithm>

namespace imgflt {

UMOIRE::UMOIRE(const tagIMAGE_SETTING& setting, const tagFILTER_SETTING& filter, std::uint8_t mode,
               std::int64_t firstLimit, std::int64_t secondLimit)
    : CBase(setting) {
  if (secondLimit < firstLimit) {
    state_ = kBadSize;
    return;
  }
  if (mode != kSmoothing && mode != kBilateral) {
    state_ = kBadParameter;
    return;
  }
  const PixelFormat format = FormatOf(bitsPerPixel);
  if (!format.Known()) state_ = kBadFormat;

  if (filter.filterSize >= kMinFilterSize) {
    tagFILTER_SETTING smoothing = filter;
    // The threshold is a variance, so it grows with the square of the sample's range. Focus applies the other factor.
    if (format.Deep()) smoothing.threshold *= 256;
    focus_.emplace(setting, smoothing, mode);
  }
  if (!KeepsSize()) resize_.emplace(setting, kCubicForMoire);
}

std::int64_t UMOIRE::GetSendInLine(std::int64_t wanted) {
  focusOutLines_ = resize_ ? resize_->GetSendInLine(wanted) : wanted;
  return focus_ ? focus_->GetSendInLine(focusOutLines_) : focusOutLines_;
}

std::int32_t UMOIRE::RemoveMoire(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  if (state_ != kDone) return state_;
  const std::int32_t result = platform::ExportGuard(kNoMemory, [&] { return RunStages(*in, *out); });
  // From here, kBadSize means the limits, and kStageFailed anything that the stages should never report.
  return result == kBadSize ? kBadParameter : result > kBadParameter ? kStageFailed : result;
}

std::int32_t UMOIRE::RunStages(tagIMAGE_INFO& in, tagIMAGE_INFO& out) {
  if (focus_ && resize_) {
    // The band between the stages has the input's width and stride; smoothed_ is a member, so
    // later bands can reuse its memory.
    smoothed_.resize(focusOutLines_ * in.bytesPerLine);
    tagIMAGE_INFO between{smoothed_.data(), in.width, focusOutLines_, in.bytesPerLine, in.bitsPerPixel};
    if (const std::int32_t fault = focus_->FocusFilter(&in, &between)) return fault;
    return resize_->Zoom(&between, &out);
  }
  if (focus_) return focus_->FocusFilter(&in, &out);
  if (resize_) return resize_->Zoom(&in, &out);

  // On entry out.lines is the room available, so it is tested before the copied count overwrites
  // it. A negative in.lines counts as zero.
  if (in.lines > out.lines || (in.lines > 0 && in.bytesPerLine > inBytesPerLine)) return kBadParameter;
  CopyLayout(in, out);
  out.lines = std::max<std::int64_t>(in.lines, 0);
  std::copy_n(in.data, out.lines * in.bytesPerLine, out.data);
  return kDone;
}

}  // namespace imgflt
