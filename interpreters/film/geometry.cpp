// From the host's settings to the numbers and switches of one scan: pixels, bytes and conversions of each line, the
// first sensor element, line counts and blocks, and the dust-removal thresholds.
#include <algorithm>
#include <array>

#include "interpreters/film/engine.h"

namespace film {

namespace {

struct CcdRow {
  std::uint32_t flatbedStart, filmStart, minimumEnd;
};
// By CCD mode: 6400, 3200, 1600, 800, 533 and the rest.
constexpr std::array<CcdRow, 6> kCcdRows = {{{1684, 18932, 57568},
                                             {842, 9466, 28784},
                                             {431, 4743, 14408},
                                             {215, 2371, 7208},
                                             {144, 1581, 4808},
                                             {107, 1185, 3616}}};

struct DustRow {
  std::uint16_t ccdRes;
  std::array<std::uint32_t, 3> thresholds;
};
using DustTable = std::span<const DustRow>;

constexpr DustRow kFlatbed[] = {{350, {50000, 50000, 50000}},
                                {600, {50000, 50000, 50000}},
                                {850, {30000, 30000, 30000}},
                                {6400, {30000, 30000, 30000}}};
constexpr DustRow kFlatbedDice[] = {{800, {50, 50, 50}}, {1600, {50, 50, 50}}};
constexpr DustRow kFilm[] = {
    {1200, {50000, 50000, 50000}}, {2450, {50000, 50000, 50000}}, {6400, {30000, 30000, 30000}}};
constexpr DustRow kFilmDice[] = {{800, {50, 50, 50}}, {1600, {50, 50, 50}}, {3200, {50, 50, 50}}};
constexpr DustRow kInfrared[] = {{800, {5, 5, 5}}, {1600, {5, 5, 5}}, {3200, {5, 5, 5}}};
// Negative film before an infrared cleaning shares the infrared thresholds.
constexpr DustRow kNegativeDice[] = {{800, {5, 5, 5}}, {1600, {5, 5, 5}}, {3200, {5, 5, 5}}};

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }

// (value x 100000 / subRatio) x 100000 / mainRatio, plus 4 when the last division leaves a remainder.
std::uint32_t ToSensor(std::uint64_t value, std::uint32_t subRatio, std::uint32_t mainRatio) {
  const std::uint64_t scaled = value * 100000 / subRatio * 100000;
  return static_cast<std::uint32_t>(scaled / mainRatio + (scaled % mainRatio != 0 ? 4 : 0));
}

}  // namespace

