/*
 * Works out level bands with a gain, and separately a filter's amount, size and threshold.
 * MakeReviseParmsForLUT derives its band from the caller's base and the gamma, while
 * MakeRevisePamrs narrows a built-in base by one band per channel, each taken through a tone
 * table. Both end in Store, which gives every channel the same band. SetUSMParms is independent of
 * them and looks its values up by resolution. Nothing is kept between calls.
 */
#include "scan/imageproc/api/usm_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

constexpr std::int16_t kColorNegative = 0, kReflective = 2, kMonoNegative = 3;
constexpr std::uint8_t kAlignRising = 1, kAlignFalling = 2;

// The first entry serves row 0, the second any other row. Edges that ChannelBand looks up are
// positions in the tone table, the rest are final levels. Negative positions descend because a
// falling table turns them into ascending levels.
constexpr tagTHRESHOLD_INFO th_NegaMono[] = {{0, 0, 40, 22}, {0, 0, 32, 17}};
constexpr tagTHRESHOLD_INFO th_NegaColor[] = {{190, 130, 73, 40}, {190, 130, 58, 32}};
constexpr tagTHRESHOLD_INFO th_Posi[] = {{22, 40, 255, 255}, {17, 32, 255, 255}};

// Marks a table's last row, which matches whatever the earlier rows did not. Every table must end
// with it, because SetUSMParms uses the row it finds without testing for the end.
constexpr std::uint32_t kAnyResolution = 0;

struct UsmRow {
  std::uint32_t maxResolution, filterSize;
  std::uint32_t amount, negativeAmount;
};

constexpr std::uint32_t kPositiveThreshold = 3, kNegativeThreshold = 5;

// The rows leave negativeAmount at 0. SetUSMParms takes this table for kReflective alone, which
// reads `amount`.
constexpr UsmRow tblUSMFilmDefTable_Refl[] = {{99, 8, 125},  {199, 8, 137}, {299, 8, 150},           {399, 8, 162},
                                              {499, 8, 175}, {599, 8, 187}, {699, 8, 200},           {799, 8, 212},
                                              {899, 8, 225}, {999, 8, 237}, {kAnyResolution, 8, 250}};

// Positive and negative film differ only in their amounts and thresholds, so each pair shares a table.
constexpr UsmRow tblUSMFilmDefTable[] = {{99, 8, 125, 100},    {199, 8, 137, 110},   {299, 8, 150, 120},
                                         {399, 8, 162, 130},   {499, 8, 175, 140},   {599, 8, 187, 150},
                                         {699, 8, 200, 160},   {799, 8, 212, 170},   {899, 9, 219, 175},
                                         {999, 9, 225, 180},   {1099, 10, 231, 185}, {1199, 10, 237, 190},
                                         {1299, 11, 243, 194}, {1399, 11, 249, 199}, {1499, 12, 254, 203},
                                         {1599, 12, 259, 207}, {1699, 13, 264, 211}, {1799, 13, 269, 215},
                                         {1899, 14, 273, 218}, {1999, 14, 277, 222}, {2199, 15, 284, 227},
                                         {2399, 16, 290, 232}, {2599, 17, 295, 236}, {2799, 18, 300, 240},
                                         {2999, 19, 305, 244}, {3199, 20, 310, 248}, {3399, 21, 314, 251},
                                         {3599, 22, 318, 254}, {3799, 23, 322, 258}, {3999, 24, 325, 260},
                                         {4399, 25, 330, 264}, {4799, 27, 334, 267}, {kAnyResolution, 30, 337, 269}};

constexpr auto tblUSMFilmDefTable_DAM = [] {
  std::array<UsmRow, 22> rows{{{199, 12, 80, 64}, {399, 12, 100, 80}, {599, 12, 120, 96}, {799, 12, 140, 112}}};
  // From the fifth row on, each step of 100 adds one to the filter size: row 4 is 899 with 13, row
  // 20 is 2499 with 29.
  for (std::uint32_t i = 4; i < rows.size(); ++i) rows[i] = {499 + 100 * i, 9 + i, 140, 112};
  rows.back().maxResolution = kAnyResolution;
  return rows;
}();

// A share of full scale as a screen of that gamma shows it.
std::uint16_t ScreenLevel(double share, double gamma) {
  // Adding 0.5 before the cast rounds to the nearest level: 0.02 at gamma 1 gives 5.6 and so 5.
  // The cap keeps the cast within 16 bits.
  return static_cast<std::uint16_t>(std::min(0.5 + 255 * std::pow(share, 1 / gamma), 65535.0));
}

void Store(const tagTHRESHOLD_INFO& band, std::uint16_t gain, tagREVISE_PARMS* out) {
  for (auto& levels : out->levels) std::ranges::copy(std::array{band.a, band.b, band.c, band.d}, levels);
  out->gain = gain;
}

