#pragma once

#include <array>
#include <optional>
#include <vector>

#include "imaging/filters/common/blur.h"
#include "imaging/filters/document/parameters.h"

namespace imgflt {

// The engine of three document filters: a tone curve with two knees, then smoothing.
class ToneFilter : private CBase {
 public:
  // The filters differ in the formats that they serve and in their result codes.
  struct Rules {
    bool servesColor;
    std::int32_t badParameter;
    std::int32_t badImageFormat;
    std::int32_t badBandFormat;
  };

  ToneFilter(const tagIMAGE_SETTING& setting, const Rules& rules, const std::optional<tagDDEFILTERPARAM>& parameters);

  std::int32_t Filter(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out);
  std::int64_t GetSendInLine(std::int64_t wanted) const;

 private:
  std::int32_t Configure(const std::optional<tagDDEFILTERPARAM>& parameters);
  std::int32_t Prepare(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out);
  void FilterBand(const tagIMAGE_INFO& in, const tagIMAGE_INFO& out);
  void PushToned(const std::uint8_t* line);

  Rules rules_;
  std::int64_t imageLines_ = 0;  // 0 when the image itself was refused.
  int margin_ = 0;
  std::optional<Weights> weights_;  // None at the strength that does not smooth.
  std::array<std::uint8_t, 256> tones_{};
  std::int32_t status_;

  std::optional<LineWindow> window_;
  std::vector<std::uint8_t> toned_;
  std::int64_t linesConsumed_ = 0;
  std::int64_t linesProduced_ = 0;
};

template <class Interface>
class ToneFilterAs : public Interface {
 public:
  std::int32_t Filter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) override { return engine_.Filter(*in, *out); }
  std::int64_t GetSendInLine(std::int64_t wanted) override { return engine_.GetSendInLine(wanted); }

 protected:
  ToneFilterAs(const tagIMAGE_SETTING& setting, const ToneFilter::Rules& rules,
               const std::optional<tagDDEFILTERPARAM>& parameters)
      : engine_(setting, rules, parameters) {}

 private:
  ToneFilter engine_;
};

struct DDEBin final : ToneFilterAs<vDDEBin> {
  DDEBin(const tagIMAGE_SETTING& setting, const tagDDEBININFO& info);
};

struct DDEAas final : ToneFilterAs<vDDEAas> {
  DDEAas(const tagIMAGE_SETTING& setting, const tagDDEAASINFO& info);
};

struct DDEEnhance final : ToneFilterAs<vDDEEnhance> {
  DDEEnhance(const tagIMAGE_SETTING& setting, const tagTXTENHSINFO& info);
};

}  // namespace imgflt
