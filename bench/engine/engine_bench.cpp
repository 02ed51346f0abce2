// What ScanCore adds to a scan of an A4 page at 600 dpi in 24-bit colour, from a simulated scanner that is as fast as
// the host reads. `times_the_driver` compares a plain memory transfer with reading the page from the driver alone;
// `times_opencv` compares what a quarter turn adds to that with single-threaded cv::rotate.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "scan/core/testing/api/engine_session.h"
#include "scan/driver/api/pmdd.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

namespace {

constexpr int kWidth = 4960, kLines = 7016, kDpi = 600;

void Require(bool succeeded) {
  if (!succeeded) throw std::runtime_error("the scan failed");
}

double Seconds(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Desk {
 public:
  Desk() {
    scanner_.PlaceOnGlass(sim::NoisePage(kWidth, kLines, kDpi));
    Require(engine_.Open() == kScOk);
  }

  // From the driver that the engine has opened, into the same buffer.
  double DriverSeconds() {
    decltype(&PMQueryInterface) query = nullptr;
    Require(engine_.Source().PlugIn(kDevCommandBundleName)->Bind("PMQueryInterface", query));
    GammaStruct gamma = GammaStruct::Identity();
    ColorStruct matrix = kIdentityMatrix;
    PMScanParameter request{0, 0, kWidth, kLines, kDpi, kDpi, 100, 100};
    request.dwBitDepth = kPMDepth8;
    request.dwGammaMode = 3;
    request.lpGammaTable = gamma.data();
    request.lpColorMatrix = matrix.data();
    return Seconds([&, driver = query()] {
      Require(driver->IPMReset() && driver->IPMSelectOption(OptionType::kFlatbed) &&
              driver->IPMInitAcquire(&request, nullptr));
      PMImageInfo band;
      for (std::uint32_t lines = 0; lines < kLines; lines += band.dwLines)
        Require(driver->IPMAcquireImage(buffer_.data(), kMaxTransferBytes, &band));
    });
  }

  double EngineSeconds(RotateType turn) {
    test::ScanRequest request(kWidth, kLines, 24, kDpi);
    request.IPPara->OrientationPara->RotateType = turn;
    return Seconds([&] {
      Require(engine_.SetUp(request) == kScOk);
      TW_IMAGEMEMXFER xfer{.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMaxTransferBytes, buffer_.data()}};
      for (bool done = false; !done;) Require(engine_->ISIDoMemoryTransfer(&xfer, done));
      std::uint16_t pending = 0;
      Require(engine_->ISIEndXferHandling(&pending, true, true));
    });
  }

 private:
  const std::filesystem::path& home_ = test::Home();
  sim::PluggedScanner scanner_;
  test::EngineSession engine_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kMaxTransferBytes);
};

void MemoryTransfer(benchmark::State& state) {
  Desk desk;
  double driver = 0, engine = 0;
  for (auto _ : state) {
    driver += desk.DriverSeconds();
    const double seconds = desk.EngineSeconds(RotateType::kNone);
    engine += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["times_the_driver"] = engine / driver;
}
BENCHMARK(MemoryTransfer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void QuarterTurn(benchmark::State& state) {
  Desk desk;
  cv::setNumThreads(0);
  const cv::Mat page(kLines, kWidth, CV_8UC3, cv::Scalar(1, 2, 3));
  double added = 0, opencv = 0;
  for (auto _ : state) {
    const double seconds = desk.EngineSeconds(RotateType::k90);
    added += seconds - desk.EngineSeconds(RotateType::kNone);
    opencv += Seconds([&] {
      cv::Mat turned;
      cv::rotate(page, turned, cv::ROTATE_90_CLOCKWISE);
    });
    state.SetIterationTime(seconds);
  }
  state.counters["added_ms"] = 1000 * added / state.iterations();
  state.counters["times_opencv"] = added / opencv;
}
BENCHMARK(QuarterTurn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
