// The film holder's two reference holes, scanned by visible light for a film pass and by infrared light for its
// infrared pass, so that the infrared picture can be brought into register with the visible one.
#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/level_rules.h"
#include "interpreters/frame/api/frame.h"

namespace film::device {

using namespace rules;
namespace {

// TPU_DICE_HoleScan_Run sets up and calibrates a small scan, moves both carriages to the holes,
// scans two strips and brings the carriages to the positions the caller asked for.
// TPU_DICE_HoleScan cuts the strips out of the picture and picks a threshold, and
// TPU_DICE_HoleFind stores the hole positions in TPUOr_param in 6400 dpi units. Visible positions
// are also sent to the device, so that an infrared pass can fetch them and TPU_DICE_Calculation
// can work out the shift and stretch between the two pictures.
constexpr std::uint32_t kHoleWindowOffset = 8163, kHoleWindow = 9344, kStripWidth = 920, kStripB = 8314;
constexpr std::uint32_t kHoleLines = 484, kHolderSpan = 16624;
constexpr std::uint8_t kOrigin = 0x87, kSetOrigin = 0x88;

// A hole is a run of bright pixels, 37 to 164 wide, in 27 to 123 lines in a row.
TPUOrigin::Hole FindHole(const std::vector<std::uint8_t>& strip, std::uint32_t threshold) {
  TPUOrigin::Hole hole{0xFF, 0, 0, 0, 0};
  std::uint32_t run = 0, first = 0, last = 0, xCentre = 0, yCentre = 0, width = 0, height = 0;
  bool haveLines = false;
  for (std::uint32_t y = 0; y < kHoleLines; ++y) {
    std::uint32_t n = 0, centre = 0;
    int left = -1, right = -1;
    for (std::uint32_t k = 0; k < kStripWidth; ++k) {
      if (strip[y * kStripWidth + k] > threshold) {
        ++n;
        if (left < 0) left = static_cast<int>(k);
        right = static_cast<int>(k);
      } else if (n >= 37 && n <= 164) {
        // Reached at a dark pixel after a run of fitting length. n is not cleared, so the centre
        // outlasts the dark pixels that follow. A run that touches the last column is never closed
        // and does not count. Left 100 and right 199 give width 99 and centre 149.
        width = std::max<std::uint32_t>(width, static_cast<std::uint32_t>(right - left));
        centre = static_cast<std::uint32_t>(left + right) / 2;
      } else {
        n = 0;
        left = right = -1;
        centre = 0;
      }
    }
    if (centre == 0) {
      // A hole is accepted only when an empty line follows it. run is then kept, so further empty
      // lines confirm the result instead of clearing it; a run of unfitting height is forgotten.
      if (run >= 27 && run <= 123) {
        height = last - first;
        yCentre = (first + last) / 2;
        hole.found = 1;
      } else {
        run = 0;
        hole.found = 0;
        haveLines = false;
        yCentre = 0;
      }
    } else {
      if (!haveLines) first = y;
      last = y;
      haveLines = true;
      // Halving with each new line makes the latest lines weigh most: centres 100 and 110 give
      // 105.
      xCentre = run == 0 ? centre : (centre + xCentre) / 2;
      ++run;
    }
  }
  hole.x = static_cast<std::uint16_t>(xCentre);
  hole.y = static_cast<std::uint16_t>(yCentre);
  hole.width = static_cast<std::uint16_t>(width);
  hole.height = static_cast<std::uint16_t>(height);
  return hole;
}

}  // namespace

// Sources 1, 3 and 4 ask the film unit and fill the visible holes of TPUOr_param from 18 bytes.
// Any other source fills Or_param from 10 bytes. The infrared holes are not touched by either.
bool Device::GetOriginInfo(std::uint8_t source) {
  const bool film = source == 1 || source == 3 || source == 4;
  const std::uint8_t unit = film ? 1 : 0;
  std::uint8_t reply[18] = {};
  const std::size_t length = film ? 18 : 10;
  if (!channel_.SendRS_Command(kOrigin, true) || !channel_.SendData({&unit, 1}) ||
      !channel_.ReadData({reply, length})) {
    return false;
  }
  if (!film) {
    std::copy_n(reply, 10, Or_param.begin());
    return true;
  }
  platform::ByteReader in({reply, 18}, std::endian::little);
  TPUOr_param.visible = in.U8();
  in.Skip(1);
  for (TPUOrigin::Hole* hole : {&TPUOr_param.visibleA, &TPUOr_param.visibleB}) {
    hole->x = in.U16();
    hole->y = in.U16();
    hole->width = in.U16();
    hole->height = in.U16();
  }
  return true;
}

// Sends the 18-byte layout that GetOriginInfo reads. A reply other than kAck counts as failure.
bool Device::SendOriginInfo() {
  platform::ByteWriter out(std::endian::little);
  out.U8(TPUOr_param.visible).U8(0);
  for (const TPUOrigin::Hole* hole : {&TPUOr_param.visibleA, &TPUOr_param.visibleB}) {
    out.U16(hole->x).U16(hole->y).U16(hole->width).U16(hole->height);
  }
  std::uint8_t reply = 0;
  return channel_.SendRS_Command(kSetOrigin, true) && channel_.SendData(out.Take()) && channel_.ReadData({&reply, 1}) &&
         reply == kAck;
}

// A signed 16-bit number, low byte first, in 6400 dpi pixels: 0xF6, 0xFF is -10. Callers fetch
// Or_param with GetOriginInfo(0) first and apply the value when Or_param[0] is 1.
std::int16_t Device::OriginCorrection() const { return static_cast<std::int16_t>(Or_param[2] | Or_param[3] << 8); }

bool Device::TPU_DICE_HoleScan_init(std::uint8_t source) {
  TPUHD_Param = {};
  stScanning_Param& p = TPUHD_Param;
  p.Main_Res = 3200;
  p.Sub_Res = 2400;
  p.Pixel_Start = kHoleWindowOffset;
  p.Line_Start = 32;
  p.Pixel_Num = kHoleWindow;
  p.Bit_Depth = 8;
  p.Correction_Flags = 1;
  p.Source = source;
  p.TPU_Flag = 1;
  p.IR_Flag = source == 3;
  p.Purpose = source == 3 ? kPurposeHoleInfrared : kPurposeHoleVisible;
  // The mode must be set before CCD_EQU looks up the row that belongs to it.
  Set_CCD_Mode(&p);
  const std::uint32_t F = CCD_EQU(p.CCD_Mode).FB_Start;
  if (!Send_Switch_Motor(0) || !GetOriginInfo(0)) return false;
  std::int64_t s = F + kHoleWindowOffset;
  // The correction is halved because this scan runs at 3200 dpi. The sum is signed and held at
  // zero, since a negative start would wrap in the unsigned field.
  if (Or_param[0] == 1) s += OriginCorrection() / 2;
  p.Pixel_Start = static_cast<std::uint32_t>(std::max<std::int64_t>(s, 0));
  Calc_Sht_Time_Req_Type_1_TPU(p, p.Pixel_Start, kHoleWindow, &stAcc[3]);
  scan.Cal_Acc_Time = stAcc[3].Acc_Time;
  scan.ccdStartPixel = p.Pixel_Start;
  scan.span = scan.usedSpan = kHoleWindow;
  return true;
}

bool Device::TPU_hole_RGB_calibrate(const stScanning_Param& p) {
  if (!TPU_aloc_ltime(p, 1)) return false;
  const auto readjust = [&](std::uint8_t mode) { return TPU_ALOC_Readjust_Acc_Time(p, mode); };
  if (!ReadjustUntilSettled(TPU_aloc_gain(p, 6), readjust)) return false;
  // Lengthens the exposure by 400/235, multiplying first to keep precision: 1000 becomes 1702. If
  // that differs from the current time, it is raised to at least the line period, rounded to the
  // time unit, and the timing record is worked out again.
  LED_Time_param[3] = LED_Time_param[3] * 400 / 235;
  if (LED_Time_param[3] != scan.Cal_Acc_Time) {
    scan.Cal_Acc_Time = CeilTo(std::max(LED_Time_param[3], stAcc[3].Line_Period), scan.Acc_Time_Unit);
    Calc_Sht_Time_Req_Type_2_TPU(p, scan.ccdStartPixel, scan.span, &stAcc[3], scan.Cal_Acc_Time);
  }
  return true;
}

bool Device::TPU_DICE_HoleScan_calibrate(const stScanning_Param& p) {
  if (!Set_TPU_AFE(p, 3)) return false;
  if (p.Source == 3) {
    // The infrared exposure gets the same factor as the visible one, but only when the gains have
    // settled.
    if (IR_aloc(p)) stAcc[3].Acc_Time = CeilTo(stAcc[3].Acc_Time * 400 / 235, scan.Acc_Time_Unit);
  } else {
    TPU_hole_RGB_calibrate(p);
  }
  return true;
}

bool Device::TPU_DICE_HoleScan(stScanning_Param& p) {
  // Mode 1 needs extra lines to realign the odd elements: 2400 / 400 = 6, so 490 lines are scanned
  // for 484 usable ones.
  const std::uint32_t lag = p.CCD_Mode == 1 ? p.Sub_Res / 400 : 0;
  const std::uint32_t H = kHoleLines + lag;
  p.Line_Num = H;
  // 28032 is the bytes of a line, 3 * 9344. 490 lines exceed the limit and are split into two
  // reads of 245, which also fits the 8-bit Block_Lines.
  const std::uint32_t reads = std::uint64_t{H} * 28032 > 13631488 ? 2 : 1;
  p.Block_Lines = static_cast<std::uint8_t>(std::min<std::uint32_t>(H / reads, 255));
  std::vector<std::uint8_t> stripA(std::size_t{kStripWidth} * H), stripB(std::size_t{kStripWidth} * H);
  p.Shift = &stAcc[3];
  if (!Set_Scan_Param(p)) return false;
  const std::uint32_t W = stAcc[3].Pixel_End - stAcc[3].Pixel_First;
  // Strip B ends at column 9234; a shorter line would make the copy below read into the next line.
  if (W < kStripB + kStripWidth) return false;
  const std::size_t part = std::size_t{3} * W * p.Block_Lines;
  std::vector<std::uint8_t> image(part * reads + 8);
  if (!channel_.start_scan()) return false;
  for (std::uint32_t r = 0; r < reads; ++r) {
    // A read takes eight bytes more than its picture part. The next read starts at r * part and
    // overwrites them, so the buffer needs the extra eight just once.
    if (!channel_.ReadData(std::span(image).subspan(r * part, part + 8))) return false;
  }
  channel_.scanRunning = false;
  if (!channel_.CheckScannerReady()) return false;
  const std::uint32_t lines = p.Block_Lines * reads;
  for (std::uint32_t y = 0; y < lines && y < H; ++y) {
    for (std::uint32_t k = 0; k < kStripWidth; ++k) {
      // The second of the three interleaved channels is taken for both strips.
      stripA[y * kStripWidth + k] = image[(std::size_t{y} * W + k) * 3 + 1];
      stripB[y * kStripWidth + k] = image[(std::size_t{y} * W + kStripB + k) * 3 + 1];
    }
  }
  // At 3200 dpi the odd elements are a row of their own, `lag` lines behind the even ones.
  if (lag != 0) {
    for (std::uint32_t y = 0; y < kHoleLines; ++y) {
      for (std::uint32_t k = 0; k < kStripWidth; ++k) {
        // Parity is that of the sensor element, not of the column. kStripB is even, so one test
        // serves both strips. Going down the lines in order is required: the source line y + lag
        // must not have been shifted yet.
        if ((stAcc[3].Pixel_First + k) % 2 == 0) continue;
        stripA[y * kStripWidth + k] = stripA[(y + lag) * kStripWidth + k];
        stripB[y * kStripWidth + k] = stripB[(y + lag) * kStripWidth + k];
      }
    }
  }
  std::array<std::uint32_t, 26> histogram{};
  for (std::uint32_t y = 0; y < kHoleLines; ++y) {
    for (std::uint32_t k = 0; k < kStripWidth; k += 2) ++histogram[std::min(stripA[y * kStripWidth + k] / 10, 25)];
  }
  const auto peakIn = [&](std::uint32_t from) {
    std::uint32_t peak = from;
    for (std::uint32_t bin = from; bin < histogram.size(); ++bin) {
      // On a tie the brighter bin wins.
      if (histogram[bin] >= histogram[peak]) peak = bin;
    }
    return peak;
  };
  const std::uint32_t peak = peakIn(0);
  // The second peak is sought at least three bins above the first, to separate holder from hole.
  // The threshold lies midway between them: bins 2 and 20, ten levels wide, give 110. If the first
  // peak is above bin 21, it stands for both.
  const std::uint32_t second = peak <= 21 ? peakIn(peak + 3) : peak;
  TPU_DICE_HoleFind(0, stripA, stripB, static_cast<std::uint8_t>(5 * (peak + second)), p);
  return true;
}

bool Device::TPU_DICE_HoleFind(std::uint8_t, const std::vector<std::uint8_t>& stripA,
                               const std::vector<std::uint8_t>& stripB, std::uint8_t threshold,
                               const stScanning_Param& p) {
  const auto scaled = [&](TPUOrigin::Hole hole) {
    // At 3200 by 2400 dpi, x 460 becomes 920 and y 150 becomes 400.
    hole.x = static_cast<std::uint16_t>(hole.x * 6400u / p.Main_Res);
    hole.width = static_cast<std::uint16_t>(hole.width * 6400u / p.Main_Res);
    hole.y = static_cast<std::uint16_t>(hole.y * 6400u / p.Sub_Res);
    hole.height = static_cast<std::uint16_t>(hole.height * 6400u / p.Sub_Res);
    return hole;
  };
  const TPUOrigin::Hole a = scaled(FindHole(stripA, threshold)), b = scaled(FindHole(stripB, threshold));
  if (p.Source == 3) {
    TPUOr_param.infraredA = a;
    TPUOr_param.infraredB = b;
    TPUOr_param.infrared = a.found & b.found;
    // Fetches the visible holes from the device, so that TPUOr_param holds both sets after an
    // infrared pass.
    return GetOriginInfo(4);
  }
  TPUOr_param.visibleA = a;
  TPUOr_param.visibleB = b;
  TPUOr_param.visible = a.found & b.found;
  SendOriginInfo();
  return true;
}

bool Device::TPU_DICE_Calculation(std::int8_t, stScanning_Param* p) {
  p->IR_Offset = 0;
  if (!GetOriginInfo(4)) return false;
  const TPUOrigin& o = TPUOr_param;
  std::int32_t xA = o.visibleA.x, xB = o.visibleB.x, yA = o.visibleA.y, yB = o.visibleB.y;
  std::int32_t ixA = o.infraredA.x, ixB = o.infraredB.x;
  std::int32_t iyA = static_cast<std::int16_t>(o.infraredA.y), iyB = static_cast<std::int16_t>(o.infraredB.y);
  // Infrared holes outside the plausible range are replaced by the visible ones, moved outwards by
  // 59 on either side.
  if (!(ixA >= 226 && ixB <= 1614 && iyA >= 226 && iyB < 1060)) {
    ixA = xA - 59;
    ixB = xB + 59;
    iyA = yA;
    iyB = yB;
  }
  if (xB > 1614 || xA < 226 || yA < 226 || yB > 1059) {
    xA = xB = 920;
    ixA = 861;
    ixB = 979;
    yA = yB = iyA = iyB = 484;
  }
  if (!GetOriginInfo(0)) return false;
  if (Or_param[0] == 1) {
    const std::int32_t shift = OriginCorrection();
    // The same shift goes to all four positions, so the spans stay as they are and just the place
    // of the holes moves.
    xA += shift;
    xB += shift;
    ixA += shift;
    ixB += shift;
  }
  const std::int64_t irSpan = kHolderSpan - ixA + ixB, visibleSpan = kHolderSpan - xA + xB;
  if (irSpan <= 0 || visibleSpan <= 0) return false;
  // The infrared stretch in hundred-thousandths. The fixed positions give 16742 * 100000 / 16624 =
  // 100709.
  const std::int64_t ratio = irSpan * 100000 / visibleSpan;
  const stCCD_EQU& row = CCD_EQU(p->CCD_Mode);
  const std::int64_t c = p->CCD_Res;
  const std::int64_t base = kHoleWindowOffset * c / 3200 + row.FB_Start;
  // Hole A in sensor pixels, as the visible and the infrared light see it; P is the start of the
  // wanted window on the same scale.
  const std::int64_t V = base + xA * c / 6400, I = base + ixA * c / 6400;
  const std::int64_t P = std::int64_t{p->Pixel_Start} * c / std::max<std::uint32_t>(p->Main_Res, 1) + row.TPU_Start;
  // Carries the window start over by its distance from hole A. With V 1000, I 990, P 2000 and
  // ratio 100709 the result is 990 + 1007 = 1997. The two branches keep the distance from going
  // negative.
  const std::int64_t Q = V > P ? I - (V - P) * ratio / 100000 : I + (P - V) * ratio / 100000;
  // Sign and magnitude: the top bit marks an offset that is not to the right of TPU_Start, so -5
  // is stored as 0x80000005.
  p->IR_Offset = Q > row.TPU_Start ? static_cast<std::uint32_t>(Q - row.TPU_Start)
                                   : 0x80000000u | static_cast<std::uint32_t>(row.TPU_Start - Q);
  // The mean line shift of both holes, brought from 6400 to 1600 dpi: shifts of 8 and 12 give (2 +
  // 3) / 2 = 2.
  subscan_comp = static_cast<std::int16_t>(((iyA - yA) / 4 + (iyB - yB) / 4) / 2);
  // Cleared only now, since P above was worked out from it.
  p->Pixel_Start = 0;
  mainscan_comp = static_cast<std::uint32_t>(visibleSpan * 100000 / irSpan);
  p->IR_Pixel_Num = static_cast<std::uint32_t>(std::int64_t{p->Pixel_Num} * ratio / 100000 + 4);
  return true;
}

bool Device::TPU_DICE_HoleScan_Run(std::uint32_t flatbedSteps, std::uint32_t filmSteps) {
  const stScanning_Param& p = ESC_G_Scan_Param;
  TPU_DICE_HoleScan_init(p.Source);
  TPU_DICE_HoleScan_calibrate(TPUHD_Param);
  const std::uint32_t filmTarget = p.IR_Flag ? 1040 : 0;
  const std::uint32_t film = Total_Step_Moved(1);
  if (film == kStepCounterUnreadable || !TPUCR_Move(filmTarget, film > filmTarget)) return false;
  if (!Send_Switch_Motor(0)) return false;
  // Goes back to step 518, from 2000 by 1482 steps. CR_Move takes a distance, TPUCR_Move a target
  // position; for both, true means towards lower counts.
  if (flatbedSteps > 518 && !CR_Move(flatbedSteps - 518, true)) return false;
  if (!TPU_DICE_HoleScan(TPUHD_Param)) return false;
  const std::uint32_t now = Total_Step_Moved(0);
  // The scan itself moves the carriage, so the way to flatbedSteps is worked out from a fresh
  // count. The unreadable mark must be sorted out before the count is used as a distance.
  if (now == kStepCounterUnreadable) return false;
  if (now != flatbedSteps &&
      !CR_Move(now > flatbedSteps ? now - flatbedSteps : flatbedSteps - now, now > flatbedSteps)) {
    return false;
  }
  const std::uint32_t filmNow = Total_Step_Moved(1);
  if (filmNow == kStepCounterUnreadable || !TPUCR_Move(filmSteps, filmNow > filmSteps)) return false;
  // Without the registration the infrared window has no width: the set-up fails rather than scan nothing.
  return !p.IR_Flag || TPU_DICE_Calculation(1, &ESC_G_Scan_Param);
}

}  // namespace film::device
