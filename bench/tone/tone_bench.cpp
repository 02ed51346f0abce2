// ToneStudio's histogram against one bare pass over the same preview, and what one change of a level costs: the
// block stored and sent, the host's table fetched and both pictures drawn again. Also the time a dialog takes to open.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/dialogs/dialog_set.h"
#include "imaging/tone/widgets/image.h"
#include "imaging/tone/widgets/subclass_manager.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using namespace tone;

// A host with one XRGB preview and an identity table.
class PreviewHost : public CHostInterface {
 public:
  PreviewHost(std::int32_t width, std::int32_t height) : pixels_(std::size_t(width) * height * 4) {
    // A fixed scatter of byte values, the same in every run: the product is shifted first and then
    // cut to its low eight bits. Bytes 0, 1 and 2 become 0, 187 and 119.
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // The description points into `pixels_`, which is never resized, so the pointer holds as long
    // as this host lives.
    info_.pBits = pixels_.data();
    info_.lRowBytes = width * 4;
    // The right and bottom edges are inclusive: a width of 1600 gives 1599.
    info_.lRight = width - 1;
    info_.lBottom = height - 1;
    info_.wPixelOrder = 2;
  }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  // Film data and levels are copied into the caller's buffer and answered with 0. For other ids
  // the buffer is left untouched and the answer is 1.
  std::int32_t GetParameter(std::uint32_t id, void* data) override {
    if (id == kParamFilm) {
      UIFilmData film{};
      film.nFilmType = 2;
      film.lScreenGamma = 22;
      std::memcpy(data, &film, sizeof film);
      return 0;
    }
    if (id == kParamLevels) {
      std::memcpy(data, &levels_, sizeof levels_);
      return 0;
    }
    return 1;
  }
  std::int32_t SetParameter(std::uint32_t id, void* data) override {
    // The block is kept whole, so a later GetParameter for the levels returns exactly the bytes
    // last set. Other ids are accepted and dropped.
    if (id == kParamLevels) std::memcpy(&levels_, data, sizeof levels_);
    return 0;
  }
  std::int32_t GetLUT(std::uint8_t* table, std::uint32_t) override {
    // Three tables of 256 entries in a row. The cast wraps the index, so entry 256 is 0 and entry
    // 300 is 44, which makes each third an identity. The caller's buffer must hold 768 bytes.
    for (int i = 0; i < 768; ++i) table[i] = static_cast<std::uint8_t>(i);
    return 0;
  }
  std::int32_t DoPipette(std::int32_t*, std::int32_t, std::int32_t) override { return 1; }
  std::int32_t GetImageData(Glimra3_BmpInfo** info, std::uint32_t) override {
    *info = &info_;
    return 0;
  }
  std::int32_t NotifyEventToHost(std::uint32_t, void*) override { return 0; }
  std::int32_t ConvertPreviewRGB(const std::int32_t*, std::int32_t*, std::int32_t) override { return 1; }
  std::int32_t AdjustColorPaletteParam(Glimra3_PARA*, std::int32_t*, std::int32_t*, std::uint8_t*, std::uint8_t*,
                                       std::int32_t) override {
    return 1;
  }

 private:
  std::vector<std::uint8_t> pixels_;
  Glimra3_BmpInfo info_{};
  UILevelAdjData levels_{};
};

// Sets up the plug-in's global objects for one benchmark and takes them down at its end. Two of
// these must not live at once, as the second would overwrite the pointers of the first.
struct PlugIn {
  PlugIn(PreviewHost& host, bool dialogs) {
    g_lpPlugInControler = new CPlugInControler(dialogs ? DialogFactory(MakeDialogs) : DialogFactory());
    g_lpPlugInControler->SetHostInterface(&host);
    const platform::ResFileGuard keep;
    g_lpPlugInControler->SetResourceHandle(
        platform::OpenResFile((test::Component(kBundleName) / "Contents/Resources/ToneStudio.rsrc").string(),
                              ::test::kFileMostBytes)
            .value);
    g_lpPlugInData = new CPlugInData();
    g_lpSubclassManager = new CSubclassManager();
  }
  ~PlugIn() {
    // Finalising comes first, while the data and the subclass manager still exist. Each exchange
    // then clears its global before the object is destroyed, so nothing can reach a half-destroyed
    // object through it.
    g_lpPlugInControler->FinalizePlugIn();
    delete std::exchange(g_lpPlugInControler, nullptr);
    delete std::exchange(g_lpPlugInData, nullptr);
    delete std::exchange(g_lpSubclassManager, nullptr);
  }
};

