// The timing record of each pass: line period, the window clocked at normal speed, and the exposure.
#include <algorithm>
#include <optional>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"

namespace film::device {

using namespace rules;
namespace {

// Works out how long a line lasts, where its window lies and how far the period must stretch for
// the exposure. WindowTiming does the shared arithmetic from this table and a clock ratio chosen
// by mode; most Type variants hand it an overhead K and then settle Acc_Time themselves. Types 3
// and 6 instead rework a record whose times are already filled in. Calc_OE_Time then scales
// stAcc[3] together with LED_Time_param[3], which Type 3 writes.
constexpr stCCD_EQU kCCD_EQU[6] = {
    {1, 200, 192, 1684, 54400, 18932, 17280, 57568}, {2, 100, 96, 842, 27200, 9466, 8640, 28784},
    {4, 61, 48, 431, 13600, 4743, 4320, 14408},      {8, 32, 16, 215, 6800, 2371, 2160, 7208},
    {12, 21, 8, 144, 4533, 1581, 1440, 4808},        {16, 16, 9, 107, 3400, 1185, 1080, 3616},
};

struct SkipSet {
  std::uint32_t g, f, k;
};

// Outside the window n pixels cost n * f / g clocks, so in mode 0 864 pixels count as 216. Modes
// without a set run the full line at normal speed.
std::optional<SkipSet> SkipFactors(std::uint8_t mode) {
  if (mode == 0 || mode == 6) return SkipSet{4, 1, 24};
  if (mode == 1 || mode == 7) return SkipSet{2, 1, 24};
  return std::nullopt;
}

}  // namespace

// The remainder maps modes 6 and 7 to rows 0 and 1, the same pairing as in SkipFactors, and keeps
// the index in range for any mode.
const stCCD_EQU& CCD_EQU(std::uint8_t mode) { return kCCD_EQU[mode % 6]; }

// Reads the current ESC_G_Scan_Param, not the record that the timing methods receive.
bool Device::Check_10MHz_Clock() const {
  const stScanning_Param& p = ESC_G_Scan_Param;
  return (p.FB_Flag || p.PICE_Flag) && p.Main_Res <= 1600;
}

void Device::WindowTiming(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift, std::uint32_t K,
                          bool evenRounding) const {
  const std::uint8_t m = p.CCD_Mode;
  const std::uint32_t T = CCD_EQU(m).Total;
  // A window must end 80 pixels before the line does; one that would not is cut short.
  w = std::min(w, T > s + 80 ? T - 80 - s : 0u);
  std::uint32_t L = 0;
  if (const auto set = SkipFactors(m)) {
    const auto [g, f, k] = *set;
    std::uint32_t u = 0, e = s, first = s;
    // Skips part of the lead-in but leaves at least 80 pixels before the window. In mode 0 with s
    // = 1000, v = 230 is cut to 216, a multiple of 24, so u = 108; 864 pixels are skipped, e = 136
    // and the window starts at 136 + 216 = 352.
    if (s >= 501) {
      const std::uint32_t v = (s - 80) * f / g;
      u = (v - v % k) >> 1;
      e = s - 2 * g * u / f;
      first = e + 2 * u;
    }
    // Two pixels make one time unit here. With e = 136 and w = 1000 this gives 1217 / 2 = 608,
    // which includes the 80 pixels after the window.
    std::uint32_t r = (e + w + 81) >> 1;
    if (evenRounding && (m == 0 || m == 6)) r += r % 2;
    // The tail is measured from e + w rather than s + w, so the u units spent on the skipped
    // lead-in are already counted in it. The cut of w above keeps this unsigned difference from
    // wrapping.
    L = r + (((T - 80 - (e + w)) * f / g) >> 1);
    shift->Pixel_First = static_cast<std::uint16_t>(first);
    shift->Pixel_End = static_cast<std::uint16_t>(first + w);
    shift->Skip_End = u + r + K;
    shift->Skip_Start = u != 0 ? u + K : 0;
  } else {
    L = (T + 1) >> 1;
    shift->Pixel_First = static_cast<std::uint16_t>(s);
    shift->Pixel_End = static_cast<std::uint16_t>(s + w);
    shift->Skip_End = shift->Skip_Start = 0;
  }
  // Acc_Time is not set here; the caller fills it in afterwards, often from this period.
  shift->Line_Period = CeilTo(L + K, scan.Acc_Time_Unit);
  shift->Period_Less_K = shift->Line_Period - K;
  shift->Exp_Lead = 0;
  shift->Light_Start = {};
  shift->Event_1 = shift->Event_2 = 0;
}

void Device::Calc_Sht_Time_Req_Type_1(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                      std::uint32_t A) const {
  (void)p;
  const std::uint32_t K = Check_10MHz_Clock() ? 184 : 200;
  *shift = {};
  shift->Line_Period = shift->Acc_Time = shift->Acc_Time_Copy = A;
  // A must be at least K, since the subtraction is unsigned.
  shift->Period_Less_K = A - K;
  shift->Pixel_First = static_cast<std::uint16_t>(s);
  shift->Pixel_End = static_cast<std::uint16_t>(s + w);
}

void Device::Calc_Sht_Time_Req_Type_2(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                      std::uint32_t A) const {
  WindowTiming(p, s, w, shift, Check_10MHz_Clock() ? 184 : 200, true);
  shift->Acc_Time = shift->Acc_Time_Copy = A;
}

void Device::Calc_Sht_Time_Req_Type_1_TPU(const stScanning_Param& p, std::uint32_t s, std::uint32_t w,
                                          stShift* shift) const {
  WindowTiming(p, s, w, shift, 200, true);
  shift->Acc_Time = shift->Line_Period;
  shift->Acc_Time_Copy = shift->Line_Period - 200;
}

void Device::Calc_Sht_Time_Req_Type_2_TPU(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                          std::uint32_t A) const {
  WindowTiming(p, s, w, shift, 200, true);
  shift->Acc_Time = shift->Acc_Time_Copy = A;
}

void Device::Calc_Sht_Time_Req_Type_1_PICE(const stScanning_Param& p, std::uint32_t s, std::uint32_t w,
                                           stShift* shift) const {
  WindowTiming(p, s, w, shift, 184, false);
  const std::uint32_t E = LED_Time_param[1];
  shift->Acc_Time = shift->Acc_Time_Copy = E > shift->Line_Period ? CeilTo(E, scan.Acc_Time_Unit) : shift->Line_Period;
}

void Device::Calc_Sht_Time_Req_Type_2_PICE(const stScanning_Param& p, std::uint32_t s, std::uint32_t w,
                                           stShift* shift) const {
  WindowTiming(p, s, w, shift, 184, false);
  // The + 1 makes the period longer than both LED times. Times of 5000 and 7000 with a line period
  // of 6400 and a unit of 64 give 7001, rounded up to 7040.
  const std::uint32_t E = std::max(std::max(LED_Time_param[0], LED_Time_param[1]) + 1, shift->Line_Period);
  shift->Acc_Time = CeilTo(E, scan.Acc_Time_Unit);
}

// Acc_Time is both input and output, so a second call on the same record would add the channel
// times again.
void Device::Calc_Sht_Time_Req_Type_3_TPU(const stScanning_Param& p, stShift* shift) {
  const std::uint8_t m = p.CCD_Mode;
  const SkipSet set = SkipFactors(m).value_or(SkipSet{1, 1, 1});
  const std::uint32_t T = CCD_EQU(m).Total;
  const std::uint32_t N = ((T + set.k) * set.f / set.g) >> 1;
  const auto& times = stShiftSetting.Channel_Time;
  const std::uint32_t mn = *std::ranges::min_element(times), mx = *std::ranges::max_element(times);
  // When the shortest channel time is below N, the period grows by the difference.
  const std::uint32_t D = mn < N ? mx + (N - mn) : mx;
  const std::uint32_t A0 = shift->Acc_Time;
  LED_Time_param[3] = A0 + mx;
  const std::uint32_t P = CeilTo(A0 + D + 400, scan.Acc_Time_Unit);
  shift->Acc_Time = P;
  shift->Exp_Lead = P - D - 400;
  // Start plus channel time is A0 + mx for all three. With A0 = 7424 and times 3000, 4000 and 5000
  // the starts are 9424, 8424 and 7424.
  for (int i = 0; i < 3; ++i) shift->Light_Start[i] = A0 + mx - times[i];
  shift->Event_1 = A0 - 2;
  shift->Event_2 = A0 + mx - mn + 102;
}

void Device::Calc_Sht_Time_Req_Type_6_TPU(const stScanning_Param& p, stShift* shift, const stSH_SETTING& setting,
                                          std::uint8_t mask) const {
  (void)p;
  // Channel 1 goes before 0; an empty mask falls through to channel 2.
  const std::uint32_t sel = mask & 2   ? setting.Channel_Time[1]
                            : mask & 1 ? setting.Channel_Time[0]
                                       : setting.Channel_Time[2];
  if (sel > shift->Line_Period) shift->Acc_Time = CeilTo(sel, scan.Acc_Time_Unit);
  shift->Acc_Time_Copy = shift->Acc_Time - 200;
}

void Device::Calc_OE_Time() {
  // The flag lets the scaling happen once; a second call would shrink or stretch the times again.
  if (OE_param == 1) return;
  OE_param = 1;
  const std::uint8_t F = *std::ranges::min_element(User_Exposure);
  if (F != 10) {
    const std::uint32_t X = LED_Time_param[3], S = stAcc[3].Acc_Time;
    // The factor is in tenths. Equal times scale together, even downwards: 12800 at F = 5 becomes
    // 6400. Otherwise the period only follows when the LED time reaches it.
    if (S == X) {
      LED_Time_param[3] = S * F / 10;
      stAcc[3].Acc_Time = CeilTo(LED_Time_param[3], scan.Acc_Time_Unit);
    } else {
      LED_Time_param[3] = X * F / 10;
      if (LED_Time_param[3] >= S) stAcc[3].Acc_Time = CeilTo(LED_Time_param[3], scan.Acc_Time_Unit);
    }
  }
  User_Exposure = {F, F, F};
}

}  // namespace film::device
