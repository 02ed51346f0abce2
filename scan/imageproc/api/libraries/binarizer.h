// WxDDE, the library that turns a grey document into black and white.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

namespace dde {

inline constexpr char kBundleName[] = "WxDDE.bundle";

inline constexpr std::int32_t kDone = 0, kBadParameter = 1, kNotBound = 2, kNoMemory = 256;

}  // namespace dde

struct DDEBinParm {
  std::uint32_t paramId = 0;
  std::uint32_t resolution = 0;
};

struct DDEBinInDataInfo {
  std::uint32_t inWidth = 0, inHeight = 0, inRowBytes = 0, inBitsPerPixel = 8;
  std::uint32_t outWidth = 0, outHeight = 0, outRowBytes = 0, outBitsPerPixel = 1;
};

OLVEX_EXPORT std::int32_t DDEBinNew(const DDEBinParm* parm, std::int32_t reserved);
// A set bit of `out` is white.
OLVEX_EXPORT std::int32_t DDEBinDo(const std::uint8_t* in, std::uint8_t* out, const DDEBinInDataInfo* info);
OLVEX_EXPORT std::int32_t DDEBinDelete();
