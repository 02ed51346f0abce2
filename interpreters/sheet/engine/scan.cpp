// Scan set-up and the image data path.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "interpreters/frame/api/timing.h"
#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/engine/pixels.h"
#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

constexpr std::uint32_t kImageAddress = 0x10000000, kShadingBase = 0x10014000;
// The most asked for in one request, unless a single line is longer.
constexpr std::int64_t kChunkBytes = 0x40000;
constexpr int kStatus = 65, kPaper = 64;

bool IsColour(int bits) { return bits == 24 || bits == 48; }
bool IsFeeder(int source) { return (source & 8) != 0 || (source & 128) != 0; }

// Joins consecutive registers from the host's copies, highest byte first, the order SetMultiReg
// stores them in.
std::uint32_t Get(const CAsic& asic, int first, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | asic.Reg(first + i);
  return value;
}

}  // namespace

int CDevice::PixelClock() const {
  switch (asic_->Reg(6) >> 5) {
    case 2: return 8;
    case 6: return 18;
    case 7: return 16;
    default: return 12;
  }
}

// With the top two bits of register 9 clear the motor counts in pixel clocks; otherwise they give
// 2 to 4, so 0x80 gives 3.
int CDevice::MotorUnitClock() const { return asic_->Reg(9) < 64 ? PixelClock() : (asic_->Reg(9) >> 6) + 1; }

int CDevice::SideEdge(int resolution) const {
  switch (resolution) {
    case 600: return Value("SidingEdge", 0);
    case 300: return Value("SidingEdge", 1);
    case 200: return Value("SidingEdge", 2);
    case 150: return Value("SidingEdge", 3);
    default: return 0;
  }
}

// Keeps two descriptions of the scan: requested_ is what the host gets, working_ what the device
// delivers. Later steps adjust working_, and AdfRead converts between the two.
int CDevice::SetScanParam(const IMGDEF* window) {
  nesting_ = 0;
  requested_ = working_ = *window;
  requested_.flags |= kReadPerBlock;
  working_.flags |= kReadPerBlock;
  if (working_.bits <= 16) {
    if (working_.dropout == 4) working_.flags |= kGreyFromAll;
    if (working_.bits == 1) {
      working_.flags |= kBlackAndWhite;
      working_.bits = 8;
      // One-bit scans are taken in 8-bit grey, with the width rounded up to whole output bytes:
      // 1001 pixels become 1008. AdfRead applies the threshold afterwards.
      working_.pixels = (working_.pixels + 7) / 8 * 8;
    }
  }
  working_.bytesPerLine = working_.bits * working_.pixels / 8;
  if (WriteScanSetting(working_.source, working_.bits, working_.resolution, working_.flags) != 1) return 0;
  if ((working_.flags & kUseStagger) != 0) {
    const ITEM* stagger = Attribute("Staggered");
    // Points into the attribute's own values and copies nothing, so the attribute must outlive the
    // scan.
    working_.stagger = stagger != nullptr && !stagger->IsString() ? stagger->values : nullptr;
    working_.staggerCount = working_.stagger != nullptr ? stagger->count : 0;
  } else {
    working_.stagger = nullptr;
    working_.staggerCount = 0;
  }
  // Added after the settings are written and to working_ alone; a calibration measures without the
  // shift.
  if ((working_.flags & kNoSideEdge) == 0 && !calibrating_) working_.xOffset += SideEdge(working_.resolution);
  return SDRamPreSetting(working_);
}

// Shifts the caller's window itself, so a second call with the same window adds the side edge
// again.
int CDevice::SetScanPos(IMGDEF* window) {
  window->xOffset += SideEdge(window->resolution);
  requested_ = working_ = *window;
  return 1;
}

