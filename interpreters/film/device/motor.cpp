// Motor speed classes, the step-period ramps and the carriage moves.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/frame/api/timing.h"

namespace film::device {
namespace {

// Turns a line period into a pulse rate and speed class, plans the steps before and during a pass,
// and moves the carriage. Calculate_PPS must come first, because Set_Motor_Control picks its ramp
// lengths by the class, and Set_SkipFwd_Motor_Step then edits the stored Motor_Control_param and
// may move the carriage ahead. CR_Move loads its own ramp at kRampsAt, sends a control block,
// starts the motor and waits. Calculate_Acc_Table only builds a table and returns it.
constexpr std::uint8_t kMotorBlock = 0x01, kStartMove = 0x05;
constexpr std::uint8_t kRamps = 5;
constexpr std::uint32_t kRampsAt = 0x2010000;

// Falling ramps for the carriage moves; each ends on its cruise period.
std::vector<std::uint16_t> Ramp(std::size_t entries, double from, double to) {
  std::vector<std::uint16_t> ramp(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    // A single entry takes the end value; the general formula would divide zero by zero.
    const double t = entries == 1 ? 1 : static_cast<double>(i) / static_cast<double>(entries - 1);
    ramp[i] = static_cast<std::uint16_t>(std::lround(from + (to - from) * t));
  }
  return ramp;
}

const std::vector<std::uint16_t>& MediumTable() {
  static const auto table = Ramp(256, 2500, 250);
  return table;
}

// Entries 0 to 511 and 512 to 767 both fall from 2500 to the cruise period. CR_Move takes these
// 768 steps off the distance it sends.
std::vector<std::uint16_t> LongTable(std::uint16_t cruise) {
  std::vector<std::uint16_t> table = Ramp(512, 2500, cruise);
  const auto down = Ramp(256, 2500, cruise);
  table.insert(table.end(), down.begin(), down.end());
  return table;
}

const std::vector<std::uint16_t>& FilmLongTable() {
  static const auto table = LongTable(222);
  return table;
}

const std::vector<std::uint16_t>& FlatbedLongTable() {
  static const auto table = LongTable(160);
  return table;
}

// One ramp of n entries from rest to the cruise period P, in units of l.
void AppendRamp(std::vector<std::uint16_t>& table, std::uint32_t n, std::uint32_t P, std::uint32_t l) {
  if (n == 0) return;
  // Speed in steps per second from a period in microseconds. The ramp starts from about 400 steps
  // per second, a period of 2500.
  const double v = 1000000.0 / P;
  const double q = (v / 400) * (v / 400);
  const double K = 2 * (v * v - 160000);
  const double a = K / (std::sqrt((2.0 * n - 3) * (2.0 * n - 3) + q - 1) + 2.0 * n - 3);
  const double u = 400 - a / 800;
  double previous = 0;
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Time at which step i is reached under constant acceleration a. The entry is the difference
    // from the step before, so entries shrink as the speed grows.
    const double t = (std::sqrt(2 * i * a + u * u) - u) / a;
    const double entry = (t - previous) * 1000000 / l;
    table.push_back(static_cast<std::uint16_t>(std::clamp(entry, 0.0, 65535.0)));
    previous = t;
  }
  // Puts the exact cruise period last, in place of the computed and clamped value.
  table.back() = static_cast<std::uint16_t>(P / l);
}

}  // namespace

void Device::Calculate_PPS(const stScanning_Param& p, std::uint32_t linePeriod) {
  // The product is taken in 64 bits so that it cannot overflow. A line period of 1320 with a ratio
  // of 1/8 gives 8000000 / 1320 = 6060 steps per second, class 0; a zero product gives rate 0 and
  // class 2.
  const std::uint64_t P = std::uint64_t{linePeriod} * p.Step_Num;
  const std::uint32_t r = P == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{p.Step_Den} * 1000000 / P);
  Set_param.pulseRate = r;
  Set_param.speedClass = r >= 2000 ? 0 : r >= 700 ? 1 : 2;
}

