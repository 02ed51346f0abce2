// The film unit: holder alignment, and the light-on times, gains and offsets of its lamp.
#include <algorithm>
#include <optional>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"
#include "interpreters/frame/api/frame.h"

namespace film::device {

using namespace rules;
namespace {

// The three numbers are the low end, the target and the high end of the accepted band. A reading
// on either end passes; a reading outside it is scaled towards the target, not towards the nearest
// end.
constexpr stALOCTable_Param kFilmTimeLevels{222, 226, 234}, kGainLevels{220, 224, 234};
constexpr std::uint32_t kAlignPixels = 384, kAlignLines = 150, kAlignExposure = 5760;
// init_TPU_scan recognises a film carriage left here by its step count of 712 and sends it back to
// 0 before aligning again.
constexpr std::uint32_t kParkedFilmCarriage = 712;
}  // namespace

// Takes the brightest sample of a channel in each of four lines and averages the four, so line
// maxima of 200, 204, 208 and 212 give 206. Cal_Image must hold four lines of 8-bit interleaved
// samples of exactly this width. The result is at least 1, because callers divide by it.
std::array<std::uint32_t, 3> Device::FilmLevels(std::uint32_t width) const {
  std::array<std::uint32_t, 3> levels{};
  for (std::uint32_t y = 0; y < 4; ++y) {
    std::array<std::uint32_t, 3> maxima{};
    for (std::uint32_t i = 0; i < width; ++i) {
      for (int c = 0; c < 3; ++c) maxima[c] = std::max<std::uint32_t>(maxima[c], Cal_Image[(y * width + i) * 3 + c]);
    }
    for (int c = 0; c < 3; ++c) levels[c] += maxima[c];
  }
  for (std::uint32_t& level : levels) level = std::max<std::uint32_t>(level / 4, 1);
  return levels;
}

// Scans 150 lines at a fixed exposure, looks for the line where the bright window ends and moves
// the carriage back by a distance derived from it. Zero means failure. Success cannot be mistaken
// for it: the result is either the fixed 177 or a distance between 480 and 1632. The scan
// overwrites scan.Cal_Acc_Time, ADC_param and LED_Time_param[3].
std::uint16_t Device::TPU_AutoAlign(std::uint8_t source) {
  stScanning_Param p;
  p.Main_Res = 800;
  p.Sub_Res = 200;
  p.Pixel_Start = 3000;
  p.Pixel_Num = kAlignPixels;
  p.Line_Num = kAlignLines;
  p.Bit_Depth = 8;
  p.Block_Lines = kAlignLines;
  p.Correction_Flags = 1;
  p.FB_Flag = 1;
  p.Source = source;
  p.Purpose = source == 3 ? kPurposeAlignInfrared : kPurposeAlign;
  Set_CCD_Mode(&p);
  p.CCD_Mode = 3;
  scan.Cal_Acc_Time = kAlignExposure;
  const std::uint8_t gain = source == 3 ? 50 : 30;
  ADC_param = {{128, 128, 128}, {gain, gain, gain}};
  if (!channel_.lamp_on(true, source, 1, 0)) return 0;
  stShift record;
  Calc_Sht_Time_Req_Type_1(p, 3000 + CCD_EQU(3).FB_Start, kAlignPixels, &record, kAlignExposure);
  LED_Time_param[3] = kAlignExposure;
  // The block points at a local record, so p must not outlive this function.
  p.Shift = &record;
  if (!Send_Switch_Motor(2) || !Set_Scan_Param(p)) return 0;
  const bool read = ReadImageFrScanner(Cal_Image, kAlignPixels * kAlignLines * 3);
  // Cleared before the result is looked at, so that a failed read does not leave the scan marked
  // as running.
  channel_.scanRunning = false;
  if (!read) return 0;

  std::array<std::uint32_t, kAlignLines> means{};
  // Bins are ten levels wide. A mean of 255 falls into bin 25, the last one.
  std::array<std::uint32_t, 26> histogram{};
  for (std::uint32_t y = 0; y < kAlignLines; ++y) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < kAlignPixels; ++i) sum += Cal_Image[(y * kAlignPixels + i) * 3 + 1];
    means[y] = sum / kAlignPixels;
    ++histogram[std::min<std::uint32_t>(means[y] / 10, 25)];
  }
  Cal_Image.clear();
  std::uint32_t highest = 0;
  for (std::uint32_t bin = 0; bin < histogram.size(); ++bin) {
    if (histogram[bin] != 0) highest = bin;
  }
  // Half the lower edge of the highest occupied bin. If the brightest lines average 200 to 209,
  // the bin is 20 and the threshold 100. The floor of 5 keeps an almost black picture from getting
  // a threshold of zero.
  const std::uint32_t threshold = highest == 0 ? 5 : 5 * highest;
  std::uint32_t bright = 0, edge = 0;
  for (std::uint32_t y = 0; y < kAlignLines; ++y) {
    if (means[y] > threshold) ++bright;
    if (bright >= 6) {
      edge = y;
      if (means[y] < threshold) break;
    }
  }
  if (edge != 0) {
    const std::uint32_t back = 1672 - 8 * edge;
    if (!CR_Move(back, true) || !channel_.CheckScannerReady()) return 0;
    return static_cast<std::uint16_t>(back);
  }
  if (!TPUCR_Move(kParkedFilmCarriage, true)) return 0;
  return 177;
}

