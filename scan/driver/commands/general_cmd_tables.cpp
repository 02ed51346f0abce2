// GeneralCmd's lookups in the tables of the hardware description.
#include <algorithm>
#include <cmath>
#include <optional>

#include "scan/driver/commands/general_cmd.h"
#include "scan/shared/api/file_io_hrd.h"

namespace PMDD {
namespace {

// Gives null for a missing table as well as for an index past its end, so callers need one check
// for both. The pointer leads into the table itself and is valid only as long as that is.
template <class Selector, class Row>
const Row* RowAt(const HwTableEntry<Selector, Row>* table, std::size_t index) {
  return table && index < table->rows.size() ? &table->rows[index] : nullptr;
}

// The first row that serves `resolution`: above the bound before it, and up to its own.
template <class Selector, class Row>
const Row* RowFor(const HwTableEntry<Selector, Row>* table, std::uint32_t resolution) {
  if (!table) return nullptr;
  std::uint32_t previous = 0;
  for (const Row& row : table->rows) {
    // With bounds 150, 300 and 600, a resolution of 150 takes the first row, 200 the second, and
    // 601 none. Zero never finds a row, because the lower bound is exclusive and starts at 0.
    if (previous < resolution && resolution <= row.bound) return &row;
    previous = row.bound;
  }
  return nullptr;
}

// Relies on the order of the enumerators: a sub-scan table must directly follow its main-scan
// table. Nothing checks that the result is a named value.
template <class Enum>
Enum Next(Enum value, std::uint32_t steps = 1) {
  return static_cast<Enum>(static_cast<std::uint32_t>(value) + steps);
}

// The main-scan table; the sub-scan table is the next one.
std::optional<ResolutionType> ResolutionTable(const PM_ResoInfo& request, const HwFileInfo& description,
                                              std::uint16_t feederType) {
  using enum ResolutionType;
  constexpr std::uint32_t kGray = 1, kColor = 2;
  const auto byPixelType = [&](ResolutionType color, bool grayAsColor) {
    if (request.dwBitDepth == kColor || (request.dwBitDepth == kGray && grayAsColor)) return color;
    // Each pixel type takes two places, X and Y, so gray lies 2 after colour and the remaining
    // type 4 after it.
    return Next(color, request.dwBitDepth == kGray ? 2 : 4);
  };
  // This model scans gray through its colour path, which its early descriptions could not say.
  const bool grayAsColor = description.wModelCode == 67 && description.wVersion < 560;
  // Only colour negatives have tables of their own here; a mono negative is looked up with the
  // positives. The bit depth plays no part for film.
  const bool negative = request.eFilmType == FilmType::kColorNegative;

  switch (request.eOptionType) {
    case OptionType::kFlatbed: return byPixelType(kFlatbedColorX, grayAsColor);
    case OptionType::kFeeder:
    case OptionType::kFeederDuplex:
      // The exception for gray reaches the photo feeder but not the document feeder, which is
      // passed false.
      return feederType == kFeederTypePhoto ? byPixelType(kFeeder2ColorX, grayAsColor)
                                            : byPixelType(kFeederColorX, false);
    case OptionType::kFilm:
    case OptionType::kFilmLidArea: return negative ? kNegativeX : kPositiveX;
    case OptionType::kFilmLoader: return negative ? kNegative2X : kPositive2X;
    default: return std::nullopt;
  }
}

std::optional<UnSharpType> UnSharpTable(FilmType film, OptionType option) {
  // The numbers are the tables' places in the description.
  const bool lid = option == OptionType::kFilmLidArea;
  switch (film) {
    // Reflective originals use one table whatever the option; only film distinguishes the lid
    // area.
    case FilmType::kReflective: return UnSharpType{0};
    case FilmType::kColorNegative: return UnSharpType{lid ? 1u : 3u};
    case FilmType::kPositive:
    case FilmType::kMonoNegative: return UnSharpType{lid ? 2u : 4u};
  }
  return std::nullopt;
}

// The parameters are doubles so that table values that fall from one row to the next can be
// subtracted without wrapping round.
double Between(double from, double to, double fraction) { return from + (to - from) * fraction; }

// 2.5 becomes 3 and 2.4 becomes 2. The value must not be negative, as the result is unsigned.
std::uint32_t RoundHalfUp(double value) { return static_cast<std::uint32_t>(std::floor(value + 0.5)); }

}  // namespace

// Replaces the requested X and Y by those the scanner is to use, each from its own table. *out is
// written only on success, and the work is done on a copy, so `in` and `out` may be the same
// record.
bool GeneralCmd::GetResolution(const PM_ResoInfo* in, PM_ResoInfo* out, ScanSpeedType speed) const {
  if (!in || !out) return false;
  auto type = ResolutionTable(*in, description_, info_->wFeederType);
  if (!type) return false;

  PM_ResoInfo answer = *in;
  for (std::uint32_t* resolution : {&answer.dwResolutionX, &answer.dwResolutionY}) {
    const auto* table =
        speed == ScanSpeedType::kDraft ? tables_.GetDraftResolution(*type) : tables_.GetResolution(*type);
    if (!table || table->rows.empty()) {
      // Without a table the request stands as it is. The whole answer is reset, so that an X
      // already replaced is not paired with an untouched Y.
      answer = *in;
      break;
    }
    const ResolutionRow* row = RowFor(table, *resolution);
    if (!row) return false;
    // A 0 in the row means that the request is kept. Otherwise a request of 200 served by a row
    // with resolution 300 becomes 300.
    if (row->resolution != 0) *resolution = row->resolution;
    // Moves from the main-scan table to the sub-scan table for the second pass.
    type = Next(*type);
  }
  *out = answer;
  return true;
}

bool GeneralCmd::GetDICEResolution(const PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed) const {
  // The kind picks the pair of tables, so any value but 1 and 2 is refused.
  if (!in || !out || (in->dwKind != 1 && in->dwKind != 2)) return false;
  const auto rowFor = [&](DICEResolutionType type, std::uint32_t resolution) {
    const bool draft = speed == ScanSpeedType::kDraft;
    return RowFor(draft ? tables_.GetDICEDraftResolution(type) : tables_.GetDICEResolution(type), resolution);
  };
  const auto type = in->dwKind == 1 ? DICEResolutionType::kKind1X : DICEResolutionType::kKind2X;
  const ResolutionRow* x = rowFor(type, in->dwResolutionX);
  const ResolutionRow* y = rowFor(Next(type), in->dwResolutionY);
  // A missing table fails here, whereas GetResolution then hands the request back.
  if (!x || !y) return false;
  *out = {in->dwKind, in->dwReserved, x->resolution, y->resolution};
  return true;
}

bool GeneralCmd::GetMoireParam(std::uint32_t resolution, DescreeningLevel level, PM_MoireParam* out) const {
  using enum DescreeningType;
  constexpr DescreeningType kTables[] = {kLevel0, kLevel1, kLevel2, kLevel3};
  // The level is an index into kTables, so it has to be checked before the lookup.
  if (!out || level > DescreeningLevel::kFinePrint) return false;
  const auto* row = RowFor(tables_.GetDescreening(kTables[static_cast<std::size_t>(level)]), resolution);
  if (row) out->dwValues = row->values;
  return row;
}

// Interpolates between the row that serves the resolution and the one before it. With bounds 300
// and 600, a resolution of 450 gives t = 0.5; valueA of 10 and 20 gives 15, and strengths of 20000
// and 40000 give 3. The amount is then 3 * 10 / 15 = 2, before the level and backlight factors.
bool GeneralCmd::GetUSMParam(std::uint32_t resolution, USMLevel level, FilmType film, PM_USMParam* out,
                             OptionType option, BLCLevel backlight) const {
  constexpr double kStrengthScale = 10000;
  constexpr double kLargestAmount = 500;
  const auto type = UnSharpTable(film, option);
  if (!out || !type) return false;
  const auto* table = tables_.GetUnSharpMask(*type);
  const UnSharpRow* row = RowFor(table, resolution);
  if (!row) return false;

  // The first row has none before it and is used as it stands. A row found also proves that the
  // table is not null.
  const UnSharpRow* below = row == table->rows.data() ? row : row - 1;
  // RowFor guarantees below->bound < resolution <= row->bound, so the unsigned differences cannot
  // wrap and the divisor is not zero.
  const double t = below == row ? 0 : static_cast<double>(resolution - below->bound) / (row->bound - below->bound);
  out->dwValueA = RoundHalfUp(Between(below->valueA, row->valueA, t));
  out->dwValueB = RoundHalfUp(Between(below->valueB, row->valueB, t));
  // The rounded value is the divisor of the amount below. Both values are already in *out at this
  // point, so they mean nothing when the result is false.
  if (out->dwValueA == 0) return false;

  double amount = Between(below->strength / kStrengthScale, row->strength / kStrengthScale, t) * 10 / out->dwValueA;
  if (level == USMLevel::kLow) amount *= 0.7;
  if (level == USMLevel::kHigh) amount *= 1.4;
  if (backlight >= BLCLevel::kLow && backlight <= BLCLevel::kHigh) amount *= 0.8;
  // The cap comes after all factors, so a high level cannot lift the amount above 500.
  out->dwAmount = RoundHalfUp(std::min(amount, kLargestAmount));
  return true;
}

bool GeneralCmd::GetReviseParam(FilmType film, PM_ReviseBaseParam* out, OptionType option) const {
  // Indexed by the number of the film type, so the order of FilmType's enumerators matters here.
  constexpr std::size_t kRowOfFilmType[] = {0, 1, 0, 2};
  constexpr std::size_t kBaseRow = 3;
  if (!out || film > FilmType::kMonoNegative) return false;
  // Film in the lid area uses the reflective tables, but its noise row is still chosen by film
  // type.
  const bool reflective = film == FilmType::kReflective || option == OptionType::kFilmLidArea;
  const auto* noise = tables_.GetUSMNoise(reflective ? USMNoiseType::kReflective : USMNoiseType::kFilm);
  const auto* blur = RowAt(tables_.GetUSMBlur(reflective ? USMBlurType::kReflective : USMBlurType::kFilm), 0);
  // Row 3 is the highest one used, so its presence covers rows 0 to 2 too.
  if (!RowAt(noise, kBaseRow) || !blur) return false;
  *out = {noise->rows[kRowOfFilmType[static_cast<std::size_t>(film)]], noise->rows[kBaseRow], *blur};
  return true;
}

bool GeneralCmd::GetColorSmoothingParam(PM_ClrSmoothParam* out) const {
  // Only the table's first row is used.
  const auto* row = RowAt(tables_.GetColorSmoothing(ColorSmoothingType::kDefault), 0);
  if (!out || !row) return false;
  *out = {row->values, {row->valueA, row->valueB}};
  return true;
}

bool GeneralCmd::GetDustRemoveParam(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) const {
  using enum DustRemovalFilmType;
  // Both kinds of negative share a table. The level is the row number in it, so a table with too
  // few rows makes the call fail.
  constexpr DustRemovalFilmType kTableOfFilmType[] = {kPositive, kNegative, kReflective, kNegative};
  if (!out || level > DustRemoveLevel::kHigh || film > FilmType::kMonoNegative) return false;
  const auto* table = tables_.GetDustRemoval(kTableOfFilmType[static_cast<std::size_t>(film)]);
  const auto* row = RowAt(table, static_cast<std::size_t>(level));
  if (row) out->dwValues = *row;
  return row;
}

bool GeneralCmd::GetGrainReductionParam(std::uint32_t resolution, GrainReductionLevel level,
                                        PM_GrainReductionParam* out) const {
  // The level's number is taken as the table's number, so the two enumerations must stay in step.
  const auto* row = RowFor(tables_.GetGrainReduction(static_cast<GrainReductionType>(level)), resolution);
  if (!out || !row) return false;
  out->dwStrength = row->strength;
  return true;
}

bool GeneralCmd::GetClipCtlParam(PM_ClipCtlParm* out) const {
  const auto* control = RowAt(tables_.GetClipCtl(ClipCtlType::kDefault), 0);
  const auto* revision = RowAt(tables_.GetClipRev(ClipRevType::kDefault), 0);
  const auto* parameters = tables_.GetClipRevParm(ClipRevParmType::kDefault);
  // All three tables must have at least one row; *out is untouched if one does not.
  if (!out || !control || !revision || !RowAt(parameters, 0)) return false;
  *out = {.dwClipCtl = *control, .dwClipRev = *revision};
  // Copies as many rows as fit and ignores the rest. The assignment before it has reset the array,
  // so with fewer rows the remaining entries hold nothing left over from the caller.
  std::copy_n(parameters->rows.begin(), std::min(parameters->rows.size(), out->dwRevParms.size()),
              out->dwRevParms.begin());
  return true;
}

bool GeneralCmd::GetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* out) const {
  const PreviewBWRow* row =
      tables_.GetPreviewBWRGB(speed == ScanSpeedType::kDraft ? PreviewBWType::kDraft : PreviewBWType::kNormal);
  // A missing draft row is a failure; the normal one does not stand in for it.
  if (!out || !row) return false;
  *out = {row->red, row->green, row->blue};
  return true;
}

}  // namespace PMDD
