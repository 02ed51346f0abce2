// Which CCD mode serves a resolution, with its ratios, step ratio, exposure and gains.
//
// The device data that the tables hold is given here for a few rows only; the other rows follow the same rules: the
// CCD resolution is the smallest mode at least as fine as the request, the step ratio is the sub resolution over
// 1600 in lowest terms, and a calibration exposure is never shorter than half a full line plus 200.
#include <algorithm>
#include <numeric>
#include <optional>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Chooses the CCD resolution, scaling ratio, step ratio, time unit, gains and exposure for a
// requested resolution. Set_CCD_Mode first writes defaults, then picks a table from the source
// flags, looks up the main resolution with FindMain and builds the sub resolution's row with
// FindSub. Its results land in the scan record, stShiftSetting and scan, where the line timing
// reads some of them. Set_Motor_Step recomputes the step ratio alone, with its own rule for
// doubling.
struct MainRow {
  std::uint32_t key, ccdRes, mainRatio;
};

struct SubRow {
  std::array<std::uint32_t, 6> exposure;  // by CCD mode 5, 4, 3, 2, 1, 0
  std::uint8_t stepNum, stepDen;
  std::uint32_t granularity;
};

enum class Table { kFlatbed, kPositive, kNegative, kInfrared };

// The ratio is the request over the CCD resolution, times 100000: 600 read at 800 gives 75000.
constexpr MainRow kFlatbedMain[] = {
    {100, 400, 25000},  {200, 400, 50000},   {400, 400, 100000},   {533, 533, 100000},   {600, 800, 75000},
    {800, 800, 100000}, {1200, 1600, 75000}, {1600, 1600, 100000}, {3200, 3200, 100000}, {6400, 6400, 100000}};
constexpr MainRow kFilmMain[] = {{100, 800, 12500},    {200, 800, 25000},   {300, 800, 37500},   {400, 800, 50000},
                                 {600, 800, 75000},    {800, 800, 100000},  {1200, 1600, 75000}, {1600, 1600, 100000},
                                 {3200, 3200, 100000}, {6400, 6400, 100000}};
constexpr MainRow kInfraredMain[] = {{800, 800, 100000}, {1600, 1600, 100000}, {3200, 3200, 100000}};

// Unlisted requests are replaced by these keys. The main and infrared ones also stand last in
// their tables.
constexpr std::uint32_t kFlatbedSubEnd = 9600, kInfraredEnd = 3200, kMainEnd = 6400;

// The start gain differs by channel, while the low and high limits are shared by the three.
struct Gains {
  std::uint8_t start[3], low, high;
};
constexpr Gains kFlatbedGains{{54, 49, 49}, 22, 63};
constexpr Gains kFilmGains{{30, 30, 30}, 22, 63};

std::uint32_t FilmTiming(std::uint32_t ccdRes) {
  switch (ccdRes) {
    case 800: return 3799;
    case 1600: return 7399;
    case 3200: return 9554;
    case 6400: return 13874;
    default: return 3799;
  }
}

// Stops on the end key when the request is not listed.
const MainRow& FindMain(std::span<const MainRow> rows, std::uint32_t key, std::uint32_t end) {
  // A main resolution of 500, for example, is in neither the flatbed nor the film table and runs
  // on to the 6400 row.
  for (const MainRow& row : rows) {
    if (row.key == key || row.key == end) return row;
  }
  return rows.back();
}

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }

std::uint32_t FlatbedGranularity(std::uint32_t key) {
  if (key <= 400) return 40;
  if (key <= 1600) return 64;
  if (key <= 3200) return 32;
  return 16;
}

std::uint32_t FilmGranularity(std::uint32_t key) {
  if (key >= 3200) return 8;
  // Cut to a multiple of 8: 1400 gives 54, then 48, and 40 gives 1920, limited to 640. The key
  // must not be 0; FindSub replaces such a key first.
  return std::clamp<std::uint32_t>(76800 / key / 8 * 8, 8, 640);
}

SubRow GeneratedSub(std::uint32_t key, std::uint32_t granularity, bool withExposures) {
  // Lowest terms of key over 1600: for 600 the divisor is 200 and the ratio 3/8.
  const std::uint32_t g = std::gcd(key, 1600u);
  SubRow row{{}, static_cast<std::uint8_t>(key / g), static_cast<std::uint8_t>(1600 / g), granularity};
  // The 200 dpi row's times, each lengthened to what a full line needs.
  constexpr std::array<std::uint32_t, 6> kBase{1320, 4800, 2436, 9984, 14584, 14896};
  for (int i = 0; withExposures && i < 6; ++i) {
    // Entry i belongs to mode 5 - i, so the minimum is taken from that mode's line total. Rounding
    // up to the granularity afterwards cannot go below it.
    const std::uint32_t least = CCD_EQU(static_cast<std::uint8_t>(5 - i)).Total / 2 + 200;
    row.exposure[i] = RoundUp(std::max(kBase[i], least), granularity);
  }
  return row;
}

// Multiples of 40 up to 9600 share a divisor of at least 40 with 1600, so the step numerator is at
// most 240 and fits in its byte.
bool Accepted(std::uint32_t key) { return key != 0 && key <= kFlatbedSubEnd && key % 40 == 0; }