// Sends the settings found for this mode, group by group and in list order. Finding none counts as
// success and writes nothing. Every exit after the search empties the setting list.
int CDevice::WriteScanSetting(int source, int bits, int resolution, std::uint32_t flags) {
  ClearRegSetting();
  if (GetScanSetting(source, bits, resolution, flags, asic_->IsHispeed() ? 1 : 0) == 0) return 1;
  for (const RegPair& pair : RegSettings()) {
    const bool regs = pair.reg != nullptr && !pair.reg->IsString(),
               masks = pair.mask != nullptr && !pair.mask->IsString();
    asic_->SetRegData(regs ? pair.reg->values : nullptr, regs ? pair.reg->count : 0,
                      masks ? pair.mask->values : nullptr, masks ? pair.mask->count : 0);
    // The comma empties the list before the 0 is returned.
    if (asic_->WriteAllRegs() != 1) return ClearRegSetting(), 0;
  }
  for (const ITEM* afe : AfeSettings()) {
    if (afe->IsString()) continue;
    afe_->SetRegData(afe->values, afe->count);
    if (afe_->WriteAllRegs() != 1) return ClearRegSetting(), 0;
  }
  const int clock = asic_->SetSystemClock(Value("SystemClock", 0, 24), 0);
  const int read = asic_->ReadRegs(1, 255, nullptr);
  ClearRegSetting();
  return clock == 1 && read == 1 ? 1 : 0;
}

// Lays out the memory: three shading planes, then two equal scan buffers in what is left. Plane
// addresses are in units of 8192 bytes, so the 10 in register 208 is kShadingBase.
int CDevice::SDRamPreSetting(const IMGDEF& window) {
  // The memory size comes from the device's register 11: a value outside the table cannot lay the memory out.
  const int sizeCode = asic_->Reg(11) & 7;
  if (sizeCode < 1 || sizeCode > 6) return 0;
  constexpr std::array<std::int64_t, 6> kSizes = {1024, 4096, 8192, 16384, 32768, 65536};
  if (asic_->WriteReg(208, 10) != 1) return 0;
  planeAddress_[0] = kShadingBase;
  const std::int64_t sensor = Value("SensorPixel", 0, 5400);
  const std::int64_t p = window.resolution < 1803 ? sensor : sensor * (window.resolution / 3) / 1800;
  // For 5400 pixels e is 3, which puts the second plane at unit 14, address 0x1001C000, and the
  // third at unit 18, address 0x10024000.
  const std::int64_t e = ((p * 512 + 251) / 252 + 4095) / 4096;
  asic_->WriteReg(209, static_cast<std::uint8_t>((e + 11) & 0xFF));
  planeAddress_[1] = static_cast<std::uint32_t>(((e + 11) << 13 & 0x1FE000) | 0x10000000);
  asic_->WriteReg(210, static_cast<std::uint8_t>((2 * e + 12) & 0xFF));
  planeAddress_[2] = static_cast<std::uint32_t>(((2 * e + 12) << 13 & 0x1FE000) | 0x10000000);
  const std::int64_t h = 12 * e + 12;
  const std::int64_t k = kSizes[sizeCode - 1];
  const std::int64_t banks = (asic_->Reg(8) & 0x80) != 0 ? 2 : 1;
  // With e at 3, one bank and a size of 8192, g is 4052. The buffers then run from 88 to 4139 and
  // from 4140 to 8191, the last unit of the memory.
  const std::int64_t g = (banks * k - h - 40) >> 1;
  const std::int64_t l = h + g;
  scanBufferSize_ = g;
  const std::array<std::int64_t, 4> values = {12 * e + 52, l + 39, l + 40, l + g + 39};
  // The same four limits are repeated three times, filling registers 224 to 247.
  for (int i = 0; i < 12; ++i) asic_->SetMultiReg(224 + 2 * i, 2, static_cast<std::uint16_t>(values[i % 4]));
  if (asic_->WriteAllRegs() != 1) return 0;
  return asic_->WriteReg(248, 0x01);
}

int CDevice::SetBWThreshold(std::uint8_t threshold) {
  asic_->WriteReg(46, threshold);
  return asic_->WriteReg(47, threshold);
}

int CDevice::SetMultiExposure(int red, int green, int blue) {
  std::array<int, 3> times = {red, green, blue};
  // A scan from a single channel uses that channel's time for all three.
  if (working_.bits <= 23 && working_.dropout >= 0 && working_.dropout <= 2) times.fill(times[working_.dropout]);
  const int start = asic_->Reg(25);
  const int period = static_cast<int>(Get(*asic_, 56, 2));
  int result = 1;
  for (int c = 0; c < 3; ++c) {
    const int v = times[c];
    // An exposure that would run past the line ends at the period less the start: with start 50
    // and period 5004, a time of 100 ends at 150 and one of 6000 at 4954.
    const int end = v + start < period ? start + v : start + period - 2 * start;
    result = asic_->WriteMultiReg(16 + 2 * c, 2, static_cast<std::uint32_t>(std::max(end, 0)));
    if (result != 1) return result;
  }
  return result;
}