bool cScanner::Calculate_Pixel(device::stScanning_Param& p) {
  ScanState& s = Scan;
  const bool infrared = p.IR_Flag != 0, film = p.TPU_Flag != 0, flatbed = !film;
  const std::uint8_t depth = p.Bit_Depth;
  s.byteBlocks = p.Block_Lines == 0;
  s.monoMerge = s.binarize = s.planarOutput = s.rawPassThrough = s.monoExtract = s.dustTwoPass = 0;
  s.sharpenMode = s.spikeClamp = s.twoLineAverage = s.fourLineAverage = s.averageFill = 0;
  s.dustThresholds = {};
  s.dustRemoval = 1;
  s.colorCode = p.Color_Mode;
  if (p.CCD_Res == 3200 || p.CCD_Res == 6400 || (p.CCD_Res == 1600 && p.Main_Res == 1600)) s.sharpenMode = 2;

  const auto bits = [&](std::uint8_t d) { s.lineBits = s.averagedBits = d; };
  const auto extract = [&] { s.monoExtract = p.CCD_Mode == 0 ? 3 : p.CCD_Mode == 1 ? 2 : 1; };
  const auto binarise = [&] {
    s.binarize = 1;
    bits(8);
    p.Bit_Depth = 8;
  };
  const bool wide = depth == 8 || depth == 16;
  if (p.Mode_g <= 1) {
    switch (p.Color_Mode) {
      case 0x10:
      case 0x20:
      case 0x30:
        if (wide) {
          extract(), bits(depth);
        } else if (depth == 1) {
          if (infrared) {
            extract(), binarise();
          } else if (s.statusBit3Value == 1) {
            if (p.CCD_Mode <= 4) {
              extract(), binarise();
            } else if (flatbed) {
              s.rawPassThrough = 1, s.dustRemoval = 0, bits(1);
            } else {
              s.monoExtract = 1, binarise();
            }
          } else if (p.CCD_Mode <= 3) {
            extract(), binarise();
          } else {
            s.monoExtract = 1, s.dustRemoval = 0, binarise();
          }
        }
        break;
      case 0x00:
        s.monoMerge = 1;
        if (wide) {
          bits(depth);
        } else if (depth == 1) {
          if (!infrared && s.statusBit3Value == 1 && p.CCD_Mode >= 5 && flatbed) {
            s.monoMerge = 0, s.rawPassThrough = 1, s.dustRemoval = 0, bits(1);
          } else {
            binarise();
          }
        }
        break;
      case kColorLineSequential:
      case kColorPixel:
        s.planarOutput = p.Color_Mode == kColorLineSequential;
        if (wide) bits(depth);
        break;
      default: break;
    }
  }

  const bool colour = p.Color_Mode == kColorLineSequential || p.Color_Mode == kColorPixel;
  if (!infrared && (colour || s.monoMerge || s.monoExtract)) {
    if (film) {
      s.dustTwoPass = p.Main_Res >= 1600;
    } else if (colour) {
      s.dustTwoPass = (p.Mode_g == 0 && p.Main_Res >= 400) || (p.Mode_g == 1 && p.Main_Res >= 800);
    } else {
      s.dustTwoPass = p.Main_Res >= 400;
    }
  }
  if (film) {
    if (p.Sub_Res > 4799) s.fourLineAverage = 1;
    if (p.Sub_Res == 3200) s.twoLineAverage = 1;
  } else {
    if (p.Sub_Res == 2400 || p.Sub_Res == 3200) s.twoLineAverage = 1;
    if (p.Sub_Res > 3200) s.fourLineAverage = 1;
  }
  if (infrared) s.sharpenMode = 2;
  if (film && p.CCD_Mode == 0 && p.Film_Type == 0 && depth != 1 && !s.rawPassThrough) s.spikeClamp = 1;
  if (s.rawPassThrough) s.dustRemoval = 0;
  s.outputBits = p.Output_Depth;

  // Pixels at each stage.
  const std::uint32_t w = p.Pixel_Num;
  const std::uint32_t wa = infrared ? p.IR_Pixel_Num : w;
  if (p.Sub_Ratio == 100000)
    s.devicePixels = wa;
  else if (p.Sub_Ratio == 50000)
    s.devicePixels = 2 * wa;
  else
    return false;
  if (p.Main_Ratio == 0) return false;
  const std::uint32_t unit = p.Main_Ratio == 75000 ? 192 : p.Main_Ratio == 37500 ? 384 : depth == 1 ? 128 : 16;
  s.alignedPixels = RoundUp(s.devicePixels, unit);
  if (p.CCD_Mode == 0) {
    s.deviceSpan = s.alignedPixels;
    s.usedSpan = 100000 / p.Sub_Ratio * wa;
  } else {
    s.deviceSpan = static_cast<std::uint32_t>(std::uint64_t{s.alignedPixels} * 100000 / p.Main_Ratio);
    s.usedSpan = std::min(ToSensor(wa, p.Sub_Ratio, p.Main_Ratio), s.deviceSpan);
  }
  const bool oneChannelOut = s.monoMerge || s.monoExtract || s.rawPassThrough;
  const std::uint32_t channels = s.rawPassThrough ? 1 : 3, outChannels = oneChannelOut ? 1 : 3;
  s.rawLineBytes = static_cast<std::uint32_t>(std::uint64_t{3} * s.alignedPixels * s.lineBits / 8);
  s.deviceLineBytes = static_cast<std::uint32_t>(std::uint64_t{channels} * s.devicePixels * s.lineBits / 8);
  s.averagedLineBytes = static_cast<std::uint32_t>(std::uint64_t{channels} * wa * s.averagedBits / 8);
  s.outputLineBytes = static_cast<std::uint32_t>(std::uint64_t{outChannels} * w * p.Output_Depth / 8);

  // The first sensor element of the area.
  const CcdRow& row = kCcdRows[std::min<std::uint32_t>(p.CCD_Mode, 5)];
  std::uint32_t base = film ? row.filmStart : row.flatbedStart;
  const auto shift = [&](std::uint32_t magnitude, bool negative) {
    base = negative ? (magnitude > base ? 0 : base - magnitude) : base + magnitude;
  };
  if (Or_param[0] == 1) {
    const std::uint16_t c = static_cast<std::uint16_t>(Or_param[2] | Or_param[3] << 8);
    const bool negative = (c & 0x8000) != 0;
    const std::uint32_t magnitude = negative ? 0x8000 - (c & 0x7FFF) : c;
    const std::uint32_t divisor = p.CCD_Res == 400    ? 16
                                  : p.CCD_Res == 533  ? 12
                                  : p.CCD_Res == 800  ? 8
                                  : p.CCD_Res == 1600 ? 4
                                  : p.CCD_Res == 3200 ? 2
                                                      : 1;
    shift(magnitude / divisor, negative);
  }
  if (infrared) shift(p.IR_Offset & 0x7FFFFFFF, (p.IR_Offset & 0x80000000) != 0);
  const std::uint32_t offset = p.CCD_Mode == 0 ? (p.Sub_Ratio != 100000 ? 2 * p.Pixel_Start : p.Pixel_Start)
                                               : ToSensor(p.Pixel_Start, p.Sub_Ratio, p.Main_Ratio);
  if ((p.Correction_Flags & 0x04) != 0)
    s.ccdStartPixel = offset > base ? 0 : base - offset;
  else
    s.ccdStartPixel = base + offset;
  s.ccdEndPixel = s.deviceSpan + s.ccdStartPixel;

  // The exposure must outlast the read-out of every element up to the last one used.
  const std::uint32_t e = std::max(s.ccdEndPixel, row.minimumEnd);
  device::DeviceScanState& d = device.scan;
  if (film) {
    s.readOutTime = e / 2 + 200;
  } else {
    const bool dualLight = p.PICE_Flag != 0 && p.Main_Res <= 1600;
    const std::uint32_t readOut = dualLight ? e * 3 / 10 : e / 2, margin = dualLight ? 184 : 200;
    const std::uint32_t step = std::max<std::uint32_t>(d.Acc_Time_Unit, 1);
    while (d.Cal_Acc_Time < margin || d.Cal_Acc_Time - margin < readOut) d.Cal_Acc_Time += step;
    s.readOutTime = readOut + margin;
  }
  s.accumulationTime = d.Cal_Acc_Time;
  d.ccdStartPixel = s.ccdStartPixel, d.ccdEndPixel = s.ccdEndPixel, d.span = s.deviceSpan, d.usedSpan = s.usedSpan;
  s.averagedPixels = wa;
  s.outputPixels = w;

  if (s.dustRemoval) {
    DustTable table = kFlatbed;
    if (infrared) {
      table = kInfrared;  // the standard and the other infrared cleaning share their thresholds
    } else if (film) {
      const bool negative = p.Film_Type == 1;
      table = !s.irCleaning ? DustTable(kFilm) : negative ? DustTable(kNegativeDice) : DustTable(kFilmDice);
    } else if (p.PICE_Flag) {
      table = kFlatbedDice;
    }
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const DustRow& r) { return r.ccdRes == p.CCD_Res; });
    s.dustThresholds = (found != table.end() ? *found : table.back()).thresholds;
    if (s.dustThresholds == std::array<std::uint32_t, 3>{}) s.dustRemoval = 0;
  }
  return true;
}

