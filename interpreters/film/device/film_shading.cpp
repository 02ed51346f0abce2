// The film unit's shading: dark level of the masked pixels, the open window's white line and its dark line.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"

namespace film::device {

using namespace rules;
namespace {}  // namespace

// Measures the masked pixels with the lamp off, in eight 16-bit lines, hence 6 bytes per pixel.
// stAcc[3] must already hold the scan timing: its first pixel is compared with Dark_Start, odd or
// even, for DarkLevels.
bool Device::TPU_Black_Offset(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  const std::uint32_t n = row.Dark_Num, nr = n > 15 ? Down16(n) : n, wr = n > 15 ? Down16(n) : 16;
  FilmDarkTiming(p, row.Dark_Start, wr, &stAcc[2]);
  const stScanning_Param block = FilmBlock(p, stAcc[2].Pixel_First, wr, 8, 16, kPurposeFilmBlackOffset, stAcc[2]);
  if (p.Film_Type == 1) ADC_param.gains = Nega_Gain;
  if (!channel_.lamp_off(true, p.Source, 0, 11) || !Set_Scan_Param(block)) return false;
  if (!PassOf(block, 8, 6 * wr, true)) return false;
  DarkLevels(wr, nr, 8, p.CCD_Mode == 1, row.Dark_Start % 2 == stAcc[3].Pixel_First % 2);
  return channel_.lamp_on(true, p.Source, 0, 10);
}

bool Device::TPU_Shading_White(const stScanning_Param& p) {
  FilmDarkTiming(p, scan.ccdStartPixel, scan.span, &stAcc[5]);
  stScanning_Param block = FilmBlock(p, stAcc[5].Pixel_First, scan.span, 32, 16, kPurposeFilmWhite, stAcc[5]);
  block.Sub_Res = 3200;
  block.Line_Start = 4;
  // The motor step is set again because the resolution was changed after the block had been built.
  Set_Motor_Step(&block);
  if (p.Film_Type == 1) ADC_param.gains = Nega_Gain;
  if (!Set_Scan_Param(block)) return false;
  const std::size_t E = std::size_t{3} * scan.span;
  Shading_Table.assign(E, 0);
  if (!PassOf(block, 32, static_cast<std::uint32_t>(2 * E), true)) return false;
  KeepBrightestGroupMeans(White_Data, E);
  if (p.Film_Type == 1) {
    // The shading carries the part of the negative's green and blue gains that the front end could not.
    for (std::size_t i = 0; i < E; ++i) {
      const std::uint32_t factor = std::max<std::uint32_t>(AFE_Gain_Factor[i % 3], 1);
      // A white of 30000 with a factor of 1200 becomes 25000. Factors below 1000 raise the value,
      // so it is capped at 65535.
      White_Data[i] =
          static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{White_Data[i]} * 1000 / factor, 0xFFFF));
    }
  }
  return true;
}

bool Device::TPU_Shading_Black(const stScanning_Param& p) {
  const std::size_t N = std::size_t{3} * scan.span, B = 2 * N;
  // Splits 64 lines into k reads of r lines so that one read stays within 1700000 bytes. A span of
  // 10000 has 60000 bytes per line: two reads of 32 lines are too large, so k becomes 3 and r 21.
  std::uint32_t k = 1;
  if (64 * B > 1700000) {
    for (k = 1; k < 64 && (64 / k) * B > 1700000; ++k) {
    }
  }
  const std::uint32_t r = 64 / k;
  stScanning_Param block = FilmBlock(p, stAcc[3].Pixel_First, scan.span, r, 16, kPurposeFilmBlack, stAcc[3]);
  if (!channel_.lamp_off(true, p.Source, 0, 11)) return false;
  // Negatives use red's time and the readjusted gains here, not the saved ones used for the white
  // line.
  if (p.Film_Type == 1) {
    LED_Time_param[3] = stShiftSetting.Channel_Time[0];
    ADC_param.gains = AFE_Gain;
  }
  return ReadBlackLine(block, k, r) && channel_.lamp_on(true, p.Source, 0, 10);
}

// The dark level and the white line come before the black line, and the table is built last from
// their results. A failed step ends the sequence before the table is built.
bool Device::TPU_Shading_Correction(const stScanning_Param& p) {
  Shading_param = {1, 1};
  if (!TPU_Black_Offset(p) || !TPU_Shading_White(p)) return false;
  if (p.Film_Type == 0) Calc_OE_Time();
  if (!TPU_Shading_Black(p)) return false;
  return Build_Shading_Table(Shading_param, p);
}

}  // namespace film::device
