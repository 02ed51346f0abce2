// The stepper motor: constant-speed tables, feed moves and the position counter.
#include <algorithm>
#include <vector>

#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

// Single moves load their table at kTable4, while the scan slope goes to kTable1 and kTable3, so a
// move does not overwrite a slope already loaded.
constexpr std::uint32_t kTable1 = 0x10000000, kTable3 = 0x10008000, kTable4 = 0x1000C000;
constexpr int kDefaultFeedPps = 380;
// What a move may take beyond its computed duration before the motor counts as stuck.
constexpr std::int64_t kMotorMarginMs = 3000;

// Clock ticks per step, rounded down and held to 1..0xFFFF so that it fits a table entry. A clock
// of 24000000 with divisor 24 at 380 steps a second gives 2631. A divisor or speed of zero or less
// gives 0xFFFF, the longest interval, instead of a division by zero.
std::uint16_t TimerValue(std::int64_t clock, std::int64_t divisor, std::int64_t pps) {
  if (divisor <= 0 || pps <= 0) return 0xFFFF;
  const std::int64_t value = clock / (divisor * pps);
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 1, 0xFFFF));
}

// Low byte first whatever the host's byte order: 2631, or 0x0A47, becomes 0x47, 0x0A.
std::vector<std::uint8_t> LittleEndian(const std::vector<std::uint16_t>& values) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(values.size() * 2);
  for (const std::uint16_t value : values) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return bytes;
}

}  // namespace

// Pulses bit 2 of register 13. The second write is tried even when the first fails, so the bit is
// not left set on that account; the result is 1 when both succeed.
int CDevice::ClearMotorCount() {
  const int set = asic_->WriteReg(13, asic_->Reg(13) | 0x04);
  const int cleared = asic_->WriteReg(13, asic_->Reg(13) & ~0x04);
  return set == 1 && cleared == 1 ? 1 : 0;
}

// The counter is a 21-bit two's complement number in three registers: 0x1FFFFF reads as -1. Bit 3
// of register 9 turns the sign round. The division by four times MotorDpi brings it to UnitDpi
// units, so a count of 2400 with both at 600 gives 600. A failed read gives 0, as a counter at
// zero does.
int CDevice::ReadMotorUnitCount(int index) {
  std::uint32_t raw = 0;
  if (asic_->ReadMultiReg(72, 3, &raw) != 1) return 0;
  std::int64_t count = raw & 0x1FFFFF;
  if ((count & 0x100000) != 0) count -= 0x200000;
  if ((asic_->Reg(9) & 0x08) != 0) count = -count;
  const std::int64_t motorDpi = Value("MotorDpi", index, Value("MotorDpi", 0, 600));
  if (motorDpi <= 0) return 0;
  return static_cast<int>(count * Value("UnitDpi", 0, 600) / (motorDpi * 4));
}

// Polls bit 0 of register 65 until it clears. False means that the time ran out; a failed read
// ends the wait with true. The limit for 600 steps at 380 a second is 1578 + 3000 ms.
bool CDevice::WaitForMotor(std::int64_t steps, int pps, bool untilPaperGone) {
  const std::int64_t limit = steps * 1000 / std::max(pps, 1) + kMotorMarginMs;
  const std::uint32_t start = GetTickCount();
  while (true) {
    std::uint8_t status = 0;
    if (asic_->ReadReg(65, &status) != 1) return true;
    if ((status & 1) == 0) return true;
    if (untilPaperGone) {
      std::uint8_t reporting = 0, paper = 0;
      if (asic_->ReadReg(10, &reporting) != 1 || asic_->WriteReg(10, reporting | 0x20) != 1 ||
          asic_->ReadReg(64, &paper) != 1 || (paper & 0x40) != 0) {
        return true;
      }
    }
    asic_->WriteReg(2, asic_->Reg(2) & ~0x04);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (static_cast<std::int64_t>(GetTickCount() - start) > limit) return false;
  }
}

