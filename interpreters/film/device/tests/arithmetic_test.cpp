// The device side's arithmetic: tables, timing, gains, curves and ramps, checked against worked examples.
#include <gtest/gtest.h>

#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"

namespace film::device {
namespace {

// Checks the device's calculations against worked numbers, without hardware. The link refuses
// every transfer, so the fixture's Device can only be exercised through methods that compute from
// their arguments and its own fields. Tests fill a stScanning_Param or a raw sample list, call one
// calculation and compare the results left in the parameters, the device state or the return
// value. Some tests call the same Device repeatedly, so later expectations also show that earlier
// results are overwritten. The shading rules are free functions and need no fixture.
class NoLink : public Link {
 public:
  bool Out(ByteSpan) override { return false; }
  bool In(MutableBytes) override { return false; }
};

class ArithmeticTest : public testing::Test {
 protected:
  // Members are built in declaration order and each is handed to the next, so link must stay
  // before channel and channel before device.
  NoLink link;
  Channel channel{link};
  Device device{channel};
};

TEST_F(ArithmeticTest, FirstUseStampCountsHoursWithinFourYears) {
  // 8808 hours are 367 days. A zero stamp still yields one full day, not zero.
  EXPECT_EQ(Device::FirstUseHours(1230768000), 8808u);
  EXPECT_EQ(Device::FirstUseHours(0), 24u);
}

stScanning_Param Flatbed(std::uint32_t main, std::uint32_t sub) {
  stScanning_Param p;
  p.Main_Res = main;
  p.Sub_Res = sub;
  p.FB_Flag = 1;
  return p;
}

TEST_F(ArithmeticTest, ResolutionTablesChooseTheCcdMode) {
  stScanning_Param p = Flatbed(1200, 1200);
  device.Set_CCD_Mode(&p);
  EXPECT_EQ(p.CCD_Res, 1600u);
  // 1200 / 1600 = 0.75, held as 75000; the step 3/4 below is likewise the sub resolution over
  // 1600.
  EXPECT_EQ(p.Main_Ratio, 75000u);
  EXPECT_EQ(p.Step_Num, 3);
  EXPECT_EQ(p.Step_Den, 4);
  EXPECT_EQ(p.CCD_Mode, 2);
  EXPECT_EQ(device.scan.Cal_Acc_Time, 9792u);
  EXPECT_EQ(device.scan.Acc_Time_Unit, 64u);

  // Not listed on the flatbed: the search ends on the last row.
  p = Flatbed(300, 300);
  device.Set_CCD_Mode(&p);
  EXPECT_EQ(p.CCD_Res, 6400u);
  EXPECT_EQ(p.CCD_Mode, 0);

  p = Flatbed(200, 200);
  device.Set_CCD_Mode(&p);
  EXPECT_EQ(p.CCD_Mode, 5);
  EXPECT_EQ(p.Step_Num, 1);
  EXPECT_EQ(p.Step_Den, 8);
  EXPECT_EQ(device.scan.Cal_Acc_Time, 1320u);
  EXPECT_EQ(device.stShiftSetting.Start_Gain[0], 54);
  EXPECT_EQ(device.stShiftSetting.High_Gain[2], 63);

  p = Flatbed(6400, 4800);
  device.Set_CCD_Mode(&p);
  EXPECT_EQ(p.Step_Num, 3);
  EXPECT_EQ(p.Step_Den, 1);
  EXPECT_EQ(device.scan.Acc_Time_Unit, 16u);
}

TEST_F(ArithmeticTest, EveryFlatbedGroupHasThe533Row) {
  // Runs all four pairs of mode and depth, as a row absent from one group would otherwise go
  // unnoticed.
  for (const std::uint8_t mode : {0, 1}) {
    for (const std::uint8_t depth : {1, 8}) {
      stScanning_Param p = Flatbed(533, 600);
      p.Mode_g = mode;
      p.Bit_Depth = depth;
      device.Set_CCD_Mode(&p);
      EXPECT_EQ(p.CCD_Res, 533u);
      EXPECT_EQ(p.CCD_Mode, 4);
    }
  }
}

TEST_F(ArithmeticTest, GeneratedRowsKeepTheirRules) {
  for (std::uint32_t sub = 40; sub <= 9600; sub += 40) {
    stScanning_Param p = Flatbed(800, sub);
    device.Set_CCD_Mode(&p);
    // Cross-multiplying checks Step_Num / Step_Den = sub / 1600 without rounding: for sub 1200, 4
    // * 1200 = 3 * 1600.
    EXPECT_EQ(std::uint64_t{p.Step_Den} * sub, std::uint64_t{p.Step_Num} * 1600) << sub;
    EXPECT_GT(device.scan.Acc_Time_Unit, 0u);
    EXPECT_GE(device.scan.Cal_Acc_Time, 200u) << sub;
  }
  stScanning_Param film;
  film.Main_Res = 300;
  film.Sub_Res = 120;
  film.TPU_Flag = 1;
  film.Film_Type = 1;
  device.Set_CCD_Mode(&film);
  EXPECT_EQ(film.CCD_Res, 800u);
  EXPECT_EQ(device.scan.Acc_Time_Unit, 640u);
  // Zero is expected for film here; Init_Scanning later takes the time from the calculated shift
  // timing instead.
  EXPECT_EQ(device.scan.Cal_Acc_Time, 0u);
  film.Film_Type = 2;
  device.Set_CCD_Mode(&film);
  // This film type steps 1/1 although 120 / 1600 would be 3/40.
  EXPECT_EQ(film.Step_Num, 1);
  EXPECT_EQ(film.Step_Den, 1);
}

TEST_F(ArithmeticTest, MotorStepIsTheSubResolutionOverSixteenHundred) {
  stScanning_Param p;
  p.Sub_Res = 4800;
  Device::Set_Motor_Step(&p);
  // Packs both numbers into one check: 3 and 1 give 31.
  EXPECT_EQ(p.Step_Num * 10 + p.Step_Den, 31);
  p.Sub_Res = 240;
  Device::Set_Motor_Step(&p);
  // 240 / 1600 reduced to lowest terms is 3/20.
  EXPECT_EQ(p.Step_Num, 3);
  EXPECT_EQ(p.Step_Den, 20);
  p.Sub_Res = 1600;
  p.PICE_Flag = 1;
  Device::Set_Motor_Step(&p);
  // Dual light doubles the step, so 1600 dpi gives 2/1 rather than 1/1.
  EXPECT_EQ(p.Step_Num, 2);
  EXPECT_EQ(p.Step_Den, 1);
}

TEST_F(ArithmeticTest, GainsFollowTheTable) {
  EXPECT_EQ(Device::Convert_Gain_to_Reg(1442), 22);
  // Gains beyond the table stop at register 63, its last entry.
  EXPECT_EQ(Device::Convert_Gain_to_Reg(9000), 63);
  EXPECT_EQ(Device::Convert_Gain_to_Reg(0), 0);
  EXPECT_EQ(Device::Calculate_ADC_Gain_Actual(200), 8072);  // a device value beyond the table

  std::uint8_t gain = 22;
  // Raising level 110 to the target 224 needs about 2.04 times the gain, which takes the register
  // from 22 to 48.
  Device::Calculate_ADC_Gain(&gain, 110, 224, {0, 63});
  EXPECT_EQ(gain, 48);
  gain = 30;
  Device::Calculate_ADC_Gain(&gain, 240, 224, {0, 63});
  EXPECT_EQ(gain, 27);
  gain = 0;
  // Result 3 means too bright with the gain already at its minimum, and 4 too dark at its maximum.
  // Result 1 accepts the level, and the upper limit 234 itself still counts as accepted.
  EXPECT_EQ(Device::Check_Aloc_Gain(&gain, 250, {220, 224, 234}, {0, 63}), 3);
  gain = 63;
  EXPECT_EQ(Device::Check_Aloc_Gain(&gain, 100, {220, 224, 234}, {0, 63}), 4);
  EXPECT_EQ(Device::Check_Aloc_Gain(&gain, 234, {220, 224, 234}, {0, 63}), 1);
}

TEST_F(ArithmeticTest, OffsetSearchKeepsOrClearsTheBit) {
  device.AFE_Offset = {128, 128, 128};
  // Sample 2000 clears the tried bit, taking 128 to 0 and returning false; 1200 keeps it and
  // returns true.
  EXPECT_FALSE(device.Calculate_ADC_Offset(0, 2000, 128, false));
  EXPECT_EQ(device.AFE_Offset[0], 0);
  EXPECT_TRUE(device.Calculate_ADC_Offset(1, 1200, 128, false));
  EXPECT_EQ(device.AFE_Offset[1], 128);
}

TEST_F(ArithmeticTest, EventTableOfAPlainLine) {
  stCCD_Time t;
  t.T[0] = 1000;
  device.Generate_Event_Pattern(t, false);
  // Held by reference so that the second Generate_Event_Pattern call below shows through the same
  // name.
  const auto& words = device.EventWords();
  EXPECT_EQ(words[0], 0x00000000u);
  EXPECT_EQ(words[1], 0x39C00028u);
  EXPECT_EQ(words[2], 0x39C000C8u);
  EXPECT_EQ(words[3], 0x10000190u);
  EXPECT_TRUE(std::all_of(words.begin() + 4, words.end(), [](std::uint32_t w) { return w == 0xFFFFFFFF; }));

  // Two events at one time become one word.
  t.T[1] = t.T[2] = 500;
  device.Generate_Event_Pattern(t, false);
  // Time 500 appears as 1000 in the word, with the bits of both events merged above it.
  EXPECT_EQ(words[4], 0x00C00000u | 1000);
}

TEST_F(ArithmeticTest, WindowTimingSkipsBeforeTheWindow) {
  stScanning_Param p;
  p.CCD_Mode = 0;
  device.scan.Acc_Time_Unit = 16;
  stShift shift;
  device.Calc_Sht_Time_Req_Type_2(p, 500, 1000, &shift, 5000);
  EXPECT_EQ(shift.Pixel_First, 500);
  EXPECT_EQ(shift.Skip_Start, 0u);
  // One pixel further, the window no longer starts reading at its own first pixel: it starts at
  // 213 and leaves 288 pixels before the window.
  device.Calc_Sht_Time_Req_Type_2(p, 501, 1000, &shift, 5000);
  EXPECT_EQ(shift.Pixel_First, 213);
  EXPECT_EQ(shift.Skip_Start, 48u + 200);
  EXPECT_EQ(shift.Acc_Time, 5000u);
  EXPECT_EQ(shift.Line_Period % 16, 0u);

  p.CCD_Mode = 2;
  device.Calc_Sht_Time_Req_Type_2(p, 431, 13600, &shift, 9792);
  // 7404 is rounded up to the next multiple of Acc_Time_Unit: 7419 / 16 = 463, times 16 is 7408.
  EXPECT_EQ(shift.Line_Period, (7204u + 200 + 15) / 16 * 16);
}

TEST_F(ArithmeticTest, SpeedClassFromThePulseRate) {
  stScanning_Param p;
  p.Step_Num = 1;
  p.Step_Den = 8;
  device.Calculate_PPS(p, 3799);
  // 1,000,000 * 8 / 3799 = 2105.8, cut to 2105.
  EXPECT_EQ(device.Set_param.pulseRate, 2105u);
  EXPECT_EQ(device.Set_param.speedClass, 0);
}

TEST_F(ArithmeticTest, RampsFallToTheCruisePeriod) {
  // 3799 units a line at 1/8 step a line: 474 a step, 2105 steps a second.
  const auto table = Device::Calculate_Acc_Table(3799, 1, 8, 0, 512, 256, 0);
  ASSERT_EQ(table.size(), 768u);
  // std::greater accepts equal neighbours, so a ramp may hold a period but must not rise. The two
  // parts are checked apart because the second starts again from a slow period.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.begin() + 512, std::greater<>()));
  EXPECT_TRUE(std::is_sorted(table.begin() + 512, table.end(), std::greater<>()));
  EXPECT_GT(table[0], 2000);
  EXPECT_EQ(table[511], 474);
  EXPECT_EQ(table.back(), 474);
  // No ramp is asked for, so one cruise period remains: 3200 shifted right by 4 is 200.
  EXPECT_EQ(Device::Calculate_Acc_Table(3200, 1, 1, 2, 0, 0, 4), std::vector<std::uint16_t>{200});
}

TEST_F(ArithmeticTest, LookUpTableOfAnIdentityToneTable) {
  std::array<std::uint8_t, 256> host;
  for (int i = 0; i < 256; ++i) host[i] = static_cast<std::uint8_t>(i);
  stScanning_Param p;
  // The fill value 7 reveals whether Gamma_Select 0 leaves the output untouched.
  std::vector<std::uint16_t> out(4096, 7);
  p.Gamma_Select = 0;
  Device::Set_LUT(p, out.data(), host.data(), 10);
  EXPECT_EQ(out[0], 7);

  p.Gamma_Select = 3;
  Device::Set_LUT(p, out.data(), host.data(), 10);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 3);
  // Host entry 255 sits at index 255 * 16 = 4080, so the line is scaled by 4095 / 4080: 4076
  // becomes 4091. From 4080 on the output stays at 4095.
  EXPECT_EQ(out[4076], 4091);
  EXPECT_EQ(out[4080], 4095);
  EXPECT_EQ(out[4095], 4095);

