// Saving without the dialog, through the built bundles, as a scanning program calls PageMerger.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <fstream>

#include "imaging/pages/tests/host.h"
#include "platform/core/api/fsspec.h"
#include "tests/support/api/folders.h"

namespace pages::test {
namespace {

// What a PDF's image stream holds for a page: its packed rows, with samples of 16 bits big-endian.
std::string PdfSamples(const Page& page) {
  // Swaps the bytes of each pair for depths of 16 and 48 bits, the ones here that 16 divides, and
  // only on a little-endian machine. Pages of 1, 8 and 24 bits pass as they are, since their
  // samples have no byte order.
  std::vector<std::uint8_t> pixels = page.PackedPixels();
  if (page.bitsPerPixel % 16 == 0 && std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) std::swap(pixels[i], pixels[i + 1]);
  }
  return {pixels.begin(), pixels.end()};
}

// One page for each depth of 1, 8, 16, 24 and 48 bits. The sizes all differ, so pages that change
// places show up in the comparisons.
std::vector<Page> EveryKindOfPage() {
  return {
      MakePage(13, 7, 1, 3, 1),                                // odd width, padded rows
      MakePage(101, 33, 8, 3, 2),                              // odd width, padded rows
      MakePage(37, 20, 16, 0, 3), MakePage(55, 21, 24, 1, 4),  // padded rows
      MakePage(9, 5, 48, 0, 5),
  };
}

TEST(SaveTiff, KeepsEveryPagesPixelsAndResolution) {
  Host host;
  std::vector<Page> pages = EveryKindOfPage();
  // One page departs from the others' resolution, so that a save which gives all pages the same
  // one fails here.
  pages[2].resolution = 150;
  host.AddPages(pages);
  // The extension comes with its dot here and without it in other tests; either way the file name
  // has a single dot.
  host.SetName("Scan", 5, ".tif");
  ASSERT_EQ(host.Call(), 0);

  EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{"Scan005.tif"});
  // The unary plus makes a value of the field, so that the macro binds its reference to a
  // temporary and not into the record. The number stays at the one that the written file took.
  EXPECT_EQ(+host.settings.number, 5);
  EXPECT_EQ(+host.settings.pagesWritten, 5);
  const std::vector<TiffPage> written = ReadTiff(host.out / "Scan005.tif");
  ASSERT_EQ(written.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i].width, std::uint32_t(pages[i].width));
    EXPECT_EQ(written[i].height, std::uint32_t(pages[i].height));
    EXPECT_EQ(written[i].pixels, pages[i].PackedPixels());
    EXPECT_EQ(written[i].xResolution, float(pages[i].resolution));
    EXPECT_EQ(written[i].yResolution, float(pages[i].resolution));
  }
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

// Compares the samples of each page with what its raw rows should give, and takes the checker's
// verdict separately through the flag that ReadPdf sets.
TEST(SavePdf, PassesTheCheckerAndHoldsEachPagesSamples) {
  Host host;
  const std::vector<Page> pages = EveryKindOfPage();
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.SetName("Scan", 1, "pdf");
  ASSERT_EQ(host.Call(), 0);

  bool checked = false;
  const std::vector<PdfPage> written = ReadPdf(host.out / "Scan001.pdf", checked);
  EXPECT_TRUE(checked);
  ASSERT_EQ(written.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i].width, std::uint32_t(pages[i].width));
    EXPECT_EQ(written[i].imageStream, PdfSamples(pages[i]));
    EXPECT_EQ(written[i].rotate, 0);
  }
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

// The page has 30,000,000 bytes, more than a band of 20 MiB. Such a band holds 2097 whole rows of
// 10,000 bytes, which leaves 903 for the second. A row lost, doubled or shifted at the seam would
// change the samples.
TEST(Save, SendsARowOfThreeThousandRowsOfTenThousandBytesInTwoBands) {
  Host host;
  const std::vector<Page> pages{MakePage(10000, 3000, 8, 0, 7)};
  host.AddPages(pages);
  for (const std::uint16_t format : {kFormatTIFF, kFormatPDF}) {
    host.format = format;
    host.SetName("Big", 1, format == kFormatTIFF ? "tif" : "pdf");
    ASSERT_EQ(host.Call(), 0);
  }
  const std::vector<TiffPage> tiff = ReadTiff(host.out / "Big001.tif");
  ASSERT_EQ(tiff.size(), 1u);
  // The rows have no padding, so the raw bytes can be compared directly. EXPECT_TRUE on the
  // comparison keeps a failure from printing 30 MB of pixels.
  EXPECT_TRUE(tiff[0].pixels == pages[0].raw);
  bool checked = false;
  const std::vector<PdfPage> pdf = ReadPdf(host.out / "Big001.pdf", checked);
  EXPECT_TRUE(checked);
  ASSERT_EQ(pdf.size(), 1u);
  EXPECT_TRUE(pdf[0].imageStream == PdfSamples(pages[0]));
}