// Turns a failed mat check into the status init_TPU_scan returns. The window code replaces the
// holder code if both flags are set. With neither set, as after a failed transfer, nothing is
// reported and the result is 4. Zero is returned only if the error handling itself fails.
std::uint8_t Device::ReportMatProblem() {
  std::optional<std::uint8_t> code;
  if (Holder_Error) code = 1;
  if (Window_Error) code = 0x20;
  if (!code) return 4;
  if (!channel_.Fatal_Error_handling(*code)) return 0;
  channel_.CheckScannerReady();
  return 4;
}

// Returns 1 when the unit is ready, or when flag asks for no preparation. The failure code depends
// on the branch: source 1 gives 0 for failed moves, alignment or step counts, while sources from 3
// upwards give 4. Other sources get only the motor switch at the end.
std::uint8_t Device::init_TPU_scan(std::uint8_t flag) {
  if (flag != 1) return 1;
  stAcc = {};
  const stScanning_Param& p = ESC_G_Scan_Param;
  if (p.Source >= 3) {
    const std::uint32_t moved = Total_Step_Moved(0);
    // The unreadable marker has to be ruled out before the count is used, or it would pass for a
    // real distance.
    if (moved == kStepCounterUnreadable) return 4;
    if (moved != 0 && (!Send_Switch_Motor(0) || !channel_.SendRS_Command(0xFA, true))) return 4;
    const bool placed = p.IR_Flag ? TPUCR_Move(1040, false) && channel_.lamp_on(true, 3, 1, 0) : TPUCR_Move(0, true);
    if (!placed || !TPU_FBCR_move_to_cal_pos()) return 4;
    if (TPU_AutoAlign(p.Source) == 0) return 4;
    // Both counters are read after the alignment, which moves a carriage itself, so that the hole
    // scan gets the current positions.
    const std::uint32_t flatbed = Total_Step_Moved(0), film = Total_Step_Moved(1);
    if (flatbed == kStepCounterUnreadable || film == kStepCounterUnreadable) return 4;
    if (p.Source != 3 && !TPU_Doc_Mat_Detect()) return ReportMatProblem();
    if (!TPU_DICE_HoleScan_Run(flatbed, film)) return 4;
  } else if (p.Source == 1) {
    const std::uint32_t film = Total_Step_Moved(1);
    if (film == kStepCounterUnreadable) return 0;
    if (film == kParkedFilmCarriage && !TPUCR_Move(0, true)) return 0;
    const std::uint16_t position = TPU_AutoAlign(1);
    if (position == 0) return 0;
    if (!Send_TPU_Position(position)) return 0;
    if (!TPU_Doc_Mat_Detect()) return ReportMatProblem();
  }
  return Send_Switch_Motor(3) ? 1 : 4;
}

// Judges one measured level and corrects the light time in place. Code 1 means within the band, 5
// means changed and worth measuring again, 4 means too dark at the longest time, 3 too bright at
// the shortest. A time that was just clamped still gives 5; only the next measurement at that
// limit gives 3 or 4.
std::uint8_t Device::TPU_Check_Aloc_ltime(std::uint32_t* t, std::uint32_t level, std::uint32_t shortest,
                                          std::uint32_t longest, stALOCTable_Param levels) {
  level = std::max<std::uint32_t>(level, 1);
  if (level < levels.low) {
    if (*t >= longest) {
      *t = longest;
      return 4;
    }
    *t = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{levels.target} * *t / level, longest));
    return 5;
  }
  if (level <= levels.high) return 1;
  if (*t <= shortest) {
    *t = shortest;
    return 3;
  }
  *t = std::max(static_cast<std::uint32_t>(std::uint64_t{levels.target} * *t / level), shortest);
  return 5;
}

