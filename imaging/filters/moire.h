#pragma once

#include <optional>
#include <vector>

#include "imaging/filters/focus/focus.h"
#include "imaging/filters/resize/resize.h"

namespace imgflt {

// Descreening: smooths the halftone screen away, then brings the image to its output size. Either stage is left out
// when it has nothing to do.
class UMOIRE final : public vUMOIRE, private CBase {
 public:
  // The limits are the resolution and the highest at which descreening works.
  UMOIRE(const tagIMAGE_SETTING& setting, const tagFILTER_SETTING& filter, std::uint8_t mode, std::int64_t firstLimit,
         std::int64_t secondLimit);

  std::int32_t RemoveMoire(tagIMAGE_INFO* in, tagIMAGE_INFO* out) override;
  std::int64_t GetSendInLine(std::int64_t wanted) override;

 private:
  std::int32_t RunStages(tagIMAGE_INFO& in, tagIMAGE_INFO& out);

  std::int32_t state_ = kDone;  // A fault found at construction, which every band then reports.
  std::optional<Focus> focus_;
  std::optional<Resize> resize_;
  std::int64_t focusOutLines_ = 0;  // What the scaling stage last asked of the smoothing stage.
  std::vector<std::uint8_t> smoothed_;
};

}  // namespace imgflt
