// Colour matching between profiles that are named by their files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/color/api/color.h"
#include "scan/imageproc/api/pix_map.h"

class CColorSync {
 public:
  enum PixelKind : std::int32_t { kGray8 = 0, kRgb24 = 1, kRgb32 = 2, kGray16 = 3, kRgb48 = 4 };

  // An empty name stands for the system's profile. `viaSystem` leads on from the target to that profile.
  bool InitTransform(std::string_view sourceName, std::string_view targetName, bool viaSystem);
  bool IsPreparedColorSync(std::string_view sourceName, std::string_view targetName, bool viaSystem) const;
  void FreeTransform() { world_.reset(); }

  // In place. The first does nothing without a transform, the second nothing for an unknown kind.
  bool TransformBits(PixMapHandle pixMap);
  bool TransformBits(std::uint8_t* image, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                     std::int32_t pixelSize, std::int32_t kind);

  // The profile's path: of several with that name, the last installed.
  static platform::Result<std::string> OpenColorSyncProfile(std::string_view name);
  static bool GetColorSpaces(std::int32_t kind, platform::ColorSpace* space);
  static std::uint32_t GetVersion() { return platform::ColorEngineVersion(); }

  OSErr GetLastError() const { return lastError_; }

 private:
  // Answers whether there was none.
  bool SetLastError(OSErr error);

  std::unique_ptr<platform::ColorWorld> world_;
  OSErr lastError_ = platform::kNoErr;
  std::string sourceName_, targetName_;
  bool viaSystem_ = false;
};
