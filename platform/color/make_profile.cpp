// Writes one of the installation's colour profiles; the output's file name says which.
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

constexpr cmsCIExyY kDaylight{0.3127, 0.3290, 1};
constexpr cmsCIExyYTRIPLE kScreenPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kFilmPrimaries{{0.66, 0.32, 1}, {0.26, 0.66, 1}, {0.14, 0.06, 1}};
// A marker, not an exponent: Make() compares against it and then leaves the recipe's primaries
// unread.
constexpr double kSrgbCurve = 0;

struct Recipe {
  std::string_view name;
  cmsProfileClassSignature device;
  const cmsCIExyYTRIPLE* primaries;  // Null for grey.
  double gamma;
};

constexpr Recipe kRecipes[] = {
    {"OW-sRGB", cmsSigDisplayClass, &kScreenPrimaries, kSrgbCurve},
    {"OW-RGB18", cmsSigDisplayClass, &kScreenPrimaries, 1.8},
    {"OW-GRAY18", cmsSigDisplayClass, nullptr, 1.8},
    {"OW-GRAY22", cmsSigDisplayClass, nullptr, 2.2},
    {"Sim Reflective", cmsSigInputClass, &kScreenPrimaries, 1.8},
    {"Sim Film", cmsSigInputClass, &kFilmPrimaries, 1.8},
};

// Null on failure; otherwise the caller has to close the profile.
cmsHPROFILE Make(const Recipe& recipe) {
  if (recipe.gamma == kSrgbCurve) return cmsCreate_sRGBProfile();
  cmsToneCurve* curve = cmsBuildGamma(nullptr, recipe.gamma);
  // Red, green and blue share one curve. The profile gets its own copy, so the curve can be freed
  // once the profile is made.
  cmsToneCurve* curves[] = {curve, curve, curve};
  cmsHPROFILE profile = recipe.primaries ? cmsCreateRGBProfile(&kDaylight, recipe.primaries, curves)
                                         : cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return profile;
}

bool Write(const Recipe& recipe, const char* path) {
  cmsHPROFILE profile = Make(recipe);
  if (!profile) return false;
  cmsSetDeviceClass(profile, recipe.device);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  // The first step that fails stops the rest, so no file is saved without its description. data()
  // ends in a null character here because the names in kRecipes are literals.
  const bool written = cmsMLUsetASCII(description, "en", "US", recipe.name.data()) &&
                       cmsWriteTag(profile, cmsSigProfileDescriptionTag, description) &&
                       cmsSaveProfileToFile(profile, path);
  cmsMLUfree(description);
  cmsCloseProfile(profile);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Recipe& recipe : kRecipes) {
    // The whole file name must match: "out/Sim Film" picks that recipe, "Sim Film.icc" none. A
    // wrong number of arguments, an unknown name and a failed write all end in the message below.
    if (argc == 2 && std::filesystem::path(argv[1]).filename() == recipe.name && Write(recipe, argv[1])) return 0;
  }
  std::fprintf(stderr, "make-profile: cannot write \"%s\"\n", argc == 2 ? argv[1] : "");
  return 1;
}
