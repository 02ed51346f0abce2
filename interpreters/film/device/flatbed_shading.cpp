// The flatbed's shading: black offsets of the masked pixels, the white strip and the dark response of every pixel.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"
#include "interpreters/frame/api/frame.h"

namespace film::device {

using namespace rules;
namespace {

// Shading_Correction takes the dark level of the masked pixels, reads a white strip under light,
// reads dark lines with the lamps off, and packs the last two into one 16-bit word per pixel and
// channel. The steps pass results on through members: raw lines in White_Data and Black_Data,
// shifts and minima in scan and Black_Offset_Param, the result in Shading_Table. The black data
// must be reduced before the white, because the bits the black part needs decide how many are left
// for the white part.
constexpr std::uint8_t kDepth16 = 16;

}  // namespace

bool Device::Black_Offset(const stScanning_Param& p) {
  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  // The scan is at least 16 pixels wide, but k counts just the masked pixels the row really has.
  // With Dark_Num 10, 16 pixels are read and k is 10.
  const std::uint32_t width = std::max<std::uint32_t>(Down16(row.Dark_Num), 16);
  const std::uint32_t k = row.Dark_Num < 16 ? row.Dark_Num : Down16(row.Dark_Num);
  if (p.CCD_Mode >= 2) {
    Calc_Sht_Time_Req_Type_1(p, row.Dark_Start, width, &stAcc[2], scan.Cal_Acc_Time);
  } else {
    Calc_Sht_Time_Req_Type_2(p, row.Dark_Start, width, &stAcc[2], scan.Cal_Acc_Time);
  }
  const stScanning_Param block = FlatbedBlock(p, row.Dark_Start, width, 4, kDepth16, kPurposeBlackOffset, stAcc[2]);
  const bool r0 = Set_Scan_Param(block);
  if (!r0 || !ReadImageFrScanner(Cal_Image, 4 * width * 6)) return false;
  channel_.scanRunning = false;
  // At the two highest resolutions even and odd elements are rows of their own.
  DarkLevels(width, k, 4, p.CCD_Mode < 2, (row.Dark_Start % 2) != (scan.ccdStartPixel % 2));
  return r0;
}

bool Device::Shading_White(const stScanning_Param& p) {
  stScanning_Param block = FlatbedBlock(p, scan.ccdStartPixel, scan.span, 32, kDepth16, kPurposeWhiteShading, stAcc[3]);
  // Both values must be in the block before Set_Motor_Step receives it.
  block.Sub_Res = 3200;
  block.Line_Start = 4;
  Set_Motor_Step(&block);
  if (!Set_Scan_Param(block)) return false;
  const std::size_t E = std::size_t{3} * scan.span;
  if (!ReadImageFrScanner(Cal_Image, static_cast<std::uint32_t>(32 * E * 2))) return false;
  channel_.scanRunning = false;
  KeepBrightestGroupMeans(White_Data, E);
  // With PICE_Flag set the table is twice as long. Build_Shading_Table fills the first 3 *
  // usedSpan entries and leaves the rest zero.
  Shading_Table.assign(ESC_G_Scan_Param.PICE_Flag == 1 ? 2 * E : E, 0);
  return true;
}

bool Device::Shading_Black(const stScanning_Param& p) {
  const std::size_t E = std::size_t{3} * scan.span;
  // Finds the fewest reads that keep one read within 1700000 bytes. With a span of 40000 a line
  // takes 240000 bytes, so n becomes 3 and perRead 5, which gives 15 lines rather than 16. If even
  // a single line is too large, n stays 16.
  std::uint32_t n = 16;
  for (std::uint32_t candidate = 1; candidate <= 15; ++candidate) {
    if ((16 / candidate) * 2 * E <= 1700000) {
      n = candidate;
      break;
    }
  }
  const std::uint32_t perRead = 16 / n;
  if (!channel_.lamp_off(p.TPU_Flag, p.Source, 0, 11)) return false;
  const stScanning_Param block =
      FlatbedBlock(p, scan.ccdStartPixel, scan.span, perRead, kDepth16, kPurposeBlackShading, stAcc[3]);
  if (!ReadBlackLine(block, n, perRead)) return false;
  // The lamps of the scan come on again.
  const std::uint8_t lamp = ESC_G_Scan_Param.Lamp;
  return (lamp != kLampBoth && lamp != kLampFront && lamp != kLampMain) || channel_.SetLamp(lamp);
}

void Device::Shading_Black_Calc(const stScanning_Param& p) {
  // In modes 0 and 1 neighbouring pixels are levelled separately, so a group is two pixels of
  // three channels and has six minima.
  const std::size_t c = p.CCD_Mode <= 1 ? 6 : 3;
  const std::size_t U = scan.usedSpan, groups = c == 6 ? U / 2 : U;
  const auto [low, d] = SpreadOf<6>(Black_Data, groups, c);
  std::uint8_t reduction = 0;
  scan.blackShift = BlackShiftOf(d, reduction);
  scan.shiftByte = static_cast<std::uint8_t>((scan.shiftByte & 0xF0) | reduction);
  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t j = 0; j < c; ++j)
      Black_Data[g * c + j] = static_cast<std::uint16_t>(Black_Data[g * c + j] - low[j]);
  }
  // Reorders the minima by channel, then by pixel of the pair: {10,20,30,11,21,31} becomes
  // {10,11,20,21,30,31}. Three minima are written twice each.
  constexpr std::size_t kPairs[] = {0, 3, 1, 4, 2, 5}, kSingles[] = {0, 0, 1, 1, 2, 2};
  for (std::size_t i = 0; i < 6; ++i) Black_Offset_Param[i] = low[c == 6 ? kPairs[i] : kSingles[i]];
}