std::uint32_t cScanner::ReorderDelay(const device::stScanning_Param& p) const {
  const std::uint32_t y = p.Sub_Res;
  const std::uint32_t w = y / 400, e = y / 80;
  if (p.PICE_Flag) return p.CCD_Mode >= 2 && p.CCD_Mode <= 5 ? 4 * (y / 40) + 1 : 0;
  const std::uint32_t g = lines.deviceShiftValid ? static_cast<std::uint32_t>(y * lines.colourShift / 1600)
                          : p.CCD_Mode == 0      ? 2 * (y / 80)
                                                 : y / 40;
  switch (p.CCD_Mode) {
    case 0: return 2 * g + w + e;
    case 1: return w + 2 * g;
    case 2:
    case 3:
    case 4:
    case 5: return 2 * g;
    default: return 0;
  }
}

bool cScanner::Calculate_Line(const device::stScanning_Param& p) {
  ScanState& s = Scan;
  const std::uint32_t lines = p.PICE_Flag && p.CCD_Mode != 0 ? 2 * p.Line_Num : p.Line_Num;
  s.rawLines = lines + (Scan.rawPassThrough ? 0 : ReorderDelay(p));
  const std::uint32_t stepNum = std::max<std::uint32_t>(p.Step_Num, 1);
  s.linesToRead = RoundUp(s.rawLines, stepNum);
  s.drainLines = s.linesToRead - s.rawLines;
  s.imageLines = p.Line_Num;
  std::uint32_t h = p.Block_Lines == 0 ? 1 : std::min<std::uint32_t>(p.Line_Num, p.Block_Lines);
  if (s.byteBlocks) {
    h = 1;
  } else if (s.planarOutput) {
    h = 3 * p.Line_Num < p.Block_Lines ? p.Line_Num : p.Block_Lines / 3;
  }
  // A table that asks for no lines, or blocks of none, has nothing to deliver.
  if (p.Line_Num == 0 || h == 0) return false;
  const std::uint64_t v = std::uint64_t{p.Line_Start} * p.Step_Den * (p.PICE_Flag ? 2 : 1) / stepNum +
                          (p.Source == kSourceInfrared ? static_cast<std::uint32_t>(subCompensation) : 0);
  const std::uint32_t base = p.TPU_Flag ? 471 : 1052;
  if ((p.Correction_Flags & 0x08) != 0)
    s.startSteps = v > base ? 0 : base - static_cast<std::uint32_t>(v);
  else
    s.startSteps = base + static_cast<std::uint32_t>(v);
  s.blocksLeft = (p.Line_Num - 1) / h + 1;
  s.linesPerBlock = h;
  s.lastBlockLines = p.Line_Num % h == 0 ? h : p.Line_Num % h;
  s.bytesPerBlock = h * s.outputLineBytes;
  s.lastBlockBytes = s.lastBlockLines * s.outputLineBytes;
  return true;
}