// For a scan the distance already travelled is taken from the start position. The counter
// difference is kept to 17 bits, so a count that wrapped from 131000 to 100 still gives 172 steps.
bool Device::Set_Motor_Control(const stScanning_Param& p) {
  std::uint32_t skip = 0, lines = 0;
  if (p.Purpose == kPurposeScan) {
    // A counter that could not be read is no distance.
    if (scan.stepsBefore == kStepCounterUnreadable || scan.stepsAtStart == kStepCounterUnreadable) return false;
    // What the calibration passes moved the carriage.
    const std::uint32_t moved = (scan.stepsAtStart - scan.stepsBefore) & 0x1FFFF;
    lines = scan.linesToRead;
    // A carriage already at or past the start skips nothing, since the unsigned difference would
    // wrap.
    skip = moved < scan.startPosition ? scan.startPosition - moved : 0;
  } else {
    skip = p.Line_Start;
    lines = p.Line_Num;
  }
  constexpr std::uint16_t kAccel[] = {511, 255, 0}, kDecel[] = {255, 255, 0};
  constexpr std::uint8_t kMode[] = {0, 2, 8};
  const std::uint8_t c = std::min<std::uint8_t>(Set_param.speedClass, 2);
  Motor_Control_param.accel = kAccel[c];
  Motor_Control_param.decel = kDecel[c];
  Motor_Control_param.mode = kMode[c];
  Motor_Control_param.skip = static_cast<std::uint16_t>(skip);
  // The total covers the skip and the pass itself: 1000 lines at a ratio of 1/4 add 4000 steps.
  Motor_Control_param.total = skip + (p.Step_Num == 0 ? 0 : lines * p.Step_Den / p.Step_Num);
  return true;
}