void Device::Shading_White_Calc() {
  const std::size_t U = scan.usedSpan;
  const auto [low, a] = SpreadOf<3>(White_Data, U);
  // The white part has 8 + blackShift bits. With blackShift 3, t is 2048, and a spread of 5000
  // needs shift 2, giving 1250. The shift goes into the high half of shiftByte, beside the black
  // reduction.
  const std::uint32_t t = 1u << (8 + scan.blackShift);
  std::uint8_t shift = 0;
  while (shift < 8 && a >= (t << shift)) ++shift;
  scan.shiftByte = static_cast<std::uint8_t>((scan.shiftByte & 0x0F) | shift << 4);
  for (std::size_t i = 0; i < U; ++i) {
    for (int c = 0; c < 3; ++c) {
      White_Data[i * 3 + c] = static_cast<std::uint16_t>((White_Data[i * 3 + c] - low[c]) >> shift);
    }
  }
  scan.whiteOffsets = low;
}

bool Device::Build_Shading_Table(stShading flags, const stScanning_Param& p) {
  scan.blackShift = 0;
  scan.shiftByte = 0;
  const std::size_t entries = std::size_t{3} * scan.usedSpan;
  if (flags.Black_On == 1) {
    if (Black_Data.size() < entries) return false;
    Shading_Black_Calc(p);
  } else {
    // Without black data the white part gets a fixed 11 bits, and the low 5 bits of the entry stay
    // zero.
    scan.blackShift = 3;
  }
  if (flags.White_On == 1) {
    if (White_Data.size() < entries) return false;
    Shading_White_Calc();
  }
  if (Shading_Table.size() < entries) Shading_Table.resize(entries);
  const std::uint8_t reduction = scan.shiftByte & 0x0F;
  for (std::size_t i = 0; i < entries; ++i) {
    // Black sits in the low 8 - blackShift bits and white above it. A reduced black value that
    // needed more bits would run into the white part.
    std::uint32_t entry = flags.Black_On == 1 ? Black_Data[i] >> reduction : 0;
    if (flags.White_On == 1) entry |= std::uint32_t{White_Data[i]} << (8 - scan.blackShift);
    Shading_Table[i] = static_cast<std::uint16_t>(entry);
  }
  // The raw data is used up here, so another build with the same flags fails its size check until
  // new lines are measured.
  if (flags.Black_On == 1) Black_Data.clear();
  if (flags.White_On == 1) White_Data.clear();
  return true;
}

bool Device::Shading_Correction(const stScanning_Param& p) {
  Shading_param = {1, 1};
  if (!Black_Offset(p) || !Shading_White(p)) return false;
  if (Shading_param.Black_On == 1 && !Shading_Black(p)) return false;
  return Build_Shading_Table(Shading_param, p);
}

}  // namespace film::device