// Rebuilds the upper fields of register 4. Colour leaves bits 2 and 3 clear, which the speed
// calculations take as three channels; grey puts 1 to 3 there, so dropout 1 gives 0x08.
int CDevice::SetScanType(const IMGDEF& window) {
  std::uint8_t format = asic_->Reg(4) & 0x33;
  if (window.bits == 1) format |= 0x80;
  if (window.bits == 16 || window.bits == 48) format |= 0x40;
  if (!IsColour(window.bits)) {
    const int channel = window.dropout == 1 ? 2 : window.dropout == 2 ? 3 : 1;
    format |= static_cast<std::uint8_t>(channel << 2);
  }
  asic_->SetReg(4, format);
  return 1;
}

// Works out the first and last sensor position of a line. It can widen the window and lengthen the
// line period, so sizes and timing derived from either must be computed afterwards.
int CDevice::SetScanWindow(IMGDEF& window) {
  const int a = (asic_->Reg(29) & 0x1F) * 2 + (asic_->Reg(23) & 0x3F);
  asic_->SetReg(52, static_cast<std::uint8_t>(a));
  const std::int64_t s = Value("SensorDpi", 0, 600);
  if (s <= 0 || window.resolution <= 0) return 0;
  const std::int64_t d = window.resolution == 300 ? s : (600LL << (asic_->Reg(5) >> 6)) * window.resolution / s;
  std::int64_t start = 0, end = 0;
  if ((asic_->Reg(1) & 0x10) != 0) {
    std::int64_t offset = s * window.xOffset / window.resolution / 2;
    if (window.staggerCount >= 4) offset &= ~3LL;
    start = a + offset;
    // Positions count pixel pairs in this mode, so an odd width gains a pixel and the line length
    // follows: 5101 becomes 5102.
    if (window.pixels % 2 != 0) {
      ++window.pixels;
      window.bytesPerLine = window.bits * window.pixels / 8;
    }
    end = start + s * window.pixels / window.resolution / 2;
  } else {
    start = a + (window.staggerCount >= 4 ? window.xOffset & ~1 : window.xOffset);
    end = start + window.pixels;
  }
  const int lineShift = asic_->Reg(28) & 7;
  // The line must not end before its last pixel. With no line shift, an end of 5001 raises a
  // shorter period to 5016, the next multiple of 24.
  if (end >= static_cast<std::int64_t>(Get(*asic_, 56, 2)) << lineShift) {
    asic_->SetMultiReg(56, 2, static_cast<std::uint32_t>(((end + 23) / 24 * 24) >> lineShift));
  }
  asic_->SetMultiReg(48, 2, static_cast<std::uint32_t>(start));
  asic_->SetMultiReg(50, 2, static_cast<std::uint32_t>(end));
  asic_->SetMultiReg(44, 2, static_cast<std::uint32_t>(d));
  asic_->SetMultiReg(61, 3, 1);
  return 1;
}

