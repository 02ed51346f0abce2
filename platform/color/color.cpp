/*
 * Matches bitmaps between colour profiles with Little CMS, and lists the profiles in the known
 * folders. Create() opens the whole list of profiles before a world exists, so a world holds open
 * ones only. Match() then finds or builds the transform for the bitmap's pixel format and converts
 * the pixels where they lie. The world keeps its transforms, one for each format.
 */
#include "platform/color/api/color.h"

#include <lcms2.h>

#include <map>
#include <utility>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace platform {
namespace {

// A profile with large look-up tables runs to a few megabytes.
constexpr std::uint64_t kProfileMostBytes = 64 << 20;

struct CloseProfile {
  void operator()(cmsHPROFILE profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, CloseProfile>;

struct DeleteTransform {
  void operator()(cmsHTRANSFORM transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, DeleteTransform>;

// 0 for a value that is no ColorSpace.
cmsUInt32Number PixelFormat(ColorSpace space) {
  switch (space) {
    case ColorSpace::kGray8: return TYPE_GRAY_8;
    case ColorSpace::kRgb24: return TYPE_RGB_8;
    case ColorSpace::kRgb32: return TYPE_ARGB_8;
    case ColorSpace::kGray16: return TYPE_GRAY_16;
    case ColorSpace::kRgb48: return TYPE_RGB_16;
  }
  return 0;
}

class LittleCmsWorld final : public ColorWorld {
 public:
  explicit LittleCmsWorld(std::vector<Profile> profiles) : profiles_(std::move(profiles)) {}

  OSErr Match(const Bitmap& bitmap) override {
    const cmsUInt32Number format = PixelFormat(bitmap.space);
    // For kRgb32 this is 1 * (3 + 1) = 4 bytes. A format of 0 gives 0 bytes, which passes the row
    // check, so it is tested by itself.
    const std::size_t pixelBytes = T_BYTES(format) * (T_CHANNELS(format) + T_EXTRA(format));
    if (format == 0 || !bitmap.pixels || bitmap.rowBytes < bitmap.width * pixelBytes) return kBadParameter;

    // A transform is tied to a pixel format, which is not known before the first band.
    Transform& transform = transforms_[format];
    // A link that failed leaves a null entry, so the next call with that format tries again.
    if (!transform) transform = Link(format);
    if (!transform) return kCannotMatch;
    for (std::size_t y = 0; y < bitmap.height; ++y) {
      // Going row by row leaves the padding between width * pixelBytes and rowBytes untouched.
      std::uint8_t* row = bitmap.pixels + y * bitmap.rowBytes;
      cmsDoTransform(transform.get(), row, row, static_cast<cmsUInt32Number>(bitmap.width));
    }
    return kNoErr;
  }

 private:
  Transform Link(cmsUInt32Number format) const {
    // A profile on the way is entered and left again.
    std::vector<cmsHPROFILE> chain;
    for (std::size_t i = 0; i + 1 < profiles_.size(); ++i) {
      // Profiles A, B, C give the chain A, B, B, C; two profiles give just A, B.
      chain.insert(chain.end(), {profiles_[i].get(), profiles_[i + 1].get()});
    }
    return Transform(cmsCreateMultiprofileTransform(chain.data(), static_cast<cmsUInt32Number>(chain.size()), format,
                                                    format, INTENT_PERCEPTUAL, 0));
  }

  // Kept open as long as the world lives, because Link() needs them whenever a new format turns
  // up.
  std::vector<Profile> profiles_;
  std::map<cmsUInt32Number, Transform> transforms_;
};

std::string InstallationProfiles() { return SystemPath("/Library/ColorSync/Profiles"); }

}  // namespace

std::vector<std::string> InstalledProfiles() {
  const std::string folders[] = {"/usr/share/color/icc", InstallationProfiles(),
                                 FolderPath(Folder::kPreferences) + "/Profiles"};
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    for (const std::string& name : *ListFolder(folder)) {
      const FileRef file = FileRef(folder) / name;
      // Folders within a folder are passed over, not searched.
      if (const auto info = GetItemInfo(file); info && !info->isFolder) paths.push_back(file.Path());
    }
  }
  return paths;
}

std::string SystemProfile() { return InstallationProfiles() + "/OW-sRGB"; }

std::uint32_t ColorEngineVersion() { return static_cast<std::uint32_t>(cmsGetEncodedCMMversion()); }

Result<std::unique_ptr<ColorWorld>> ColorWorld::Create(std::span<const std::string> profilePaths) {
  // A single profile would leave Link() with an empty chain.
  if (profilePaths.size() < 2) return {.error = kBadParameter};
  std::vector<Profile> profiles;
  for (const std::string& path : profilePaths) {
    const Result<Bytes> bytes = ReadFile(path, kProfileMostBytes);
    if (!bytes) return {.error = bytes.error};
    if (bytes->empty()) return {.error = kBadProfile};
    // Little CMS copies the block, so bytes may go at the end of each turn.
    profiles.emplace_back(cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size())));
    if (!profiles.back()) return {.error = kBadProfile};
  }
  return {std::make_unique<LittleCmsWorld>(std::move(profiles))};
}

}  // namespace platform