// Pages of 600 dpi, 105 MB each, pass through in bands: the peak memory of a save stays below 96 MB, one page or
// three. A sanitizer keeps memory of its own, which says nothing about the bundle's.
TEST(Save, PeakMemoryStaysBelow96MbForPagesOf600Dpi) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's own memory hides the save's";
#endif
  // A page takes 4960 * 7016 * 3 = 104,398,080 bytes, about 99.6 MiB. Holding a single page whole
  // would thus already break the limit of 96.
  constexpr std::int32_t kWidth = 4960, kHeight = 7016;
  const fs::path pages = ::test::Home() / "pages";
  fs::create_directories(pages);
  const fs::path raw = pages / "a4-600.raw";
  {
    // Written row by row, so that this process, from which the children are forked, never holds
    // the page. The inner block closes the stream, and so flushes the file, before the first child
    // reads it.
    std::ofstream out(raw, std::ios::binary);
    std::vector<std::uint8_t> row(std::size_t{kWidth} * 3);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      // The three samples of a pixel are equal and change every 32 pixels along a row: at y = 0, x
      // = 31 gives 0 and x = 32 gives 1. The cast wraps values above 255.
      for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>((x / 3 + y) >> 5);
      out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
  }
  for (const std::uint16_t format : {kFormatTIFF, kFormatPDF}) {
    for (const int count : {1, 3}) {
      // Each save runs in a process of its own, since a peak never falls again and an earlier save
      // would otherwise hide in the next one's figure.
      const pid_t child = fork();
      if (child == 0) {
        // Each page is the same raw file, as far as the bundle can tell a page of its own.
        Host host;
        std::vector<tagMFImageInfo>& records = host.Records();
        // Sized once before the loop: the next pointers below point into this vector, and growing
        // it would move the records.
        records.assign(static_cast<std::size_t>(count), tagMFImageInfo{});
        for (int i = 0; i < count; ++i) {
          tagMFImageInfo& r = records[static_cast<std::size_t>(i)];
          r.hResolution = r.vResolution = 600;
          r.width = kWidth;
          r.height = kHeight;
          r.colorMode = 3;
          r.bitsPerSample[0] = r.bitsPerSample[1] = r.bitsPerSample[2] = 8;
          r.bitsPerPixel = 24;
          r.pixelType = kPixelRGB;
          r.rowBytes = kWidth * 3;
          SetPageSpec(r.rawFile, *platform::FSSpecFromPosixPath(raw.string()));
          if (i > 0) records[static_cast<std::size_t>(i - 1)].next = &r;
        }
        host.work = pages;
        host.format = format;
        host.SetName("Big", 1, format == kFormatTIFF ? "tif" : "pdf");
        // The exit code is the one result that the parent sees. _exit leaves without running
        // destructors or exit handlers, which belong to the test process.
        _exit(host.Call() == kDone && host.settings.pagesWritten == count ? 0 : 1);
      }
      int status = 0;
      rusage usage{};
      // wait4 reports the usage of this one child, where getrusage for children would give the
      // largest of all so far. Linux counts ru_maxrss in KiB, hence the division by 1024.
      ASSERT_EQ(wait4(child, &status, 0, &usage), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << format << " " << count;
      EXPECT_LT(static_cast<double>(usage.ru_maxrss) / 1024.0, 96.0)
          << "MB, format " << format << ", " << count << " pages";
    }
  }
  fs::remove_all(pages);
}