// Runs one move at constant speed: it fills a table with a single timer value, loads it, programs
// the step count, starts the motor and puts the borrowed registers back. The result is 1 if the
// table was loaded and, with wait 1, the motor did not time out; with any other wait it tells
// nothing about how the move ended.
int CDevice::FeedMove(int length, int wait, unsigned flags, int pps, int fullStep, bool setDirection, bool eject) {
  constantMove_ = true;
  MotorLock(1);
  Sleep(20);
  // The sign of length picks the direction: -600 sets bit 2 of register 2 and becomes 600. Without
  // setDirection or eject both the bit and length are used as the caller left them.
  if (setDirection || eject) {
    if (length <= 0) {
      asic_->SetReg(2, asic_->Reg(2) | 0x04);
      length = -length;
    } else {
      asic_->SetReg(2, asic_->Reg(2) & ~0x04);
    }
  }
  asic_->SetReg(2, asic_->Reg(2) & ~0x01);
  // The table has two to the power h entries, 1 to 128; DownloadScanSlope clears these bits, after
  // which h is 0.
  const int h = (asic_->Reg(157) >> 1) & 7;
  int speed = Value("OneStepPPS", 1, kDefaultFeedPps);
  if (speed == 0) speed = kDefaultFeedPps;
  // A pps of 0 or 1 stands for the configured speed, and the callers in this file that choose a
  // value themselves pass 1.
  if (static_cast<unsigned>(pps) != 0 && static_cast<unsigned>(pps) != 1) speed = pps;
  // The step code goes into the top three bits of register 99, and it also scales the timer
  // divisor and the step count below. All three must agree, or distance and speed no longer match
  // the request.
  const int stepCode = eject || fullStep != 1 ? 1 : 0;
  asic_->WriteReg(99, static_cast<std::uint8_t>((asic_->Reg(99) & 0x1F) | stepCode << 5));
  const std::int64_t clock = std::int64_t{asic_->SystemClock()} * 1000000;
  const std::int64_t divisor = std::int64_t{MotorUnitClock()} * (1 << stepCode) * (1 << (asic_->Reg(28) & 7));
  const std::vector<std::uint16_t> table(std::size_t{1} << h, TimerValue(clock, divisor, speed));
  std::vector<std::uint8_t> bytes = LittleEndian(table);
  // Saved after the direction and bit 0 were changed, so the restore at the end keeps those and
  // undoes what the move itself sets.
  const std::uint8_t saved2 = asic_->Reg(2), saved106 = asic_->Reg(106), saved61 = asic_->Reg(61),
                     saved62 = asic_->Reg(62), saved63 = asic_->Reg(63);
  const int written = asic_->WriteDramData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kTable4);
  std::int64_t v = 0;
  if (written == 1) {
    const std::int64_t unit = Value("UnitDpi", 0, 600);
    v = (std::int64_t{length} << stepCode) * Value("MotorDpi", (flags & 0x20000) != 0 ? 1 : 0, 600) /
        std::max<std::int64_t>(unit, 1);
    const std::int64_t block = std::int64_t{1} << h;
    // The minimum is capped at block, so the quotient is 0 or 1 and w comes out as 1.
    const std::int64_t w = std::max<std::int64_t>(1, std::min(block, (v + v % 2 - 2) / 2) / block);
    asic_->SetReg(106, static_cast<std::uint8_t>(w));
    // The steps left after two table lengths: 600 steps with 8 entries leave 584. A move shorter
    // than the two tables still gets 1.
    asic_->SetMultiReg(61, 3, static_cast<std::uint32_t>(std::max<std::int64_t>(1, v - 2 * w * block)));
    asic_->SetReg(2, asic_->Reg(2) | 0x18);
    asic_->WriteAllRegs();
    // Written last, after the table and all registers are in place, because this starts the move.
    asic_->WriteReg(15, 1);
  }
  MotorLock(0);
  bool stopped = true;
  if (written == 1 && wait == 1) stopped = WaitForMotor(v, speed, eject);
  asic_->SetReg(2, saved2);
  asic_->SetReg(106, saved106);
  asic_->SetReg(61, saved61);
  asic_->SetReg(62, saved62);
  asic_->SetReg(63, saved63);
  constantMove_ = false;
  return written == 1 && stopped ? 1 : 0;
}

int CDevice::MoveCarriage(int length, int wait, unsigned flags, int pps, int fullStep) {
  return FeedMove(length, wait, flags, pps, fullStep, true, false);
}

// Leaves the direction to the caller, who sets bit 2 of register 2 first and passes a positive
// length.
int CDevice::CleanCIS(int length, int wait, unsigned flags, int pps, int fullStep) {
  return FeedMove(length, wait, flags, pps, fullStep, false, false);
}

// passes[0] is the number of passes and passes[1] the length of each sweep. An even number is
// raised in the caller's array, so 4 becomes 5: four sweeps in alternating directions, then the
// eject. Zero still ejects once.
int CDevice::CleanScanBar(std::uint16_t* passes) {
  if (passes[0] % 2 == 0) ++passes[0];
  for (int pass = 0; pass < passes[0]; ++pass) {
    if (CheckPowerOn() == kDeviceGone) return kDeviceGone;
    if (pass == passes[0] - 1) {
      asic_->WriteReg(2, asic_->Reg(2) & ~0x04);
      EjectPapeWithDocDetect(0xFFFF, 1, 0x10000, 1);
    } else {
      asic_->WriteReg(2, static_cast<std::uint8_t>(pass % 2 == 1 ? asic_->Reg(2) | 0x04 : asic_->Reg(2) & ~0x04));
      CleanCIS(passes[1], 1, 0x10000, 1, 1);
    }
  }
  return 1;
}

