// PageMerger without its dialog against the command-line tools of libtiff: 20 A4 colour pages at 300 dpi joined into
// one TIFF (against tiffcp joining single-page TIFFs of them) and into one PDF (against tiff2pdf -z of that TIFF).
// Then the peak memory of a save of 600-dpi pages, which must not grow with their number.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "imaging/pages/tests/dialog_items.h"
#include "imaging/pages/tests/host.h"
#include "platform/core/api/fsspec.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/folders.h"

namespace pages::test {
namespace {

// 210 x 297 mm at 300 dpi come to 2480 x 3508 pixels, so a page is 2480 * 3508 * 3 = 26,099,520
// bytes raw and the twenty together are about 522 MB.
constexpr int kPages = 20;
constexpr std::int32_t kA4Width300 = 2480, kA4Height300 = 3508;

// A page that compresses about as a scan does: smooth shades with some noise. Written row by row.
void WritePage(const fs::path& raw, const fs::path& tiff, std::int32_t width, std::int32_t height, int seed) {
  // The raw file is bare rows from top to bottom, without header or padding, which is the layout
  // DescribeColourPages declares to the host. An empty TIFF path leaves `single` null and only the
  // raw file is written.
  std::ofstream out(raw, std::ios::binary);
  TIFF* single = tiff.empty() ? nullptr : TIFFOpen(tiff.c_str(), "w");
  if (single) {
    TIFFSetField(single, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(single, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(single, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(single, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(single, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(single, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(single, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // At 2480 pixels a strip of 32 rows holds 2480 * 3 * 32 = 238,080 bytes, and 3508 rows make
    // 110 strips, the last one short.
    TIFFSetField(single, TIFFTAG_ROWSPERSTRIP, 32);
    TIFFSetField(single, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(single, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(single, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // Seeding by page number gives the same bytes in each run, so timings of different runs are of
  // the same data.
  std::minstd_rand random(seed);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const int noise = static_cast<int>(random() % 9);
      // The shade runs from 0 to 254 across the page and the noise adds 0 to 8, so the sum can
      // pass 255. The mask wraps it: 254 + 8 = 262 is stored as 6.
      row[3 * x] = static_cast<std::uint8_t>((x * 255 / width + noise) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / height + noise) & 0xFF);
      // This shade steps once every 8 pixels along the diagonal. The seed shifts it by 40 / 8 = 5
      // levels per page, so no two neighbouring pages are alike.
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y + seed * 40) / 8 + noise) & 0xFF);
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    if (single) TIFFWriteScanline(single, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  // Closing writes the TIFF directory; without it other programs could not find the rows.
  if (single) TIFFClose(single);
}

const fs::path& Folder() {
  // The static initialiser runs on the first call only, so the benchmarks that use this folder
  // share one set of pages. They call Folder() ahead of their timed loops, which keeps the writing
  // of the pages out of the results.
  static const fs::path folder = [] {
    const fs::path made = ::test::Home() / "work";
    fs::create_directories(made / "single");
    for (int i = 1; i <= kPages; ++i) {
      WritePage(made / ("page" + std::to_string(i) + ".raw"), made / "single" / ("page" + std::to_string(i) + ".tif"),
                kA4Width300, kA4Height300, i);
    }
    return made;
  }();
  return folder;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

std::string SingleTiffs() {
  // Each path is put in with a space before it, so the list can follow the tool's name directly,
  // and the quotes keep a path with spaces in one argument. The pages are listed in number order,
  // which becomes the order in the joined file.
  std::string list;
  for (int i = 1; i <= kPages; ++i)
    list += " '" + (Folder() / "single" / ("page" + std::to_string(i) + ".tif")).string() + "'";
  return list;
}

// Describes COUNT colour pages already written as FOLDER/pageN.raw to the host, as the scan window would.
void DescribeColourPages(Host& host, const fs::path& folder, int count, std::int32_t dpi, std::int32_t width,
                         std::int32_t height) {
  std::vector<tagMFImageInfo>& records = host.Records();
  // The vector gets its full size before any record is linked, because `next` points into its
  // storage. Adding records later could move them and leave those pointers dangling.
  records.assign(static_cast<std::size_t>(count), tagMFImageInfo{});
  for (int i = 0; i < count; ++i) {
    tagMFImageInfo& r = records[static_cast<std::size_t>(i)];
    r.hResolution = r.vResolution = dpi;
    r.width = width;
    r.height = height;
    r.colorMode = 3;
    r.bitsPerSample[0] = r.bitsPerSample[1] = r.bitsPerSample[2] = 8;
    r.bitsPerPixel = 24;
    r.pixelType = kPixelRGB;
    // Must equal the row length WritePage used, three bytes a pixel and no padding: 7440 for a
    // width of 2480.
    r.rowBytes = width * 3;
    SetPageSpec(r.rawFile,
                *platform::FSSpecFromPosixPath((folder / ("page" + std::to_string(i + 1) + ".raw")).string()));
    // Each record is linked from the one before it, so the last keeps the null `next` it was
    // assigned with and ends the list.
    if (i > 0) records[static_cast<std::size_t>(i - 1)].next = &r;
  }
  host.work = folder;
}

void PageMergerSave(benchmark::State& state, std::uint16_t format) {
  const fs::path folder = Folder();
  // Host::AddPages writes the pages it is given; these are written already, so their records are made by hand.
  Host host;
  DescribeColourPages(host, folder, kPages, 300, kA4Width300, kA4Height300);
  host.format = format;
  for (auto _ : state) {
    // Every save starts from an empty output folder. The clearing lies inside the timed loop and
    // counts in the result.
    fs::remove_all(host.out);
    fs::create_directories(host.out);
    host.SetName("Bench", 1, format == kFormatTIFF ? "tif" : "pdf");
    if (host.Call() != kDone) state.SkipWithError("the save failed");
  }
  // Counts the raw pixels taken in, not the size of the file made. The tools' benchmarks use the
  // same figure, so the rates compare directly even where the outputs differ in size.
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPages} * kA4Width300 * kA4Height300 * 3);
}

void BM_PageMergerTiff(benchmark::State& state) { PageMergerSave(state, kFormatTIFF); }
void BM_PageMergerPdf(benchmark::State& state) { PageMergerSave(state, kFormatPDF); }

void BM_TiffcpJoining(benchmark::State& state) {
  const std::string files = SingleTiffs();
  const fs::path joined = Folder() / "joined.tif";
  for (auto _ : state) {
    fs::remove(joined);
    Run("tiffcp" + files + " '" + joined.string() + "'");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPages} * kA4Width300 * kA4Height300 * 3);
}

void BM_Tiff2pdfOfTheJoinedTiff(benchmark::State& state) {
  const fs::path joined = Folder() / "joined.tif";
  // The file is normally left here by BM_TiffcpJoining. When a benchmark filter leaves that one
  // out, it is joined now, before the timing starts.
  if (!fs::exists(joined)) Run("tiffcp" + SingleTiffs() + " '" + joined.string() + "'");
  const fs::path pdf = Folder() / "joined.pdf";
  for (auto _ : state) Run("tiff2pdf -z -o '" + pdf.string() + "' '" + joined.string() + "'");
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPages} * kA4Width300 * kA4Height300 * 3);
}

// The peak memory of a process that saves N pages of 600 dpi (105 MB each), in MB.
void BM_PeakMemoryOf600DpiPages(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::uint16_t format = static_cast<std::uint16_t>(state.range(1));
  // Count and format are both in the name, so each pair of arguments has a folder of its own.
  const fs::path folder = ::test::Home() / ("big" + std::to_string(count) + "-" + std::to_string(format));
  fs::create_directories(folder);
  for (int i = 1; i <= count; ++i) WritePage(folder / ("page" + std::to_string(i) + ".raw"), {}, 4960, 7016, i);
  for (auto _ : state) {
    // A process's peak memory never falls again, so a save made in this process would report the
    // largest of everything run before it. A child for each save gives wait4 a figure for that
    // save.
    const pid_t child = fork();
    if (child == 0) {
      Host host;
      DescribeColourPages(host, folder, count, 600, 4960, 7016);
      host.format = format;
      host.SetName("Big", 1, format == kFormatTIFF ? "tif" : "pdf");
      // _exit skips the exit handlers and the flushing of stdio buffers inherited from the parent,
      // which would otherwise print pending benchmark output twice.
      _exit(host.Call() == kDone ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the save failed");
    // Linux counts ru_maxrss in kilobytes, so 204,800 is shown as 200.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  fs::remove_all(folder);
}

// From the call to the arrangement dialog on the screen, with its thumbnails still to come, for 100 pages of
// 150 dpi A4 in colour (6.5 MB each). The dialog is cancelled at once.
void BM_DialogOpensFor100Pages(benchmark::State& state) {
  constexpr int kCount = 100;
  constexpr std::int32_t kWidth = 1240, kHeight = 1754;
  const fs::path folder = ::test::Home() / "hundred";
  fs::create_directories(folder);
  for (int i = 1; i <= kCount; ++i) WritePage(folder / ("page" + std::to_string(i) + ".raw"), {}, kWidth, kHeight, i);
  Host host;
  DescribeColourPages(host, folder, kCount, 150, kWidth, kHeight);
  host.format = kFormatPDF;
  host.withDialog = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    double opened = 0;
    ::test::ScriptedUser user;
    // The steps run while host.Call() below is still active, so the captured locals are alive. The
    // time is taken in the first step, before any click.
    user.Then([&](platform::Dialog&) {
          opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        })
        .Click(kCancel)
        .Click(kFirstAnswer);  // and yes
    const std::int32_t result = host.Call();
    if (user.GaveUp()) {
      state.SkipWithError("the scripted clicks did not end the dialog");
    } else if (result != kCancelled) {
      state.SkipWithError("the dialog did not end as cancelled");
    }
    // The iteration's own time also covers the clicks and the closing of the dialog, so the
    // opening is reported as a counter.
    state.counters["opened_s"] = opened;
  }
  fs::remove_all(folder);
}

BENCHMARK(BM_DialogOpensFor100Pages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TiffcpJoining)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PageMergerTiff)->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered after BM_TiffcpJoining, since benchmarks run in the order of registration and this
// one reads the file that one leaves.
BENCHMARK(BM_Tiff2pdfOfTheJoinedTiff)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageMergerPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
// One page against four in each format: if memory does not depend on the number of pages, peak_MB
// stays about the same within a format.
BENCHMARK(BM_PeakMemoryOf600DpiPages)
    ->Args({1, kFormatTIFF})
    ->Args({4, kFormatTIFF})
    ->Args({1, kFormatPDF})
    ->Args({4, kFormatPDF})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace pages::test