  p.Gamma_Select = 4;
  Device::Set_LUT(p, out.data(), host.data(), 10);
  // These values fit 4095 * (i / 4095)^(1 / 1.8): index 4 gives 87 and index 2048 gives 2787.
  EXPECT_EQ(out[1], 40);
  EXPECT_EQ(out[4], 87);
  EXPECT_EQ(out[2048], 2787);
}

// A black line's spread decides how far it is shifted up, or how far a wide one is shifted down.
TEST(ShadingRules, BlackShiftFollowsTheSpread) {
  struct Case {
    std::uint32_t spread;
    std::uint8_t shift, reduction;
  };
  // The cases sit on both sides of each limit. A shifted spread stays within 255: 31 << 3 = 248,
  // 63 << 2 = 252, 511 >> 1 = 255. The largest spread shows that the reduction stops at 8.
  for (const Case& c : {Case{0, 3, 0}, Case{31, 3, 0}, Case{32, 2, 0}, Case{63, 2, 0}, Case{64, 1, 0}, Case{127, 1, 0},
                        Case{128, 0, 0}, Case{255, 0, 0}, Case{256, 0, 1}, Case{511, 0, 1}, Case{512, 0, 2},
                        Case{1023, 0, 2}, Case{1024, 0, 3}, Case{0xFFFFFFFF, 0, 8}}) {
    // A preset that no case expects, so a call that forgot to write the reduction would fail.
    std::uint8_t reduction = 0xEE;
    EXPECT_EQ(rules::BlackShiftOf(c.spread, reduction), c.shift) << c.spread;
    EXPECT_EQ(reduction, c.reduction) << c.spread;
  }
}

// Each channel's least sample and the widest of the channels' spreads; nothing is read past the groups asked for.
TEST(ShadingRules, SpreadOfInterleavedChannels) {
  // Per channel the first three groups spread by 4, 50 and 2. The trailing zeros would pull every
  // minimum to 0 if a fourth group were read.
  const std::vector<std::uint16_t> rgb{10, 200, 7, 14, 150, 9, 12, 180, 8, 0, 0, 0};
  const auto three = rules::SpreadOf<3>(rgb, 3);
  EXPECT_EQ(three.low, (std::array<std::uint16_t, 3>{10, 150, 7}));
  EXPECT_EQ(three.widest, 50u);

  const auto none = rules::SpreadOf<3>(rgb, 0);
  // With no groups the minimum is reported as 0, not as a leftover starting maximum.
  EXPECT_EQ(none.low, (std::array<std::uint16_t, 3>{}));
  EXPECT_EQ(none.widest, 0u);

  // Six channels to a group: two groups of the same samples.
  const auto six = rules::SpreadOf<6>(rgb, 2);
  EXPECT_EQ(six.low, (std::array<std::uint16_t, 6>{10, 180, 7, 0, 0, 0}));
  // The fourth channel holds 14 and 0, but the fifth is widest, with 150 and 0.
  EXPECT_EQ(six.widest, 150u);
  // Three channels read into a six-wide record leave the rest untouched by any sample.
  const auto partial = rules::SpreadOf<6>(rgb, 2, 3);
  EXPECT_EQ(partial.low[0], 10);
  EXPECT_EQ(partial.low[1], 150);
  EXPECT_EQ(partial.low[2], 7);
  EXPECT_EQ(partial.widest, 50u);
}

}  // namespace
}  // namespace film::device
