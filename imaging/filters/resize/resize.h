#pragma once

#include <array>
#include <optional>
#include <vector>

#include "imaging/filters/common/band_writer.h"
#include "imaging/filters/resize/resampler.h"

namespace imgflt {

// Changes the size of an image, in one call or band by band, with the same result.
class Resize final : public vResize, private CBase {
 public:
  Resize(const tagIMAGE_SETTING& setting, std::uint8_t method);

  std::int32_t Zoom(tagIMAGE_INFO* in, tagIMAGE_INFO* out) override;
  std::int64_t GetSendInLine(std::int64_t wanted) override;

 private:
  // Input lines at the end of a band that wait for the next, because the lines made from them look further down.
  static constexpr std::int64_t kLookAhead = 2;
  static constexpr std::int64_t kSavedLines = 2 * kLookAhead;

  std::int32_t Prepare(const tagIMAGE_INFO& in);
  std::int32_t ZoomImage(const tagIMAGE_INFO& in, tagIMAGE_INFO& out);
  std::int32_t ZoomBand(const tagIMAGE_INFO& in, tagIMAGE_INFO& out);
  void MakeLine(std::int64_t line, const tagIMAGE_INFO& in, std::int64_t bandStart, std::uint8_t* out);
  void DescribeOutput(tagIMAGE_INFO& out) const;

  std::uint8_t method_;

  // From the first band on.
  std::optional<Axis> vertical_;
  std::optional<Resampler> resampler_;
  tagIMAGE_INFO firstBand_{};
  std::size_t inLineBytes_ = 0;
  std::size_t outLineBytes_ = 0;

  std::array<std::vector<std::uint8_t>, kSavedLines> savedLines_;  // The last input lines, by line number modulo 4.
  HeldLines outputStore_;
  std::int64_t inputReceived_ = 0;
  std::int64_t outputDone_ = 0;
};

}  // namespace imgflt
