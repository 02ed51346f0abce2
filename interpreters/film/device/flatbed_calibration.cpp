// The flatbed's light level (ALOC), black level (ABOC) and level check, against the white strip and the masked pixels.
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"
#include "interpreters/frame/api/frame.h"

namespace film::device {

using namespace rules;
namespace {

constexpr stALOCTable_Param kFlatbedLevels{220, 224, 234};
constexpr std::uint32_t kTransferSize = 65536;
constexpr std::uint8_t kOdtReport = 0xA8;

}  // namespace

// Reads size bytes plus eight more into a zeroed buffer, with the image at its start. The scan is
// left marked as running; callers clear that flag themselves.
bool Device::ReadImageFrScanner(std::vector<std::uint8_t>& buffer, std::uint32_t size) {
  try {
    // Memory is obtained before the scan starts, so a shortage is reported without the device
    // having been set going.
    buffer.assign(std::size_t{size} + 8, 0);
  } catch (const std::bad_alloc&) {
    interpreter::gInterpreterErrorCode = kInterpreterNoMemory;
    return false;
  }
  if (!channel_.start_scan()) return false;
  std::span<std::uint8_t> rest(buffer);
  while (!rest.empty()) {
    // The alignment picture of 172800 bytes, with its extra eight, is read as two pieces of 65536
    // and one of 41736.
    const std::size_t piece = std::min<std::size_t>(rest.size(), kTransferSize);
    if (!channel_.ReadData(rest.first(piece))) return false;
    rest = rest.subspan(piece);
  }
  return channel_.CheckScannerReady();
}

// Averages a pixel over the lines first and then takes the brightest pixel. A single flash of 250
// among three readings of 210 counts as 220, whereas FilmLevels would take the 250 as that line's
// maximum. lines must not be zero; the result is at least 1.
std::array<std::uint32_t, 3> Device::LineMaxima(std::uint32_t width, std::uint32_t lines) const {
  std::array<std::uint32_t, 3> maxima{};
  for (std::uint32_t i = 0; i < width; ++i) {
    for (int c = 0; c < 3; ++c) {
      std::uint32_t sum = 0;
      for (std::uint32_t y = 0; y < lines; ++y) sum += Cal_Image[(y * width + i) * 3 + c];
      maxima[c] = std::max(maxima[c], sum / lines);
    }
  }
  for (std::uint32_t& m : maxima) m = std::max<std::uint32_t>(m, 1);
  return maxima;
}

// Replaces the contents of Cal_Image with one measurement and clears the running flag even if the
// read failed.
bool Device::PassOf(const stScanning_Param& p, std::uint32_t lines, std::uint32_t bytesPerLine, bool start) {
  (void)p;
  (void)start;
  const bool read = ReadImageFrScanner(Cal_Image, lines * bytesPerLine);
  channel_.scanRunning = false;
  return read;
}

// Entry 0 belongs to the main lamp and entry 1 to the front lamp. The lamp not in use is set to
// zero, and an unknown lamp value sets both to zero.
void Device::SetLightTimes(std::uint8_t lamp, std::uint32_t time) {
  switch (lamp) {
    case kLampBoth: LED_Time_param[0] = LED_Time_param[1] = time; break;
    case kLampFront:
      LED_Time_param[1] = time;
      LED_Time_param[0] = 0;
      break;
    case kLampMain:
      LED_Time_param[0] = time;
      LED_Time_param[1] = 0;
      break;
    default: LED_Time_param[0] = LED_Time_param[1] = 0;
  }
}

stScanning_Param Device::FlatbedBlock(const stScanning_Param& p, std::uint32_t start, std::uint32_t width,
                                      std::uint32_t lines, std::uint8_t depth, std::uint8_t purpose,
                                      const stShift& shift) const {
  stScanning_Param block = CalibrationBlock(p, start, width, lines, depth, purpose, shift);
  block.TPU_Flag = 0;
  return block;
}

// Common start of aloc and aloc_check_level. It clears both masks, so what they hold afterwards
// stems from the latest measurement alone. Whether the parameters were accepted comes back in set,
// which the callers return only at the end.
stScanning_Param Device::FlatbedLevelBlock(const stScanning_Param& p, std::uint32_t& width, bool& set) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  width = Down16(row.FB_Num);
  Calc_Sht_Time_Req_Type_2(p, row.FB_Start, width, &stAcc[1], scan.Cal_Acc_Time);
  const stScanning_Param block = FlatbedBlock(p, row.FB_Start, width, 4, 8, kPurposeFlatbedLevel, stAcc[1]);
  set = Set_Scan_Param(block);
  Cali_param.Bright_Mask = Cali_param.Dark_Mask = 0;
  return block;
}