int CDevice::EjectPaper(int length, int wait, unsigned flags, int pps) {
  MotorPower(1);
  const int result = FeedMove(length, wait, flags, pps, 0, true, true);
  MotorPower(0);
  return result;
}

// The eject depends on the sensor, but the 600-unit move after it is always made. EjectPaper
// switches the power off when it ends, hence the second MotorPower(1). The results of both moves
// are dropped.
int CDevice::EjectPapeWithDocDetect(int length, int wait, unsigned flags, int pps) {
  if (IsAdfSensorReady() == 1) EjectPaper(length, wait, flags, pps);
  MotorPower(1);
  MoveCarriage(600, 1, 0x10000, 1, 1);
  MotorPower(0);
  ejected_ = true;
  return 1;
}

// Makes the smallest move, one step count at scan speed, in the same way as FeedMove. DoStartScan
// has already put the scan's start offset in registers 61 to 63, so they have to be saved and put
// back. A time-out does not show in the result, which is that of the table load.
int CDevice::InitialMotorStatus() {
  asic_->WriteReg(13, asic_->Reg(13) | 0x10);
  MotorLock(1);
  Sleep(20);
  asic_->SetReg(2, asic_->Reg(2) & ~0x05);
  const int h = (asic_->Reg(157) >> 1) & 7;
  asic_->WriteReg(99, static_cast<std::uint8_t>((asic_->Reg(99) & 0x1F) | 1 << 5));
  const std::int64_t clock = std::int64_t{asic_->SystemClock()} * 1000000;
  const std::int64_t divisor = std::int64_t{MotorUnitClock()} * 2 * (1 << (asic_->Reg(28) & 7));
  const int speed = std::max(ScanSpeed(), 1);
  const std::vector<std::uint16_t> table(std::size_t{1} << h, TimerValue(clock, divisor, speed));
  std::vector<std::uint8_t> bytes = LittleEndian(table);
  const std::uint8_t saved2 = asic_->Reg(2), saved106 = asic_->Reg(106), saved61 = asic_->Reg(61),
                     saved62 = asic_->Reg(62), saved63 = asic_->Reg(63);
  const int written = asic_->WriteDramData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kTable4);
  if (written == 1) {
    asic_->SetReg(106, 1);
    asic_->SetMultiReg(61, 3, 1);
    asic_->SetReg(2, asic_->Reg(2) | 0x18);
    asic_->WriteAllRegs();
    asic_->WriteReg(15, 1);
  }
  MotorLock(0);
  if (written == 1) WaitForMotor(2, speed, false);
  asic_->SetReg(2, saved2);
  asic_->SetReg(106, saved106);
  asic_->SetReg(61, saved61);
  asic_->SetReg(62, saved62);
  asic_->SetReg(63, saved63);
  return written;
}

// Motor steps per second for the scan being set up. With a period of 3000, no extra lines, one
// exposure per line, no step scaling, subResolution 300 and MotorDpi 600 the divisor is 300 and
// the speed 2000.
int CDevice::ScanSpeed() const {
  // Three line periods per line when bit 7 of register 1 is set and no single channel is selected;
  // SetScanType clears those channel bits for colour.
  const int x = (asic_->Reg(1) & 0x80) != 0 && (asic_->Reg(4) & 0x0C) == 0 ? 3 : 1;
  const float period = static_cast<float>(asic_->Reg(56) << 8 | asic_->Reg(57));
  const float scale = static_cast<float>(1 << (asic_->Reg(96) >> 5));
  const float divisor = static_cast<float>(std::int64_t{(asic_->Reg(30) & 0xF) + 1} * x * working_.subResolution) *
                        (period / 3.f / 1000.f) / scale;
  if (divisor <= 0.f) return kDefaultFeedPps;
  const float speed = static_cast<float>(Value("MotorDpi", 0, 600)) * 1000.f / divisor;
  return static_cast<int>(std::clamp(speed, 1.f, 1e6f));
}

