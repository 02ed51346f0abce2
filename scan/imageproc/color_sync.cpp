/*
 * Matches pixels in place from one named colour profile to another. InitTransform turns the names
 * into profile paths, builds a ColorWorld from them and keeps the names, which IsPreparedColorSync
 * compares so that a caller can tell whether the transform at hand still fits. Both forms of
 * TransformBits then run it. Outcomes pass through SetLastError, which stores the platform's
 * number and turns it into the bool that is returned.
 */
#include "scan/imageproc/api/color_sync.h"

#include <vector>

using platform::ColorSpace;

bool CColorSync::InitTransform(std::string_view sourceName, std::string_view targetName, bool viaSystem) {
  // Dropped before anything can fail, so that after an error no transform for an earlier pair is
  // left to be taken for this one.
  FreeTransform();
  std::vector<std::string> profiles;
  for (const std::string_view name : {sourceName, targetName}) {
    const platform::Result<std::string> profile = OpenColorSyncProfile(name);
    if (!profile) return SetLastError(profile.error);
    profiles.push_back(*profile);
  }
  // The order is that of the conversion: source, target, then the system's profile as a third
  // step.
  if (viaSystem) profiles.push_back(platform::SystemProfile());

  auto world = platform::ColorWorld::Create(profiles);
  if (world) {
    world_ = std::move(*world);
    sourceName_ = sourceName;
    targetName_ = targetName;
    viaSystem_ = viaSystem;
  }
  return SetLastError(world.error);
}

bool CColorSync::IsPreparedColorSync(std::string_view sourceName, std::string_view targetName, bool viaSystem) const {
  return world_ && sourceName == sourceName_ && targetName == targetName_ && viaSystem == viaSystem_;
}

bool CColorSync::TransformBits(PixMapHandle pixMap) {
  if (!world_) return SetLastError(platform::kNoErr);
  if (!pixMap || !*pixMap) return SetLastError(platform::kBadParameter);
  const PixMap& map = **pixMap;
  const int bits = map.pixelSize;
  if (bits != 8 && bits != 24 && bits != 32) return SetLastError(platform::kCannotMatch);
  const PixelKind kind = bits == 8 ? kGray8 : bits == 24 ? kRgb24 : kRgb32;
  return TransformBits(map.baseAddr, map.Width(), map.Height(), map.RowBytes(), bits, kind);
}

bool CColorSync::TransformBits(std::uint8_t* image, std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                               std::int32_t /*pixelSize*/, std::int32_t kind) {
  ColorSpace space{};
  if (!GetColorSpaces(kind, &space)) return SetLastError(platform::kNoErr);
  if (!world_ || width < 0 || height < 0 || rowBytes < 0) return SetLastError(platform::kBadParameter);
  return SetLastError(world_->Match({image, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                                     static_cast<std::size_t>(rowBytes), space}));
}

platform::Result<std::string> CColorSync::OpenColorSyncProfile(std::string_view name) {
  if (name.empty()) return {platform::SystemProfile()};
  platform::Result<std::string> found{.error = platform::kFileNotFound};
  for (const std::string& path : platform::InstalledProfiles()) {
    // The search runs on after a match, so of two installed profiles with the same file name the
    // later one wins. A path without a slash is compared whole, since npos + 1 wraps to 0.
    if (std::string_view(path).substr(path.rfind('/') + 1) == name) found = {path};
  }
  return found;
}

bool CColorSync::GetColorSpaces(std::int32_t kind, ColorSpace* space) {
  // The kind is the index, so this order must follow the numbers of the pixel kinds.
  constexpr ColorSpace kSpaces[] = {ColorSpace::kGray8, ColorSpace::kRgb24, ColorSpace::kRgb32, ColorSpace::kGray16,
                                    ColorSpace::kRgb48};
  if (kind < kGray8 || kind > kRgb48) return false;
  *space = kSpaces[kind];
  return true;
}

bool CColorSync::SetLastError(OSErr error) {
  lastError_ = error;
  return error == platform::kNoErr;
}
