// Programming one pass, a scan or a calibration pass, in the order the device expects.
#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Builds the register blocks for one pass from stScanning_Param and the shared device state, then
// sends them one by one. Set_Scan_Param drives the sequence: the Set_ methods fill member blocks
// such as Graphic_Process_param and SIL_param, and the Send_ methods serialise them little-endian,
// so a block must be filled before it is sent. Each sender issues a command, its data and a reply
// read, and the first failure ends the pass set-up with false. The motion byte computed on the way
// decides whether motor settings and ramp tables are sent too.
constexpr std::uint8_t kGraphicProcess = 0x41, kImageOffset = 0x42, kLightIntensity = 0x43, kGammaBlock = 0x5A;
constexpr std::uint8_t kShading = 6, kRamps = 5;
constexpr std::uint32_t kShadingAt = 0x2011000, kRampsAt = 0x2010000;

// Ratios are in hundred-thousandths: 1200 dpi from a 1600 dpi sensor mode is 75000, giving 0xA0.
// Full resolution and any unlisted ratio both give 0, so a new ratio needs its own case here.
std::uint8_t ReductionCode(std::uint32_t ratio) {
  switch (ratio) {
    case 3125: return 0x50;
    case 6250: return 0x40;
    case 12500: return 0x30;
    case 25000: return 0x20;
    case 37500: return 0xB0;
    case 50000: return 0x10;
    case 75000: return 0xA0;
    default: return 0;
  }
}

bool Among(std::uint8_t purpose, std::initializer_list<std::uint8_t> set) {
  for (const std::uint8_t value : set) {
    if (purpose == value) return true;
  }
  return false;
}

}  // namespace

void Device::Set_Graphic_Process(const stScanning_Param& p) {
  GraphicProcess& g = Graphic_Process_param;
  g = {};
  g.firstPixel = p.Shift->Pixel_First;
  g.endPixel = p.Shift->Pixel_End;
  g.lines = p.Purpose == kPurposeScan ? scan.linesToRead : p.Line_Num;
  const bool reduces = p.Purpose <= 3 || p.Purpose == kPurposeScan;
  // The high nibble holds the reduction and the low bits the depth: ratio 75000 at 8 bits gives
  // 0xA0 | 1 = 0xA1, while 16 bits adds nothing.
  g.reduction = static_cast<std::uint8_t>((reduces ? ReductionCode(p.Main_Ratio) : 0) | (p.Bit_Depth == 8   ? 1
                                                                                         : p.Bit_Depth == 1 ? 3
                                                                                                            : 0));
  g.stepNum = p.Step_Num;
  g.stepDen = p.Step_Den;
  // Bit 0 of Correction_Flags switches shading off. Set_Scan_Param repeats this test before it
  // downloads the table, so the two conditions must change together.
  const bool shaded = p.Purpose == kPurposeScan && (p.Correction_Flags & 1) == 0;
  if (shaded) {
    // With blackShift 2 and subBlackShift 1 a dual-light scan gets 0x80 | 2 | 0x10 = 0x92, and a
    // single-light one 0x82.
    g.shading = static_cast<std::uint8_t>(0x80 | scan.blackShift |
                                          (ESC_G_Scan_Param.PICE_Flag == 1 ? scan.subBlackShift << 4 : 0));
  } else if (Among(p.Purpose, {22, 27, 45})) {
    g.shading = 0x40;
  }
  g.scanFlag = p.Purpose == kPurposeScan ? 0x80 : 0;
  g.shiftByte = shaded ? scan.shiftByte : 0;
  g.subShiftByte = shaded ? scan.subShiftByte : 0;
  Image_Offset_param = {};
  // Slots 0-2 hold the white offsets, 3-5 those of the second stream and 6-11 the black offsets.
  // Send_Image_Offset writes them in a different order.
  for (int c = 0; c < 3; ++c) {
    Image_Offset_param[c] = scan.whiteOffsets[c];
    Image_Offset_param[3 + c] = ESC_G_Scan_Param.PICE_Flag == 1 ? scan.subWhiteOffsets[c] : 0;
  }
  for (int i = 0; i < 6; ++i) Image_Offset_param[6 + i] = Black_Offset_Param[i];
  g.colorFlag = (p.Device_Color & 0x0F) == 0 ? 1 : 0;
  g.linesPerRead = p.Purpose == kPurposeScan
                       ? static_cast<std::uint16_t>(scan.singleRead ? scan.lastReadLines : scan.linesPerRead)
                       : p.Block_Lines;
  g.threshold = p.Threshold;
  // Both non-zero values contain 0x80, the bit Set_Scan_Param tests to see whether the motor must
  // be programmed.
  g.motion = Among(p.Purpose, {0, 1, 2, 3, 22, 27, 45})                         ? 0x80
             : p.Purpose == kPurposeScan || (p.Purpose >= 6 && p.Purpose <= 12) ? 0xA0
                                                                                : 0;
}