// Finds the light time for the channels in mask, in at most ten measured passes. A channel that
// hits a limit does not make the result false; it shows in Bright_Mask or Dark_Mask. The timing
// left in stAcc[1] is what TPU_aloc_gain later measures with.
bool Device::TPU_aloc_ltime_of(const stScanning_Param& p, std::uint8_t mask, std::uint8_t purpose) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t w = Down16(row.TPU_Num);
  Calc_Sht_Time_Req_Type_1_TPU(p, row.TPU_Start, w, &stAcc[1]);
  // The search starts from the calculated time, but no higher than 4000 for CCD modes below 3 and
  // 1500 for the others.
  const std::uint32_t L0 = std::min<std::uint32_t>(stAcc[1].Acc_Time, p.CCD_Mode < 3 ? 4000 : 1500);
  LED_Time_param[3] = L0;
  for (int c = 0; c < 3; ++c) {
    if (mask & (1 << c)) stShiftSetting.Channel_Time[c] = L0;
  }
  const stScanning_Param block = FilmBlock(p, stAcc[1].Pixel_First, w, 4, 8, purpose, stAcc[1]);
  const bool r = Set_Scan_Param(block);
  Cali_param.Bright_Mask = Cali_param.Dark_Mask = 0;
  stShiftSetting.Film_Timing_B = 0;
  // Channels outside the mask keep code 1, so they are not reported as too bright or too dark.
  Codes codes{1, 1, 1};
  Runs runs;
  for (int pass = 0; pass < 10; ++pass) {
    // Times are sent again on each pass, because the previous pass changed them and recalculated
    // stAcc[1].
    if (!channel_.CheckScannerReady() || !TPU_Send_Acc_Time(stAcc[1]) || !Send_Shift_Time_2(block) ||
        !Send_Graphic_Process_Param() || !PassOf(block, 4, 3 * w, pass == 0)) {
      return false;
    }
    const auto levels = FilmLevels(w);
    int last = 0;
    for (int c = 0; c < 3; ++c) {
      if (!(mask & (1 << c))) continue;
      codes[c] = TPU_Check_Aloc_ltime(&stShiftSetting.Channel_Time[c], levels[c], stShiftSetting.Film_Timing_B,
                                      stShiftSetting.Film_Time[c], kFilmTimeLevels);
      last = c;
    }
    runs.Count(codes);
    Calc_Sht_Time_Req_Type_6_TPU(block, &stAcc[1], stShiftSetting, mask);
    // One shared light time is kept, that of the highest channel in the mask. TPU_calibrate passes
    // a single channel at a time, so it is that channel's own time.
    LED_Time_param[3] = stShiftSetting.Channel_Time[last];
    if (runs.Stop(codes)) break;
  }
  Cal_Image.clear();
  // Dark channels are recorded only if none is too bright, so the readjustment gets one direction
  // to work in.
  if (const std::uint8_t b = MaskOf(codes, 3); b != 0) {
    Cali_param.Bright_Mask = b;
  } else {
    Cali_param.Dark_Mask = MaskOf(codes, 4);
  }
  return r;
}

// Adjusts the gains at a fixed light time, using the stAcc[1] timing prepared by
// TPU_aloc_ltime_of, which must run first. False with a mask set tells ReadjustUntilSettled that
// another light time may help; false with both masks empty makes it give up.
bool Device::TPU_aloc_gain(const stScanning_Param& p, std::uint8_t mask) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t w = Down16(row.TPU_Num);
  const stScanning_Param block = FilmBlock(p, stAcc[1].Pixel_First, w, 4, 8, kPurposeFilmGain, stAcc[1]);
  const bool r = Set_Scan_Param(block);
  Cali_param.Bright_Mask = Cali_param.Dark_Mask = 0;
  Codes codes{1, 1, 1};
  Runs runs;
  bool stopped = false;
  for (int pass = 0; pass < 11 && !stopped; ++pass) {
    if (!channel_.CheckScannerReady() || !Write_AFE(0) || !Send_Graphic_Process_Param() ||
        !PassOf(block, 4, 3 * w, pass == 0)) {
      return false;
    }
    const auto levels = FilmLevels(w);
    for (int c = 0; c < 3; ++c) {
      if (!(mask & (1 << c))) continue;
      codes[c] = Check_Aloc_Gain(&AFE_Gain[c], levels[c], kGainLevels, {0, 63});
      ADC_param.gains[c] = AFE_Gain[c];
    }
    runs.Count(codes);
    stopped = runs.Stop(codes);
  }
  Cal_Image.clear();
  if (const std::uint8_t b = MaskOf(codes, 3); b != 0) {
    Cali_param.Bright_Mask = b;
    return false;
  }
  if (const std::uint8_t d = MaskOf(codes, 4); d != 0) {
    Cali_param.Dark_Mask = d;
    return false;
  }
  // Gains that reached the right level are still refused near the ends of their range: above
  // High_Gain counts as too dark, at or below Low_Gain as too bright. This covers the three
  // channels whatever the mask was.
  for (int c = 0; c < 3; ++c) {
    if (AFE_Gain[c] > stShiftSetting.High_Gain[c]) Cali_param.Dark_Mask |= static_cast<std::uint8_t>(1 << c);
    if (AFE_Gain[c] <= stShiftSetting.Low_Gain[c]) Cali_param.Bright_Mask |= static_cast<std::uint8_t>(1 << c);
  }
  return Cali_param.Bright_Mask == 0 && Cali_param.Dark_Mask == 0 && stopped && r;
}