// Fits the skip distance to the ramp of the speed class. The cases of the switch keep T - s, the
// steps after the skip, unchanged, while s is brought to D or reduced by the ramp length. Surplus
// distance is covered by a separate CR_Move beforehand, and a failed move is reported through ok.
bool Device::Set_SkipFwd_Motor_Step(const stScanning_Param& p) {
  const std::uint32_t h = std::max<std::uint8_t>(p.Step_Den, 1), r = Set_param.pulseRate;
  std::int64_t s = Motor_Control_param.skip, T = Motor_Control_param.total;
  Motor_Control_param2 = {};
  bool ok = true;
  const auto store = [&] {
    // Subtracting a ramp can take the signed values below zero; they are stored as 0.
    Motor_Control_param.skip = static_cast<std::uint16_t>(std::max<std::int64_t>(s, 0));
    Motor_Control_param.total = static_cast<std::uint32_t>(std::max<std::int64_t>(T, 0));
    return ok;
  };

  if (p.Line_Start == 0 && ESC_G_Scan_Param.FB_Flag == 1 && (r >= 3001 || (r >= 1001 && r <= 1999))) {
    const std::int64_t ramp = r >= 3001 ? 512 : 256;
    s -= ramp;
    T -= ramp;
    Motor_Control_param2.skipForward = 1;
    // The remainder that does not fill a whole h is run as extra steps of the acceleration. With s
    // = 1001, r = 1500 and h = 4, s becomes 745, then extra is 1, accel 256 and s 744. Given this
    // record, Calculate_Acc_Table inserts cruise entries to match.
    if (s > 0) {
      if (const std::int64_t q = s % h; q != 0) {
        Motor_Control_param2.extra = static_cast<std::uint16_t>(q);
        Motor_Control_param.accel = static_cast<std::uint16_t>(Motor_Control_param.accel + q);
        s -= q;
        T -= q;
      }
    }
    return store();
  }

  const std::uint32_t u = r < 151 ? 32 : r < 5500 ? 128 : 160;
  // Rounded down to a multiple of h, so a skip set to D leaves no remainder.
  const std::int64_t D = u / h * h;
  const auto preMove = [&](std::int64_t move) {
    const std::int64_t rest = std::max<std::int64_t>(s, h);
    if (const std::int64_t q = rest % h; q != 0) {
      move += q;
      s -= q;
      T -= q;
    }
    if (move > 0) ok = CR_Move(static_cast<std::uint32_t>(move), false);
  };
  bool moved = false;
  const bool adjusts = p.Purpose <= 3 || p.Purpose == kPurposeScan;
  if (adjusts) {
    switch (Set_param.speedClass) {
      case 2:
        // With D = 128, s = 1000 and T = 5000, the carriage moves 872 steps first, leaving s = 128
        // and T = 4128. A shorter skip is padded up to D without a move.
        if (s > D) {
          const std::int64_t move = s - D;
          T = T - s + D;
          s = D;
          preMove(move);
          moved = true;
        } else if (s < D) {
          T = T - s + D;
          s = D;
        }
        break;
      case 1:
        // The 256 steps of the ramp stay out of the pre-move, as the pass itself covers them.
        if (s > D + 256) {
          const std::int64_t move = s - D - 256;
          T = T - s + D;
          s = D;
          preMove(move);
          moved = true;
        } else if (s == D + 256) {
          s -= 256;
          T -= 256;
        } else {
          T = T - s + D;
          s = D;
        }
        break;
      default: {
        // The faster the motor, the longer a skip it may keep without a pre-move: for D = 160 and
        // r = 6000 the limit is 1856.
        const std::int64_t limit = r < 5001 ? D + 512 : 2 * D + 1536;
        if (s > limit) {
          const std::int64_t move = s - D - 512;
          T = T - s + D;
          s = D;
          preMove(move);
          moved = true;
        } else if (s < D + 512) {
          // Too little room for the 512-step ramp, so the carriage first backs up. With D = 160
          // and s = 600 it goes back 72 steps, and s and T both drop by 440.
          const std::int64_t b = D + 512 - s;
          ok = CR_Move(static_cast<std::uint32_t>(b), true);
          T = T + b - 512;
          s = D;
        } else {
          s -= 512;
          T -= 512;
        }
      }
    }
  }
  // Without a pre-move the skip must still be a multiple of h and at least h. The remainder is
  // driven separately, except for the purposes listed, which only drop it from the counts.
  if (!moved) {
    s = std::max<std::int64_t>(s, h);
    if (const std::int64_t q = s % h; q != 0) {
      s -= q;
      T -= q;
      const bool still = (p.Purpose >= 6 && p.Purpose <= 11) || p.Purpose == 22 || p.Purpose == 27 || p.Purpose == 45;
      if (!still) ok = CR_Move(static_cast<std::uint32_t>(q), false);
    }
  }
  return store();
}

std::vector<std::uint16_t> Device::Calculate_Acc_Table(std::uint32_t period, std::uint8_t num, std::uint8_t den,
                                                       std::uint8_t speedClass, std::uint16_t accel,
                                                       std::uint16_t decel, std::uint8_t divisionCode,
                                                       stMotor_Control2 extra) {
  // Time per motor step, the inverse of the rate in Calculate_PPS; a zero den leaves the period as
  // it is.
  const std::uint32_t P = den == 0 ? period : static_cast<std::uint32_t>(std::uint64_t{period} * num / den);
  std::vector<std::uint16_t> table;
  if (speedClass >= 2) {
    // Class 2 has no ramp, just one period divided by a power of two: 3200 with code 3 gives 400.
    // Other codes give an empty table.
    if (divisionCode >= 2 && divisionCode <= 4) table.push_back(static_cast<std::uint16_t>(P >> divisionCode));
    return table;
  }
  // Class 1 stores half periods, so it needs twice the entries: an accel of 255 makes 510.
  const std::uint32_t l = speedClass == 1 ? 2 : 1;
  const std::uint32_t n = accel * l, c = decel * l;
  AppendRamp(table, std::max<std::uint32_t>(n, 1), std::max<std::uint32_t>(P, 1), l);
  if (extra.skipForward) table.insert(table.end(), extra.extra * l, static_cast<std::uint16_t>(P / l));
  // Equal lengths need no second ramp. Class 0 with 511 and 255 has 766 entries in total.
  if (accel != decel || extra.skipForward) AppendRamp(table, std::max<std::uint32_t>(c, 1), std::max(P, 1u), l);
  return table;
}