void Device::Set_Light_Intensity(const stScanning_Param& p) {
  if (p.TPU_Flag == 1) {
    SIL_param[0] = SIL_param[1] = SIL_param[2] = 0x8000;
  } else {
    SIL_param[0] = 30729;
    SIL_param[1] = 31212;
    SIL_param[2] = 31474;
    // The lamp choice comes from the stored scan parameters, not from p, so a calibration pass
    // follows the scan it prepares.
    const std::uint8_t select = ESC_G_Scan_Param.Lamp_Select;
    if (select != 0) {
      SIL_param[1] = SIL_param[2] = 0x8000;
      if ((select & 0x0C) != 0) SIL_param[0] = 0x8000;
    }
  }
  for (int c = 0; c < 3; ++c) SIL_param[3 + c] = p.Purpose == kPurposeScan ? SIL_param[c] : 0x8000;
}

bool Device::Send_Gamma_Param(const stScanning_Param& p) {
  // Reads the block Set_Graphic_Process has just filled, so that call must come first.
  const bool scanFlag = Graphic_Process_param.scanFlag == 0x80;
  platform::ByteWriter block(std::endian::little);
  block.U8(scanFlag ? static_cast<std::uint8_t>(p.Gamma_Select - 2) : 0);
  for (int c = 0; c < 3; ++c) {
    const int f = (p.Device_Color & 0x0F) == 0 ? User_Exposure[0] : User_Exposure[c];
    // Exposure is sent in steps of 5 above 10: 10 becomes 0 and 60 becomes 10.
    block.U8(static_cast<std::uint8_t>((f - 10) / 5));
  }
  return channel_.SendRS_Command(kGammaBlock, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

bool Device::Send_Graphic_Process_Param() {
  const GraphicProcess& g = Graphic_Process_param;
  platform::ByteWriter block(std::endian::little);
  // The order and widths of these writes are the wire layout, 22 bytes in all, with a constant
  // zero after colorFlag.
  block.U16(g.firstPixel).U16(g.endPixel).U32(g.lines).U8(g.reduction).U8(g.stepNum).U8(g.stepDen).U8(g.shading);
  block.U8(g.scanFlag).U8(g.colorFlag).U8(0).U8(g.shiftByte).U8(g.threshold).U8(g.motion).U16(g.linesPerRead);
  block.U8(Check_10MHz_Clock() ? 1 : 0).U8(g.subShiftByte);
  return channel_.SendRS_Command(kGraphicProcess, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

bool Device::Send_Image_Offset(const stScanning_Param& p) {
  platform::ByteWriter block(std::endian::little);
  if (Among(p.Purpose, {5, 22, 27, 45})) {
    for (int i = 0; i < 3; ++i) block.U16(Image_Offset_param[i]);
    for (int i = 6; i < 12; ++i) block.U16(Image_Offset_param[i]);
    for (int i = 3; i < 6; ++i) block.U16(Image_Offset_param[i]);
  } else {
    // Other purposes still send twelve words, so the block stays 24 bytes long.
    for (int i = 0; i < 12; ++i) block.U16(0);
  }
  return channel_.SendRS_Command(kImageOffset, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

bool Device::Send_Light_Intensity() {
  platform::ByteWriter block(std::endian::little);
  // The second half of SIL_param goes first, then the first half. The last three words repeat the
  // second half for dual light and are zero otherwise.
  for (int i : {3, 4, 5, 0, 1, 2}) block.U16(SIL_param[i]);
  for (int i : {3, 4, 5}) block.U16(ESC_G_Scan_Param.PICE_Flag == 1 ? SIL_param[i] : 0);
  return channel_.SendRS_Command(kLightIntensity, true) && channel_.SendData(block.Take()) && channel_.ReadReply();
}

bool Device::Set_Scan_Param(const stScanning_Param& p) {
  // Set_Graphic_Process dereferences Shift as well, so this check must stay ahead of it.
  if (p.Shift == nullptr) return false;
  const stShift& s = *p.Shift;
  CCD_Time_param.T = {s.Acc_Time, s.Light_Start[0], s.Light_Start[1], s.Light_Start[2], 0,
                      s.Skip_End, s.Skip_Start,     s.Event_1,        s.Event_2};
  // Sets the speedClass that selects the ramp form further down.
  Calculate_PPS(p, CCD_Time_param.T[0]);
  Set_Graphic_Process(p);
  if (!Send_Gamma_Param(p)) return false;
  const bool moves = Graphic_Process_param.motion & 0x80;
  if (moves && (!Set_Motor_Control(p) || !Set_SkipFwd_Motor_Step(p))) return false;
  Set_Light_Intensity(p);
  if (!Send_CCD_Drive_Cmd(p.CCD_Mode, Check_10MHz_Clock())) return false;
  if (!scan.previewScan && !Write_AFE(0)) return false;
  if (!Send_Acc_Time() || !Send_Shift_Time_2(p) || !Send_Graphic_Process_Param()) return false;
  if (!scan.previewScan && !Send_Image_Offset(p)) return false;
  if (!Send_Light_Intensity()) return false;
  if (p.Purpose == kPurposeScan && !scan.previewScan && (p.Correction_Flags & 1) == 0) {
    // A shaded scan without a table fails here. The table is released once sent, so it must be
    // filled again before the next shaded scan.
    if (Shading_Table.empty() || !DownloadTable_WORD(kShading, kShadingAt, Shading_Table)) return false;
    Shading_Table.clear();
    Shading_Table.shrink_to_fit();
  }
  if (moves) {
    const std::uint8_t c = Set_param.speedClass;
    const stMotor_Control2 extra = Motor_Control_param2;
    if (c == 1) {
      stepTable = Calculate_Acc_Table(CCD_Time_param.T[0], p.Step_Num, p.Step_Den, 1, 256, 256, 0, extra);
      // resize fixes the word count, padding with zeros or cutting. With skipForward and extra 100
      // this class sends 1224 words, and class 0 sends 868.
      stepTable.resize(extra.skipForward ? 1024 + 2 * extra.extra : 512);
    } else if (c == 0) {
      stepTable = Calculate_Acc_Table(CCD_Time_param.T[0], p.Step_Num, p.Step_Den, 0, 512, 256, 0, extra);
      stepTable.resize(768 + (extra.skipForward ? extra.extra : 0));
    } else {
      stepTable = Calculate_Acc_Table(CCD_Time_param.T[0], p.Step_Num, p.Step_Den, 2, 0, 0,
                                      (Motor_Control_param.mode >> 1) & 7);
      // Keeps the download from being empty by falling back to the line time, cut to 16 bits.
      if (stepTable.empty()) stepTable.push_back(static_cast<std::uint16_t>(CCD_Time_param.T[0]));
    }
    if (!DownloadTable_WORD(kRamps, kRampsAt, stepTable) || !Send_Motor_Control_Param(Motor_Control_param)) {
      return false;
    }
  }
  return true;
}

}  // namespace film::device
