// The lamp test: the light profile of a source across the whole sensor, as the largest of four 8-line means.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/frame/api/dust_remover.h"
#include "interpreters/frame/api/frame.h"

namespace film::device {
namespace {

// Lamp_Test is called in steps: step 1 runs the whole measurement and returns the first colour
// plane, and steps 0 and 2 return the second and third from the stored result. Lamp_Test_Scan
// positions the units, calibrates under light, switches the lamp off for a dark test, scans 34
// lines and cleans them of dust. It then reduces them to one brightest mean per pixel and channel
// and stores these as three planes of lampTestPlane_ bytes. Step 2 frees the buffer, so it has to
// come last.
constexpr std::uint32_t kTestLines = 34;

bool FlatbedCode(std::uint8_t code) { return code == kLampBoth || code == kLampFront || code == kLampMain; }

}  // namespace

void Device::RaiseExposureFor(std::uint32_t start, std::uint32_t count) {
  // A unit of at least 1 keeps the loop from running forever. Start 100 and count 20000 need a
  // time of at least 200 + 10050. The test against 200 comes first because the subtraction is
  // unsigned.
  const std::uint32_t unit = std::max<std::uint32_t>(scan.Acc_Time_Unit, 1);
  while (scan.Cal_Acc_Time < 200 || scan.Cal_Acc_Time - 200 < (start + count + 1) / 2) scan.Cal_Acc_Time += unit;
}

bool Device::Lamp_Test_Scan(std::uint8_t source, bool lightOn, std::uint8_t code) {
  // Forgets what was last sent, so that the settings of an earlier scan do not suppress the writes
  // of this one.
  Init_Prev_CCD_Setting();
  Init_Prev_Acc_Time();
  Init_Prev_ADC_Setting();
  const bool filmUnit = channel_.Option_Type == 0 && (source == 1 || source == 3 || source == 4);
  const bool infrared = channel_.Option_Type == 0 && source == 3;
  ESC_G_Scan_Param.FB_Flag = 0;

  stScanning_Param p;
  p.Main_Res = infrared ? 3200 : 6400;
  p.Sub_Res = infrared ? 1600 : 3200;
  p.Mode_g = 0;
  p.Device_Color = p.Color_Mode = 0x13;
  p.Source = source;
  p.FB_Flag = source == 0 ? 1 : 0;
  p.TPU_Flag = filmUnit ? 1 : 0;
  p.IR_Flag = infrared ? 1 : 0;
  if (FlatbedCode(code) && !channel_.CheckLamp(source, code)) return false;
  if (filmUnit) {
    if (!TPU_FBCR_move_to_cal_pos()) return false;
    if (source == 3 && !TPUCR_Move(1040, false)) return false;
    if (source == 1) {
      const std::uint32_t film = Total_Step_Moved(1);
      if (film == kStepCounterUnreadable) return false;
      if (film == 712 && !TPUCR_Move(0, true)) return false;
    }
    if (TPU_AutoAlign(source) == 0 || !Send_Switch_Motor(3)) return false;
  } else if (channel_.Option_Type == 2 && !Send_Switch_Motor(0)) {
    return false;
  }
  if (FlatbedCode(code) && !channel_.lamp_on(filmUnit, source, 0, code)) return false;

  // The purposes come in pairs, light on and light off: 6 and 7 for the flatbed, 8 and 9 for film,
  // 10 and 11 for infrared.
  const std::uint8_t base = infrared ? 10 : filmUnit ? 8 : 6;
  p.Purpose = static_cast<std::uint8_t>(lightOn ? base : base + 1);
  Set_CCD_Mode(&p);
  // Fills Or_param, which the start correction below depends on.
  if (!GetOriginInfo(0)) return false;

  const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
  std::uint32_t start = filmUnit ? row.TPU_Start : row.FB_Start;
  const std::uint32_t count = filmUnit ? row.TPU_Num : row.FB_Num;
  p.Lamp = infrared ? std::uint8_t{kLampInfrared} : filmUnit ? std::uint8_t{kLampFilm} : code;
  if (!filmUnit) RaiseExposureFor(start, count);
  // Cuts the width to a multiple of eight; LampTestPlaneLength rounds in the same way.
  const std::uint32_t P = count / 8 * 8;
  if (Or_param[0] == 1) {
    std::int32_t c = OriginCorrection();
    // The correction counts 6400 dpi pixels, so it is divided down for coarser scans: 40 becomes
    // 20 at 3200 dpi.
    if (p.Main_Res == 1600) c /= 4;
    if (p.Main_Res == 3200) c /= 2;
    // A correction to the left that exceeds the start gives zero instead of wrapping round.
    start = c < 0 && static_cast<std::uint32_t>(-c) > start ? 0 : static_cast<std::uint32_t>(std::int64_t{start} + c);
  }
  scan.ccdStartPixel = start;
  scan.span = scan.usedSpan = P;
  scan.ccdEndPixel = start + P;
  ESC_G_Scan_Param.Lamp = p.Lamp;

  // A reference, so the final block sees what the calibrations change in stAcc[3].
  stShift& record = stAcc[3];
  const auto fill = [&] {
    if (p.CCD_Mode >= 2) {
      Calc_Sht_Time_Req_Type_1(p, start, P, &record, scan.Cal_Acc_Time);
    } else {
      Calc_Sht_Time_Req_Type_2(p, start, P, &record, scan.Cal_Acc_Time);
    }
  };
  if (infrared) {
    fill();
    if (!IR_calibrate(p)) return false;
  } else if (filmUnit) {
    Calc_Sht_Time_Req_Type_1_TPU(p, start, P, &record);
    // For film the exposure comes out of the timing record; for the other sources the record is
    // filled from the exposure.
    scan.Cal_Acc_Time = record.Acc_Time;
    if (!TPU_calibrate(p)) return false;
  } else {
    // Repeated because the correction may have moved the start to the right, which asks for a
    // longer exposure.
    RaiseExposureFor(start, count);
    fill();
    SetLightTimes(p.Lamp, scan.Cal_Acc_Time);
    if (!calibrate(p)) return false;
  }
  // The lamp goes off only after the calibrations, which need its light even when the dark profile
  // is wanted.
  if (!lightOn && !channel_.lamp_off(filmUnit, source, 0, code == kLampBoth ? 11 : code == kLampFront ? 9 : 0)) {
    return false;
  }

  stScanning_Param block = p;
  block.Pixel_Start = record.Pixel_First;
  block.Line_Start = 4;
  block.Pixel_Num = P;
  block.Line_Num = kTestLines;
  block.Bit_Depth = 8;
  block.Block_Lines = kTestLines;
  block.Threshold = 0x80;
  block.Correction_Flags = 1;
  block.Shift = &record;
  User_Exposure = {10, 10, 10};
  if (!Set_Scan_Param(block)) return false;
  const std::size_t lineBytes = std::size_t{3} * P;
  const bool read = ReadImageFrScanner(Cal_Image, static_cast<std::uint32_t>(kTestLines * lineBytes));
  channel_.scanRunning = false;
  if (!read || !channel_.CheckScannerReady()) return false;

  interpreter::DustRemover dust;
  interpreter::DustSettings settings{.thresholds = dustThresholds};
  for (std::uint32_t y = 0; y < kTestLines; ++y) {
    dust.ImageClean8(std::span(Cal_Image).subspan(y * lineBytes, lineBytes), settings, y, kTestLines);
  }
  // One further call after the last line brings out the line that the remover still holds.
  dust.ImageClean8(std::span(Cal_Image).subspan((kTestLines - 1) * lineBytes, lineBytes), settings, kTestLines,
                   kTestLines);
  // The remover hands each line back one call late.
  std::copy(Cal_Image.begin() + lineBytes, Cal_Image.begin() + kTestLines * lineBytes, Cal_Image.begin());

  std::vector<std::uint8_t> brightest(lineBytes);
  // Four groups of eight use 32 lines. After the move 33 cleaned lines are valid, so the last of
  // them is left out.
  for (int group = 0; group < 4; ++group) {
    for (std::size_t i = 0; i < lineBytes; ++i) {
      std::uint32_t sum = 0;
      for (int y = 0; y < 8; ++y) sum += Cal_Image[(group * 8 + y) * lineBytes + i];
      // Averaging first dampens a single bright line: one that is 80 too high raises its group's
      // mean by 10. The maximum then picks the brightest group.
      brightest[i] = std::max<std::uint8_t>(brightest[i], static_cast<std::uint8_t>(sum / 8));
    }
  }
  Cal_Image.clear();
  Lamp_Test_Buffer.assign(lineBytes, 0);
  for (std::size_t i = 0; i < P; ++i) {
    // Turns interleaved pixels into planes; channel c starts at c * P.
    for (int c = 0; c < 3; ++c) Lamp_Test_Buffer[c * P + i] = brightest[i * 3 + c];
  }
  lampTestPlane_ = P;
  return true;
}

bool Device::Lamp_Test(std::span<std::uint8_t> out, std::uint8_t step, bool lightOn, std::uint8_t code,
                       std::uint8_t source, SetupHostTable& table) {
  const auto copyPlane = [&](std::size_t plane) {
    // A plane that was never measured, because step 1 failed or did not come first, is not handed out.
    if (Lamp_Test_Buffer.size() < (plane + 1) * lampTestPlane_ || lampTestPlane_ == 0) return false;
    // A shorter output gets the beginning of the plane; in a longer one the rest is left
    // untouched.
    const std::size_t n = std::min(out.size(), lampTestPlane_);
    std::copy_n(Lamp_Test_Buffer.begin() + plane * lampTestPlane_, n, out.begin());
    return true;
  };
  switch (step) {
    case 1:
      // The old result goes before the new measurement, so a failed step 1 leaves nothing for
      // steps 0 and 2 to return.
      Lamp_Test_Buffer.clear();
      lampTestPlane_ = 0;
      if (!table.UpdateScannerScanParam() || !Lamp_Test_Scan(source, lightOn, code)) {
        Lamp_Test_Buffer.clear();
        lampTestPlane_ = 0;
        return false;
      }
      return copyPlane(0);
    case 0: return copyPlane(1);
    case 2: {
      const bool copied = copyPlane(2);
      Lamp_Test_Buffer.clear();
      lampTestPlane_ = 0;
      return copied;
    }
    // Other steps succeed without writing to out.
    default: return true;
  }
}

// Lets a caller size its buffer without scanning: a row of 20005 pixels gives 20000. Infrared
// takes its count from row 1, the other sources from row 0.
std::uint32_t Device::LampTestPlaneLength(std::uint8_t source) const {
  const bool filmUnit = channel_.Option_Type == 0 && (source == 1 || source == 3 || source == 4);
  const bool infrared = channel_.Option_Type == 0 && source == 3;
  if (!filmUnit) return CCD_EQU(0).FB_Num / 8 * 8;
  return CCD_EQU(infrared ? 1 : 0).TPU_Num / 8u * 8;
}

}  // namespace film::device