// Slows the scan to what the link can carry. It compares the time to send a line with the line
// period, then either lengthens the period or adds line periods per step in the low half of
// register 30. DownloadScanSlope reads both, so this must run before it.
int CDevice::SetDummyLine(const IMGDEF& window) {
  const bool high = asic_->IsHispeed();
  std::int64_t rate = Value("DataRate", high ? 1 : 0, 0);
  const int systemClock = asic_->SystemClock();
  const std::int64_t period = Get(*asic_, 56, 2);
  // A period or clock of zero would divide below: such a register set cannot scan.
  if (systemClock == 0 || period == 0) return 0;
  const std::int64_t c = systemClock * 1000LL / PixelClock();
  const int bits = requested_.bits;
  const std::int64_t res = window.resolution;
  std::int64_t h = 0;
  switch (bits) {
    case 8: h = res * 85 / 10; break;
    case 1:
    case 16: h = res * 85 / 10 * 2; break;
    case 24: h = res * 85 * 3 / 10; break;
    default: h = res * 85 * 3 / 10 * 2; break;
  }
  if ((bits == 1 || bits == 8 || bits == 16) && requested_.resolution == 150) h = (h + 3) / 4 * 4;
  if (!high && (UseAltUsb2(0, window.resolution) || !scanning_)) {
    const int sub = requested_.subResolution;
    if (IsColour(bits)) {
      if (sub == 200)
        rate = Value("DataRate", 3);
      else if (sub == 300)
        rate = Value("DataRate", bits == 48 ? 0 : 5);
      else if (sub == 150)
        rate = Value("DataRate", 2);
      else
        rate = Value("DataRate", 4);
      if (bits == 24 && sub != 300) rate /= 2;
    } else {
      const int base = sub == 200 ? 450 : sub == 600 ? 800 : sub == 300 ? 900 : 250;
      rate = bits == 8 ? (sub == 600 ? 1060 : base / 2) : base;
    }
  }
  const std::int64_t divisor = (rate << ((asic_->Reg(1) >> 4) & 1)) << (asic_->Reg(28) & 7);
  if (divisor <= 0) return 0;
  const std::int64_t o = c * h / divisor;
  // The extra lines per step that the link needs; in 1-bit mode a longer period stands in for them.
  std::uint8_t r30 = asic_->Reg(30);
  std::int64_t r = 0;
  if ((asic_->Reg(1) & 0x80) != 0) {
    if (o > period) asic_->SetMultiReg(56, 2, static_cast<std::uint32_t>(o));
  } else {
    // A line time of 6120 against a period of 3000 asks for 2. A larger number already set is
    // kept, and 15 is the most the four bits hold.
    r = std::max<std::int64_t>(r30 & 0xF, o > period ? std::min<std::int64_t>(o / period, 15) : 0);
    r30 = static_cast<std::uint8_t>((r30 & 0xF0) | (r & 0xF));
  }
  if (window.subResolution < window.resolution && window.subResolution <= 150 && window.subResolution > 0) {
    // At low line resolutions the ratio is added on top: 300 over 150 with r at 2 gives 4.
    r30 = static_cast<std::uint8_t>((r30 & 0xF0) | ((window.resolution / window.subResolution + r) & 0xF));
  }
  asic_->SetReg(30, r30);
  return 1;
}

// Clears what the previous scan left behind before starting the device. nesting_ goes up before
// anything can fail, so a failed start still needs its StopScan.
int CDevice::StartScan(unsigned) {
  ++nesting_;
  paperJam_ = 0;
  fatal_ = 0;
  imageEnded_ = false;
  edgeSeen_ = false;
  // Set before DoStartScan, because SetDummyLine and the feeder test there depend on it.
  scanning_ = true;
  if ((asic_->Reg(1) & 0x10) != 0) {
    requested_.flags |= kDoubleLines;
    working_.flags |= kDoubleLines;
  }
  if (requested_.source == 1 || (requested_.source & 6) != 0) Sleep(100);
  if (Value("EnableGamma", 0) == 1) SetGamma(static_cast<float>(Value("EnableGamma", 1, 100)) / 100.f);
  int download = 1;
  if (!calibrating_) {
    if (Value("EnableGamma", 0) == 1 || gammaPrepared_) {
      download = WriteMap();
    } else {
      asic_->SetReg(5, asic_->Reg(5) & ~0x08);
    }
  }
  asic_->WriteReg(110, 0x6F);
  asic_->WriteReg(126, 2);
  asic_->WriteReg(127, 8);
  if (download != 1) return download;
  return DoStartScan();
}