void Histogram(benchmark::State& state) {
  test::Home();
  PreviewHost host(1600, 1200);
  // Declared after the host and therefore destroyed before it, because the controller is given the
  // host's address. The other benchmarks keep the same order.
  const PlugIn plugIn(host, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(g_lpPlugInData->HistogramTable().CreateHistogramTableFromImageData(0, false));
  state.SetBytesProcessed(state.iterations() * std::int64_t(host.Pixels().size()));
}
BENCHMARK(Histogram)->Unit(benchmark::kMillisecond);

// The yardstick: every byte of the same preview added up once.
void BarePass(benchmark::State& state) {
  PreviewHost host(1600, 1200);
  for (auto _ : state) {
    const std::span<const std::uint8_t> pixels = host.Pixels();
    benchmark::DoNotOptimize(std::accumulate(pixels.begin(), pixels.end(), std::uint64_t{0}));
  }
  // 1600 * 1200 * 4 = 7,680,000 bytes a pass, the unused fourth byte of each pixel included, just
  // as Histogram counts them.
  state.SetBytesProcessed(state.iterations() * std::int64_t(host.Pixels().size()));
}
BENCHMARK(BarePass)->Unit(benchmark::kMillisecond);

// One step of a drag of the master highlight on an 800 x 600 preview.
void LevelStep(benchmark::State& state) {
  test::Home();
  PreviewHost host(800, 600);
  const PlugIn plugIn(host, false);
  CPlugInData& data = *g_lpPlugInData;
  // The histogram is built from the pixels once, outside the loop, so a step is not charged for
  // reading the preview.
  data.HistogramTable().CreateHistogramTableFromImageData(0, false);
  // The two pictures as the dialog holds them, and a window's worth of port to show them in.
  CImage histogram, lookup;
  histogram.CreateImage(238, 107);
  lookup.CreateImage(130, 130);
  const std::unique_ptr<platform::Port> window = platform::Port::NewOffscreen({0, 0, 420, 560});
  std::int32_t highlight = 60000;
  for (auto _ : state) {
    // The value alternates between 59000 and 60000, starting with 59000, so each step is a real
    // change and none repeats the level already set.
    data.LevelAdj().Master.lInHighlight = highlight = highlight == 60000 ? 59000 : 60000;
    data.CalculateRGBHistogram(kUpdateInputHighlight);
    // The levels are handed over before they are fetched back and before the table is updated, so
    // both pictures are drawn from the new highlight.
    data.SetUILevelAdjData();
    data.GetUILevelAdjData();
    data.LookupTable().UpdateLookupTable(0);
    data.LookupTable().DrawLookupTable(&lookup, kMaster, false);
    data.HistogramTable().DrawHistogram(&histogram, 0);
    histogram.DrawTo(window.get(), 120, 50, 237, 107, 0, 0, srcCopy);
    lookup.DrawTo(window.get(), 400, 164, 130, 130, 0, 0, srcCopy);
  }
}
BENCHMARK(LevelStep)->Unit(benchmark::kMicrosecond);

// The levels dialog opened and closed offscreen, with the histogram of an 800 x 600 preview.
void OpenLevels(benchmark::State& state) {
  test::Home();
  PreviewHost host(800, 600);
  // Passing true gives the controller MakeDialogs as its factory; the other benchmarks pass an
  // empty one, as they show no dialog.
  const PlugIn plugIn(host, true);
  for (auto _ : state) {
    tagPOINT where{40, 40};
    void* dialog = nullptr;
    g_lpPlugInControler->ShowDialog(kLevelAdjustmentDialog, &dialog, &where, 0);
    // Closed within the iteration, so the next one opens the dialog anew. The time shown is of
    // both together.
    g_lpPlugInControler->CloseDialog(kLevelAdjustmentDialog);
  }
}
BENCHMARK(OpenLevels)->Unit(benchmark::kMillisecond);

}  // namespace
