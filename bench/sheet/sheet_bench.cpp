// InterpreterSheet's work on each image byte, against a plain copy of the same bytes: a block of 600 dpi lines as the
// device sends them is taken into the working buffer, its colour planes are interleaved and corrected, and the host's
// part of each line is copied out. `times_40MBps` says how many USB 2.0 links one core could keep up with; the goal is
// at least 3. `times_copy` is the data path's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "interpreters/sheet/engine/pixels.h"

namespace {

constexpr std::int64_t kPixels = 5100, kLines = 64;
constexpr double kUsb2 = 40e6;

struct Block {
  explicit Block(int bytesPerSample)
      : lineBytes(3 * kPixels * bytesPerSample),
        device(static_cast<std::size_t>(lineBytes * kLines)),
        work(device.size()),
        host(device.size()) {
    std::mt19937 random(7);
    for (std::uint8_t& byte : device) byte = static_cast<std::uint8_t>(random());
  }
  std::int64_t lineBytes;
  std::vector<std::uint8_t> device, work, host;
};

double CopySeconds(Block& block, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(block.host.data(), block.device.data(), block.device.size());
    benchmark::DoNotOptimize(block.host.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DataPath(benchmark::State& state) {
  const int bytesPerSample = static_cast<int>(state.range(0));
  Block block(bytesPerSample);
  double pathSeconds = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(block.work.data(), block.device.data(), block.device.size());
    for (std::int64_t line = 0; line < kLines; ++line) {
      const std::span bytes(block.work.data() + line * block.lineBytes, static_cast<std::size_t>(block.lineBytes));
      if (bytesPerSample == 1) {
        sheet::ReorderColour8(bytes, kPixels, true);
      } else {
        sheet::ReorderColour16(bytes, kPixels, true);
      }
      std::memcpy(block.host.data() + line * block.lineBytes, bytes.data(), bytes.size());
    }
    benchmark::DoNotOptimize(block.host.data());
    pathSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
  }
  const double copySeconds = CopySeconds(block, static_cast<int>(rounds));
  const double bytes = static_cast<double>(block.device.size()) * static_cast<double>(rounds);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["times_40MBps"] = bytes / pathSeconds / kUsb2;
  state.counters["times_copy"] = pathSeconds / copySeconds;
}

BENCHMARK(DataPath)->Arg(1)->Arg(2)->ArgNames({"bytes_per_sample"})->Unit(benchmark::kMillisecond);

}  // namespace