// Searches for gains that bring the white strip into the band, in at most ten passes at a fixed
// light time. True needs the three channels in the band together and no mask set. As with
// TPU_aloc_gain, false with empty masks means a failure that a different light time will not cure.
bool Device::aloc(const stScanning_Param& p) {
  std::uint32_t w = 0;
  bool r0 = false;
  const stScanning_Param block = FlatbedLevelBlock(p, w, r0);
  Codes codes{};
  Runs runs;
  bool settled = false;
  for (int pass = 0; pass < 10; ++pass) {
    if (!channel_.CheckScannerReady() || !Write_AFE(0) || !Send_Graphic_Process_Param() ||
        !PassOf(block, 4, 3 * w, pass == 0)) {
      return false;
    }
    const auto maxima = LineMaxima(w, 4);
    for (int c = 0; c < 3; ++c) {
      codes[c] = Check_Aloc_Gain(&AFE_Gain[c], maxima[c], kFlatbedLevels, {0, stShiftSetting.High_Gain[c]});
      ADC_param.gains[c] = AFE_Gain[c];
    }
    runs.Count(codes);
    if (runs.Stop(codes)) {
      // The search can also stop with a channel at its limit, so stopping alone does not count as
      // settled.
      settled = MaskOf(codes, 1) == 7;
      break;
    }
  }
  Cal_Image.clear();
  if ((Cali_param.Bright_Mask = MaskOf(codes, 3)) != 0) return false;
  if ((Cali_param.Dark_Mask = MaskOf(codes, 4)) != 0) return false;
  for (int c = 0; c < 3; ++c) {
    // A gain of 22 or less is treated as too much light even though the level is right; the
    // shorter light time that follows lets the gain rise.
    if (AFE_Gain[c] <= 22) Cali_param.Bright_Mask |= static_cast<std::uint8_t>(1 << c);
  }
  return Cali_param.Bright_Mask == 0 && settled && r0;
}

// Kind 4 lengthens the light and the line exposure, other kinds shorten only the light; then aloc
// searches again. With no channel flagged there is nothing to do and the result is true.
bool Device::ALOC_Readjust_Acc_Time(const stScanning_Param& p, std::uint8_t kind) {
  const int c = FirstChannel(kind == 4 ? Cali_param.Dark_Mask : Cali_param.Bright_Mask);
  if (c < 0) return true;
  const std::uint32_t g = std::min<std::uint8_t>(AFE_Gain[c], 63), u = std::max<std::uint32_t>(scan.Acc_Time_Unit, 1);
  const std::uint8_t lamp = ESC_G_Scan_Param.Lamp;
  if (kind == 4) {
    const std::uint32_t t = scan.Cal_Acc_Time;
    const std::uint32_t below = GAIN_TABLE[g == 0 ? 0 : g - 1];
    // Adds the light worth one gain step, rounded up to the time unit. With table entries of 1500
    // and 1450, a time of 1000 and a unit of 8, 1034 is rounded up to 1040. At gain 0 both entries
    // are the same and only the rounding acts.
    const std::uint32_t longer = (u + std::uint64_t{t} * GAIN_TABLE[g] / below - 1) / u * u;
    scan.Cal_Acc_Time = longer;
    SetLightTimes(lamp, longer);
    if (p.CCD_Mode >= 2) {
      Calc_Sht_Time_Req_Type_1(p, scan.ccdStartPixel, scan.span, &stAcc[3], longer);
    } else {
      Calc_Sht_Time_Req_Type_2(p, scan.ccdStartPixel, scan.span, &stAcc[3], longer);
    }
  } else {
    const std::uint32_t L = lamp == kLampFront ? LED_Time_param[1] : LED_Time_param[0];
    // Shortens the light until a gain near 1472 would do: an entry of 736 turns 1000 into 500, or
    // 504 in units of 8.
    const std::uint32_t shorter = (u + std::uint64_t{GAIN_TABLE[g]} * L / 1472 - 1) / u * u;
    SetLightTimes(lamp, shorter);
  }
  return aloc(p);
}

// Searches the offsets on the masked pixels. With fewer than 16 of them, the transfer is still 16
// wide but only the real ones, k, are evaluated.
bool Device::aboc(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t width = std::max<std::uint32_t>(Down16(row.Dark_Num), 16);
  const std::uint32_t k = row.Dark_Num < 16 ? row.Dark_Num : Down16(row.Dark_Num);
  Calc_Sht_Time_Req_Type_2(p, row.Dark_Start, width, &stAcc[0], scan.Cal_Acc_Time);
  const stScanning_Param block = FlatbedBlock(p, row.Dark_Start, width, 4, 16, kPurposeFlatbedOffset, stAcc[0]);
  const bool r0 = Set_Scan_Param(block);
  if (!r0) return false;
  return Write_AFE(5) && OffsetSearch(block, width, k, 7, {}) && r0;
}

