// InterpreterFront's work on each image byte, against a plain copy of the same bytes: a block of 600 dpi colour lines
// is cleaned of dust line by line, as the front end does, and handed out in colour or as grey. `times_40MBps` says how
// many USB 2.0 links one core could keep up with; the goal is at least 3. `times_copy` is the data path's time over the
// copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "interpreters/front/front.h"

namespace {

constexpr std::uint32_t kPixels = 5100, kLines = 64;
constexpr double kUsb2 = 40e6;

void DataPath(benchmark::State& state) {
  const bool grey = state.range(0) != 0;
  const std::size_t lineBytes = 3 * kPixels;
  std::vector<std::uint8_t> device(lineBytes * kLines), work(lineBytes), host(device.size());
  std::mt19937 random(7);
  for (std::uint8_t& byte : device) byte = static_cast<std::uint8_t>(random());
  // A flatbed at 600 dpi: the thresholds and noise value of the front end's tables.
  front::_IMAGE_INFO image{.sourceType = 0, .resolution = 600};
  std::uint8_t noise = 0;
  std::uint32_t t1 = 0, t2 = 0, t3 = 0;
  front::IC2::GetNoiseRemoveValue(image, noise);
  front::IC2::GetThreshold(image, t1, t2, t3);
  const interpreter::DustSettings settings{.thresholds = {t1, t2, t3}, .twoPass = noise != 0};
  double pathSeconds = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    interpreter::DustRemover remover;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t line = 0; line <= kLines; ++line) {
      if (line < kLines) std::memcpy(work.data(), device.data() + line * lineBytes, lineBytes);
      remover.ImageClean(work, kPixels, 8, settings, line, kLines);
      if (line == 0) continue;
      std::uint8_t* out = host.data() + (line - 1) * (grey ? kPixels : lineBytes);
      if (grey) {
        front::Color2Gray(work.data(), out, kPixels, 8, 1);
      } else {
        std::memcpy(out, work.data(), lineBytes);
      }
    }
    benchmark::DoNotOptimize(host.data());
    pathSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
  }
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < rounds; ++i) {
    std::memcpy(host.data(), device.data(), device.size());
    benchmark::DoNotOptimize(host.data());
  }
  const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double bytes = static_cast<double>(device.size()) * static_cast<double>(rounds);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["times_40MBps"] = bytes / pathSeconds / kUsb2;
  state.counters["times_copy"] = pathSeconds / copySeconds;
}

BENCHMARK(DataPath)->Arg(0)->Arg(1)->ArgNames({"grey"})->Unit(benchmark::kMillisecond);

}  // namespace
