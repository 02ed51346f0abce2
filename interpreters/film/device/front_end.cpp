// The analog front end: an offset and a gain per channel, and the steps that the calibrations take on them.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Keeps an offset and a gain for three channels in ADC_param and sends them to the device through
// Write_AFE, which drops a write equal to the last one. The calibrations work on AFE_Offset and
// AFE_Gain: the Calculate and Check methods turn a measured level into the next value and a result
// code. They send nothing themselves, so the caller must copy the new values into ADC_param and
// write them before measuring again.
constexpr std::uint8_t kWriteFrontEnd = 0x31, kReadFrontEnd = 0x92, kReadPreviewFrontEnd = 0x93;
constexpr std::uint8_t kLastGain = 63;

}  // namespace

// The index is the register value. The entries must keep rising, since Convert_Gain_to_Reg takes
// the first one that reaches the wanted factor.
const std::array<std::uint16_t, 64> GAIN_TABLE = {
    1001, 1015, 1030, 1045, 1060, 1076, 1092, 1109, 1126, 1144, 1163, 1182, 1202, 1222, 1243, 1265,
    1288, 1311, 1335, 1361, 1387, 1414, 1442, 1472, 1503, 1535, 1568, 1603, 1639, 1678, 1718, 1760,
    1804, 1850, 1899, 1950, 2004, 2062, 2123, 2187, 2256, 2329, 2406, 2490, 2579, 2675, 2778, 2889,
    3010, 3141, 3285, 3442, 3614, 3805, 4018, 4255, 4523, 4826, 5172, 5573, 6040, 6593, 7258, 8072};

// A gain of 0xFF lies beyond the last register value, 63, so no calculated setting equals this one
// and the next Write_AFE is really sent.
void Device::Init_Prev_ADC_Setting() { Prev_ADC_param = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFF, 0xFF, 0xFF}}; }

bool Device::init_AFE() {
  ADC_param = {{128, 128, 128}, {0, 0, 0}};
  AFE_Gain = {};
  return Write_AFE(0);
}