// Window, line timing, slope, exposure and motor are set in that order, since each builds on
// registers written by the ones before; the scan bit comes near the end. Any early return leaves
// the scan half set up for StopScan to end.
int CDevice::DoStartScan() {
  IMGDEF& w = working_;
  Sleep(100);
  std::uint8_t status = 0;
  if (asic_->ReadReg(kStatus, &status) == 1 && (status & 1) == 0) {
    std::uint8_t extra = 0;
    asic_->ControlRead(0x8E, 1, &extra, 0x1C);
  }
  ClearMotorCount();
  // The counter has just been cleared; this value is the zero point for
  // CheckTotalScanCounterForJam.
  if ((w.flags & kStillScan) == 0) w.motorStart = ReadMotorUnitCount(0);
  SetScanType(w);
  if (SetScanWindow(w) != 1) return 0;
  asic_->SetReg(46, threshold_);
  asic_->SetReg(47, threshold_);
  if (asic_->WriteAllRegs() != 1) return 0;
  // A stagger of three values is handed to the device: bit 4 of register 9 takes the sign and
  // register 160 the distance, so 0 and 8 give a set bit and 8. It is then removed from working_.
  if ((w.flags & kUseStagger) != 0 && w.stagger != nullptr && w.staggerCount == 3) {
    const int v0 = w.stagger[0], v1 = w.stagger[1];
    asic_->SetReg(9, static_cast<std::uint8_t>(v0 < v1 ? asic_->Reg(9) | 0x10 : asic_->Reg(9) & ~0x10));
    asic_->SetReg(160, static_cast<std::uint8_t>(std::abs(v1 - v0)));
    w.flags &= ~kUseStagger;
    w.stagger = nullptr;
    w.staggerCount = 0;
  }
  // Recomputed because SetScanWindow may have widened the line; the expected byte count must match
  // what is read.
  w.bytesPerLine = w.bits * w.pixels / 8;
  bytesExpected_ = static_cast<std::uint64_t>(w.bytesPerLine * w.lines);
  linesRead_ = 0;
  firstRead_ = true;
  asic_->CloseReadTransaction();
  std::int64_t lines = w.lines;
  if ((asic_->Reg(1) & 0x10) != 0) lines *= w.resolution == 9600 ? 4 : 2;
  // Extra lines make up for the distance between staggered rows, and colour takes three device
  // lines per image line: 3300 lines with register 160 at 8 and register 161 at 0 give 9948.
  lines += 2 * asic_->Reg(160) + (asic_->Reg(161) & 0x1F);
  if (IsColour(w.bits)) lines *= 3;
  asic_->SetMultiReg(37, 3, static_cast<std::uint32_t>(lines));
  if (SetDummyLine(w) != 1) return 0;
  if (asic_->WriteAllRegs() != 1) return 0;
  if (IsFeeder(w.source)) asic_->SetReg(2, asic_->Reg(2) | 0x40);
  asic_->WriteReg(16);
  // Taken before the slope download, so the time spent on set-up counts towards the wait for the
  // lights.
  const std::uint32_t t0 = GetTickCount();
  if ((w.flags & kStillScan) != 0) {
    if (DownloadStillScanSlope() != 1) return 0;
  } else {
    if (DownloadScanSlope(w) != 1) return 0;
    asic_->SetReg(2, asic_->Reg(2) & ~0x20);
  }
  const bool feederScan = !calibrating_ && scanning_ && (w.source == 8 || w.source == 128);
  const std::int64_t sub = w.subResolution > 0 ? w.subResolution : 1;
  if (feederScan) {
    const std::int64_t l = static_cast<std::int64_t>(Value("MotorDpi", 0, 600)) << (asic_->Reg(96) >> 5);
    const std::int64_t divisor = IsColour(w.bits) ? 254 : 762;
    const std::int64_t a0 = Value("AdfSensorOffset", 0), a1 = Value("AdfSensorOffset", 1),
                       a2 = Value("AdfSensorOffset", 2);
    const std::int64_t lead = w.yOffset != 0 ? l * w.yOffset / sub + a0 * 300 / 254 : a0 * 300 / divisor;
    asic_->SetMultiReg(143, 3, static_cast<std::uint32_t>(lead));
    // The lines still wanted after the sheet's end. ReadScanPlus reads this register pair back to
    // place the end line.
    asic_->SetMultiReg(146, 2, static_cast<std::uint32_t>((sub == 200 ? a2 * 200 : sub * a1) / divisor));
    asic_->SetMultiReg(149, 3, static_cast<std::uint32_t>(sub * 60));
    asic_->SetReg(10, asic_->Reg(10) | 0x20);
  } else {
    asic_->SetMultiReg(149, 3, static_cast<std::uint32_t>(sub * 60));
    asic_->SetReg(10, asic_->Reg(10) & ~0x20);
  }
  // One more than the offset, so an offset of zero still programs a step; InitialMotorStatus
  // preserves it.
  asic_->WriteMultiReg(61, 3, static_cast<std::uint32_t>(w.yOffset + 1));
  if (Attribute("MultiExposure") != nullptr) {
    SetMultiExposure(Value("MultiExposure", 0), Value("MultiExposure", 1), Value("MultiExposure", 2));
  } else {
    SetMultiExposure(100, 100, 100);
  }
  asic_->WriteReg(13, asic_->Reg(13) | 1);
  asic_->WriteReg(13, asic_->Reg(13) & ~1);
  InitialMotorStatus();
  asic_->WriteReg(8, asic_->Reg(8) & ~0x40);
  const std::int64_t x = (asic_->Reg(6) >> 5) == 2 ? 0 : ((scanBufferSize_ << 4) & 0x3FFFFF0) - 4;
  const std::int64_t m = w.bits * (w.pixels * w.resolution / 600);
  // In quarters of the sum, rounded down. With scanBufferSize_ at 4052, x is 64828; 5100 colour
  // pixels of 24 bits at 600 add 22950, which gives 21944.
  asic_->SetMultiReg(53, 3, static_cast<std::uint32_t>((x + (w.bits == 1 ? m : m / 8) * 0.5 * 0.5 * 6) * 0.25));
  asic_->WriteAllRegs();
  asic_->SetReg(32, 16);
  asic_->WriteAllRegs();
  asic_->WriteAllRegs();
  afe_->WriteAllRegs();
  if (feederScan) {
    asic_->WriteReg(159, asic_->Reg(159) & ~0x18);
    asic_->WriteReg(2, asic_->Reg(2) & ~0x08);
    asic_->WriteReg(8, asic_->Reg(8) | 0x40);
    asic_->WriteReg(168, asic_->Reg(168) & ~0x1F);
  }
  // Bit 0 of register 1 switches the scan on, and DoStopScan clears it.
  if (asic_->WriteReg(1, asic_->Reg(1) | 1) != 1) return 0;
  // The lights need a few line periods before the first line is worth reading.
  const int systemClock = asic_->SystemClock();
  if (systemClock == 0) return 0;
  const std::int64_t period = Get(*asic_, 56, 2);
  // In milliseconds. A period of 5004 with pixel clock 12, system clock 24 and no extra factors
  // gives 3, times 8, so 24.
  const std::int64_t d =
      ((period * PixelClock() / systemClock * 3 / 2000) << (asic_->Reg(28) & 7)) * ((asic_->Reg(12) & 0xF) + 1) << 3;
  while (static_cast<std::int64_t>(GetTickCount() - t0) < d) interpreter::Sleep(1);
  // The scan bit is already set here, so a start without paper also needs StopScan.
  if (IsAdfSensorReady() != 1) return kNoPaper;
  asic_->SetReg(10, asic_->Reg(10) & ~0x20);
  asic_->WriteReg(15, 0xFF);
  Sleep(20);
  return 1;
}

