// Infrared film scans: front-end gains and offsets under the infrared light, and its shading.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"
#include "interpreters/frame/api/timing.h"

namespace film::device {

using namespace rules;
namespace {

// IR_calibrate resets the front end, raises or lowers the gains until the infrared light gives the
// wanted level, and then searches the offsets with those gains in place. IR_Shading_Correction
// measures the masked pixels, the white lines and, with the lamp off, the dark lines, and leaves
// the packing to Build_Shading_Table. Its scans take their exposure and pixel window from stAcc[3]
// and scan.span, which must be filled before.
constexpr stALOCTable_Param kLevels{220, 224, 234};

}  // namespace

bool Device::IR_aloc(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t w = Down16(row.TPU_Num);
  Calc_Sht_Time_Req_Type_2(p, row.TPU_Start, w, &stAcc[1], scan.Cal_Acc_Time);
  stScanning_Param block = FilmBlock(p, row.TPU_Start, w, 4, 8, kPurposeInfraredGain, stAcc[1]);
  block.TPU_Flag = 0;
  block.Lamp = kLampInfrared;
  const bool r = Set_Scan_Param(block);
  Codes codes{};
  Runs runs;
  for (int pass = 0; pass < 10; ++pass) {
    // The gains found in one pass take effect here in the next, so a level always belongs to the
    // gains written just before it.
    if (!channel_.CheckScannerReady() || !Write_AFE(0) || !Send_Graphic_Process_Param() ||
        !PassOf(block, 4, 3 * w, pass == 0)) {
      return false;
    }
    const auto levels = LineMaxima(w, 4);
    for (int c = 0; c < 3; ++c) {
      codes[c] = Check_Aloc_Gain(&AFE_Gain[c], levels[c], kLevels, {0, stShiftSetting.High_Gain[c]});
      // Write_AFE sends ADC_param, so a gain left in AFE_Gain alone would never reach the device.
      ADC_param.gains[c] = AFE_Gain[c];
    }
    runs.Count(codes);
    if (runs.Stop(codes)) {
      Cal_Image.clear();
      return r;
    }
  }
  // Ten passes without settling count as failure.
  Cal_Image.clear();
  return false;
}

bool Device::IR_aboc(const stScanning_Param& p, std::uint8_t mask) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  // Short rows are read 16 pixels wide but evaluated over their real number: n = 10 gives nr 10
  // and wr 16.
  const std::uint32_t n = row.Dark_Num, nr = n > 15 ? Down16(n) : n, wr = n > 15 ? Down16(n) : 16;
  Calc_Sht_Time_Req_Type_2(p, row.Dark_Start, wr, &stAcc[0], scan.Cal_Acc_Time);
  stScanning_Param block = FilmBlock(p, stAcc[0].Pixel_First, wr, 4, 16, kPurposeInfraredOffset, stAcc[0]);
  block.Lamp = kLampInfrared;
  // Write_AFE(5) starts the offsets from 128 and keeps the gains that the device holds from
  // IR_aloc, which is why the gains come first.
  return Set_Scan_Param(block) && Write_AFE(5) && OffsetSearch(block, wr, nr, mask, {});
}

bool Device::IR_calibrate(const stScanning_Param& p) { return init_AFE() && IR_aloc(p) && IR_aboc(p, 7); }

bool Device::IR_Black_Offset(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t n = row.Dark_Num, nr = n > 15 ? Down16(n) : n, wr = n > 15 ? Down16(n) : 16;
  // Uses the exposure of the picture itself, from stAcc[3], so that the dark level fits the scan
  // it will correct.
  Calc_Sht_Time_Req_Type_2_TPU(p, row.Dark_Start, wr, &stAcc[2], stAcc[3].Acc_Time);
  stScanning_Param block = FilmBlock(p, stAcc[2].Pixel_First, wr, 8, 16, kPurposeInfraredBlackOffset, stAcc[2]);
  block.Lamp = kLampInfrared;
  if (!Set_Scan_Param(block) || !PassOf(block, 8, 6 * wr, true)) return false;
  DarkLevels(wr, nr, 8, p.CCD_Mode <= 1, row.Dark_Start % 2 == stAcc[3].Pixel_First % 2);
  return true;
}

bool Device::IR_Shading_White(const stScanning_Param& p) {
  stScanning_Param block = FilmBlock(p, stAcc[3].Pixel_First, scan.span, 32, 16, kPurposeInfraredWhite, stAcc[3]);
  // Resolution and start line have to be in place before Set_Motor_Step gets the block.
  block.Sub_Res = 3200;
  block.Line_Start = 4;
  block.Lamp = kLampInfrared;
  Set_Motor_Step(&block);
  if (!Set_Scan_Param(block)) return false;
  const std::size_t E = std::size_t{3} * scan.span;
  Shading_Table.assign(E, 0);
  if (!PassOf(block, 32, static_cast<std::uint32_t>(2 * E), true)) return false;
  KeepBrightestGroupMeans(White_Data, E);
  return true;
}

bool Device::IR_Shading_Black(const stScanning_Param& p) {
  const std::size_t N = std::size_t{3} * scan.span, B = 2 * N;
  // Takes the fewest reads that stay within 1700000 bytes. A span of 9344 gives 56064 bytes a
  // line: 32 lines are too many, so k is 3 and r 21, 63 lines in all.
  std::uint32_t k = 1;
  while (k < 64 && (64 / k) * B > 1700000) ++k;
  const std::uint32_t r = 64 / k;
  stScanning_Param block = FilmBlock(p, stAcc[3].Pixel_First, scan.span, r, 16, kPurposeInfraredBlack, stAcc[3]);
  block.Lamp = kLampInfrared;
  if (!channel_.lamp_off(true, p.Source, 0, 11)) return false;
  // The pause must stay between switching the lamp off and reading the first dark line.
  interpreter::Sleep(300);
  return ReadBlackLine(block, k, r) && channel_.lamp_on(true, p.Source, 0, 10);
}

bool Device::IR_Shading_Correction(const stScanning_Param& p) {
  Shading_param = {1, 1};
  // The white lines need the lamp, so they are read before IR_Shading_Black switches it off.
  if (!IR_Black_Offset(p) || !IR_Shading_White(p) || !IR_Shading_Black(p)) return false;
  return Build_Shading_Table(Shading_param, p);
}

}  // namespace film::device
