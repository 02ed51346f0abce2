// A quarter turn of an A4 page at 600 dpi in colour, against single-threaded cv::rotate. The time shown is all that the
// turn adds to a transfer: filling a fresh page buffer, and handing the page out in the largest TWAIN bands.
// `times_as_fast` is OpenCV's time, into a page that exists already, divided by it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>

#include "scan/imageproc/api/file_mapping.h"
#include "scan/imageproc/api/rotation.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 7016;
constexpr int kBandLines = 256 * 1024 / (3 * kLines);

// With `whole`, the bands are kept.
void Turn(const cv::Mat& page, RotationType type, cv::Mat& out, bool whole) {
  const auto size = static_cast<std::int64_t>(page.total() * 3);
  CFileMapping store;
  const ROTIMAGEINFO source{store.AllocMemory(size, true), 0, kWidth, kLines, 3 * kWidth, 24, &store};
  for (int y = 0; y < kLines; ++y) store.WriteData(std::int64_t{y} * source.rowBytes, page.ptr(y), source.rowBytes);
  for (int row = 0; row < kWidth; row += kBandLines) {
    const ROTIMAGEINFO band{out.ptr(whole ? row : 0), row, kLines, std::min(kBandLines, kWidth - row), 3 * kLines, 24};
    CRotation::DoRotation(&source, &band, type);
  }
}

void QuarterTurn(benchmark::State& state, RotationType type, cv::RotateFlags flag) {
  cv::setNumThreads(1);
  cv::Mat page(kLines, kWidth, CV_8UC3), ours(kWidth, kLines, CV_8UC3), theirs;
  cv::randu(page, 0, 256);
  cv::rotate(page, theirs, flag);
  Turn(page, type, ours, true);
  if (cv::norm(ours, theirs, cv::NORM_INF) != 0) return state.SkipWithError("the pages differ");

  const auto seconds = [](auto work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double ourTime = 0, theirTime = 0;
  for (auto _ : state) {
    const double time = seconds([&] { Turn(page, type, ours, false); });
    state.SetIterationTime(time);
    ourTime += time;
    theirTime += seconds([&] { cv::rotate(page, theirs, flag); });
  }
  state.counters["times_as_fast"] = theirTime / ourTime;
}

BENCHMARK_CAPTURE(QuarterTurn, clockwise, RotationType::k90, cv::ROTATE_90_CLOCKWISE)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QuarterTurn, anticlockwise, RotationType::k270, cv::ROTATE_90_COUNTERCLOCKWISE)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