// Types 3 and 6 load fixed presets. Type 4 keeps the device's offsets and clears the gains, type 5
// keeps the device's gains and centres the offsets at 128, and other types send ADC_param as it
// stands.
bool Device::Write_AFE(std::uint8_t type) {
  switch (type) {
    case 3: ADC_param = {{128, 128, 128}, {0, 0, 0}}; break;
    case 4:
      if (!Read_AFE()) return false;
      ADC_param.gains = {};
      break;
    case 5:
      if (!Read_AFE()) return false;
      ADC_param.offsets = {128, 128, 128};
      break;
    case 6: ADC_param = {{128, 128, 128}, {1, 1, 1}}; break;
    default: break;
  }
  if (ADC_param == Prev_ADC_param) return true;
  Prev_ADC_param = ADC_param;
  // Twelve bytes, little-endian: three 16-bit offsets, two zero bytes, three gains, one zero byte.
  // ParseFrontEnd reads the same layout back.
  platform::ByteWriter block(std::endian::little);
  for (const std::uint16_t offset : ADC_param.offsets) block.U16(offset);
  block.U16(0);
  for (const std::uint8_t gain : ADC_param.gains) block.U8(gain);
  block.U8(0);
  return channel_.SendRS_Command(kWriteFrontEnd, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

namespace {

void ParseFrontEnd(const std::uint8_t (&bytes)[16], stADC& adc) {
  platform::ByteReader in(bytes, std::endian::little);
  for (std::uint16_t& offset : adc.offsets) offset = in.U16();
  in.Skip(2);
  for (std::uint8_t& gain : adc.gains) gain = in.U8();
}

}  // namespace

bool Device::Read_AFE() {
  std::uint8_t bytes[16];
  if (!channel_.SendRS_Command(kReadFrontEnd, false) || !channel_.ReadData(bytes)) return false;
  ParseFrontEnd(bytes, ADC_param);
  return true;
}

bool Device::Read_AFE_Preview(std::uint8_t which) {
  std::uint8_t bytes[16];
  if (!channel_.SendRS_Command(kReadPreviewFrontEnd, true) || !channel_.SendData({&which, 1}) ||
      !channel_.ReadData(bytes)) {
    return false;
  }
  ParseFrontEnd(bytes, ADC_param);
  platform::ByteReader in(bytes, std::endian::little);
  // The four-byte time follows directly after the third gain, which is byte 10.
  in.Skip(11);
  LED_Time_param[2] = in.U32();
  return true;
}

// Types 3 and 4 both load the start gains; 3 centres the offsets while 4 keeps those read from the
// device. Type 5 resets offsets alone, and other types succeed without doing anything.
bool Device::Set_TPU_AFE(const stScanning_Param& p, std::uint8_t type) {
  (void)p;
  switch (type) {
    case 5: return Write_AFE(5);
    case 4:
      if (!Read_AFE()) return false;
      break;
    case 3:
      AFE_Offset = {128, 128, 128};
      ADC_param.offsets = {128, 128, 128};
      break;
    default: return true;
  }
  AFE_Gain = stShiftSetting.Start_Gain;
  ADC_param.gains = stShiftSetting.Start_Gain;
  AFE_Gain_Factor = {1000, 1000, 1000};
  return Write_AFE(0);
}

// Rounds up to the next gain in the table: 1100 gives register 7 (1109). Factors above 8072 give
// 63.
std::uint8_t Device::Convert_Gain_to_Reg(std::uint16_t factor) {
  const auto found = std::ranges::find_if(GAIN_TABLE, [factor](std::uint16_t entry) { return entry >= factor; });
  return found == GAIN_TABLE.end() ? kLastGain : static_cast<std::uint8_t>(found - GAIN_TABLE.begin());
}

// Register values come from the device too; one beyond the table reads its last entry.
std::uint16_t Device::Calculate_ADC_Gain_Actual(std::uint16_t reg) {
  return GAIN_TABLE[std::min<std::uint16_t>(reg, 63)];
}

// One step of a search bit by bit. An average of 1024 to 1536 is accepted; below it the bit is
// set, above it the bit is cleared. Once done is true no bit is set any more, but a high average
// still clears one.
bool Device::Calculate_ADC_Offset(std::uint8_t channel, std::uint32_t average, std::uint16_t bit, bool done) {
  std::uint16_t& offset = AFE_Offset[channel];
  if (average <= 1023) {
    if (!done) offset |= bit;
    return false;
  }
  if (average >= 1537) {
    offset &= static_cast<std::uint16_t>(~bit);
    return false;
  }
  if (!done) offset |= bit;
  return true;
}

void Device::Calculate_ADC_Gain(std::uint8_t* gain, std::uint32_t level, std::uint32_t target,
                                stGainTable_Param limits) {
  const std::uint8_t g = std::min(*gain, kLastGain);
  // A level of zero counts as 1, which keeps the division defined.
  const std::uint32_t m = std::max<std::uint32_t>(level, 1);
  // Scales the present gain by target / level. Register 0 (1001) at level 112 with target 224 asks
  // for 2002, which is register 36.
  const auto desired = static_cast<std::uint32_t>(static_cast<double>(GAIN_TABLE[g]) * target / m);
  const std::uint8_t i = desired > 0xFFFF ? kLastGain : Convert_Gain_to_Reg(static_cast<std::uint16_t>(desired));
  // Rounding up can land on the old register although the level is too high; the gain then goes
  // down one step. Register 10 at level 225 for target 224 asks for 1157, finds 10 again and
  // becomes 9.
  const std::uint8_t d = std::min(std::max(i, limits.lowest), limits.highest);
  *gain = target < m && d == g && d > 0 ? static_cast<std::uint8_t>(d - 1) : d;
}

// Returns 1 for a level within the range, 5 when the gain was changed and must be measured again,
// 4 when it is too dark at the highest gain and 3 when it is too bright at the lowest.
std::uint8_t Device::Check_Aloc_Gain(std::uint8_t* gain, std::uint32_t level, stALOCTable_Param table,
                                     stGainTable_Param limits) {
  if (level < table.low) {
    if (*gain < limits.highest) {
      Calculate_ADC_Gain(gain, level, table.target, limits);
      return 5;
    }
    return 4;
  }
  if (level <= table.high) return 1;
  if (*gain == limits.lowest) return 3;
  Calculate_ADC_Gain(gain, level, table.target, limits);
  return 5;
}

// Gives the codes of Check_Aloc_Gain without 5, because no gain is changed here.
std::uint8_t Device::Check_Aloc_Level(std::uint32_t level, stALOCTable_Param table) {
  if (level < table.low) return 4;
  if (level > table.high) return 3;
  return 1;
}

}  // namespace film::device
