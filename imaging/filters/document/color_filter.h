#pragma once

#include <array>
#include <optional>

#include "imaging/filters/common/base.h"
#include "imaging/filters/document/parameters.h"

namespace imgflt {

// Turns a colour document into grey or bilevel, recolouring the selected hues first so that they drop out or stand out.
class DDEColor final : public vDDEColor, private CBase {
 public:
  DDEColor(const tagIMAGE_SETTING& setting, const tagCOLOR_SETTING& color, const CDDE_Param& reader = CDDE_Param());

  std::int32_t Filter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) override;
  std::int64_t GetSendInLine(std::int64_t wanted) override { return wanted; }

 private:
  using Rgb = std::array<int, 3>;

  bool Usable() const;
  const tagDDECOLORPARAM::Matrix* MatrixFor(const Rgb& pixel) const;
  std::uint8_t Gray(const std::uint8_t* pixel) const;

  tagCOLOR_SETTING color_;
  std::uint8_t threshold_;
  std::optional<tagDDECOLORPARAM> parameters_;
};

}  // namespace imgflt