// Changes the shared light time in the direction the masks ask for, then repeats the gain search
// for the three channels, since they share that light. Only the first flagged channel sets the
// amount.
bool Device::TPU_ALOC_Readjust_Acc_Time(const stScanning_Param& p, std::uint8_t mode) {
  const std::uint32_t u = std::max<std::uint32_t>(scan.Acc_Time_Unit, 1);
  std::uint32_t& word3 = LED_Time_param[3];
  if (mode == 4) {
    const int c = FirstChannel(Cali_param.Dark_Mask);
    if (c < 0) return true;
    const std::uint32_t M = stShiftSetting.Film_Time[c];
    // At the longest permitted time nothing more can be gained, so the present state is accepted.
    if (word3 == M) return true;
    const std::uint32_t g = Calculate_ADC_Gain_Actual(ADC_param.gains[c]);
    const std::uint32_t H = Calculate_ADC_Gain_Actual(stShiftSetting.High_Gain[c]);
    // The light takes over the gain in excess of High_Gain. With actual gains of 3000 and 2000, a
    // time of 2000 becomes 3000, capped at the channel's Film_Time.
    word3 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{g} * word3 / H, M));
    const std::uint32_t X = word3 == M ? M : CeilTo(word3, u);
    // The line's exposure is only ever raised here, so that it still covers the light time.
    if (X > scan.Cal_Acc_Time) scan.Cal_Acc_Time = X;
    Calc_Sht_Time_Req_Type_2_TPU(p, scan.ccdStartPixel, scan.span, &stAcc[3], scan.Cal_Acc_Time);
    return TPU_aloc_gain(p, 7);
  }
  if (mode == 3) {
    const int c = FirstChannel(Cali_param.Bright_Mask);
    if (c < 0) return true;
    // Shortens the light so that the same level needs a gain near 1472: an actual gain of 736
    // halves the time.
    const std::uint64_t scaled = std::uint64_t{Calculate_ADC_Gain_Actual(AFE_Gain[c])} * word3 / 1472;
    word3 = CeilTo(static_cast<std::uint32_t>(scaled), u);
    return TPU_aloc_gain(p, 7);
  }
  return true;
}

// Negatives were measured with a separate light time per channel. Here the time ratio to red is
// turned into gain for the other two, so that they can be scanned with red's time. What the gain
// table cannot express goes into AFE_Gain_Factor, in thousandths.
bool Device::TPU_ALOC_Readjust_Scan_Gain(const stScanning_Param&) {
  Cali_param.Extra = 0;
  AFE_Gain_Factor[0] = 1000;
  const std::uint32_t red = std::max<std::uint32_t>(stShiftSetting.Channel_Time[0], 1);
  for (const int c : {1, 2}) {
    const std::uint64_t r = std::uint64_t{stShiftSetting.Channel_Time[c]} * 1000 / red;
    // With a red time of 1000, a time of 1500 and an actual gain of 1200, channel 1 needs 2 * 1200
    // * 1500 / 1000 = 3600.
    const std::uint64_t t = std::uint64_t(c + 1) * Calculate_ADC_Gain_Actual(AFE_Gain[c]) * r / 1000;
    std::uint8_t gain = 0;
    for (std::uint8_t i = 0; i < GAIN_TABLE.size(); ++i) {
      if (GAIN_TABLE[i] <= t) gain = i;
    }
    AFE_Gain[c] = ADC_param.gains[c] = gain;
    // If the chosen table entry were 3000, a need of 3600 would leave a factor of 1200.
    // TPU_Shading_White divides its white line by this factor.
    AFE_Gain_Factor[c] = static_cast<std::uint32_t>(t * 1000 / GAIN_TABLE[gain]);
  }
  return true;
}

