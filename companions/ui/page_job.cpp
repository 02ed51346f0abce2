/*
 * Gathers scanned pages as raw files and has PageMerger turn them into a PDF or TIFF file. A page
 * runs from BeginPage through WriteRow to EndPage; open_ says that the last entry of pages_ is
 * still being written, so one page at a time can be open. Save chains the finished pages' records,
 * loads the merger's bundle and passes it the first record with the destination. After a failed
 * merge the pages stay in the list.
 */
#include "companions/ui/page_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "companions/ui/help_page.h"
#include "imaging/api/pixels.h"
#include "imaging/filters/api/filter_kit.h"
#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"

namespace scanui {
namespace {

namespace fs = std::filesystem;

// A Pascal string: the leading 0x0b is the length, 11, and must change with the text.
constexpr char kApplicationName[] = "\x0bScan window";

std::string Sentence(std::int32_t code) {
  switch (code) {
    case pages::kCancelled: return "The pages were not saved.";
    case pages::kDiskFull: return "The disk is full: the pages were not saved.";
    case pages::kNameConflict: return "A page's data could not be read: the pages were not saved.";
    case pages::kInvalid: return "A part of the scanner's software is missing: the pages were not saved.";
    default: return "The pages could not be saved (" + std::to_string(code) + ").";
  }
}

// The arrangement dialog's Help: the help book's page on arranging pages.
std::int16_t ShowHelp(std::int16_t) {
  OpenHelpPage("arranging-pages.html");
  return 0;
}

}  // namespace

struct PageJob::Page {
  tagMFImageInfo record{};
  int descriptor = -1;
  std::vector<std::uint8_t> white;
  std::uint32_t rows = 0;
  std::uint32_t written = 0;  // Rows, in order.
  ~Page() {
    if (descriptor >= 0) close(descriptor);
  }
};

PageJob::PageJob() {
  std::string pattern = platform::FolderPath(platform::Folder::kTemporaryItems) + "/scan-pages-XXXXXX";
  // mkdtemp fills in the X's in place. When it fails, work_ stays empty and BeginPage refuses each
  // page.
  if (mkdtemp(pattern.data())) work_ = pattern;
}

PageJob::~PageJob() {
  // The pages close their descriptors before their files are removed.
  pages_.clear();
  std::error_code ignored;
  if (!work_.empty()) fs::remove_all(work_, ignored);
}

bool PageJob::BeginPage(std::uint32_t width, std::uint32_t height, int channels, int depth, double dpi) {
  if (work_.empty() || open_) return false;
  auto page = std::make_unique<Page>();
  const std::string path = work_ + "/page" + std::to_string(pages_.size() + 1) + ".raw";
  page->descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (page->descriptor < 0) return false;
  tagMFImageInfo& record = page->record;
  record.hResolution = record.vResolution = static_cast<std::int32_t>(dpi + 0.5);
  record.width = static_cast<std::int32_t>(width);
  record.height = static_cast<std::int32_t>(height);
  record.bitsPerPixel = channels * depth;
  record.colorMode = depth == 1 ? 1 : channels == 3 ? 3 : 2;
  record.pixelType = depth == 1 ? kPixelBW : channels == 3 ? kPixelRGB : kPixelGray;
  for (int channel = 0; channel < channels; ++channel)
    record.bitsPerSample[channel] = static_cast<std::uint16_t>(depth);
  record.rowBytes = static_cast<std::int32_t>(imaging::RowBytes(width, std::int64_t{channels} * depth));
  const auto spec = platform::FSSpecFromPosixPath(path);
  if (!spec) return false;
  pages::SetPageSpec(record.rawFile, *spec);
  // With 0 as black, bytes of 0xFF are white at each depth, so this one row can fill up a short
  // page.
  page->white.assign(static_cast<std::size_t>(record.rowBytes), 0xFF);
  page->rows = height;
  pages_.push_back(std::move(page));
  open_ = true;
  return true;
}

bool PageJob::WriteRow(std::uint32_t row, std::span<const std::uint8_t> bytes) {
  if (!open_) return false;
  Page& page = *pages_.back();
  // With 5 rows written, row 5 goes on to be written, row 3 answers true without a write, and row
  // 7 answers false because the gap before it could not be filled later.
  if (row != page.written || row >= page.rows) return row < page.written;  // Rows come in order; a repeat is dropped.
  const auto size = static_cast<std::size_t>(page.record.rowBytes);
  if (bytes.size() < size || write(page.descriptor, bytes.data(), size) != static_cast<ssize_t>(size)) return false;
  ++page.written;
  return true;
}

bool PageJob::EndPage() {
  if (!open_) return false;
  Page& page = *pages_.back();
  // A feeder may find the end of a sheet before the end of the area.
  for (; page.written < page.rows; ++page.written) {
    // An area of 3300 rows of which 3000 came gets 300 white ones, so the file has the height that
    // its record states.
    if (write(page.descriptor, page.white.data(), page.white.size()) != static_cast<ssize_t>(page.white.size())) {
      DropPage();
      return false;
    }
  }
  // Some write errors show only at close, so its result decides whether the page counts. The
  // descriptor then becomes -1, which keeps ~Page from closing it again.
  const bool closed = close(page.descriptor) == 0;
  page.descriptor = -1;
  open_ = false;
  if (!closed) pages_.pop_back();
  return closed;
}

void PageJob::DropPage() {
  if (!open_) return;
  // Read first, because the record goes with the page.
  const std::string path = *platform::PosixPath(pages::PageSpec(pages_.back()->record.rawFile));
  pages_.pop_back();
  // The next page takes the same number, and the O_EXCL in BeginPage would refuse it if this file
  // were still there.
  unlink(path.c_str());
  open_ = false;
}

PageJob::Outcome PageJob::Save(bool pdf, bool arrange, const NameBlock& names, Destination& destination) {
  DropPage();
  if (pages_.empty()) return {pages::kSaveFailed, "There are no pages to save."};
  if (!destination.folder) {
    destination = ChooseDestination(names);
    if (!destination.folder) {
      const std::string desktop = platform::FolderPath(platform::Folder::kDesktop);
      destination.folder = desktop.empty() ? platform::FolderPath(platform::Folder::kTemporaryItems) : desktop;
    }
  }
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // Three pages give a chain from 1 to 2 to 3 to null. It is made here because a page's
    // successor is known only once gathering is over.
    pages_[i]->record.next = i + 1 < pages_.size() ? &pages_[i + 1]->record : nullptr;
  }