// Checks the strip once after calibration. True does not mean that the level is right:
// CalibrateMainLamp must look at the masks for that. False means a failed measurement, rejected
// parameters or a covered strip.
bool Device::aloc_check_level(const stScanning_Param& p) {
  std::uint32_t w = 0;
  bool r0 = false;
  const stScanning_Param block = FlatbedLevelBlock(p, w, r0);
  if (!PassOf(block, 4, 3 * w, true)) return false;
  const auto maxima = LineMaxima(w, 4);
  // A dark streak across the white strip: something lies on it, and no calibration can be trusted.
  std::uint32_t smallest = 0xFFFFFFFF;
  // Blocks of 20 pixels start 21 apart, and a block must fit completely: a width of 64 gives
  // blocks at 0, 21 and 42.
  for (std::uint32_t i = 0; i + 20 <= w; i += 21) {
    std::uint32_t sum = 0;
    for (std::uint32_t j = 0; j < 20; ++j) {
      std::uint32_t mean = 0;
      for (std::uint32_t y = 0; y < 4; ++y) mean += Cal_Image[(y * w + i + j) * 3 + 1];
      sum += mean / 4;
    }
    smallest = std::min(smallest, sum / 20);
  }
  if (smallest <= 29) {
    Fatal_Flag = true;
    Window_Error = 1;
    Cal_Image.clear();
    return false;
  }
  std::array<std::uint8_t, 3> codes{};
  for (int c = 0; c < 3; ++c) {
    codes[c] = Check_Aloc_Level(maxima[c], kFlatbedLevels);
    if (codes[c] != 1) {
      // The gain is corrected at once, so a following aloc starts nearer its goal. The code kept
      // for the masks is the one from the measured level.
      Check_Aloc_Gain(&AFE_Gain[c], maxima[c], kFlatbedLevels, {0, stShiftSetting.High_Gain[c]});
      ADC_param.gains[c] = AFE_Gain[c];
    }
  }
  Cal_Image.clear();
  for (int c = 0; c < 3; ++c) {
    if (codes[c] == 3) Cali_param.Bright_Mask |= static_cast<std::uint8_t>(1 << c);
  }
  // The reasons are ranked: too bright first, then too dark, and a very low gain only if neither
  // applies.
  if (Cali_param.Bright_Mask == 0) {
    for (int c = 0; c < 3; ++c) {
      if (codes[c] == 4) Cali_param.Dark_Mask |= static_cast<std::uint8_t>(1 << c);
    }
  }
  if (Cali_param.Bright_Mask == 0 && Cali_param.Dark_Mask == 0) {
    for (int c = 0; c < 3; ++c) {
      if (AFE_Gain[c] <= 22) Cali_param.Bright_Mask |= static_cast<std::uint8_t>(1 << c);
    }
  }
  return r0;
}

bool Device::Scan_Readjust_Acc_Time(const stScanning_Param& p) {
  if (p.CCD_Mode > 1) return true;
  const std::uint32_t L = ESC_G_Scan_Param.Lamp == kLampFront ? LED_Time_param[1] : LED_Time_param[0];
  if (L == scan.Cal_Acc_Time) return true;
  // The exposure follows the light time but cannot fall below the line period: a light time of
  // 2000 with a period of 2700 gives 2700.
  scan.Cal_Acc_Time = std::max(L, stAcc[3].Line_Period);
  Calc_Sht_Time_Req_Type_2(p, scan.ccdStartPixel, scan.span, &stAcc[3], scan.Cal_Acc_Time);
  return true;
}

bool Device::get_ODT_status() { return channel_.SendRS_Command(kOdtReport, false) && channel_.ReadData(ODT_Status); }

