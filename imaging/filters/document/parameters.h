// The document filters' parameter file. README.md gives its layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "imaging/filters/api/filter_kit.h"
#include "platform/core/api/bytes.h"

namespace imgflt {

struct tagDDEFILTERPARAM {
  std::int16_t lowIn;  // The two knees of the tone curve.
  std::int16_t lowOut;
  std::int16_t highIn;
  std::int16_t highOut;
  double gamma;  // Between the knees.
  std::int16_t strength;
};

struct tagDDECOLORPARAM {
  struct HueRange {
    std::int16_t low;  // In degrees, from the Cr axis towards the Cb axis.
    std::int16_t high;
  };
  using Matrix = std::array<std::array<double, 3>, 3>;

  std::array<HueRange, 8> hueRanges;
  std::array<Matrix, 8> matrices;
  std::array<std::array<std::int16_t, 3>, 2> grayWeights;
  std::int16_t chromaThreshold;
};

// The file in WxDDE.bundle, beside FilterKit; empty when it cannot be read.
platform::Bytes ReadParameterFile();

// There is one reader for each kind of block. Each gives nothing for a set that the file lacks or cuts short, and for
// an `adjustMode` other than 0 and 1.
class CDDE_ParamBase {
 public:
  explicit CDDE_ParamBase(platform::Bytes file = ReadParameterFile()) : file_(std::move(file)) {}

 protected:
  // A reader at the start of the block; one that has overrun when there is no such block.
  platform::ByteReader SeekSection(std::uint32_t id, int block) const;
  std::optional<tagDDEFILTERPARAM> ReadFilterBlock(std::uint32_t id, int block, std::uint32_t strengthKey,
                                                   bool gentlerGamma = false) const;

 private:
  platform::Bytes file_;
};

struct CDDE_ParamKemri : CDDE_ParamBase {
  using CDDE_ParamBase::CDDE_ParamBase;
  std::optional<tagDDEFILTERPARAM> LoadFilterParam(const tagTXTENHSINFO& info) const;
};

struct CDDE_ParamHDbin : CDDE_ParamBase {
  using CDDE_ParamBase::CDDE_ParamBase;
  std::optional<tagDDEFILTERPARAM> LoadFilterParam(const tagDDEBININFO& info) const;
};

struct CDDE_ParamAAS : CDDE_ParamBase {
  using CDDE_ParamBase::CDDE_ParamBase;
  std::optional<tagDDEFILTERPARAM> LoadFilterParam(const tagDDEAASINFO& info) const;
};

struct CDDE_Param : CDDE_ParamBase {
  using CDDE_ParamBase::CDDE_ParamBase;
  std::optional<tagDDECOLORPARAM> Load(std::uint32_t paramId) const;
};

}  // namespace imgflt
