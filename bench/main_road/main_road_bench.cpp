// An A4 page at 600 dpi in 24-bit colour through the whole suite, from the first transfer call to the last.
//
//   times_bare_loop   that time over the time of a bare loop that drains the same simulated scanner
//   first_byte_ms     from opening the source to the first band; 2000 of them are the wait for ScanSource's timer
//
// It runs twice: with the scanner in this process, where the bare loop is a single copy, and then
// under olvex-sim.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/driver/bare_loop.h"
#include "companions/scan/api/host.h"
#include "platform/core/api/clock.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

using Clock = std::chrono::steady_clock;
using twain::Value;

namespace {

constexpr char kUnderSimulator[] = "OLVEX_BENCH_HOST";

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Require(bool succeeded) {
  if (!succeeded) throw std::runtime_error("the scan failed");
}

double BareSeconds() {
  std::vector<std::uint8_t> block(kBandLines * kLineBytes + 1);
  transport::Port port;
  Require(port.Open([](const auto&) { return true; }));
  platform::SleepFor(std::chrono::seconds(2));  // A scan, too, starts after a pause in which the caches go cold.
  const auto start = Clock::now();
  Require(Drain(port, block));
  return SecondsSince(start);
}

struct Times {
  double firstByte = 0, transfer = 0;
};

Times ScanSeconds() {
  const auto opened = Clock::now();
  twain::Host host("Benchmark");
  Require(host.Open("Sim Office") && host.Set(ICAP_XRESOLUTION, Value::Real(kDpi)) &&
          host.Set(ICAP_YRESOLUTION, Value::Real(kDpi)) && host.Set(ICAP_UNITS, TWUN_PIXELS) &&
          host.Set(ICAP_FRAMES, Value::Frame(0, 0, kWidth, kHeight)) && host.Set(ICAP_GAMMA, Value::Real(1)) &&
          host.Set(CAP_INDICATORS, Value::Flag(false)) && host.Enable());
  Require(host.WaitForMessage([] { return false; }) == MSG_XFERREADY);

  Times times;
  std::uint32_t rows = 0;
  const auto start = Clock::now();
  host.TransferBands([&](const TW_IMAGEMEMXFER& band, auto) {
    if (rows == 0) times.firstByte = SecondsSince(opened);
    rows += band.Rows;
    return true;
  });
  times.transfer = SecondsSince(start);
  Require(rows == kHeight);
  return times;
}

void MemoryTransfer(benchmark::State& state) {
  double bare = 0;
  Times total;
  for (auto _ : state) {
    const Times times = ScanSeconds();
    state.SetIterationTime(times.transfer);
    total.transfer += times.transfer;
    total.firstByte += times.firstByte;
    bare += BareSeconds();
  }
  state.SetLabel(std::getenv(kUnderSimulator) ? "under olvex-sim" : "same process");
  state.counters["times_bare_loop"] = total.transfer / bare;
  state.counters["first_byte_ms"] = 1000 * total.firstByte / state.iterations();
}
BENCHMARK(MemoryTransfer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  test::Home();
  benchmark::Initialize(&argc, argv);
  if (std::getenv(kUnderSimulator)) {
    benchmark::RunSpecifiedBenchmarks();
    return EXIT_SUCCESS;
  }

  {
    sim::PluggedScanner scanner;
    scanner.PlaceOnGlass(sim::TestChart(kDpi));
    benchmark::RunSpecifiedBenchmarks();
  }

  setenv(kUnderSimulator, "1", 1);
  const std::string simulator = test::StageFolder() / "bin/olvex-sim",
                    self = std::filesystem::canonical("/proc/self/exe");
  const char* command[] = {simulator.c_str(), "--model", "office", "--page-dpi", "600", "--", self.c_str(), nullptr};
  pid_t child = 0;
  int status = 0;
  std::fflush(stdout);
  if (posix_spawn(&child, command[0], nullptr, nullptr, const_cast<char**>(command), environ) != 0) return EXIT_FAILURE;
  return waitpid(child, &status, 0) == child && status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
