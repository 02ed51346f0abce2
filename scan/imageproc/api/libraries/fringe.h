// WxFC and WxMBC, the two further corrections of a film frame through work files.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

namespace fc {

inline constexpr char kBundleName[] = "WxFC.bundle";
inline constexpr char kIdentifier[] = "com.olvex.scan.fc";
inline constexpr char kMbcBundleName[] = "WxMBC.bundle";
inline constexpr char kMbcIdentifier[] = "com.olvex.scan.mbc";

inline constexpr std::int32_t kVersion = 0x100;
inline constexpr std::int32_t kDone = 0, kNoMemory = -1, kFileFailed = -2, kNotBegun = -3, kBadParameter = -5,
                              kCancelled = -8;

}  // namespace fc

struct FCInfo {
  std::int32_t size = sizeof(FCInfo);
  std::int32_t lines = 0, pixels = 0, resolution = 0;
  std::int32_t bits = 8;  // Per sample: 8 or 16.
  std::int32_t mode = 5;
  std::int32_t film = 1;  // 1 or 2.
};
static_assert(sizeof(FCInfo) == 28);

struct MBCInfo {
  std::int32_t size = sizeof(MBCInfo);
  std::int32_t lines = 0, pixels = 0, resolution = 0;
  std::int32_t bits = 16;
  std::int32_t mode = 3;
  std::int32_t xOffset = 0;
  std::int32_t reserved[7]{};
};
static_assert(sizeof(MBCInfo) == 56);

// The callback is given a percentage and answers non-zero to stop.
using FCProgressProc = int (*)(int percent);

// Both files are headerless rows of R, G, B samples in whole bytes; MBC takes 16-bit samples only. The mask, one bit
// per pixel, limits MBC to the picture. Paths are slash-separated.
OLVEX_EXPORT std::int32_t FCVersion();
OLVEX_EXPORT std::int32_t FCBegin(const FCInfo* info, FCProgressProc progress);
OLVEX_EXPORT std::int32_t FCProcess(const char* output, const char* input);
OLVEX_EXPORT std::int32_t FCEnd();

OLVEX_EXPORT std::int32_t MBCVersion();
OLVEX_EXPORT std::int32_t MBCBegin(const MBCInfo* info, FCProgressProc progress);
OLVEX_EXPORT std::int32_t MBCProcess(const char* output, const char* input, const char* mask);
OLVEX_EXPORT std::int32_t MBCEnd();