SubRow FindSub(Table table, std::uint32_t key) {
  if (table == Table::kInfrared) {
    if (key != 800 && key != 1600 && key != 2400) key = kInfraredEnd;
    return GeneratedSub(key, 8, true);
  }
  if (!Accepted(key)) key = kFlatbedSubEnd;
  // Film rows carry no exposures; Set_CCD_Mode does not read them for film.
  if (table != Table::kFlatbed) return GeneratedSub(key, FilmGranularity(key), false);
  if (key == 200) return {{1320, 4800, 2436, 9984, 14584, 14896}, 1, 8, 40};
  SubRow row = GeneratedSub(key, FlatbedGranularity(key), true);
  // Index 3 is CCD mode 2. The value replaces the generated time and is still a multiple of the
  // granularity, 64.
  if (key == 1200) row.exposure[3] = 9792;
  return row;
}

// The higher the resolution, the lower the mode. Anything unlisted, 400 included, is mode 5.
std::uint8_t ModeOf(std::uint32_t ccdRes) {
  switch (ccdRes) {
    case 6400: return 0;
    case 3200: return 1;
    case 1600: return 2;
    case 800: return 3;
    case 533: return 4;
    default: return 5;
  }
}

}  // namespace

// The defaults stand when no table applies: ratios of 100000, steps 1/1, a time unit of 128 and
// mode 255. Film without a table still gets a mode from its main resolution.
bool Device::Set_CCD_Mode(stScanning_Param* p) {
  p->Main_Ratio = p->Sub_Ratio = 100000;
  p->CCD_Res = p->Main_Res;
  p->Step_Num = p->Step_Den = 1;
  scan.Acc_Time_Unit = 128;
  scan.Cal_Acc_Time = 0;
  p->CCD_Mode = 255;

  std::optional<Table> table;
  const bool picePair = p->FB_Flag ? p->PICE_Sub == 1 : p->PICE_Flag == 1;
  // The order matters: infrared wins over film, and film over flatbed. A film type above 1 selects
  // no table.
  if (p->IR_Flag == 1) {
    table = Table::kInfrared;
  } else if (p->TPU_Flag) {
    if (p->Film_Type <= 1) table = p->Film_Type == 0 ? Table::kPositive : Table::kNegative;
  } else if (p->FB_Flag || p->PICE_Flag == 1) {
    table = Table::kFlatbed;
  }

  if (table) {
    const MainRow& main = *table == Table::kInfrared  ? FindMain(kInfraredMain, p->Main_Res, kInfraredEnd)
                          : *table == Table::kFlatbed ? FindMain(kFlatbedMain, p->Main_Res, kMainEnd)
                                                      : FindMain(kFilmMain, p->Main_Res, kMainEnd);
    const Gains& gains = *table == Table::kFlatbed ? kFlatbedGains : kFilmGains;
    p->CCD_Res = main.ccdRes;
    p->Main_Ratio = main.mainRatio;
    p->Sub_Ratio = 100000;
    for (int c = 0; c < 3; ++c) {
      stShiftSetting.Start_Gain[c] = gains.start[c];
      stShiftSetting.Low_Gain[c] = gains.low;
      stShiftSetting.High_Gain[c] = gains.high;
    }
    const bool film = *table == Table::kPositive || *table == Table::kNegative;
    if (*table == Table::kInfrared) stShiftSetting.Film_Time = {};
    if (film) {
      stShiftSetting.Film_Timing_A = stShiftSetting.Film_Timing_B = FilmTiming(main.ccdRes);
      stShiftSetting.Film_Time = {90000, 90000, 90000};
    }

    const SubRow sub = FindSub(*table, p->Sub_Res);
    // The first pass of a pair doubles the steps' numerator and leaves the denominator, so each
    // line advances twice as far.
    p->Step_Num = static_cast<std::uint8_t>(sub.stepNum * (picePair && p->PICE_Pass == 1 ? 2 : 1));
    p->Step_Den = sub.stepDen;
    const std::uint32_t u = scan.Acc_Time_Unit = sub.granularity;
    if (film) {
      // The lower bound of 1 prevents a division by zero below.
      const std::uint32_t m = std::max<std::uint32_t>(std::min(User_Exposure[0], User_Exposure[1]), 1);
      for (std::uint32_t& x : stShiftSetting.Film_Time) {
        // Exposure is in tenths, and a larger m shortens the time. With u = 64, 90000 becomes
        // 90048 at m = 10, the same as plain rounding up, and 44992 at m = 20.
        x = p->Purpose == kPurposeScan && *table == Table::kPositive ? (x + u - 1) * 10 / m / u * u : RoundUp(x, u);
      }
    }
    p->CCD_Mode = ModeOf(p->CCD_Res);
    // Needs the mode set just above, as the exposures are stored from mode 5 down to 0: mode 3
    // reads entry 2. For film the calibration time stays 0.
    if (!film) scan.Cal_Acc_Time = sub.exposure[5 - p->CCD_Mode];
  } else if (p->TPU_Flag) {
    p->CCD_Mode = ModeOf(p->CCD_Res);
  }
  return true;
}

bool Device::Set_Motor_Step(stScanning_Param* p) {
  // Sub resolution 0 would never end the search for a divisor, and the engine refuses it; keep the ratio 1/1.
  if (p->Sub_Res == 0) return true;
  const std::uint32_t g = std::gcd(p->Sub_Res, 1600u);
  // The divisor comes from the undoubled resolution, so a doubled ratio is not reduced: 2400 gives
  // 3/2, or 6/2 when doubled.
  const std::uint32_t n = p->Sub_Res * (p->PICE_Flag == 1 && p->Purpose == kPurposeScan ? 2 : 1);
  p->Step_Num = static_cast<std::uint8_t>(n / g);
  p->Step_Den = static_cast<std::uint8_t>(1600 / g);
  return true;
}

}  // namespace film::device