// Derives a light time from the device's report and lowers it until the gains are high enough.
// True means only that the report was usable; the level reached is not part of the result.
bool Device::LED_Calibrate(const stScanning_Param& p) {
  const std::uint8_t lamp = ESC_G_Scan_Param.Lamp;
  // The number of lamps that share the light; zero marks a lamp value that cannot be used.
  const float b = lamp == kLampMain || lamp == kLampFront ? 1.f : lamp == kLampBoth ? 2.f : 0.f;
  if (!get_ODT_status()) return false;
  const std::array<std::uint8_t, 13>& r = ODT_Status;
  // The report comes from the device: a zero divisor or a lamp we cannot weigh leaves the light time as it is.
  if (r[12] == 0 || b == 0 || scan.Cal_Acc_Time == 0) return false;
  const float d = static_cast<float>(scan.Cal_Acc_Time);
  const float f = static_cast<float>(std::clamp(p.CCD_Mode - 1, 1, 4));
  const float o = (static_cast<float>(Calculate_ADC_Gain_Actual(r[11])) / 1442.f) * (r[5] / f) *
                  (static_cast<float>(r[3] + 256 * r[4]) / d) * r[6] * (226.f / r[12]);
  // Tries the full light first, then tenths less, down to two tenths. Less light forces aloc to
  // higher gains, and the loop ends once the smallest gain stands for more than 1442.
  for (int k = 10; k >= 2; --k) {
    const auto u = static_cast<std::uint32_t>(static_cast<float>(k) * o * (r[10] / b) / 10.f);
    // u is a percentage of the exposure: 50 with an exposure of 3000 gives 1500.
    SetLightTimes(lamp, static_cast<std::uint32_t>(std::uint64_t{u} * scan.Cal_Acc_Time / 100));
    aloc(p);
    if (GAIN_TABLE[std::min<std::uint8_t>(std::ranges::min(AFE_Gain), 63)] > 1442) break;
  }
  return true;
}

// Shared by the flatbed and the film unit. The callback must measure again and refresh the masks,
// since they choose the next direction. Empty masks after a failure leave no direction to try and
// end the search. After five attempts the state reached is accepted.
bool Device::ReadjustUntilSettled(bool settled, const std::function<bool(std::uint8_t)>& readjust) {
  if (settled) return true;
  if (Cali_param.Bright_Mask == 0 && Cali_param.Dark_Mask == 0) return false;
  // Shorten the light when a channel stayed too bright, lengthen it when one stayed too dark.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (readjust(Cali_param.Bright_Mask != 0 ? 3 : 4)) return true;
    if (Cali_param.Bright_Mask == 0 && Cali_param.Dark_Mask == 0) return false;
  }
  return true;
}

bool Device::CalibrateMainLamp(const stScanning_Param& p) {
  if (!ReadjustUntilSettled(aloc(p), [&](std::uint8_t kind) { return ALOC_Readjust_Acc_Time(p, kind); })) return false;
  if (!aboc(p) || !aloc_check_level(p)) return false;
  if (Cali_param.Bright_Mask != 0 || Cali_param.Dark_Mask != 0) {
    // A failed search is tolerated if a mask explains it, as a channel at its limit; without such
    // a reason the calibration ends.
    if (!aloc(p) && Cali_param.Bright_Mask == 0 && Cali_param.Dark_Mask == 0) return false;
    // The offsets are searched again because the gains may have changed since the first search.
    if (!aboc(p)) return false;
  }
  return Scan_Readjust_Acc_Time(p);
}

// CCD modes 0 and 1 take the route through CalibrateMainLamp. The others set the light from the
// device's report, and search the offsets both before and after the gains, so that the final
// offsets match the final gains.
bool Device::calibrate(stScanning_Param p) {
  Window_Error = 0;
  if (!init_AFE()) return false;
  if (p.CCD_Mode <= 1) return CalibrateMainLamp(p);
  if (!LED_Calibrate(p) || !aboc(p)) return false;
  aloc(p);
  return aboc(p);
}

// A quick check on a single 8-bit line that changes no gains. The line runs from the masked pixels
// to the end of the white strip, so it yields both extremes: the brightest sample of a channel
// must lie within 180 to 253, and the darkest must not be zero. A peak of 254 already fails.
bool Device::Preview_Check_Level(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t w = Down16(row.FB_Start + row.FB_Num - row.Dark_Start);
  Calc_Sht_Time_Req_Type_1(p, row.Dark_Start, w, &stAcc[1], scan.Cal_Acc_Time);
  const stScanning_Param block = FlatbedBlock(p, row.Dark_Start, w, 1, 8, kPurposeFlatbedLevel, stAcc[1]);
  if (!Set_Scan_Param(block) || !PassOf(block, 1, 3 * w, true)) return false;
  bool good = true;
  for (int c = 0; c < 3; ++c) {
    std::uint32_t high = 0, low = 255;
    for (std::uint32_t i = 0; i < w; ++i) {
      high = std::max<std::uint32_t>(high, Cal_Image[i * 3 + c]);
      low = std::min<std::uint32_t>(low, Cal_Image[i * 3 + c]);
    }
    good = good && high >= 180 && high <= 253 && low != 0;
  }
  Cal_Image.clear();
  return good;
}

}  // namespace film::device