  // PageMerger and FilterKit lie beside this window, in the data source's own plug-ins.
  const platform::BundlePtr self = platform::ThisBundle();
  const fs::path plugIns = self ? fs::path(self->Path()).parent_path() : fs::path();
  // Two levels up from the plug-ins folder: from Source/Contents/PlugIns to Source.
  const platform::BundlePtr source = platform::OpenBundle(plugIns.parent_path().parent_path().string());
  const platform::BundlePtr merger = platform::OpenBundle((plugIns / pages::kBundleName).string());
  auto* entry = merger ? reinterpret_cast<CreateMltPgFileProc>(merger->Symbol(pages::kEntryName)) : nullptr;
  if (!entry || !source) return {pages::kBundleFailure, Sentence(pages::kBundleFailure)};
  // The named string keeps the characters behind c_str() alive until the merger has returned.
  const std::string sourceIdentifier = source->Identifier();

  MF_FILE_SAVE_SETTING settings{};
  pages::SetPageSpec(settings.folder, *platform::FSSpecFromPosixPath(*destination.folder));
  platform::CopyToPascal(destination.prefix, settings.prefix, 255);
  platform::CopyToPascal(pdf ? "pdf" : "tif", settings.extension, 7);
  // SaveScan can carry next beyond 999; such a number, say 1000, starts again at 1 here.
  settings.number = destination.next >= 1 && destination.next <= 999 ? destination.next : 1;
  const MF_LIB_INFO fileFormat{pages::kBundleIdentifier, pages::kFormatsIdentifier, pages::kFormatsBundleName};
  const MF_LIB_INFO imageFilter{sourceIdentifier.c_str(), imgflt::kBundleIdentifier, imgflt::kBundleName};
  const FSSpec workFolder = *platform::FSSpecFromPosixPath(work_);
  const FSSpec reference{};
  const std::int32_t result =
      entry(reinterpret_cast<const unsigned char*>(kApplicationName), &reference, &pages_.front()->record, &fileFormat,
            pdf ? pages::kFormatPDF : pages::kFormatTIFF, &workFolder, arrange, &settings, &ShowHelp, nullptr, 0,
            &imageFilter, 0, nullptr, fromFeeder_);
  if (result != pages::kDone) return {result, Sentence(result)};

  // The merger reports back through settings, so these and the prefix are read after the call. A
  // last number of 12 makes next 13, and 999 makes it 1.
  const std::int32_t written = settings.pagesWritten, last = settings.number;
  destination.next = last >= 999 ? 1 : last + 1;
  char number[8];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(last));
  const std::string name = std::string(platform::PascalView(settings.prefix)) + number + (pdf ? ".pdf" : ".tif");
  // Emptied so that a second Save on this job cannot write the same pages again; their raw files
  // stay until the job ends.
  pages_.clear();
  return {pages::kDone, "Saved " + std::to_string(written) + (written == 1 ? " page" : " pages") + " in " +
                            (fs::path(*destination.folder) / name).string()};
}

}  // namespace scanui