// One time limit covers both phases: first bit 6 of register 65 has to clear, then the word count
// in registers 66 to 68 has to become non-zero. Bit 4 of register 65 counts as ready at once, and
// the paper bit ends the first phase early with 0.
int CDevice::WaitDataReady(int milliseconds) {
  const std::uint32_t start = GetTickCount();
  const auto timeUp = [&] { return static_cast<int>(GetTickCount() - start) > milliseconds; };
  std::uint8_t status[2] = {};
  // Registers 64 and 65 in one read, so status[0] is the paper sensor and status[1] the scan
  // status.
  if (asic_->ReadRegs(kPaper, 2, status) != 1) return 0;
  if ((status[1] & 0x10) != 0) return 1;
  while ((status[1] & 0x40) != 0) {
    if ((status[0] & 0x40) != 0 || timeUp()) return 0;
    Sleep(10);
    if (asic_->ReadRegs(kPaper, 2, status) != 1) return 0;
  }
  std::uint32_t words = 0;
  while (true) {
    if (asic_->ReadMultiReg(66, 3, &words) != 1) return 0;
    if (words != 0) return 1;
    if (timeUp()) return 0;
    Sleep(10);
  }
}

// Reads whole lines in chunks and watches for the sheet's end between them. It can succeed with
// fewer bytes than asked for, even none, once the end line is reached, so callers must go by got.
int CDevice::ReadScanPlus(std::uint8_t* buffer, std::int64_t bytes, std::int64_t& got) {
  got = 0;
  const std::int64_t lineBytes = working_.bytesPerLine;
  if (lineBytes <= 0) return 0;
  if (firstRead_) {
    firstRead_ = false;
    linesRead_ = 0;
    endLine_ = 0;
    if (WaitDataReady(60000) != 1) return 0;
    if (IsFeeder(working_.source)) linesToCome_ = 0;
  }
  std::int64_t lines = bytes / lineBytes;
  // Lines of 15300 bytes go 17 to a chunk; a line longer than the chunk size goes alone.
  const std::int64_t perChunk = std::max<std::int64_t>(1, kChunkBytes / lineBytes);
  while (lines > 0) {
    std::int64_t chunk = std::min(lines, perChunk);
    if (edgeSeen_) {
      if (linesRead_ >= endLine_) break;
      chunk = std::min(chunk, endLine_ - linesRead_);
    }
    const auto chunkBytes = static_cast<std::uint64_t>(chunk * lineBytes);
    if (asic_->SetupReadTransaction(chunkBytes, kImageAddress) != 1 || asic_->ReadData(buffer + got, chunkBytes) != 1) {
      asic_->CloseReadTransaction();
      return 0;
    }
    got += static_cast<std::int64_t>(chunkBytes);
    lines -= chunk;
    linesRead_ += chunk;
    // The minimum keeps the unsigned count from wrapping below zero.
    bytesExpected_ -= std::min(bytesExpected_, chunkBytes);
    if ((asic_->Reg(10) & 0x20) != 0 && !edgeSeen_) {
      std::uint8_t paper = 0;
      if (asic_->ReadReg(kPaper, &paper) == 1 && (paper & 0x40) != 0) {
        std::uint32_t counted = 0, after = 0;
        asic_->ReadMultiReg(75, 3, &counted);
        asic_->ReadMultiReg(146, 2, &after);
        std::int64_t end = std::int64_t{counted} + after;
        // The device counts colour lines singly, so three make one image line, rounded up: 9029
        // becomes 3010.
        if (IsColour(working_.bits)) end = (end + 2) / 3;
        endLine_ = end;
        linesToCome_ = endLine_ - linesRead_;
        edgeSeen_ = true;
      }
    }
  }
  return 1;
}