// Brings the scan timing in stAcc[3] into line with the light time found. Negatives only have
// their exposure raised to red's time. Otherwise the new exposure is the line period, or the
// rounded light time if that is at least as long.
bool Device::TPU_Scan_Readjust_Acc_Time(const stScanning_Param& p) {
  const std::uint32_t u = scan.Acc_Time_Unit;
  if (p.Film_Type == 1) {
    if (stAcc[3].Acc_Time < stShiftSetting.Channel_Time[0])
      stAcc[3].Acc_Time = CeilTo(stShiftSetting.Channel_Time[0], u);
    return true;
  }
  const std::uint32_t word3 = LED_Time_param[3];
  if (word3 == scan.Cal_Acc_Time) return true;
  std::uint32_t T = stAcc[3].Line_Period;
  if (word3 >= stAcc[3].Line_Period) {
    T = CeilTo(word3, u);
    stAcc[3].Acc_Time = T;
  }
  scan.Cal_Acc_Time = T;
  Calc_Sht_Time_Req_Type_2_TPU(p, scan.ccdStartPixel, scan.span, &stAcc[3], T);
  return true;
}

// Negatives get one light time per channel and then a common one through gain; other film gets one
// time measured on channel 0 and gains for the other two. The offset search comes last, because it
// depends on the times and gains settled before it.
bool Device::TPU_calibrate(const stScanning_Param& p) {
  if (!Set_TPU_AFE(p, 3)) return false;
  if (p.Film_Type == 1) {
    for (const std::uint8_t mask : {1, 2, 4}) {
      if (!TPU_aloc_ltime_of(p, mask, kPurposeNegativeTime)) return false;
      const int c = mask == 1 ? 0 : mask == 2 ? 1 : 2;
      // Saved before TPU_ALOC_Readjust_Scan_Gain overwrites AFE_Gain. The offset and white
      // measurements of negatives use these saved gains.
      Nega_Gain[c] = AFE_Gain[c];
    }
    TPU_ALOC_Readjust_Scan_Gain(p);
  } else {
    if (!TPU_aloc_ltime_of(p, 1, kPurposePositiveTime)) return false;
    const auto readjust = [&](std::uint8_t mode) { return TPU_ALOC_Readjust_Acc_Time(p, mode); };
    if (!ReadjustUntilSettled(TPU_aloc_gain(p, 6), readjust)) return false;
  }
  TPU_Scan_Readjust_Acc_Time(p);
  return TPU_aboc(p, 7);
}

// For film other than negatives the record depends on scan.Cal_Acc_Time, so that value must be
// final before this is called.
void Device::FilmDarkTiming(const stScanning_Param& p, std::uint32_t start, std::uint32_t width, stShift* record) {
  if (p.Film_Type == 1) {
    Calc_Sht_Time_Req_Type_1_TPU(p, start, width, record);
    Calc_Sht_Time_Req_Type_3_TPU(p, record);
  } else {
    Calc_Sht_Time_Req_Type_2_TPU(p, start, width, record, scan.Cal_Acc_Time);
  }
}

bool Device::TPU_aboc(const stScanning_Param& p, std::uint8_t mask) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  // nr is the number of pixels evaluated and wr the width transferred. Ten masked pixels give nr
  // 10 but wr 16, since a block is not made narrower than 16.
  const std::uint32_t n = row.Dark_Num, nr = n > 15 ? Down16(n) : n, wr = n > 15 ? Down16(n) : 16;
  FilmDarkTiming(p, row.Dark_Start, wr, &stAcc[0]);
  const stScanning_Param block = FilmBlock(p, stAcc[0].Pixel_First, wr, 4, 16, kPurposeFilmOffset, stAcc[0]);
  if (!Set_Scan_Param(block)) return false;
  if (!Set_TPU_AFE(p, 5)) return false;
  // Must follow Set_TPU_AFE, so that the saved gains are the ones in ADC_param when the search
  // starts.
  if (p.Film_Type == 1) ADC_param.gains = Nega_Gain;
  if (!OffsetSearch(block, wr, nr, mask, {.graphicBeforeFirst = true, .lightOff = true})) return false;
  return channel_.lamp_on(true, p.Source, 0, 10);
}

}  // namespace film::device
