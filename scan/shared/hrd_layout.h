// The layout of a hardware-description file, stated once for its reader and its compiler.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "scan/shared/api/hw_file_info.h"

namespace hrd {

inline constexpr std::uint16_t kLastOldVersion = 511;
inline constexpr std::size_t kNameSize = 33;

// The two bit sets of the fixed part that become enumerations instead of members of HwFileInfo.
struct Masks {
  std::uint32_t holderTypes = 0;
  std::uint32_t filmSizes = 0;
};

// Is shown each field of the fixed part, in file order.
class FieldVisitor {
 public:
  enum class TrueWhen { kNonZero, kOne };

  virtual void Field(std::string_view name, std::uint16_t& value) = 0;
  virtual void Field(std::string_view name, std::uint32_t& value) = 0;
  virtual void Field(std::string_view name, std::span<HwName> names) = 0;
  virtual void Field(std::string_view name, HwAlternatives& names) = 0;
  virtual void Field(std::string_view name, bool& flag, TrueWhen rule) = 0;  // 16 bits in the file.
  virtual void Mask(std::string_view name, std::uint32_t& bits) = 0;

 protected:
  ~FieldVisitor() = default;
};

// Visits the fields that follow the version in a file of `info.wVersion`.
void VisitFixedPart(FieldVisitor& visit, HwFileInfo& info, Masks& masks);

// A table is stored as one block for each selector: a row count, then the rows.
struct TableLayout {
  std::string_view name;
  std::uint32_t selectors;
  std::string_view columns;  // The width of each in bytes, as a digit.
  // Whether a file of this version has the block.
  bool (*holds)(std::uint16_t version, std::uint32_t selector);

  constexpr std::size_t RowSize() const {
    std::size_t size = 0;
    for (const char width : columns) size += width - '0';
    return size;
  }
};

template <std::uint16_t kVersion>
constexpr bool Above(std::uint16_t version, std::uint32_t /*selector*/) {
  return version > kVersion;
}

inline constexpr auto Always = Above<kLastOldVersion>;

constexpr bool HoldsResolution(std::uint16_t version, std::uint32_t type) {
  if (type >= 22) return version > 575;
  if (type >= 20) return version > 543;
  if (type == 2 || type == 3 || (type >= 8 && type <= 17)) return version > 559;
  return true;
}

constexpr bool HoldsPreviewWeights(std::uint16_t version, std::uint32_t /*selector*/) {
  return (version >= 888 && version <= 895) || version > 1279;
}

inline constexpr TableLayout kUnSharpMask{"UnSharpMask", 5, "4444", Always};
inline constexpr TableLayout kClipCtl{"ClipCtl", 1, "4", Above<575>};
inline constexpr TableLayout kClipRev{"ClipRev", 1, "4", Above<575>};
inline constexpr TableLayout kClipRevParm{"ClipRevParm", 1, "44", Above<575>};
inline constexpr TableLayout kDescreening{"Descreening", 4, "444444", Always};
inline constexpr TableLayout kGrainReduction{"GrainReduction", 3, "44", Always};
inline constexpr TableLayout kColorSmoothing{"ColorSmoothing", 1, "44444", Always};
inline constexpr TableLayout kDustRemoval{"DustRemoval", 3, "44444444", Always};
inline constexpr TableLayout kResolution{"Resolution", 26, "44", HoldsResolution};
inline constexpr TableLayout kOptionMaxRes{"OptionMaxRes", 1, "4", Above<559>};
inline constexpr TableLayout kFocusRange{"FocusRange", 1, "244", Always};
inline constexpr TableLayout kSharpness{"Sharpness", 1, "44", Always};
inline constexpr TableLayout kUSMNoise{"USMNoise", 2, "2222", Above<527>};
inline constexpr TableLayout kUSMBlur{"USMBlur", 2, "2", Above<527>};
inline constexpr TableLayout kWaitTime{"WaitTime", 1, "444", Above<559>};
inline constexpr TableLayout kDraftResolution{"DraftResolution", 26, "44", Above<575>};
inline constexpr TableLayout kDICEResolution{"DICEResolution", 4, "44", Above<575>};
inline constexpr TableLayout kDICEDraftResolution{"DICEDraftResolution", 4, "44", Above<575>};
inline constexpr TableLayout kPreviewBWRGB{"PreviewBWRGB", 2, "222", HoldsPreviewWeights};
inline constexpr TableLayout kGlimraParam{"GlimraParam", 2, "2222222", Above<1327>};

// In file order. Six profile matrices stand between the fixed part and the first.
inline constexpr const TableLayout* kTables[] = {
    &kUnSharpMask,    &kClipCtl,     &kClipRev,    &kClipRevParm,     &kDescreening,    &kGrainReduction,
    &kColorSmoothing, &kDustRemoval, &kResolution, &kOptionMaxRes,    &kFocusRange,     &kSharpness,
    &kUSMNoise,       &kUSMBlur,     &kWaitTime,   &kDraftResolution, &kDICEResolution, &kDICEDraftResolution,
    &kPreviewBWRGB,   &kGlimraParam,
};

// The preview weights' row counts were 16 bits wide at first.
constexpr bool HasShortCounts(const TableLayout& table, std::uint16_t version) {
  return &table == &kPreviewBWRGB && version <= 1327;
}

inline constexpr double kMatrixScale = 10000.0;

}  // namespace hrd
