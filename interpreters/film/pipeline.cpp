// The order in which a line is worked on: sharpening and clamping on the device line, software averaging of
// doubled pixels, then sub-scan averaging. The staggered-row reordering and the dust removal are not wired in yet:
// device lines are taken as already assembled.
#include "interpreters/film/pipeline.h"

#include <algorithm>

#include "interpreters/film/engine.h"
#include "interpreters/film/line_filters.h"

namespace film {

namespace {

void Average(interpreter::MutableBytes out, interpreter::ByteSpan a, interpreter::ByteSpan b, bool wide) {
  if (wide) {
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
      const std::uint32_t v = ((a[i] | a[i + 1] << 8) + (b[i] | b[i + 1] << 8)) / 2;
      out[i] = static_cast<std::uint8_t>(v), out[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  } else {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((a[i] + b[i]) / 2);
  }
}

}  // namespace

bool ProcessLine(cScanner& scanner, interpreter::MutableBytes line) {
  ScanState& s = scanner.Scan;
  const device::stScanning_Param& p = scanner.ESC_G_Scan_Param;
  if (!scanner.ReadImageFrBuffer(line)) return false;
  if (p.PICE_Flag) {
    // Raw lines alternate between the main and the second stream.
    s.secondStreamLine = static_cast<std::uint8_t>(scanner.pipelineLines++ & 1);
    return true;
  }
  if (s.rawPassThrough) {
    if (p.Sub_Ratio == 50000) SW_Averaging(line, s.averagedPixels, 1, s.lineBits, s.averagedLineBytes);
    return true;
  }
  if (s.spikeClamp) Main_Sub_Ave(line, s.devicePixels, s.lineBits);
  if (s.sharpenMode != 0) {
    if (p.CCD_Mode == 0)
      Moving_Sharpening_4L(line, s.devicePixels, s.lineBits);
    else
      Moving_Sharpening(line, s.devicePixels, s.lineBits);
  }
  if (p.Sub_Ratio == 50000) SW_Averaging(line, s.averagedPixels, 3, s.lineBits, s.averagedLineBytes);
  if (!s.twoLineAverage) return true;
  const std::size_t bytes = std::min<std::size_t>(s.deviceLineBytes, line.size());
  auto& previous = scanner.averageLine;
  if (s.averageFill == 0 || previous.size() != bytes) {
    previous.assign(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(bytes));
    s.averageFill = 1;
    return true;
  }
  const platform::Bytes current(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(bytes));
  Average(line.first(bytes), current, previous, s.lineBits > 8);
  previous = current;
  return true;
}

void ReleaseLineProcessing(cScanner& scanner) {
  scanner.averageLine.clear();
  scanner.pipelineLines = 0;
  scanner.Scan.averageFill = 0;
}

}  // namespace film
