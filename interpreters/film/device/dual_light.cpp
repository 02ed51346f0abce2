// Dual-light flatbed scans: the front lamp's light-on time per colour, and a shading table of two lines.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"

namespace film::device {

using namespace rules;
namespace {

constexpr stALOCTable_Param kFrontLevels{220, 224, 234};
constexpr std::uint32_t kLongestFrontTime = 90000;

}  // namespace

// Adjusts the light-on time of one colour, with mask 1, 2 or 4 for channel 0, 1 or 2. Each of up
// to ten passes reads four lines, lets TPU_Check_Aloc_ltime judge the level and correct the time,
// and derives the timing for the next pass from it.
bool Device::FB_aloc_ltime(const stScanning_Param& p, std::uint8_t mask) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t w = Down16(row.FB_Num);
  Calc_Sht_Time_Req_Type_2(p, row.FB_Start, w, &stAcc[1], scan.Cal_Acc_Time);
  const int channel = mask == 1 ? 0 : mask == 2 ? 1 : 2;
  stShiftSetting.Channel_Time[channel] = LED_Time_param[1];
  stScanning_Param block = FilmBlock(p, stAcc[1].Pixel_First, w, 4, 8, kPurposeFlatbedLevel, stAcc[1]);
  block.Lamp = kLampFront;
  block.TPU_Flag = 0;
  const bool r = Set_Scan_Param(block);
  Cali_param.Bright_Mask = Cali_param.Dark_Mask = 0;
  stShiftSetting.Film_Timing_B = 0;
  std::uint8_t code = 1;
  int brightRun = 0, darkRun = 0;
  for (int pass = 0; pass < 10; ++pass) {
    if (!channel_.CheckScannerReady() || !Send_Acc_Time() || !Send_Shift_Time_2(block) ||
        !Send_Graphic_Process_Param() || !PassOf(block, 4, 3 * w, pass == 0)) {
      return false;
    }
    const auto levels = FilmLevels(w);
    code = TPU_Check_Aloc_ltime(&stShiftSetting.Channel_Time[channel], levels[channel], 0, kLongestFrontTime,
                                kFrontLevels);
    // Codes 3 and 4 end the loop only after three passes in a row, and a different code restarts
    // the count: 3, 3, 4, 3 leaves brightRun at 1. Code 1 ends it at once.
    brightRun = code == 3 ? brightRun + 1 : 0;
    darkRun = code == 4 ? darkRun + 1 : 0;
    Calc_Sht_Time_Req_Type_6_TPU(block, &stAcc[1], stShiftSetting, mask);
    // Stored before the exit test, so the time from the last check is in place on return.
    LED_Time_param[1] = stShiftSetting.Channel_Time[channel];
    CCD_Time_param.T[0] = stAcc[1].Acc_Time;
    if (code == 1 || (code == 3 && brightRun >= 3) || (code == 4 && darkRun >= 3)) break;
  }
  Cal_Image.clear();
  // The last pass decides, even if all ten were used up with a run shorter than three.
  if (code == 3) Cali_param.Bright_Mask = mask;
  if (code == 4) Cali_param.Dark_Mask = mask;
  return r;
}

// The main lamp is calibrated before the front lamp is switched on and LED_Time_param[0] set to
// zero. PICE_Times is stored only when all three colours succeeded.
bool Device::PICE_calibrate(const stScanning_Param& p) {
  Window_Error = 0;
  if (!init_AFE()) return false;
  if (p.CCD_Mode != 2 && p.CCD_Mode != 3 && p.CCD_Mode != 5) return false;
  if (!CalibrateMainLamp(p)) return false;
  if (!channel_.CheckLamp(p.Source, kLampFront)) return false;
  LED_Time_param[0] = 0;
  LED_Time_param[1] = scan.Cal_Acc_Time;
  for (const std::uint8_t mask : {1, 2, 4}) {
    if (!FB_aloc_ltime(p, mask)) return false;
  }
  PICE_Times = stShiftSetting.Channel_Time;
  return true;
}

bool Device::Shading_White_Sub(const stScanning_Param& p) {
  // One time serves all colours here, and the shortest keeps each within its own: 300, 250 and 400
  // give 250.
  LED_Time_param[1] = std::ranges::min(PICE_Times);
  Calc_Sht_Time_Req_Type_1_PICE(p, scan.ccdStartPixel, scan.span, &stAcc[3]);
  // Shading_White delivers its result in White_Data, so the main lamp's line and table are moved
  // aside first. They are put back even if the measurement fails.
  std::vector<std::uint16_t> main = std::move(White_Data), table = std::move(Shading_Table);
  const bool measured = Shading_White(p);
  Sub_White_Data = std::move(White_Data);
  White_Data = std::move(main);
  Shading_Table = std::move(table);
  return measured;
}