// One channel's band after the tone table. An edge that the table has turned round is opened.
tagTHRESHOLD_INFO ChannelBand(std::int16_t imageKind, bool secondRow, const std::uint8_t* lut) {
  const bool rises = imageKind != kMonoNegative, falls = imageKind == kColorNegative || imageKind == kMonoNegative;
  tagTHRESHOLD_INFO band = (rises && falls ? th_NegaColor : falls ? th_NegaMono : th_Posi)[secondRow];
  if (rises) band = {lut[band.a], lut[band.b], band.c, band.d};
  if (falls) band = {band.a, band.b, lut[band.c], lut[band.d]};
  // Has to run before the order is tested. Where the table gives 255 for both a and b, they become
  // 253 and 254 and count as a valid edge; left equal, they would be opened to 0.
  AllignThInfo(&band, (rises ? kAlignRising : 0) | (falls ? kAlignFalling : 0));
  if (rises && band.b != 0 && band.b <= band.a) band.a = band.b = 0;
  if (falls && band.c < 255 && band.d <= band.c) band.c = band.d = 255;
  // Where the two edges meet or cross, the channel sets no limit at all and the base band decides.
  if (rises && falls && band.c <= band.b) band = {0, 0, 255, 255};
  return band;
}

}  // namespace

void MakeReviseParmsForLUT(std::int16_t, double gamma, std::int16_t, const std::uint8_t* lutR, const std::uint8_t* lutG,
                           const std::uint8_t* lutB, const tagREVISE_BASE_PARMS* base, tagREVISE_PARMS* out) {
  // The tables must be given but are not read. On an early return `out` keeps what it held.
  if (!lutR || !lutG || !lutB || !base || !out || gamma == 0) return;
  const auto level = [&](int i) { return ScreenLevel(base->wBaseNoise[i] / 1000.0, gamma); };
  Store({level(0), level(1), level(2), level(3)}, base->wBlur, out);
}

void MakeRevisePamrs(tagREVISE_PARMS* out, std::int16_t row, std::int16_t imageKind, double gamma, std::int16_t,
                     const std::uint8_t* lutR, const std::uint8_t* lutG, const std::uint8_t* lutB) {
  const bool second = row != 0, mono = imageKind == kMonoNegative;
  const tagTHRESHOLD_INFO base{ScreenLevel(second ? 0.001 : 0.002, gamma), ScreenLevel(second ? 0.01 : 0.02, gamma),
                               ScreenLevel(0.9, gamma), 255};
  // For kMonoNegative the green table stands for all three channels, so lutR and lutB are not
  // read.
  const tagTHRESHOLD_INFO red = ChannelBand(imageKind, second, mono ? lutG : lutR);
  const tagTHRESHOLD_INFO green = ChannelBand(imageKind, second, lutG);
  const tagTHRESHOLD_INFO blue = ChannelBand(imageKind, second, mono ? lutG : lutB);

  const auto combine = [&](auto rising, auto falling) {
    return tagTHRESHOLD_INFO{rising(base.a, red.a, green.a, blue.a), rising(base.b, red.b, green.b, blue.b),
                             falling(base.c, red.c, green.c, blue.c), falling(base.d, red.d, green.d, blue.d)};
  };
  // The narrowest band; where that is none, one of its edges gives way.
  tagTHRESHOLD_INFO band = combine(GetMaxValueIn4Params, GetMinValueIn4Params);
  if (band.b >= band.c) {
    // Negatives take the lowest value of each edge, other kinds the highest. With b at 240 and c
    // at 230 for a reflective image, c becomes the highest of 230 and the channels' 255, and the
    // band is open again.
    const auto pick = imageKind == kColorNegative || mono ? GetMinValueIn4Params : GetMaxValueIn4Params;
    band = combine(pick, pick);
  }
  Store(band, second ? 50 : 75, out);
}

void AllignThInfo(tagTHRESHOLD_INFO* info, std::uint8_t mode) {
  if (mode & kAlignRising) {
    info->a = std::min<std::uint16_t>(info->a, 253);
    if (info->b == 255) info->b = 254;
  }
  if (mode & kAlignFalling) {
    info->c = std::max<std::uint16_t>(info->c, 1);
    info->d = std::max<std::uint16_t>(info->d, 2);
  }
}

std::uint16_t GetMaxValueIn4Params(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return std::max({a, b, c, d});
}

std::uint16_t GetMinValueIn4Params(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return std::min({a, b, c, d});
}

bool SetUSMParms(tagFILTER_SETTING* out, std::uint32_t resolution, std::int16_t kind, std::int16_t tableSet,
                 std::int32_t level) {
  if (!out) return false;
  std::span<const UsmRow> table = tblUSMFilmDefTable_DAM;
  if (tableSet != 0) table = tblUSMFilmDefTable;
  // Comes last so that a reflective original gets its own table whatever `tableSet` says.
  if (kind == kReflective) table = tblUSMFilmDefTable_Refl;
  const UsmRow& row = *std::ranges::find_if(
      table, [&](const UsmRow& r) { return r.maxResolution == kAnyResolution || r.maxResolution >= resolution; });

  const bool negative = kind == kColorNegative;
  // Any level but 0 and 2 leaves the amount as it is. The product is cut, not rounded: 337 * 1.4 =
  // 471.8 gives 471.
  const double factor = level == 0 ? 0.7 : level == 2 ? 1.4 : 1.0;
  *out = {static_cast<std::uint32_t>((negative ? row.negativeAmount : row.amount) * factor), row.filterSize,
          negative ? kNegativeThreshold : kPositiveThreshold};
  return true;
}
