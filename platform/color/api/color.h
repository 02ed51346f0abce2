// Colour profiles, and matching from one to another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api/types.h"

namespace platform {

inline constexpr OSErr kBadProfile = -170;
inline constexpr OSErr kCannotMatch = -171;  // Profiles that do not connect, or pixels that are not theirs.

// Samples of 16 bits are in the machine's byte order. A 32-bit pixel is an unused byte, red, green and blue.
enum class ColorSpace : std::uint32_t {
  kGray8 = 0x280A,
  kRgb24 = 0x2101,
  kRgb32 = 0x0801,
  kGray16 = 0x000A,
  kRgb48 = 0x6901,
};

struct Bitmap {
  std::uint8_t* pixels;
  std::size_t width, height, rowBytes;
  ColorSpace space;
};

// The paths of the files in the profile folders: the desktop's, the installation's "/Library/ColorSync/Profiles", and
// last the user's own, "Profiles" among the preferences.
std::vector<std::string> InstalledProfiles();

// The profile of the screen, which is taken to be sRGB.
std::string SystemProfile();

// The version of the colour engine, such as 2140 for 2.14.
std::uint32_t ColorEngineVersion();

class ColorWorld {
 public:
  // Leads from the first profile through the others to the last.
  static Result<std::unique_ptr<ColorWorld>> Create(std::span<const std::string> profilePaths);

  virtual ~ColorWorld() = default;

  // In place, so the first and the last profile must both be of the bitmap's kind, grey or RGB.
  virtual OSErr Match(const Bitmap& bitmap) = 0;
};

}  // namespace platform