// Five pages at two a file make files of 2, 2 and 1 pages. Afterwards the number is that of the
// last file, 7, while the page count covers all three files.
TEST(SavePdf, SplitsFivePagesAtTwoAFileIntoNumbersFiveToSeven) {
  Host host;
  std::vector<Page> pages;
  for (std::uint32_t i = 0; i < 5; ++i) pages.push_back(MakePage(20 + i, 10, 8, 0, i));
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.formatInfo = MF_FORMAT_INFO{.format = 2};
  host.SetName("Scan", 5, "pdf");
  ASSERT_EQ(host.Call(), 0);

  EXPECT_EQ(Host::Names(host.out), (std::vector<std::string>{"Scan005.pdf", "Scan006.pdf", "Scan007.pdf"}));
  EXPECT_EQ(+host.settings.number, 7);
  EXPECT_EQ(+host.settings.pagesWritten, 5);
  // Runs on across the files, so the pages must continue in order from one file to the next.
  std::size_t page = 0;
  for (const auto& [name, count] : {std::pair{"Scan005.pdf", 2u}, {"Scan006.pdf", 2u}, {"Scan007.pdf", 1u}}) {
    SCOPED_TRACE(name);
    bool checked = false;
    const std::vector<PdfPage> written = ReadPdf(host.out / name, checked);
    EXPECT_TRUE(checked);
    ASSERT_EQ(written.size(), count);
    for (const PdfPage& one : written) EXPECT_EQ(one.imageStream, PdfSamples(pages[page++]));
  }
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The offset at which the last object of a PDF begins, from its cross-reference table: entries of 20 bytes after the
// table's "xref", its "0 N" line and the free head.
std::uint64_t LastObjectOffset(const std::string& pdf) {
  // The search includes the "0 " of the table's next line, so that the "startxref" near the end of
  // the file does not match. Without a table the result is 0, which the caller's ASSERT_GT turns
  // into a failure.
  const std::size_t table = pdf.rfind("xref\n0 ");
  if (table == std::string::npos) return 0;
  // Five characters past the match begins the "0 N" line; behind its line break the free head's 20
  // bytes are skipped.
  std::size_t at = pdf.find('\n', table + 5) + 1 + 20;
  std::uint64_t last = 0;
  // An entry has ten digits and then " 00000 n ", nine characters. The first text of another form,
  // such as the trailer, ends the loop. The largest offset is kept, since objects need not stand
  // in the order of their numbers.
  for (; at + 20 <= pdf.size() && pdf.compare(at + 10, 9, " 00000 n ") == 0; at += 20)
    last = std::max<std::uint64_t>(last, std::stoull(pdf.substr(at, 10)));
  return last;
}

// A cross-reference entry gives an offset in ten digits. A document whose objects would begin past what they reach
// fails as a save that failed, not as a full disk, and leaves no file, or the older file of its name as it was; one
// whose last object begins at the bound is written as ever.
TEST(SavePdf, RefusesADocumentThatItsTableCannotAddress) {
  // A first save without a bound gives both the expected bytes and the offset of the last object,
  // from which the bounds below are derived. The two pages have 400 * 300 * 3 = 360,000 bytes of
  // samples each.
  Host host;
  const std::vector<Page> pages{MakePage(400, 300, 24, 0, 11), MakePage(400, 300, 24, 0, 12)};
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.SetName("Whole", 1, "pdf");
  ASSERT_EQ(host.Call(), 0);
  const std::string whole = Contents(host.out / "Whole001.pdf");
  const std::uint64_t last = LastObjectOffset(whole);
  ASSERT_GT(last, 700000u);  // past both image streams

  struct Case {
    std::uint64_t bound;
    bool older;
    std::int32_t result;
  };
  // Before the first object, within the first page's image stream, one byte short of the last object, and at it.
  for (const Case& c : {Case{1, false, kSaveFailed}, Case{200000, true, kSaveFailed}, Case{last - 1, true, kSaveFailed},
                        Case{last - 1, false, kSaveFailed}, Case{last, true, kDone}, Case{last, false, kDone}}) {
    SCOPED_TRACE(std::to_string(c.bound) + (c.older ? " over an older file" : ""));
    // The cases share one folder, so the file of the previous case goes first; otherwise a case
    // without an older file would find one.
    fs::remove(host.out / "Scan001.pdf");
    if (c.older) std::ofstream(host.out / "Scan001.pdf") << "an older file";
    host.SetName("Scan", 1, "pdf", c.older);
    ASSERT_EQ(setenv("OLVEX_PDF_MOST_OFFSET", std::to_string(c.bound).c_str(), 1), 0);
    const std::int32_t result = host.Call();
    // Unset before any check, so that the bound cannot reach a later save in this process.
    unsetenv("OLVEX_PDF_MOST_OFFSET");
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(host.WorkLeftovers().empty());
    if (c.result == kDone) {
      // Demands the same bytes as the unbounded save, so a PDF must not depend on its file name or
      // on the time of the save.
      EXPECT_TRUE(Contents(host.out / "Scan001.pdf") == whole);
      bool checked = false;
      EXPECT_EQ(ReadPdf(host.out / "Scan001.pdf", checked).size(), pages.size());
      EXPECT_TRUE(checked);
    } else if (c.older) {
      EXPECT_EQ(Contents(host.out / "Scan001.pdf"), "an older file");
    } else {
      EXPECT_FALSE(fs::exists(host.out / "Scan001.pdf"));
    }
    const std::vector<std::string> left = c.result == kDone || c.older
                                              ? std::vector<std::string>{"Scan001.pdf", "Whole001.pdf"}
                                              : std::vector<std::string>{"Whole001.pdf"};
    EXPECT_EQ(Host::Names(host.out), left);
  }
}

// One save of a single page: the files that stand in the folder before, the code that the call
// returns, and the names that must be new afterwards. A failing case has none.
struct NamingCase {
  const char* name;
  std::uint16_t format;
  std::uint8_t pagesPerFile;  // 0: one file
  std::int32_t number;
  std::vector<std::string> taken;
  std::int32_t result;
  std::vector<std::string> written;  // New files.
  // The pages per PDF that the plug-in sets last a bundle's life, and start at 1 (split): a first save sets them.
  bool primed = false;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.name; }

// Names from 001 to 999 in order, so that number n stands at index n - 1.
std::vector<std::string> Numbered(std::string_view prefix, std::string_view extension) {
  std::vector<std::string> names;
  for (int n = 1; n <= 999; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", n);
    names.push_back(std::string(prefix) + digits + std::string(extension));
  }
  return names;
}

class Naming : public testing::TestWithParam<NamingCase> {};

// Fills the folder, saves once and compares the names that were added. The taken files must still
// hold their text, which shows that none was overwritten.
TEST_P(Naming, FindsTheNextFreeName) {
  const NamingCase& c = GetParam();
  Host host;
  for (const std::string& name : c.taken) std::ofstream(host.out / name) << "taken";
  host.AddPages({MakePage(8, 4, 8, 0, 1)});
  host.format = c.format;
  // Without pages per file the host's format record stays as it was built.
  if (c.pagesPerFile) host.formatInfo = MF_FORMAT_INFO{.format = c.pagesPerFile};
  const char* extension = c.format == kFormatTIFF ? "tif" : "pdf";
  if (c.primed) {
    // The first save goes to a folder of its own, because its file would otherwise count among the
    // new names. The same host then saves again, with the target folder put back.
    const fs::path elsewhere = host.out.parent_path() / "primed";
    fs::create_directories(elsewhere);
    SetPageSpec(host.settings.folder, *platform::FSSpecFromPosixPath(elsewhere.string()));
    host.SetName("Scan", 1, extension);
    ASSERT_EQ(host.Call(), 0);
    SetPageSpec(host.settings.folder, *platform::FSSpecFromPosixPath(host.out.string()));
  }
  host.SetName("Scan", c.number, extension);
  EXPECT_EQ(host.Call(), c.result);
  std::vector<std::string> fresh;
  for (const std::string& name : Host::Names(host.out)) {
    if (std::ranges::find(c.taken, name) == c.taken.end()) fresh.push_back(name);
  }
  EXPECT_EQ(fresh, c.written);
  for (const std::string& name : c.taken) {
    std::ifstream in(host.out / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "taken") << name;
  }
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

// Leaves a single number free: for 499, the entry at index 498 is taken out.
std::vector<std::string> AllButOne(std::string_view prefix, std::string_view extension, int free) {
  std::vector<std::string> names = Numbered(prefix, extension);
  names.erase(names.begin() + (free - 1));
  return names;
}

// The search wraps from 999 to 001 and tries each number once: from 500, the free 499 is the last
// one reached. With all 999 taken, a TIFF or an unsplit PDF fails with 205, while a split PDF goes
// on under "Scan2-" from 001. The unprimed PDF case counts as split, so it succeeds where the
// primed one fails. Start numbers outside 1 to 999 are refused even in an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Targets, Naming,
    testing::Values(NamingCase{"free", kFormatTIFF, 0, 5, {}, 0, {"Scan005.tif"}},
                    NamingCase{"taken", kFormatTIFF, 0, 5, {"Scan005.tif"}, 0, {"Scan006.tif"}},
                    NamingCase{"after 999 comes 001", kFormatTIFF, 0, 999, {"Scan999.tif"}, 0, {"Scan001.tif"}},
                    NamingCase{"one left", kFormatTIFF, 0, 500, AllButOne("Scan", ".tif", 499), 0, {"Scan499.tif"}},
                    NamingCase{"all taken TIFF", kFormatTIFF, 0, 7, Numbered("Scan", ".tif"), 205, {}},
                    NamingCase{"all taken PDF", kFormatPDF, 0, 7, Numbered("Scan", ".pdf"), 205, {}, true},
                    NamingCase{
                        "all taken PDF at first", kFormatPDF, 0, 7, Numbered("Scan", ".pdf"), 0, {"Scan2-001.pdf"}},
                    NamingCase{"all taken split PDF", kFormatPDF, 1, 7, Numbered("Scan", ".pdf"), 0, {"Scan2-001.pdf"}},
                    NamingCase{"number 0", kFormatTIFF, 0, 0, {}, 205, {}},
                    NamingCase{"number 1000", kFormatTIFF, 0, 1000, {}, 205, {}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "number 0"
      // becomes "number_0". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string name = info.param.name;
      std::ranges::replace_if(
          name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

}  // namespace
}  // namespace pages::test
