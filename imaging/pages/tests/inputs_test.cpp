// What a call refuses, and what a broken-off save leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "imaging/pages/tests/host.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"
#include "platform/core/api/user_cancel.h"
#include "tests/support/api/files.h"

namespace pages::test {
namespace {

struct BadInput {
  const char* name;
  std::function<void(Host&)> spoil;
  std::int32_t result;
  bool nullList = false, nullFolder = false;
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

class Refuses : public testing::TestWithParam<BadInput> {};

TEST_P(Refuses, WithItsCodeAndTouchesNothing) {
  const BadInput& c = GetParam();
  Host host;
  host.AddPages({MakePage(30, 20, 24, 0, 1), MakePage(30, 20, 8, 0, 2)});
  c.spoil(host);
  const std::vector<std::string> before = Host::Names(host.work);
  const platform::ResFileRef current = platform::CurResFile();
  ASSERT_NE(current, platform::kNoResFile);
  const FSSpec folder =
      *platform::FSSpecFromPosixPath((host.workArgument.empty() ? host.work : host.workArgument).string());
  EXPECT_EQ(host.CallWith(c.nullList ? nullptr : host.Records().data(), c.nullFolder ? nullptr : &folder), c.result);
  EXPECT_EQ(platform::CurResFile(), current);
  EXPECT_TRUE(Host::Names(host.out).empty());
  EXPECT_EQ(Host::Names(host.work), before);
}

void Second(Host& host, const std::function<void(tagMFImageInfo&)>& change) { change(host.Records()[1]); }

INSTANTIATE_TEST_SUITE_P(
    Arguments, Refuses,
    testing::Values(
        BadInput{"no_pages", [](Host&) {}, kInvalid, true},
        BadInput{"no_work_folder", [](Host&) {}, kInvalid, false, true},
        BadInput{"no_file_format_record", [](Host& h) { h.fileFormatRecord = nullptr; }, kInvalid},
        BadInput{"no_image_filter_record", [](Host& h) { h.imageFilterRecord = nullptr; }, kInvalid},
        BadInput{"no_settings", [](Host& h) { h.settingsRecord = nullptr; }, kInvalid},
        BadInput{"work_folder_is_a_file", [](Host& h) { h.workArgument = h.work / "page1.raw"; }, kInvalid, false,
                 false},
        BadInput{"work_folder_is_a_link",
                 [](Host& h) {
                   h.workArgument = h.work.parent_path() / "link";
                   fs::create_directory_symlink(h.work, h.workArgument);
                 },
                 kInvalid},
        BadInput{"format_2", [](Host& h) { h.format = 2; }, kInvalid},
        BadInput{"missing_raw_file", [](Host& h) { fs::remove(h.work / "page2.raw"); }, kPageUnreadable},
        BadInput{"short_raw_file", [](Host& h) { fs::resize_file(h.work / "page2.raw", 30 * 20 - 1); }, kInvalid},
        BadInput{"negative_width", [](Host& h) { Second(h, [](auto& r) { r.width = -30; }); }, kInvalid},
        BadInput{"negative_height", [](Host& h) { Second(h, [](auto& r) { r.height = -1; }); }, kInvalid},
        BadInput{"rows_shorter_than_the_width", [](Host& h) { Second(h, [](auto& r) { r.rowBytes = 29; }); }, kInvalid},
        BadInput{"compression_1", [](Host& h) { Second(h, [](auto& r) { r.compression = 1; }); }, kInvalid},
        BadInput{"palette_page", [](Host& h) { Second(h, [](auto& r) { r.pixelType = kPixelPalette; }); }, kInvalid},
        BadInput{"depth_12", [](Host& h) { Second(h, [](auto& r) { r.bitsPerPixel = 12; }); }, kInvalid},
        BadInput{"row_longer_than_a_band",
                 [](Host& h) {
                   // One row of 21 MiB: no band of 20 MiB holds it, so it is refused, not divided by zero rows. A
                   // PDF, which leaves no file when it breaks off; a TIFF keeps the pages written before.
                   constexpr std::int32_t kWidth = 21 << 20;
                   h.format = kFormatPDF;
                   fs::resize_file(h.work / "page2.raw", kWidth);
                   Second(h, [](auto& r) {
                     r.width = kWidth;
                     r.height = 1;
                     r.rowBytes = kWidth;
                   });
                 },
                 kSaveFailed},
        BadInput{"no_filter_kit",
                 [](Host& h) {
                   h.imageFilter = {"com.olvex.nothing", "com.olvex.nothing", "No.bundle"};
                 },
                 kPlugInMissing},
        BadInput{"filter_kit_without_its_entries",
                 [](Host& h) {
                   h.imageFilter = {kBundleIdentifier, kFormatsIdentifier, kFormatsBundleName};
                 },
                 kPlugInMissing},
        BadInput{"no_file_format_plug_in",
                 [](Host& h) {
                   h.fileFormat = {"com.olvex.nothing", "com.olvex.nothing", "No.bundle"};
                 },
                 kBundleFailure},
        BadInput{"file_format_plug_in_without_its_entry",
                 [](Host& h) {
                   h.fileFormat = {kBundleIdentifier, "com.olvex.scan.imgflt", "../../FilterKit.bundle"};
                 },
                 kBundleFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a file to replace, a TIFF broken off keeps the pages that were whole; a PDF leaves nothing, so that the
// retry takes the same name.
TEST(BrokenOff, TiffKeepsItsWholePagesAndPdfLeavesNoFile) {
  for (const std::uint16_t format : {kFormatTIFF, kFormatPDF}) {
    SCOPED_TRACE(format);
    Host host;
    fs::remove_all(host.out);
    fs::create_directories(host.out);
    host.format = format;
    host.AddPages({MakePage(30, 20, 24, 0, 1), MakePage(30, 20, 8, 0, 2), MakePage(30, 20, 16, 0, 3)});
    const char* extension = format == kFormatTIFF ? "tif" : "pdf";
    host.SetName("Scan", 1, extension);
    setenv("OLVEX_PAGEFORMATS_FAULT", "5:3:-36", 1);
    EXPECT_EQ(host.Call(), kSaveFailed);
    unsetenv("OLVEX_PAGEFORMATS_FAULT");
    const fs::path target = host.out / (std::string("Scan001.") + extension);
    if (format == kFormatTIFF) {
      EXPECT_EQ(ReadTiff(target).size(), 2u);
    } else {
      EXPECT_FALSE(fs::exists(target));
      host.SetName("Scan", 1, extension);
      EXPECT_EQ(host.Call(), kDone);
      EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{"Scan001.pdf"});
    }
    EXPECT_TRUE(host.WorkLeftovers().empty());
  }
}

// The host's stop (Ctrl-C) that comes while one large page is written ends the save there, not at the page's end: the
// TIFF page between two of its bands, the PDF page within its deflating. The older file stays. The size that the
// file being written reached is watched: the page ends some 70 MB on, the stop comes after the first megabyte.
TEST(BrokenOff, AStopWithinOneLargePageEndsTheSaveThere) {
  constexpr off_t kStopAt = 1 << 20, kPageBytes = 6000 * 4000 * 3;
  for (const std::uint16_t format : {kFormatTIFF, kFormatPDF}) {
    SCOPED_TRACE(format);
    Host host;
    host.format = format;
    host.AddPages({MakePage(6000, 4000, 24, 0, 7)});
    const char* extension = format == kFormatTIFF ? "tif" : "pdf";
    host.SetName("Scan", 1, extension, true);
    const fs::path target = host.out / (std::string("Scan001.") + extension);
    ::test::WriteFile(target, "the old file", fs::perms(0640));
    const std::string written = platform::DraftPath(target);

    std::atomic<bool> done = false;
    off_t most = 0, asked = 0;
    std::thread watcher([&] {
      for (struct stat status{}; !done;) {
        if (stat(written.c_str(), &status) != 0 || status.st_size <= most) continue;
        most = status.st_size;
        if (most >= kStopAt && asked == 0) {
          asked = most;
          platform::RequestUserCancel();
        }
      }
    });
    const std::int32_t result = host.Call();
    done = true;
    watcher.join();
    platform::ClearUserCancel();

    EXPECT_EQ(result, kCancelled);
    // Counted from the size at which the stop was asked for: on a busy machine the watcher saw the first megabyte
    // only once some forty had been written.
    EXPECT_GE(asked, kStopAt);
    EXPECT_LT(most - asked, kPageBytes / 2);
    EXPECT_EQ(::test::ReadFile(target), "the old file");
    EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{target.filename()});
    EXPECT_TRUE(host.WorkLeftovers().empty()) << testing::PrintToString(host.WorkLeftovers());
  }
}

// Each file of a split PDF takes its name once it is complete: a failure within the third leaves the older file of
// that name as it was, and a stale file of that name in the work folder too.
TEST(BrokenOff, ASplitPdfPutsBackOnlyTheFileThatItWasWriting) {
  Host host;
  host.format = kFormatPDF;
  host.formatInfo = MF_FORMAT_INFO{.format = 2};
  std::vector<Page> pages;
  for (std::uint32_t i = 0; i < 5; ++i) pages.push_back(MakePage(20, 10, 8, 0, i));
  host.AddPages(pages);
  for (const char* name : {"Scan005.pdf", "Scan006.pdf", "Scan007.pdf"})
    std::ofstream(host.out / name) << "old " << name;
  std::ofstream(host.work / "Scan007.pdf") << "stale";
  host.SetName("Scan", 5, "pdf", true);
  setenv("OLVEX_PAGEFORMATS_FAULT", "5:5:-36", 1);
  EXPECT_EQ(host.Call(), kSaveFailed);
  unsetenv("OLVEX_PAGEFORMATS_FAULT");
  bool checked = false;
  EXPECT_EQ(ReadPdf(host.out / "Scan005.pdf", checked).size(), 2u);
  EXPECT_TRUE(checked);
  EXPECT_EQ(ReadPdf(host.out / "Scan006.pdf", checked).size(), 2u);
  EXPECT_TRUE(checked);
  EXPECT_EQ(::test::ReadFile(host.out / "Scan007.pdf"), "old Scan007.pdf");
  EXPECT_EQ(::test::ReadFile(host.work / "Scan007.pdf"), "stale");
  EXPECT_EQ(host.WorkLeftovers(), std::vector<std::string>{"Scan007.pdf"});
}

}  // namespace
}  // namespace pages::test
