// Kemri, a document-enhancement library that looks at a whole page first and then enhances it line by line. No model
// of the suite ships one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/api/export.h"

namespace kemri {

inline constexpr char kBundleName[] = "Kemri.bundle";

struct Settings {
  std::int32_t mode = 0, reserved = 0, color = 0, resolution = 360, flags = 0;
  std::array<std::int32_t, 2> reserved2{};
  std::int32_t inWidth = 0, inLines = 0, outWidth = 0, outLines = 0, reserved3 = 0;
};

// What the sampler learnt of the page.
using Sample = std::array<std::uint8_t, 268>;

}  // namespace kemri

struct Kemri_Parameter {
  std::int32_t mode = 0;
};

struct Kemri_ImageInfo {
  std::uint8_t* data = nullptr;
  std::int32_t width = 0, lines = 0, rowBytes = 0, bitsPerPixel = 0;
};

// All answer 0 for success; `detail` receives the library's own reason for a failure.
OLVEX_EXPORT std::int32_t AutoDocSampNew(const kemri::Settings*, std::int32_t, std::int32_t* detail, void** sampler);
OLVEX_EXPORT std::int32_t AutoDocSampSetResource(void* sampler, const void* resource, std::int32_t* detail);
OLVEX_EXPORT std::int32_t AutoDocSampDo(void* sampler, const std::uint8_t* line, std::int32_t width);
OLVEX_EXPORT std::int32_t AutoDocSampDone(void* sampler, kemri::Sample* result);
OLVEX_EXPORT std::int32_t AutoDocSampDelete(void* sampler);
OLVEX_EXPORT std::int32_t AutoDocEnhNew(const kemri::Settings*, std::int32_t, const kemri::Sample*,
                                        std::int32_t* detail, void** enhancer);
OLVEX_EXPORT std::int32_t AutoDocEnhSetResource(void* enhancer, const void* resource, std::int32_t* detail);
OLVEX_EXPORT std::int32_t AutoDocEnhDo(void* enhancer, const std::uint8_t* source, std::uint8_t* target,
                                       std::int32_t width, std::int32_t x, std::int32_t y, std::int32_t* produced);
OLVEX_EXPORT std::int32_t AutoDocEnhDelete(void* enhancer);
OLVEX_EXPORT std::int32_t AutoDocEnhFlash(void* enhancer, std::uint8_t* target, std::int32_t* detail);