// The block is twelve bytes in little-endian order, closed by a zero byte.
bool Device::Send_Motor_Control_Param(const stMotor_Control& b) {
  const auto block = platform::ByteWriter(std::endian::little)
                         .U32(b.total)
                         .U16(b.skip)
                         .U16(b.accel)
                         .U16(b.decel)
                         .U8(b.mode)
                         .U8(0)
                         .Take();
  return channel_.SendRS_Command(kMotorBlock, true) && channel_.SendData(block) && channel_.ReadReply();
}

bool Device::CR_Move(std::uint32_t steps, bool backwards) {
  stMotor_Control block;
  std::uint64_t wait = 0;
  const std::uint8_t direction = backwards ? 0x20 : 0;
  bool sent = false;
  // Short moves run without a ramp. The wait counts 2208 microseconds per step, sixteen times the
  // table entry of 138.
  if (steps < 640) {
    static const std::vector<std::uint16_t> kShort{138};
    sent = DownloadTable_WORD(kRamps, kRampsAt, kShort);
    block = {steps, 0, 0, 0, static_cast<std::uint8_t>(0x18 | direction)};
    wait = std::uint64_t{steps} * 2208;
  } else if (steps <= 1027) {
    const auto& table = MediumTable();
    sent = DownloadTable_WORD(kRamps, kRampsAt, table);
    // The ramps take 512 steps together, so the block carries only the cruise steps; the lower
    // bound of 640 leaves at least 128 of them.
    block = {steps - 512, 0, 255, 255, static_cast<std::uint8_t>(0x10 | direction)};
    wait = std::uint64_t{steps - 512} * 250 + 2 * std::accumulate(table.begin(), table.end(), std::uint64_t{0});
  } else {
    const bool film = ESC_G_Scan_Param.TPU_Flag == 1;
    const auto& table = film ? FilmLongTable() : FlatbedLongTable();
    sent = DownloadTable_WORD(kRamps, kRampsAt, table);
    block = {steps - 768, 0, 511, 255, static_cast<std::uint8_t>(0x10 | direction)};
    // Counts the 512-entry ramp twice, which is more than the shorter second ramp takes, so the
    // estimate errs on the long side.
    wait = std::uint64_t{steps - 768} * (film ? 222 : 160) +
           2 * std::accumulate(table.begin(), table.begin() + 512, std::uint64_t{0});
  }
  if (!sent || !Send_Motor_Control_Param(block) || !channel_.SendRS_Command(kStartMove, true)) return false;
  const auto ms = static_cast<std::uint32_t>(wait / 1000);
  // The estimate gets a margin before the scanner is asked: 100 short steps take 220 ms and wait
  // 621 ms.
  interpreter::Sleep(ms < 799 ? ms + 401 : ms + 701);
  return channel_.CheckScannerReady();
}

bool Device::TPUCR_Move(std::uint32_t target, bool backwards) {
  const std::uint32_t counter = Total_Step_Moved(1);
  // A counter that cannot be read gives no distance to move.
  if (counter == kStepCounterUnreadable) return false;
  if (counter == target) return true;
  // Only the distance comes from the counter; the direction is the caller's and must match the
  // side the target lies on.
  const std::uint32_t distance = counter > target ? counter - target : target - counter;
  return Send_Switch_Motor(2) && CR_Move(distance, backwards);
}

bool Device::TPU_FBCR_move_to_cal_pos() {
  const std::uint32_t c = Total_Step_Moved(0);
  if (c == kStepCounterUnreadable) return false;
  if (c == kFilmCalibrationStep) return true;
  const std::uint32_t distance = c > kFilmCalibrationStep ? c - kFilmCalibrationStep : kFilmCalibrationStep - c;
  // Equality has returned already, so the comparison means backwards exactly when the counter is
  // above the calibration step.
  if (!Send_Switch_Motor(0) || !CR_Move(distance, c > kFilmCalibrationStep - 1)) return false;
  return channel_.CheckScannerReady();
}

}  // namespace film::device
