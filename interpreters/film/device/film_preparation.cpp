// Before a film scan: is the film window clear, or does the document mat still lie on the glass?
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Limits on the 16-bit scale, both inclusive: a mean of 8191 is still dark, a block of 19999 still
// blocked.
constexpr std::uint32_t kDarkWindow = 8191, kBlockedWindow = 19999, kMatExposure = 8064;

}  // namespace

// Measures the green level of the window in two ways: the mean over the whole width and the
// dimmest run of 20 pixels. False also covers failed transfers, which leave the error flags as
// they were.
bool Device::TPU_Doc_Mat_Detect() {
  const stCCD_EQU& row = CCD_EQU(3);
  stScanning_Param p;
  p.Main_Res = p.Sub_Res = 800;
  p.Pixel_Start = row.TPU_Start + row.TPU_Num / 8u;
  // Takes the middle three quarters, cut to a multiple of 16: a TPU_Num of 5000 starts 625 pixels
  // in and gives 3744.
  const std::uint32_t w = row.TPU_Num / 4u * 3 / 16 * 16;
  p.Pixel_Num = w;
  p.Line_Num = 4;
  p.Block_Lines = 4;
  p.Bit_Depth = 16;
  p.Correction_Flags = 0;
  p.FB_Flag = 1;
  p.Purpose = kPurposeDocMat;
  Set_CCD_Mode(&p);
  scan.Cal_Acc_Time = kMatExposure;
  Set_Motor_Step(&p);
  stShift record;
  Calc_Sht_Time_Req_Type_1(p, p.Pixel_Start, w, &record, kMatExposure);
  LED_Time_param[3] = kMatExposure;
  p.Shift = &record;
  if (!Write_AFE(6) || !Read_AFE() || !Set_Scan_Param(p)) return false;
  if (!ReadImageFrScanner(Cal_Image, 4 * w * 6)) return false;
  channel_.scanRunning = false;

  std::uint64_t sum = 0, blockSum = 0;
  std::uint32_t count = 0, smallest = 65535;
  for (std::uint32_t i = 0; i < w; ++i) {
    std::uint32_t green = 0;
    for (std::uint32_t y = 0; y < 4; ++y) {
      const std::size_t at = ((y * w + i) * 3 + 1) * 2;
      // Samples arrive low byte first.
      green += Cal_Image[at] | Cal_Image[at + 1] << 8;
    }
    green /= 4;
    sum += green;
    // Twenty pixels fill a block; the next one closes it and belongs to no block. Pixels after the
    // last closed block count only towards the overall mean.
    if (count <= 19) {
      blockSum += green;
      ++count;
    } else {
      smallest = std::min(smallest, static_cast<std::uint32_t>(blockSum / 20));
      blockSum = count = 0;
    }
  }
  Cal_Image.clear();
  // Tested first, because an altogether dark window would fail the block test as well and be
  // reported as a covered one.
  if (sum / w <= kDarkWindow) {
    Holder_Error = 1;
    return false;
  }
  if (smallest <= kBlockedWindow) {
    Fatal_Flag = true;
    Window_Error = 1;
    return false;
  }
  Holder_Error = Window_Error = 0;
  return true;
}

}  // namespace film::device

namespace film::device {

// The command, the two equal bytes and the reply form one exchange, and a failed step ends it.
bool Device::Set_Subline() {
  if (!channel_.CheckScannerReady() || !channel_.SendRS_Command(0x94, true)) return false;
  const std::uint8_t on = ESC_G_Scan_Param.PICE_Flag == 1 ? 1 : 0;
  const std::uint8_t bytes[2] = {on, on};
  return channel_.SendData(bytes) && channel_.ReadReply();
}

}  // namespace film::device
