#include "companions/scan/multi_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "companions/scan/job.h"
#include "companions/scan/terminal.h"
#include "imaging/filters/api/filter_kit.h"
#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace fs = std::filesystem;

struct MultiPage::Page {
  tagMFImageInfo record{};
  std::string name;
};

namespace {

constexpr char kApplicationName[] = "\x0aolvex-scan";

fs::path Component(std::string_view name) {
  return fs::path(platform::FolderPath(platform::Folder::kLibrary)) / "Olvex/Components" / name;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

constexpr char kWorkPrefix[] = "olvex-scan-";

fs::path WorkFolders() { return platform::FolderPath(platform::Folder::kTemporaryItems); }

// What a failed write of a work file says; errno is the write's.
std::string WorkFailure() {
  if (errno == ENOSPC || errno == EDQUOT) return "The disk is full; the scan's work files could not be written.";
  if (errno == 0) return "The scan's work files could not be written.";
  return "The scan's work files could not be written in " + WorkFolders().string() + ": " + std::strerror(errno) + ".";
}

// What PageMerger's answer means to the user. The reduced copies that it makes before it saves give their own codes,
// the file system's among them; every other failure of its own comes as kBundleFailure.
std::string Sentence(std::int32_t code) {
  switch (code) {
    case pages::kDiskFull:
    case pages::kNoRoom:
    case platform::kDiskFull: return "The disk is full; the pages were not saved.";
    case pages::kCancelled: return kCancelledSentence;
    case pages::kPlugInMissing: return "PageMerger's plug-ins could not be loaded; the pages were not saved.";
    case pages::kPageUnreadable: return "The scan's work files could not be read; the pages were not saved.";
    case pages::kOutOfMemory:
    case platform::kOutOfMemory:
    case -41: return "There is not enough memory to save the pages.";
    case platform::kPermissionDenied:
    case platform::kVolumeLocked: return "The scan's work files could not be written; the pages were not saved.";
    default: return "PageMerger could not save the pages.";
  }
}

}  // namespace

std::uint64_t MostTiffBytes() {
  constexpr std::uint64_t kMostTiffBytes = 0xFFFFFFFF;
  const char* setting = std::getenv("OLVEX_TIFF_MOST_BYTES");
  std::uint64_t bytes = 0;
  if (!setting || std::from_chars(setting, setting + std::strlen(setting), bytes).ptr != setting + std::strlen(setting))
    return kMostTiffBytes;
  return std::clamp<std::uint64_t>(bytes, 1, kMostTiffBytes);
}

std::uint64_t TiffPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  constexpr std::uint64_t kDirectoryBytes = 4096;   // its entries and values, with room to spare
  constexpr std::uint64_t kStripBytes = 256 << 10;  // as PageFormats writes them
  const std::uint64_t rowBytes = std::max<std::uint64_t>(1, (std::uint64_t{width} * bitsPerPixel + 7) / 8);
  const std::uint64_t rowsPerStrip = std::max<std::uint64_t>(1, kStripBytes / rowBytes);
  const std::uint64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  return std::uint64_t{height} * rowBytes + kDirectoryBytes + 8 * strips;  // an offset and a size for each strip
}

bool IsMultiPageOutput(const std::string& output) {
  const std::string extension = Lower(fs::path(output).extension().string());
  return extension == ".pdf" ||
         ((extension == ".tif" || extension == ".tiff") && output.find("%d") == std::string::npos);
}

// The work folder's name carries its process's id, so that a later scan can tell one left by a kill.
MultiPage::MultiPage() {
  std::string pattern = (WorkFolders() / kWorkPrefix).string() + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw Failure(WorkFailure());
  work_ = pattern;
}

void RemoveOrphanedWorkFolders() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkFolders(), error)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with(kWorkPrefix)) continue;
    const std::string_view rest = std::string_view(name).substr(std::strlen(kWorkPrefix));
    pid_t owner = 0;
    const auto [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), owner);
    if (failed != std::errc{} || end == rest.data() + rest.size() || *end != '-' || owner <= 0) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid())
      platform::DeleteTree(entry.path().string());
  }
}

MultiPage::~MultiPage() {
  file_.reset();
  std::error_code ignored;
  fs::remove_all(work_, ignored);
}