// Delivers lines in the host's format. When the two line lengths agree and no packing is needed it
// reads straight into the caller's buffer; otherwise it goes through work_. lines returns the
// number actually read.
int CDevice::AdfRead(std::uint8_t* buffer, std::int64_t bytes, std::int64_t& lines) {
  const std::int64_t n = requested_.bytesPerLine;
  const std::int64_t workLine = working_.bytesPerLine;
  if (n <= 0 || workLine <= 0) return 0;
  lines = bytes / n;
  std::int64_t got = 0;
  if ((working_.flags & kBlackAndWhite) != 0 || workLine != n) {
    work_.assign(static_cast<std::size_t>(lines * workLine), 0);
    if (ReadScanPlus(work_.data(), lines * workLine, got) != 1) return 0;
    lines = got / workLine;
    for (std::int64_t line = 0; line < lines; ++line) {
      const std::uint8_t* in = work_.data() + line * workLine;
      std::uint8_t* out = buffer + line * n;
      if ((working_.flags & kBlackAndWhite) != 0) {
        std::memset(out, 0, static_cast<std::size_t>(n));
        for (std::int64_t x = 0; x < requested_.pixels && x / 8 < n && x < workLine; ++x) {
          // A sample at or above the threshold sets its bit, leftmost pixel in the highest bit:
          // pixel 10 is 0x20 in byte 1.
          if (in[x] >= threshold_) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      } else {
        // A working line shorter than the host's leaves the rest of the host's line empty.
        std::memcpy(out, in, static_cast<std::size_t>(std::min(n, workLine)));
        if (workLine < n) std::memset(out + workLine, 0, static_cast<std::size_t>(n - workLine));
      }
    }
    return 1;
  }
  if (ReadScanPlus(buffer, lines * n, got) != 1) return 0;
  lines = got / n;
  return 1;
}

// Grey needs no reordering. A calibration gets its colours interleaved but uncorrected, so it
// measures the raw sensor. Bytes after the last whole line stay as they are.
int CDevice::CISReArrange(std::uint8_t* data, int bytes) {
  if (!IsColour(working_.bits)) return 1;
  const std::int64_t lineBytes = working_.bytesPerLine;
  if (lineBytes <= 0) return 1;
  for (std::int64_t at = 0; at + lineBytes <= bytes; at += lineBytes) {
    const std::span line(data + at, static_cast<std::size_t>(lineBytes));
    if (working_.bits == 48) {
      ReorderColour16(line, working_.pixels, !calibrating_);
    } else {
      ReorderColour8(line, working_.pixels, !calibrating_);
    }
  }
  return 1;
}

// Fills one block for the host: reads, cuts at the end line, reorders and copies at the host's
// line spacing. Lines not delivered are white, so a short read still fills each line.
int CDevice::ArrangeRead(std::uint8_t* buffer, int bytes) {
  const std::int64_t hostLine = hostLineBytes_ > 0 ? hostLineBytes_ : requested_.bytesPerLine;
  const std::int64_t n = hostLine > 0 ? bytes / hostLine : 0;
  const std::int64_t lineBytes = requested_.bytesPerLine;
  if (n <= 0 || lineBytes <= 0) return 0;
  if (imageEnded_) {
    // Nothing past the end line is read: what the device still holds of the scan is dropped when it stops.
    std::memset(buffer, 0xFF, static_cast<std::size_t>(bytes));
    return kSheetEnded;
  }
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(n * lineBytes), 0xFF);
  std::int64_t got = 0;
  if (AdfRead(lines.data(), n * lineBytes, got) != 1) return 0;
  int result = 1;
  std::int64_t valid = got;
  if (edgeSeen_) {
    // Every line before the end line is the sheet's; the block that crosses it is white from there on, and the
    // next block reports the end. A block that began past the end line reports it at once.
    const std::int64_t first = linesRead_ - got;
    // If 64 lines were read up to 3328 and the end line is 3300, the block began at 3264 and 36
    // lines are valid.
    valid = std::clamp<std::int64_t>(endLine_ - first, 0, got);
    linesToCome_ = std::max<std::int64_t>(endLine_ - linesRead_, 0);
    if (linesRead_ >= endLine_) {
      imageEnded_ = true;
      finalLines_ = valid;
      if (endLine_ < first) result = kSheetEnded;
    }
  }
  for (std::int64_t line = 0; line < n; ++line) {
    std::uint8_t* in = lines.data() + line * lineBytes;
    if (line >= valid)
      std::memset(in, 0xFF, static_cast<std::size_t>(lineBytes));
    else
      CISReArrange(in, static_cast<int>(lineBytes));
    // The copy stops at the shorter length, so padding at the end of a longer host line keeps its
    // contents.
    std::memcpy(buffer + line * hostLine, in, static_cast<std::size_t>(std::min(hostLine, lineBytes)));
  }
  // A jam is recorded, but the block already read is still returned.
  if (IsPaperJam() == 1) SetPaperJam(1, 0);
  return result;
}