// Derives the scan's step timer from the line period, so SetScanWindow and SetDummyLine must have
// settled registers 56, 57 and 30 before. It may lengthen the period itself.
int CDevice::DownloadScanSlope(IMGDEF& window) {
  const int a = (asic_->Reg(1) & 0x80) != 0 && (asic_->Reg(4) & 0x0C) == 0 ? 3 : 1;
  std::int64_t period = asic_->Reg(56) << 8 | asic_->Reg(57);
  const std::int64_t c = window.subResolution;
  const int st = asic_->Reg(96) >> 5;
  const std::int64_t d = std::int64_t{Value("MotorDpi", 0, 600)} << st;
  if (c <= 0 || d <= 0) return 0;
  if (c < d) {
    const std::int64_t step = d / c;
    // Rounds the period up to a whole number of motor steps per line: with c 300 and d 1200 a step
    // is 4, and 5001 becomes 5004.
    period = (period + step - 1) / step * step;
    asic_->SetMultiReg(56, 2, static_cast<std::uint32_t>(period));
  }
  std::int64_t f = a * period * c * ((asic_->Reg(30) & 0xF) + 1) / d;
  if ((asic_->Reg(1) & 0x10) != 0) f *= window.resolution == 9600 ? 4 : 2;
  const std::int64_t unit = MotorUnitClock();
  if (unit <= 0) return 0;
  const std::int64_t g = PixelClock() / unit;
  asic_->WriteReg(157, asic_->Reg(157) & ~0x0E);
  const auto timer = static_cast<std::uint16_t>(std::clamp<std::int64_t>(f * g, 1, 0xFFFF));
  std::vector<std::uint8_t> table1 = LittleEndian(std::vector<std::uint16_t>(16, timer));
  if (asic_->WriteDramData(table1.data(), static_cast<std::uint32_t>(table1.size()), kTable1) != 1) return 0;
  const int sub = requested_.subResolution;
  asic_->SetReg(33, sub == 200 ? 6 : sub == 150 ? 8 : 4);
  asic_->SetMultiReg(61, 3, asic_->Reg(31));
  // What remains of the period after the same lead-in that SetScanWindow puts in register 52. It
  // fills the low 21 bits of registers 99 to 101; the top three keep the step code.
  std::int64_t e = period - ((asic_->Reg(23) & 0x3F) + (asic_->Reg(29) & 0x1F) * 2);
  if (sub == 200 && requested_.bits <= 16) e += 2;
  asic_->SetMultiReg(99, 3, static_cast<std::uint32_t>((asic_->Reg(99) >> 5) << 21 | (e & 0x1FFFFF)));
  asic_->SetMultiReg(96, 3, static_cast<std::uint32_t>((asic_->Reg(96) >> 5) << 21));
  if ((asic_->Reg(171) & 0x04) == 0) {
    std::vector<std::uint8_t> table3 = LittleEndian(std::vector<std::uint16_t>(asic_->Reg(33), timer));
    if (asic_->WriteDramData(table3.data(), static_cast<std::uint32_t>(table3.size()), kTable3) != 1) return 0;
  }
  asic_->SetReg(105, asic_->Reg(33));
  asic_->SetReg(2, static_cast<std::uint8_t>((asic_->Reg(2) & ~0x08) | 0x10));
  return 1;
}

// The result is that of the last write made. Entry 0 of the settings serves colour at 600, entry 1
// the rest. A scanVref of 2 and a moveVref of 1 pack to 0x5A.
int CDevice::SetHome(int, int enable) {
  if (enable == 0) return 1;
  const int i = requested_.resolution == 600 && (requested_.bits == 24 || requested_.bits == 48) ? 0 : 1;
  const int scanVref = Value("ScanVref", i) & 3, moveVref = Value("MoveVref", i) & 3;
  asic_->SetReg(128, static_cast<std::uint8_t>(scanVref | scanVref << 2 | moveVref << 4 | moveVref << 6));
  int result = asic_->WriteReg(128);
  // The power of two behind a step type, so 8 gives 3; 1 and unlisted types give 0.
  const auto code = [](int type) { return type == 2 ? 1 : type == 4 ? 2 : type == 8 ? 3 : type == 16 ? 4 : 0; };
  if (const int scan = Value("ScanStepType", i, -1); scan != -1) {
    result = asic_->WriteReg(96, static_cast<std::uint8_t>((asic_->Reg(96) & 0x1F) | code(scan) << 5));
  }
  if (const int move = Value("MoveStepType", i, -1); move != -1) {
    result = asic_->WriteReg(99, static_cast<std::uint8_t>((asic_->Reg(99) & 0x1F) | code(move) << 5));
  }
  return result;
}

// Movement is counted from motorStart, which DoStartScan records. The limit grows with the step
// code: code 1 allows 9000. Zero is returned both for a jam and, with checkPaper, when the sensor
// bit in the held copy of register 64 is set.
int CDevice::CheckTotalScanCounterForJam(int checkPaper) {
  if (checkPaper == 1 && (asic_->Reg(64) & 0x40) != 0) return 0;
  const int moved = ReadMotorUnitCount(0) - working_.motorStart;
  const int limit = 4500 << (asic_->Reg(96) >> 5);
  if (moved > limit) {
    SetPaperJam(1, 0);
    return 0;
  }
  return 9000 - moved;
}

}  // namespace sheet
