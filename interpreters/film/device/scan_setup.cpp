// ESC G and FS G: freeze the parameters, choose the light, position and calibrate, program the pass and start it.
#include "interpreters/film/device/api/scan_setup.h"

#include "interpreters/frame/api/frame.h"

namespace film::device {
namespace {

constexpr std::uint8_t kCalibrationFailed = 0x10;

bool OneOf(std::uint32_t value, std::initializer_list<std::uint32_t> set) {
  for (const std::uint32_t v : set) {
    if (v == value) return true;
  }
  return false;
}

bool ResolutionsAccepted(const stScanning_Param& p, std::uint8_t optionType) {
  const std::uint32_t M = p.Main_Res, S = p.Sub_Res;
  if (S == 0 || S > 9600) return false;
  const std::uint32_t step = M <= 1600 ? 40 : 400;
  if (p.Source != 0) {
    if (optionType == 2 && p.Source == 1)
      return M <= 600 && S <= 600 && OneOf(M, {100, 200, 300, 400, 600}) && S % 40 == 0;
    if (optionType != 0) return false;
    if (p.Source == 1 || p.Source == 4) {
      return OneOf(M, {100, 200, 300, 400, 600, 800, 1200, 1600, 3200, 6400}) && S % step == 0;
    }
    if (p.Source == 3) {
      if (!OneOf(M, {800, 1600, 3200})) return false;
      if (M != 3200 && S != M) return false;
      return S % (M == 3200 ? 400 : 40) == 0;
    }
    return false;
  }
  if (p.PICE_Pass == 1) return (M == 600 || M == 1200) && S % 40 == 0;
  return OneOf(M, {100, 200, 400, 533, 600, 800, 1200, 1600, 3200, 6400}) && S % step == 0;
}

void SetLampTimes(Device& device, std::uint8_t lamp, std::uint32_t time) {
  auto& led = device.LED_Time_param;
  switch (lamp) {
    case kLampBoth: led[0] = led[1] = time; break;
    case kLampFront:
      led[1] = time;
      led[0] = 0;
      break;
    case kLampMain:
      led[0] = time;
      led[1] = 0;
      break;
    default: break;
  }
}

// The percentage that bits 2-3 of the lamp selection ask for, or 0 for the times as calibrated.
std::uint32_t LightLevel(std::uint8_t select) {
  switch (select & 0x0C) {
    case 0x0C: return 85;
    case 0x08: return 58;
    case 0x04: return 3;
    default: return 0;
  }
}

void ApplyLightLevel(Device& device, std::uint32_t frontCalibration) {
  const stScanning_Param& p = device.ESC_G_Scan_Param;
  const std::uint32_t percent = LightLevel(p.Lamp_Select);
  if (p.Lamp_Select == 0 || percent == 0) return;
  const std::uint32_t A = device.scan.Cal_Acc_Time;
  auto& M = device.LED_Time_param[0];
  auto& F = device.LED_Time_param[1];
  switch (p.Lamp) {
    case kLampBoth:
      if (A <= M) {
        M = F = A * percent / 100;
      } else {
        M = M * percent / 100;
        F = frontCalibration * percent / 100;
      }
      break;
    case kLampFront:
      F = std::min(A, frontCalibration) * percent / 100;
      M = 0;
      break;
    case kLampMain:
      M = std::min(M, A) * percent / 100;
      F = 0;
      break;
    default: M = F = 0;
  }
}

}  // namespace

bool CheckWorkingParameters(const stScanning_Param& p, std::uint8_t optionType) {
  if (!ResolutionsAccepted(p, optionType)) return false;
  if (p.Pixel_Num == 0 || p.Line_Num == 0) return false;
  if (!OneOf(p.Bit_Depth, {1, 8, 16}) || !OneOf(p.Color_Mode, {0x00, 0x10, 0x12, 0x13, 0x20, 0x30})) return false;
  // Line-sequential colour sends three lines for each image line; a block must hold at least one of them.
  if (p.Color_Mode == 0x12 && p.Block_Lines != 0 && p.Block_Lines < 3) return false;
  // The area in sensor pixels must lie on the sensor: at most the flatbed's or the film unit's width at 6400 dpi.
  const std::uint64_t widest = p.TPU_Flag ? CCD_EQU(0).TPU_Num : CCD_EQU(0).FB_Num;
  const std::uint64_t end = std::uint64_t{p.Pixel_Start} + p.Pixel_Num;
  return p.Main_Res != 0 && end * 6400 / p.Main_Res <= widest;
}

bool Init_Scanning(Device& device, SetupHost& host, std::uint8_t request) {
  Channel& channel = device.channel();
  DeviceScanState& scan = device.scan;
  stScanning_Param& p = device.ESC_G_Scan_Param;

  // 1. A fresh start.
  interpreter::gInterpreterErrorCode = kInterpreterNoError;
  scan.previewScan = false;
  scan.pixelAdd = 0;
  device.LED_Time_param = {};
  device.SHST_Time_param = {};
  device.Init_Prev_CCD_Setting();
  device.Init_Prev_Acc_Time();
  device.Init_Prev_ADC_Setting();
  device.OE_param = 0;

  // 2. The working parameters, rechecked.
  p = {};
  host.PrepareWorkingParameters(p);
  p.Scan_Request = request;
  p.PICE_Sub = 0;
  p.Purpose = kPurposeScan;
  if (p.IR_Flag) p.Mode_g = device.IR_Standard == 0 ? 1 : 0;
  if (!CheckWorkingParameters(p, channel.Option_Type)) return false;

  // 3, 4. Status and preview.
  if (!host.ReadStatusAndPreview(scan)) return false;

  // 5. The second stream of an earlier dual-light scan is delivered from memory.
  if (p.PICE_Flag == 1 && p.PICE_Pass == 2) {
    device.Set_CCD_Mode(&p);
    return host.RetainedStreamSizes(p);
  }

  // 6, 7.
  device.Black_Offset_Param = {};
  if (!host.UpdateScannerScanParam()) return false;

  // 8. Light and position.
  if (p.TPU_Flag) {
    if (!device.prepared && p.Source < 3) {
      p.Lamp = kLampFilm;
      if (!channel.Warmup_Flag && !device.TPU_FBCR_move_to_cal_pos()) return false;
    }
  } else if (p.Lamp_Select == 0) {
    p.Lamp = p.PICE_Flag == 1 || p.PICE_Sub ? kLampMain : kLampBoth;
  } else {
    constexpr std::uint8_t kByBits[] = {kLampBoth, kLampMain, kLampFront, kLampBoth};
    p.Lamp = kByBits[p.Lamp_Select & 3];
  }

  // 9.
  device.prepared = true;
  if (channel.Warmup_Flag) return true;

  // 10.
  device.Set_CCD_Mode(&p);

  // 11. The flatbed's lamps.
  if (!p.TPU_Flag) {
    if (p.Lamp == kLampBoth || p.Lamp == kLampFront || p.Lamp == kLampMain) {
      if (!channel.CheckLamp(p.Source, p.Lamp)) return false;
      // The lamp may have begun to warm up just now; the scan waits for it like one that was warm at step 9.
      if (channel.Warmup_Flag) return true;
    }
    SetLampTimes(device, p.Lamp, scan.Cal_Acc_Time);
  }

  // 12. The film unit.
  if (p.TPU_Flag) {
    const std::uint8_t prepared = device.init_TPU_scan(1);
    if (prepared == 0) return false;  // the device failed
    if (prepared == 4) return device.Holder_Error != 0;
    device.Set_CCD_Mode(&p);
  } else {
    device.stAcc = {};
  }

  // 13, 14.
  if (!device.GetOriginInfo(0) || !host.Determine_Gamma() || !host.Calculate_Pixel(p)) return false;

  // 15. The scan's own timing.
  if (p.TPU_Flag && !p.IR_Flag) {
    device.Calc_Sht_Time_Req_Type_1_TPU(p, scan.ccdStartPixel, scan.span, &device.stAcc[3]);
    scan.Cal_Acc_Time = device.stAcc[3].Acc_Time;
  } else if (p.CCD_Mode <= 1) {
    device.Calc_Sht_Time_Req_Type_2(p, scan.ccdStartPixel, scan.span, &device.stAcc[3], scan.Cal_Acc_Time);
  } else {
    device.Calc_Sht_Time_Req_Type_1(p, scan.ccdStartPixel, scan.span, &device.stAcc[3], scan.Cal_Acc_Time);
  }

  // 16.
  scan.stepsBefore = device.Total_Step_Moved(0);
  if (scan.stepsBefore == kStepCounterUnreadable) return false;

  // 17. Calibration.
  bool calibrated = true;
  if (p.IR_Flag) {
    device.stShiftSetting.Channel_Time = {10, 10, 10};
    device.IR_calibrate(p);  // a failed infrared calibration still scans
  } else if (p.TPU_Flag) {
    calibrated = device.TPU_calibrate(p);
  } else {
    bool confirmed = false;
    if (p.Lamp == kLampBoth && scan.previewScan) {
      if (!device.Read_AFE_Preview(0)) return false;
      confirmed = true;
    } else if (p.Lamp != kLampBoth) {
      scan.previewScan = false;
      scan.pixelAdd = 0;
    }
    if (p.FB_Flag && scan.pixelAdd != 0) {
      if (!device.Read_AFE_Preview(scan.pixelAdd)) return false;
      confirmed = device.Preview_Check_Level(p);
    }
    const bool plain = p.FB_Flag && !scan.previewScan && scan.pixelAdd == 0;
    if (p.FB_Flag && (plain || !confirmed)) calibrated = device.calibrate(p);
    if (p.PICE_Flag == 1) calibrated = device.PICE_calibrate(p);
  }
  if (!calibrated) {
    if (!device.Fatal_Flag) return false;
    return channel.Fatal_Error_handling(kCalibrationFailed);
  }

  // 18. Shading.
  if ((p.Correction_Flags & 1) == 0) {
    bool shaded = true;
    if (p.IR_Flag) {
      shaded = device.IR_Shading_Correction(p);
    } else if (p.TPU_Flag) {
      shaded = device.TPU_Shading_Correction(p);
    } else if (p.FB_Flag && !scan.previewScan) {
      shaded = device.Shading_Correction(p);
    } else if (p.PICE_Flag == 1) {
      shaded = device.Shading_Correction_PICE(p);
    }
    if (!shaded) return false;
  }

  // 19. Positive film: the user's exposure boost.
  if (p.TPU_Flag && !p.IR_Flag && p.Film_Type == 0) device.Calc_OE_Time();

  // 20 to 25.
  scan.stepsAtStart = device.Total_Step_Moved(0);
  if (scan.stepsAtStart == kStepCounterUnreadable) return false;
  if (!host.Calculate_Line(p, scan) || !host.SetUpLineProcessing(p, scan)) return false;
  if (scan.linesPerRead == 0 && scan.lastReadLines == 0) return false;

  // 26.
  Device::Set_Motor_Step(&p);
  p.Shift = &device.stAcc[3];

  // 27. Negative film: the per-channel settings the calibration kept.
  if (p.TPU_Flag && !p.IR_Flag && p.Film_Type == 1) {
    device.ADC_param.gains = device.AFE_Gain;
    device.LED_Time_param[3] = device.stShiftSetting.Channel_Time[0];
  }

  // 28. The front lamp is dimmed from the time its calibration left.
  ApplyLightLevel(device, device.LED_Time_param[1]);

  // 29. Dual light: both lamps, and the timing of both streams.
  if (p.PICE_Flag == 1) {
    p.Lamp = kLampBoth;
    if (!channel.CheckLamp(p.Source, kLampBoth)) return false;
    device.Calc_Sht_Time_Req_Type_2_PICE(p, scan.ccdStartPixel, scan.span, &device.stAcc[3]);
  }

  // 30.
  if (!device.Set_Scan_Param(p)) return false;
  if (p.PICE_Flag == 1 && !device.Set_Subline()) return false;
  return scan.previewScan ? channel.start_preview_scan() : channel.start_scan();
}

}  // namespace film::device
