/*
 * Turns raw sensor lines into finished ones, one per successful ProcessLine call. LineReorder
 * first delays the colours until they match; clamping, sharpening, dust removal and averaging
 * follow, while a dual-light scan takes its own route and interpolates between two streams.
 * L2L_Calculate chooses the delays and sizes the buffers, and ProcessLine calls it when nothing is
 * ready. Queues, earlier lines and counters live in LineProcessing and ScanState between calls, so
 * lines must be taken in order until ReleaseLineProcessing clears them.
 */
#include "interpreters/film/pipeline.h"

#include <algorithm>

#include "interpreters/film/engine.h"
#include "interpreters/film/line_filters.h"

namespace film {

namespace {

using interpreter::MutableBytes;

// The device's colour-row distances, by source and sub resolution: which of its seven values applies.
int ShiftValueIndex(const device::stScanning_Param& p) {
  // Film and infrared use values 4 to 7, the rest 1 to 3: 4800 dpi gives 5 or 2. 0 means that none
  // applies, and L2L_Calculate then works from the resolution.
  const bool film = p.TPU_Flag == 1 || p.IR_Flag == 1;
  const std::uint32_t y = p.Sub_Res;
  if (!film) return y == 3200 ? 1 : y == 4800 ? 2 : y == 6400 ? 3 : 0;
  if (y == 3200 || y == 4000) return 4;
  if (y == 4800 || y == 5600) return 5;
  if (y == 6400 || y == 8000) return 6;
  return y == 9600 ? 7 : 0;
}

// `combine` gets a byte offset, not a sample number, and a reader for the sample at that offset of
// a buffer. Wide samples are little-endian pairs; an odd last byte stays untouched.
template <class Combine>
void Samplewise(MutableBytes out, std::size_t bytes, bool wide, Combine combine) {
  if (wide) {
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      const std::uint32_t v = combine(i, [](platform::ByteSpan b, std::size_t at) { return b[at] | b[at + 1] << 8; });
      out[i] = static_cast<std::uint8_t>(v), out[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  } else {
    for (std::size_t i = 0; i < bytes; ++i)
      out[i] = static_cast<std::uint8_t>(combine(i, [](platform::ByteSpan b, std::size_t at) { return b[at]; }));
  }
}

// Two- and four-line averaging in the sub-scan direction; the first lines pass unchanged.
void AverageLines(cScanner& scanner, MutableBytes line) {
  ScanState& s = scanner.Scan;
  LineProcessing& lp = scanner.lines;
  const std::size_t bytes = std::min<std::size_t>(s.deviceLineBytes, line.size());
  const bool wide = s.lineBits > 8;
  // Averaging overwrites `line`, so this copy keeps the plain samples for the next call: two-line
  // averaging turns 10, 20, 40 into 10, 15, 30.
  const platform::Bytes current(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(bytes));
  auto& kept = lp.averageLines;
  if (s.twoLineAverage) {
    if (s.averageFill != 0)
      Samplewise(line, bytes, wide, [&](std::size_t i, auto get) { return (get(current, i) + get(kept[0], i)) / 2; });
    s.averageFill = 1;
    kept[0] = current;
  } else if (s.fourLineAverage) {
    // kept[0] is the oldest line. Three lines are stored and returned as they are; the fourth is
    // the first averaged, so 10, 20, 30, 40 gives 25.
    if (s.averageFill < 3) {
      kept[s.averageFill++] = current;
      return;
    }
    Samplewise(line, bytes, wide, [&](std::size_t i, auto get) {
      return (get(current, i) + get(kept[0], i) + get(kept[1], i) + get(kept[2], i)) / 4;
    });
    kept[0] = std::move(kept[1]), kept[1] = std::move(kept[2]), kept[2] = current;
  }
}

void Sharpen(cScanner& scanner, MutableBytes line) {
  const ScanState& s = scanner.Scan;
  // Clamping comes before the mode test because it applies even with sharpening off.
  if (s.spikeClamp) Main_Sub_Ave(line, s.devicePixels, s.lineBits);
  if (s.sharpenMode == 0) return;
  if (scanner.ESC_G_Scan_Param.CCD_Mode == 0)
    Moving_Sharpening_4L(line, s.devicePixels, s.lineBits, scanner.lines.sharpen);
  else
    Moving_Sharpening(line, s.devicePixels, s.lineBits, scanner.lines.sharpen);
}

// Each stream has its own dust removal; a dual-light stream counts one line more, for the interpolation.
void Clean(cScanner& scanner, MutableBytes line, bool second = false, std::uint32_t extra = 0) {
  ScanState& s = scanner.Scan;
  LineProcessing& lp = scanner.lines;
  const interpreter::DustSettings settings{
      .thresholds = s.dustThresholds, .twoPass = s.dustTwoPass != 0, .irCleaning = s.irCleaning != 0};
  auto& remover = second ? lp.subDust : lp.dust;
  std::uint32_t& index = second ? lp.dustSubLineIndex : lp.dustLineIndex;
  if (!remover) remover = std::make_unique<interpreter::DustRemover>();
  remover->ImageClean(line, s.devicePixels, s.lineBits, settings, index, s.imageLines + extra);
  ++index;
}

void SharpenOnly(cScanner& scanner, MutableBytes line) {
  const ScanState& s = scanner.Scan;
  if (s.sharpenMode != 0) Moving_Sharpening(line, s.devicePixels, s.lineBits, scanner.lines.sharpen);
}

// One line of a dual-light scan, of the main stream or the second, alternately.
bool DualLightLine(cScanner& scanner, MutableBytes line) {
  ScanState& s = scanner.Scan;
  LineProcessing& lp = scanner.lines;
  LineReorder& reorder = lp.reorder;
  if (s.rawPassThrough) return true;
  // A gap of 60 needs 241 raw lines here. The count lives in the reorder, so a call after a failed
  // read carries on from it.
  while (reorder.RawLines() < reorder.FillLines()) {
    if (!scanner.ReadImageFrBuffer(line)) return false;
    reorder.Split(line);
  }
  bool second = false;
  const auto current = [&]() -> MutableBytes {
    return second ? MutableBytes(lp.subLine) : MutableBytes(lp.lineBuffer);
  };
  // With 100 image lines this branch runs until the two counts total 202, 101 for each stream.
  // Without dust removal both stay 0 and it runs on each call.
  if (lp.dustLineIndex + lp.dustSubLineIndex < 2 * s.imageLines + 2) {
    for (;;) {
      if (!scanner.ReadImageFrBuffer(line)) return false;
      reorder.Split(line);
      // The stream follows from the parity of the raw line count, which Split changes. Combine and
      // Shift derive it the same way, so both must run before the next Split.
      second = reorder.SecondStreamDue();
      reorder.Combine(current());
      reorder.Shift();
      SharpenOnly(scanner, current());
      if (s.dustRemoval) {
        Clean(scanner, current(), second, 1);
      } else if (!(second ? lp.subStarted : lp.mainStarted)) {
        (second ? lp.prevSubLine : lp.prevMainLine).assign(current().begin(), current().end());
        (second ? lp.subStarted : lp.mainStarted) = true;
      }
      // With dust removal the first call cleans main, second, main, second, main. The fourth pass
      // saves both streams' lines here as predecessors, and the third main line ends the loop.
      if (second) {
        if (lp.dustLineIndex == 2) lp.prevMainLine = lp.lineBuffer;
        if (lp.dustSubLineIndex == 2) lp.prevSubLine = lp.subLine;
      }
      if (!s.dustRemoval || (lp.dustLineIndex >= 3 && lp.dustSubLineIndex >= 2)) break;
    }
  } else {
    // The last lines come out of the dust removal without another raw line.
    reorder.CountWithoutLine();
    second = reorder.SecondStreamDue();
    SharpenOnly(scanner, current());
    Clean(scanner, current(), second, 1);
  }
  if (scanner.ESC_G_Scan_Param.Sub_Ratio == 50000)
    SW_Averaging(current(), s.averagedPixels, 3, s.lineBits, s.averagedLineBytes);
  // Each stream's line lies between its raw lines: interpolate a quarter of the way to the other.
  platform::Bytes& previous = second ? lp.prevSubLine : lp.prevMainLine;
  // After a release the sizes differ; the line then serves as its own predecessor and
  // interpolation leaves it unchanged.
  if (previous.size() != current().size()) previous.assign(current().begin(), current().end());
  const std::size_t bytes = std::min(current().size(), line.size());
  const platform::Bytes now(current().begin(), current().end());
  // With 100 before and 140 now, the main stream gives (3 x 140 + 100) / 4 = 130, the second (3 x
  // 100 + 140) / 4 = 110.
  Samplewise(line, bytes, s.lineBits > 8, [&](std::size_t i, auto get) {
    return second ? (3 * get(previous, i) + get(now, i)) / 4 : (3 * get(now, i) + get(previous, i)) / 4;
  });
  previous = now;
  s.secondStreamLine = second;
  return true;
}

}  // namespace

bool L2L_Calculate(cScanner& scanner) {
  const device::stScanning_Param& p = scanner.ESC_G_Scan_Param;
  const ScanState& s = scanner.Scan;
  LineProcessing& lp = scanner.lines;
  // This drops the dust removers and counters too, so a remover prepared for the scan must be made
  // after this call.
  ReleaseLineProcessing(scanner);
  const std::uint32_t y = p.Sub_Res;
  lp.colourShift = 40.0;
  lp.deviceShiftValid = y >= 3200 && p.Source <= 2;
  const int k = ShiftValueIndex(p);
  if ((scanner.ESC_CMD.Lamp_Select & 0x10) != 0 || k == 0) lp.deviceShiftValid = false;
  if (lp.deviceShiftValid && !scanner.get_SSCS_param(k)) lp.deviceShiftValid = false;
  // At 4800 dpi a shift of 40 gives 120 lines; 40.5 gives 121, truncated. Without a device value
  // only the resolution counts, and mode 0 keeps the gap even: 600 dpi gives 14 there, 15 in other
  // modes.
  const std::uint32_t g = lp.deviceShiftValid ? static_cast<std::uint32_t>(y * lp.colourShift / 1600)
                          : p.CCD_Mode == 0   ? 2 * (y / 80)
                                              : y / 40;
  lp.lineBuffer.assign(s.deviceLineBytes, 0);
  if (s.rawPassThrough) {
    lp.skipPending = p.Color_Mode == 0 || p.Color_Mode == 0x20 || p.Color_Mode == 0x10;
    // With a gap of 120, mode 0x10 drops 240 lines, modes 0 and 0x20 drop 120, and others none.
    lp.skipLines = p.Color_Mode == 0x10 ? 2 * g : lp.skipPending ? g : 0;
  } else if (p.PICE_Flag) {
    lp.reorder.ConfigureDualLight(y / 40, s.devicePixels, s.lineBits > 8 ? 2 : 1);
    lp.subLine.assign(s.deviceLineBytes, 0);
  } else {
    lp.reorder.Configure(p.CCD_Mode, g, y / 400, y / 80, s.ccdStartPixel, s.devicePixels, s.lineBits > 8 ? 2 : 1);
  }
  lp.ready = true;
  return true;
}

bool ProcessLine(cScanner& scanner, MutableBytes line) {
  ScanState& s = scanner.Scan;
  LineProcessing& lp = scanner.lines;
  const device::stScanning_Param& p = scanner.ESC_G_Scan_Param;
  if (!lp.ready && !L2L_Calculate(scanner)) return false;
  if (p.PICE_Flag) return DualLightLine(scanner, line);
  if (s.rawPassThrough) {
    // A failed read returns before the decrement, so the next call still drops the right number of
    // lines.
    for (; lp.skipPending && lp.skipLines != 0; --lp.skipLines)
      if (!scanner.ReadImageFrBuffer(line)) return false;
    lp.skipPending = false;
    if (!scanner.ReadImageFrBuffer(line)) return false;
    if (p.Sub_Ratio == 50000) SW_Averaging(line, s.averagedPixels, 1, s.lineBits, s.averagedLineBytes);
    return true;
  }
  MutableBytes assembled = lp.lineBuffer;
  while (lp.reorder.RawLines() < lp.reorder.FillLines()) {
    if (!scanner.ReadImageFrBuffer(line)) return false;
    lp.reorder.Split(line);
  }
  if (s.dustRemoval && lp.dustLineIndex >= s.imageLines) {
    // The dust removal holds one line back; this call hands out the last.
    Sharpen(scanner, assembled);
    Clean(scanner, assembled);
  } else {
    // The first call cleans two lines, later ones one each. With 100 image lines, call 99 cleans
    // the last one read and call 100 takes the branch above.
    do {
      if (!scanner.ReadImageFrBuffer(line)) return false;
      lp.reorder.Split(line);
      if (lp.reorder.HasQueues()) {
        lp.reorder.Combine(assembled);
        lp.reorder.Shift();
      } else {
        std::copy_n(line.begin(), std::min(assembled.size(), line.size()), assembled.begin());
      }
      Sharpen(scanner, assembled);
      if (!s.dustRemoval) break;
      Clean(scanner, assembled);
    } while (lp.dustLineIndex < 2);
  }
  if (p.Sub_Ratio == 50000) SW_Averaging(assembled, s.averagedPixels, 3, s.lineBits, s.averagedLineBytes);
  if (p.Source == kSourceInfrared && scanner.mainscan_comp != 100000)
    L2L_Zoom(assembled, s.outputPixels, s.lineBits, scanner.mainscan_comp);
  const std::size_t bytes = std::min<std::size_t>(s.averagedLineBytes, line.size());
  std::copy_n(assembled.begin(), std::min(bytes, assembled.size()), line.begin());
  AverageLines(scanner, line);
  return true;
}

void ReleaseLineProcessing(cScanner& scanner) {
  LineProcessing& lp = scanner.lines;
  lp.reorder.Release();
  lp.dust.reset();
  lp.dustLineIndex = 0;
  lp.lineBuffer.clear();
  lp.averageLines = {};
  lp.skipPending = false;
  lp.skipLines = 0;
  lp.subDust.reset();
  lp.dustSubLineIndex = 0;
  lp.subLine.clear(), lp.prevMainLine.clear(), lp.prevSubLine.clear();
  lp.sharpen = {};
  lp.mainStarted = lp.subStarted = false;
  lp.ready = false;
  // The kept lines are empty now; a leftover count would make AverageLines read from them.
  scanner.Scan.averageFill = 0;
}

}  // namespace film