// Undoes one StartScan; the device is stopped when the last one is undone. Without a running scan
// it writes the two registers and returns 1.
int CDevice::StopScan(unsigned) {
  asic_->WriteReg(110, 0x6F);
  asic_->WriteReg(126, 0);
  imageEnded_ = false;
  if (nesting_ == 0) return 1;
  --nesting_;
  if (nesting_ == 0) {
    DoStopScan();
    // Cleared after DoStopScan, which still tests it.
    scanning_ = false;
  }
  return 1;
}

int CDevice::DoStopScan() {
  // Asked before the transaction is closed. Image data not yet fetched means the scan is being cut
  // short, which takes the extra register writes below.
  const bool expected = asic_->Expected() != 0 || bytesExpected_ != 0;
  asic_->CloseReadTransaction();
  if (expected) {
    asic_->WriteReg(2, asic_->Reg(2) & ~0x20);
    asic_->WriteReg(32, 0xFF);
    asic_->WriteMultiReg(53, 3, 0);
  }
  asic_->WriteReg(1, asic_->Reg(1) & ~1);
  // Gives the device up to 20 polls, about two seconds, to come to rest, so that the motor
  // position read next is the final one; after that it goes on regardless.
  for (int poll = 0; poll < 20; ++poll) {
    std::uint8_t status = 0;
    if (asic_->ReadReg(kStatus, &status) != 1 || (status & 1) == 0) break;
    Sleep(100);
  }
  requested_.motorEnd = working_.motorEnd = ReadMotorUnitCount(0);
  if (scanning_ && IsFeeder(working_.source)) asic_->WriteReg(10, asic_->Reg(10) & ~0x20);
  return 1;
}

}  // namespace sheet
