// FilterKit against single-threaded OpenCV, on an A4 page at 600 dpi in colour. The time shown is FilterKit's, fed in
// bands through its exports; `times_as_fast` is OpenCV's time for the same job divided by it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "imaging/filters/api/filter_kit.h"
#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

#define KIT(name) reinterpret_cast<decltype(&name)>(Export(#name))

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 7016;
constexpr int kBandLines = 64;

void* Export(const char* name) {
  static const platform::BundlePtr bundle =
      platform::OpenBundle(platform::FileRef(test::Component(imgflt::kBundleName).string()));
  return bundle->Symbol(name);
}

// Ten-point text on slightly noisy paper, with a grainy picture.
cv::Mat Page(int bitsPerPixel) {
  cv::Mat page(kLines, kWidth, CV_8UC3);
  cv::randu(page, 236, 244);
  for (int y = 600; y < kLines - 500; y += 110) {
    cv::putText(page, "The quick brown fox jumps over the lazy dog, and then it does so again, twice, for the record.",
                {500, y}, cv::FONT_HERSHEY_SIMPLEX, 2.5, {30, 30, 40}, 6, cv::LINE_AA);
  }
  cv::randu(page(cv::Rect(2600, 900, 1800, 1200)), 40, 200);
  if (bitsPerPixel == 48) page.convertTo(page, CV_16UC3, 257);
  return page;
}

tagIMAGE_INFO Band(const cv::Mat& image, int line, std::int64_t lines) {
  return {image.data + line * image.step, image.cols, lines, std::uint32_t(image.step),
          std::int16_t(8 * image.elemSize())};
}

tagIMAGE_SETTING Setting(const cv::Mat& in, const cv::Mat& out) {
  return {in.cols,
          in.rows,
          std::uint32_t(in.step),
          out.cols,
          out.rows,
          std::uint32_t(out.step),
          Band(in, 0, 0).bitsPerPixel};
}

void Feed(const cv::Mat& in, cv::Mat& out, std::int64_t (*ask)(std::int64_t),
          std::int32_t (*filter)(tagIMAGE_INFO*, tagIMAGE_INFO*)) {
  for (int sent = 0, done = 0; done < out.rows;) {
    tagIMAGE_INFO to = Band(out, done, std::min(kBandLines, out.rows - done));
    tagIMAGE_INFO from = Band(in, sent, ask(to.lines));
    if (filter(&from, &to) != 0 || to.lines == 0) throw std::runtime_error("the filter failed");
    sent += from.lines;
    done += to.lines;
  }
}

void Focus(const cv::Mat& in, cv::Mat& out, std::uint8_t mode, const tagFILTER_SETTING& filter) {
  const tagIMAGE_SETTING setting = Setting(in, out);
  KIT(IMGFLT_InitFocus)(&setting, &filter, mode, nullptr);
  Feed(in, out, KIT(IMGFLT_Focus_GetSendInLine), KIT(IMGFLT_Focus_FocusFilter));
  KIT(IMGFLT_CloseFocus)(nullptr);
}

void Compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& yardstick) {
  cv::setNumThreads(1);
  const auto best = [](const std::function<void()>& job) {
    std::chrono::duration<double> least = std::chrono::hours(1);
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      job();
      least = std::min<std::chrono::duration<double>>(least, std::chrono::steady_clock::now() - start);
    }
    return least.count();
  };
  for ([[maybe_unused]] auto _ : state) {
    const double seconds = best(ours);
    state.SetIterationTime(seconds);
    if (yardstick) state.counters["times_as_fast"] = best(yardstick) / seconds;
  }
}

// A page, room for the result, and one window in both libraries' terms.
struct WindowJob {
  explicit WindowJob(const benchmark::State& state) : side(state.range(0)), in(Page(state.range(1))), out(in.clone()) {
    const cv::Mat line = cv::getGaussianKernel(side, 0, CV_32F);
    kernel = line * line.t();
  }

  int side;
  std::uint32_t filterSize = std::array{8, 14, 21, 30, 40, 50}[side / 2 - 1];
  cv::Mat in, out, kernel;
};

void Smoothing(benchmark::State& state) {
  WindowJob job(state);
  Compare(
      state,
      [&] {
        Focus(job.in, job.out, imgflt::kSmoothing, {0, job.filterSize, 0});
      },
      [&] { cv::filter2D(job.in, job.out, -1, job.kernel); });
}

void UnsharpMask(benchmark::State& state) {
  WindowJob job(state);
  Compare(
      state,
      [&] {
        Focus(job.in, job.out, imgflt::kUnsharpMask, {150, job.filterSize, 3});
      },
      [&] {
        cv::filter2D(job.in, job.out, -1, job.kernel);
        cv::addWeighted(job.in, 2.5, job.out, -1.5, 0, job.out);
      });
}

// At a threshold of 0 every pixel takes the slow, edge-preserving path. OpenCV has no 16-bit bilateral filter.
void Bilateral(benchmark::State& state, std::uint32_t threshold) {
  WindowJob job(state);
  const bool deep = job.in.depth() != CV_8U;
  const std::function<void()> yardstick = [&] { cv::bilateralFilter(job.in, job.out, job.side, 100, job.side / 3.0); };
  Compare(
      state,
      [&] {
        Focus(job.in, job.out, imgflt::kBilateral, {10, job.filterSize, threshold * (deep ? 256 : 1)});
      },
      deep ? nullptr : yardstick);
}

void ResizeTo75Percent(benchmark::State& state, std::uint8_t method, int interpolation) {
  const cv::Mat in = Page(state.range(0));
  cv::Mat out(kLines * 3 / 4, kWidth * 3 / 4, in.type());
  const tagIMAGE_SETTING setting = Setting(in, out);
  Compare(
      state,
      [&] {
        KIT(IMGFLT_InitResize)(&setting, method, nullptr);
        Feed(in, out, KIT(IMGFLT_Resize_GetSendInLine), KIT(IMGFLT_Resize_Zoom));
        KIT(IMGFLT_CloseResize)(nullptr);
      },
      [&] { cv::resize(in, out, out.size(), 0, 0, interpolation); });
}

void Once(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

void EachWindow(benchmark::internal::Benchmark* b) {
  Once(b->ArgNames({"window", "bits"})->ArgsProduct({{3, 5, 7, 9, 11, 13}, {24, 48}}));
}

BENCHMARK(Smoothing)->Apply(EachWindow);
BENCHMARK(UnsharpMask)->Apply(EachWindow);
BENCHMARK_CAPTURE(Bilateral, document, 100)->Apply(EachWindow);
BENCHMARK_CAPTURE(Bilateral, all_edges, 0)->ArgNames({"window", "bits"})->Args({3, 24})->Args({7, 24})->Apply(Once);
BENCHMARK_CAPTURE(ResizeTo75Percent, bilinear, imgflt::kBilinear, cv::INTER_LINEAR)->Arg(24)->Arg(48)->Apply(Once);
BENCHMARK_CAPTURE(ResizeTo75Percent, cubic, imgflt::kCubic, cv::INTER_CUBIC)->Arg(24)->Arg(48)->Apply(Once);

}  // namespace
