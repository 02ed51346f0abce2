// The film scanner's line pipeline, dust removal and sharpening on, on 8-bit colour lines of 2400 pixels, against a
// copy of the same bytes. The device is a loop that hands out a noisy picture; the scanner must never wait for the
// pipeline, so it should deliver well over USB 2.0's 40 MB/s on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "interpreters/film/engine.h"

namespace {

constexpr std::uint32_t kPixels = 2400, kLines = 1200;

std::vector<std::uint8_t>& Picture() {
  static std::vector<std::uint8_t> picture = [] {
    std::vector<std::uint8_t> bytes(std::size_t{kPixels} * 3 * 64);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(100 + random() % 80);
    return bytes;
  }();
  return picture;
}

std::size_t cursor = 0;

bool Device(std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t*) {
  const auto& picture = Picture();
  for (std::uint32_t done = 0; done < length;) {
    const std::size_t n = std::min<std::size_t>(length - done, picture.size() - cursor);
    std::memcpy(buffer + done, picture.data() + cursor, n);
    done += static_cast<std::uint32_t>(n);
    cursor = (cursor + n) % picture.size();
  }
  return true;
}
bool Accept(std::uint8_t*, std::uint32_t, void*, std::int16_t*) { return true; }

void Pipeline(benchmark::State& state) {
  interpreter::g_lpPmddRead = Device;
  interpreter::g_lpPmddWrite = Accept;
  interpreter::CUSBDriver usb(nullptr);
  film::cScanner scanner(usb);
  std::vector<std::uint8_t> line;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    film::device::stScanning_Param& p = scanner.ESC_G_Scan_Param;
    p = {};
    p.Main_Res = p.Sub_Res = 1600;
    p.Pixel_Num = kPixels, p.Line_Num = kLines;
    p.Color_Mode = 0x13, p.Bit_Depth = p.Output_Depth = 8;
    p.FB_Flag = 1, p.CCD_Mode = 2, p.CCD_Res = 1600;
    if (!scanner.Calculate_Pixel(p) || !film::L2L_Calculate(scanner) || !scanner.Calculate_Line(p) ||
        !scanner.CalculateTransferParam()) {
      state.SkipWithError("set-up failed");
      return;
    }
    scanner.Scan.dustRemoval = state.range(0) & 1;
    scanner.Scan.dustTwoPass = (state.range(0) & 2) != 0;
    scanner.Scan.sharpenMode = (state.range(0) & 4) != 0 ? 2 : 0;
    scanner.channel.scanRunning = true;
    line.resize(scanner.Scan.deviceLineBytes);
    state.ResumeTiming();
    for (std::uint32_t i = 0; i < kLines; ++i) benchmark::DoNotOptimize(scanner.ReadImageData(line));
    bytes += std::size_t{kLines} * scanner.Scan.outputLineBytes;
    state.PauseTiming();
    scanner.scan_cancel(true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["dust"] = scanner.Scan.dustRemoval;
}
// Argument bits: 1 dust removal, 2 its second pass, 4 sharpening. 7 is what such a scan runs.
BENCHMARK(Pipeline)->Arg(7)->Arg(5)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

void Copy(benchmark::State& state) {
  std::vector<std::uint8_t> from(std::size_t{kPixels} * 3), to(from.size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kLines; ++i) {
      Device(from.data(), static_cast<std::uint32_t>(from.size()), nullptr, nullptr);
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::ClobberMemory();
    }
    bytes += std::size_t{kLines} * from.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);

}  // namespace
