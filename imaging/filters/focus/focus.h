#pragma once

#include <optional>
#include <variant>

#include "imaging/filters/common/band_writer.h"
#include "imaging/filters/common/line_window.h"
#include "imaging/filters/focus/bilateral.h"
#include "imaging/filters/focus/smoothing.h"
#include "imaging/filters/focus/unsharp_mask.h"

namespace imgflt {

// Sharpens or smooths an image. The engines filter one line; Focus carries their window from band to band, and holds
// the lines that come out before they are wanted. The output runs GetMarginLines() behind the input.
class Focus final : public vFocus, private CBase {
 public:
  Focus(const tagIMAGE_SETTING& setting, const tagFILTER_SETTING& filter, std::uint8_t mode);

  std::int32_t FocusFilter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) override;
  std::int64_t GetSendInLine(std::int64_t wanted) override;
  std::int32_t ReviseUSM(const tagREVISE_PARMS* revise) override;
  std::int32_t MakeClippingTable(const std::uint8_t* curves, std::uint32_t numerator, std::uint32_t denominator,
                                 std::uint32_t threshold) override;
  std::int32_t MakeLimitParam(const std::uint32_t* points, std::uint32_t value) override;

  std::int64_t GetMarginLines() const { return MarginLines(filterSize_); }
  // The fewest lines that a first band may have, unless it is the whole image.
  std::int64_t GetMinInLines() const { return 2 * GetMarginLines() + 1; }

 private:
  using Engine = std::variant<CUnsharpMask, CSmoothing, CBilateral>;

  bool TooShortToFilter() const { return inLines < 4; }
  bool ParametersValid() const;
  std::int32_t CheckBand(const tagIMAGE_INFO& in) const;
  Engine MakeEngine() const;
  void CopyBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out);
  void FilterBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out);

  std::uint8_t mode_;
  std::uint32_t amount_;
  std::uint32_t filterSize_;
  std::uint64_t threshold_;  // In the image's sample units.
  CUnsharpMask::Tuning tuning_;

  std::optional<LineWindow> window_;  // From the first band on.
  std::optional<Engine> engine_;      // Made when a band needs it, and again after a change of tuning.
  HeldLines carry_;
  std::int64_t linesIn_ = 0;
};

}  // namespace imgflt