// Subtracts each colour's lowest value from the front lamp's black line and keeps the reduction in
// the low half of subShiftByte. It has to run before Shading_White_Calc_Sub, which needs
// subBlackShift.
void Device::Shading_Black_Calc_Sub(const stScanning_Param&) {
  const std::size_t S = scan.span;
  const auto [low, d] = SpreadOf<3>(Sub_Black_Data, S);
  std::uint8_t reduction = 0;
  scan.subBlackShift = BlackShiftOf(d, reduction);
  scan.subShiftByte = static_cast<std::uint8_t>((scan.subShiftByte & 0xF0) | reduction);
  for (std::size_t i = 0; i < 3 * S; ++i)
    Sub_Black_Data[i] = static_cast<std::uint16_t>(Sub_Black_Data[i] - low[i % 3]);
  // Averages the offset already present with this line's low value, so 100 and 60 become 80. A
  // second run would average again.
  for (int i = 0; i < 6; ++i)
    Black_Offset_Param[i] = static_cast<std::uint16_t>((Black_Offset_Param[i] + low[i / 2]) / 2);
}

void Device::Shading_White_Calc_Sub(const stScanning_Param&) {
  const std::size_t S = scan.span;
  const auto [low, a] = SpreadOf<3>(Sub_White_Data, S);
  const std::uint32_t t = 1u << (8 + scan.subBlackShift);
  // Looks for the smallest shift that brings the white spread below t. With subBlackShift 2, t is
  // 1024; a spread of 5000 needs shift 3, as 5000 >> 3 is 625. The shift goes into the high half
  // of subShiftByte and the low half is preserved.
  std::uint8_t shift = 0;
  while (shift < 8 && a >= (t << shift)) ++shift;
  if (a >= t) scan.subShiftByte = static_cast<std::uint8_t>((scan.subShiftByte & 0x0F) | shift << 4);
  for (std::size_t i = 0; i < 3 * S; ++i) {
    Sub_White_Data[i] = static_cast<std::uint16_t>((Sub_White_Data[i] - low[i % 3]) >> shift);
  }
  scan.subWhiteOffsets = low;
}

// Fills the first E entries for the main lamp and the next E for the front lamp. The sizes are
// checked before anything changes. The four source lines are consumed, so they must be measured
// again before another call with a flag set.
bool Device::Build_Shading_Table_PICE(const stScanning_Param& p, stShading flags) {
  const std::size_t E = std::size_t{3} * scan.span;
  if ((flags.Black_On && (Black_Data.size() < E || Sub_Black_Data.size() < E)) ||
      (flags.White_On && (White_Data.size() < E || Sub_White_Data.size() < E))) {
    return false;
  }
  scan.blackShift = scan.shiftByte = 0;
  if (flags.Black_On) {
    Shading_Black_Calc(p);
  } else {
    // Without black the shift is fixed at 3, which leaves the low five bits of each entry zero.
    scan.blackShift = 3;
  }
  if (flags.White_On) Shading_White_Calc();
  Shading_Table.assign(2 * E, 0);
  const std::uint8_t reduction = scan.shiftByte & 0x0F;
  for (std::size_t i = 0; i < E; ++i) {
    std::uint32_t entry = flags.Black_On ? Black_Data[i] >> reduction : 0;
    if (flags.White_On) entry |= std::uint32_t{White_Data[i]} << (8 - scan.blackShift);
    Shading_Table[i] = static_cast<std::uint16_t>(entry);
  }
  scan.subBlackShift = scan.subShiftByte = 0;
  if (flags.Black_On) {
    Shading_Black_Calc_Sub(p);
  } else {
    scan.subBlackShift = 3;
  }
  if (flags.White_On) Shading_White_Calc_Sub(p);
  const std::uint8_t subReduction = scan.subShiftByte & 0x0F;
  for (std::size_t i = 0; i < E; ++i) {
    std::uint32_t entry = flags.Black_On ? Sub_Black_Data[i] >> subReduction : 0;
    // White sits above the black bits. With subBlackShift 2, white 625 is shifted by 6 to 40000,
    // and black 20 makes 40020; black must stay below 64 there to leave white intact.
    if (flags.White_On) entry |= std::uint32_t{Sub_White_Data[i]} << (8 - scan.subBlackShift);
    Shading_Table[E + i] = static_cast<std::uint16_t>(entry);
  }
  Black_Data.clear();
  Sub_Black_Data.clear();
  White_Data.clear();
  Sub_White_Data.clear();
  return true;
}

// Measures offset and white under the main lamp, then white under the front lamp, and black last.
// LED_Time_param is set before each stage so that just one of its first two times is nonzero in
// the white passes.
bool Device::Shading_Correction_PICE(const stScanning_Param& p) {
  Shading_param = {1, 1};
  if (!channel_.CheckLamp(p.Source, kLampMain)) return false;
  LED_Time_param[0] = scan.Cal_Acc_Time;
  LED_Time_param[1] = 0;
  if (!Black_Offset(p) || !Shading_White(p)) return false;
  if (!channel_.CheckLamp(p.Source, kLampFront)) return false;
  LED_Time_param[0] = 0;
  if (!Shading_White_Sub(p)) return false;
  if (Shading_param.Black_On == 1) {
    if (!channel_.CheckLamp(p.Source, 11)) return false;
    LED_Time_param[0] = scan.Cal_Acc_Time;
    Calc_Sht_Time_Req_Type_1(p, scan.ccdStartPixel, scan.span, &stAcc[3], scan.Cal_Acc_Time);
    if (!Shading_Black(p)) return false;
    // One black measurement serves both lamps. It is copied because the front lamp's calculation
    // changes its line in place.
    Sub_Black_Data = Black_Data;
  }
  Build_Shading_Table_PICE(p, Shading_param);
  return true;
}

}  // namespace film::device