bool cScanner::get_SSCS_param(int which) {
  std::array<std::uint8_t, 28> values{};
  if (!channel.CheckScannerReady() || !channel.SendRS_Command(0x97, false) || !channel.ReadData(values)) return false;
  std::uint32_t value = 4000;
  if (which >= 1 && which <= 7) {
    platform::ByteReader in(values, std::endian::little);
    in.Skip(4 * static_cast<std::size_t>(which - 1));
    value = in.U32();
  }
  const std::optional<double> shift = DeviceColourShift(value);
  lines.colourShift = value / 100.0;
  if (!shift) lines.deviceShiftValid = false;
  return true;
}

std::optional<double> DeviceColourShift(std::uint32_t hundredths) {
  const double lines = hundredths / 100.0;
  return lines >= 39 && lines <= 41 ? std::optional(lines) : std::nullopt;
}

}  // namespace film

namespace film {

namespace {

bool PreviewCandidate(const device::stScanning_Param& p) { return p.Source == kSourceFlatbed && p.Bit_Depth != 16; }

}  // namespace

bool cScanner::CheckPreview(const device::stScanning_Param& p) {
  if (!PreviewCandidate(p) || p.Mode_g != 1 || Scan.statusBit3Value == 1) return false;
  const bool listed = (p.Main_Res == 100 && p.Pixel_Num == 850 && p.Sub_Res == 200) ||
                      (p.Main_Res == 200 && p.Pixel_Num == 1700 && (p.Sub_Res == 200 || p.Sub_Res == 240)) ||
                      (p.Main_Res == 400 && p.Pixel_Num == 3400 && (p.Sub_Res == 240 || p.Sub_Res == 400));
  if (!listed) return false;
  // The device keeps the preview's calibration; when it has none, it is told to make one and given time.
  std::uint8_t have = 0, answer = 0;
  if (!channel.SendRS_Command(0x68, false) || !channel.ReadData({&have, 1})) return false;
  const std::uint8_t make = have == 0 ? 1 : 0;
  if (!channel.SendData({&make, 1})) return false;
  if (make) interpreter::Sleep(2000);
  return channel.ReadData({&answer, 1});
}

bool cScanner::CheckPreview_4Pixadd(const device::stScanning_Param& p) const {
  if (!PreviewCandidate(p)) return false;
  const std::uint32_t m = p.Main_Res, s = p.Sub_Res;
  if ((m == 200 && s == 240) || (m == 100 && s == 200)) return true;
  if (m != 400) return false;
  return p.Mode_g == 1 ? (s == 240 || s == 400) : (s == 320 || s == 400);
}

bool cScanner::CheckPreview_3Pixadd(const device::stScanning_Param& p) const {
  return PreviewCandidate(p) && p.Mode_g == 1 && p.Main_Res == 533 && p.Sub_Res == 600;
}

bool cScanner::CheckPreview_2Pixadd(const device::stScanning_Param& p) const {
  return PreviewCandidate(p) && p.Mode_g == 0 && p.Main_Res == 600 && p.Sub_Res == 600;
}

}  // namespace film
