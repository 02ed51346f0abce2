// An A4 page at 600 dpi in 24-bit colour through IPmdd, against a bare loop that drains the same simulated scanner.
//
// The program plugs the scanners in and then starts itself as their host, so that the image crosses a process boundary
// as under olvex-sim, and the peak memory is the host's alone. The "same process" pair shows the driver's own cost:
// there the bare loop is a single copy within the cache.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "bench/driver/bare_loop.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

namespace {

constexpr char kHostVariable[] = "OLVEX_BENCH_HOST";

// The scanners' product numbers.
enum Scanner : std::uint16_t { kOtherProcess = 1, kPaced, kSameProcess };

std::unique_ptr<sim::PluggedScanner> PlugIn(Scanner which) {
  auto scanner = std::make_unique<sim::PluggedScanner>(sim::ScannerConfig{
      .usbProduct = which, .glass = {5100, 3 * kHeight}, .bytesPerSecond = which == kPaced ? 40'000'000u : 0});
  static const sim::Page page = sim::TestChart(kDpi);
  scanner->PlaceOnGlass(page);
  return scanner;
}

double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word && word != "VmHWM:") continue;
  double kilobytes = 0;
  status >> kilobytes;
  return kilobytes / 1024;
}

void BareLoop(benchmark::State& state, Scanner which) {
  const auto local = which == kSameProcess ? PlugIn(which) : nullptr;
  std::vector<std::uint8_t> block(kBandLines * kLineBytes + 1);
  transport::Port port;
  bool ok = port.Open([&](const platform::usb::DeviceInfo& device) { return device.product == which; });
  for (auto _ : state) ok = ok && Drain(port, block);
  if (!ok) state.SkipWithError("the scan failed");
  state.SetBytesProcessed(state.iterations() * kLineBytes * kHeight);
}

void Driver(benchmark::State& state, Scanner which, std::uint32_t lines) {
  const auto local = which == kSameProcess ? PlugIn(which) : nullptr;
  std::vector<std::uint8_t> band(kBandLines * kLineBytes);
  test::LoadedDriver driver("wUsbDriverIO = " + std::to_string(which));
  PMScanParameter request = test::ScanOf(0, 0, kWidth, lines, kDpi);
  bool ok = driver.Open();
  for (auto _ : state) {
    ok = ok && driver->IPMInitAcquire(&request, nullptr);
    PMImageInfo read;
    for (std::uint32_t y = 0; ok && y < lines; y += read.dwLines) {
      ok = driver->IPMAcquireImage(band.data(), band.size(), &read);
    }
  }
  if (!ok) state.SkipWithError("the scan failed");
  state.SetBytesProcessed(state.iterations() * kLineBytes * lines);
  if (!local) state.counters["peak MB"] = PeakMegabytes();
}

void InRealTime(benchmark::internal::Benchmark* run) { run->UseRealTime()->Unit(benchmark::kMillisecond); }

// In this order, because the peak never falls.
BENCHMARK_CAPTURE(Driver, paced_to_40_MB_per_second, kPaced, kHeight)->Apply(InRealTime);
BENCHMARK_CAPTURE(Driver, paced_and_three_times_as_long, kPaced, 3 * kHeight)->Apply(InRealTime);
BENCHMARK_CAPTURE(BareLoop, other_process, kOtherProcess)->Apply(InRealTime);
BENCHMARK_CAPTURE(Driver, other_process, kOtherProcess, kHeight)->Apply(InRealTime);
BENCHMARK_CAPTURE(BareLoop, same_process, kSameProcess)->Apply(InRealTime);
BENCHMARK_CAPTURE(Driver, same_process, kSameProcess, kHeight)->Apply(InRealTime);

int ServeScanners(char** argv) {
  const auto fast = PlugIn(kOtherProcess);
  const auto paced = PlugIn(kPaced);
  setenv(kHostVariable, "1", 1);
  const platform::usb::SharedDevices shared;
  pid_t host = 0;
  int status = 0;
  if (posix_spawn(&host, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return EXIT_FAILURE;
  return waitpid(host, &status, 0) == host && WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  test::Home();
  if (!std::getenv(kHostVariable)) return ServeScanners(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