void MultiPage::BeginPage(const picture::Format& format) {
  auto page = std::make_unique<Page>();
  page->name = "page" + std::to_string(pages_.size() + 1) + ".raw";
  file_.reset(std::fopen((work_ / page->name).c_str(), "wbx"));
  if (!file_) throw Failure(WorkFailure());
  tagMFImageInfo& record = page->record;
  record.hResolution = static_cast<std::int32_t>(format.dpiX + 0.5);
  record.vResolution = static_cast<std::int32_t>(format.dpiY + 0.5);
  record.width = static_cast<std::int32_t>(format.width);
  record.height = static_cast<std::int32_t>(format.height);
  record.bitsPerPixel = format.channels * format.depth;
  record.colorMode = format.depth == 1 ? 1 : format.channels == 3 ? 3 : 2;
  record.pixelType = format.depth == 1 ? kPixelBW : format.channels == 3 ? kPixelRGB : kPixelGray;
  for (int channel = 0; channel < format.channels; ++channel) {
    record.bitsPerSample[channel] = static_cast<std::uint16_t>(format.depth);
  }
  record.rowBytes = static_cast<std::int32_t>(format.RowBytes());
  const auto spec = platform::FSSpecFromPosixPath((work_ / page->name).string());
  if (!spec && spec.error != platform::kFileNotFound) throw Failure(WorkFailure());
  pages::SetPageSpec(record.rawFile, spec.value);
  rowsLeft_ = format.height;
  pages_.push_back(std::move(page));
}

void MultiPage::WriteRow(std::span<const std::uint8_t> row) {
  if (rowsLeft_ == 0) return;
  const auto rowBytes = static_cast<std::size_t>(pages_.back()->record.rowBytes);
  errno = 0;
  if (row.size() < rowBytes || std::fwrite(row.data(), 1, rowBytes, file_.get()) != rowBytes)
    throw Failure(WorkFailure());
  --rowsLeft_;
}

void MultiPage::EndPage() {
  errno = 0;
  if (!file_ || std::fclose(file_.release()) != 0) throw Failure(WorkFailure());
}

std::uint64_t MultiPage::TiffBytes() const {
  std::uint64_t bytes = 0;
  for (const auto& page : pages_) {
    const tagMFImageInfo& record = page->record;
    bytes += TiffPageBytes(static_cast<std::uint32_t>(record.width), static_cast<std::uint32_t>(record.height),
                           static_cast<std::uint32_t>(record.bitsPerPixel));
  }
  return bytes;
}

void MultiPage::Save(const fs::path& output) {
  if (pages_.empty()) throw Failure("Nothing was scanned.");
  const bool pdf = Lower(output.extension().string()) == ".pdf";
  // Pages of a size that the source could not tell beforehand may still pass what one TIFF file holds: that is told
  // at once, rather than after the file has been written up to its limit.
  if (!pdf && TiffBytes() > MostTiffBytes())
    throw Failure("The pages take more than one multi-page TIFF file holds, and were not saved; a .pdf takes them.");
  for (std::size_t i = 0; i + 1 < pages_.size(); ++i) pages_[i]->record.next = &pages_[i + 1]->record;

  const platform::BundlePtr merger = platform::OpenBundle(Component(pages::kBundleName));
  const platform::BundlePtr filterKit = platform::OpenBundle(Component(imgflt::kBundleName));
  auto* entry = merger ? reinterpret_cast<CreateMltPgFileProc>(merger->Symbol(pages::kEntryName)) : nullptr;
  if (!entry || !filterKit) throw Failure("PageMerger or its plug-in could not be loaded; the pages were not saved.");

  // The file is written under a name of PageMerger's making in a folder of the job's, then given its own.
  const fs::path saved = work_ / "saved";
  fs::create_directory(saved);
  MF_FILE_SAVE_SETTING settings{};
  pages::SetPageSpec(settings.folder, *platform::FSSpecFromPosixPath(saved.string()));
  platform::CopyToPascal("Pages", settings.prefix, 255);
  platform::CopyToPascal(pdf ? "pdf" : "tif", settings.extension, 7);
  settings.number = 1;
  const MF_LIB_INFO fileFormat{pages::kBundleIdentifier, pages::kFormatsIdentifier, pages::kFormatsBundleName};
  const MF_LIB_INFO imageFilter{pages::kBundleIdentifier, imgflt::kBundleIdentifier, imgflt::kBundleName};
  const FSSpec workFolder = *platform::FSSpecFromPosixPath(work_.string());
  const FSSpec reference{};
  std::int32_t result = pages::kCancelled;
  if (!terminal::Interrupted()) {
    // PageMerger tells its failures in lines of its own, and the save's own sentence says the same in our words.
    terminal::HeldAlerts merger;
    result = entry(reinterpret_cast<const unsigned char*>(kApplicationName), &reference, &pages_.front()->record,
                   &fileFormat, pdf ? pages::kFormatPDF : pages::kFormatTIFF, &workFolder, false, &settings, nullptr,
                   nullptr, 0, &imageFilter, 0, nullptr, false);
    merger.Drop();
  }
  if (result != pages::kDone) throw Failure(Sentence(result));

  // The older file of that name stays unless the job ends well.
  CheckReplaceable(output);
  const fs::path written = saved / (pdf ? "Pages001.pdf" : "Pages001.tif");
  if (const platform::OSErr error = platform::ReplaceWithFile(written, output, terminal::Interrupted))
    throw Failure(error == platform::kUserCanceled ? kCancelledSentence : WriteFailure(output, error));
}
