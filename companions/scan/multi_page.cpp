#include "companions/scan/multi_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "companions/scan/job.h"
#include "companions/scan/terminal.h"
#include "imaging/filters/api/filter_kit.h"
#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/job_folder.h"

namespace fs = std::filesystem;

struct MultiPage::Page {
  tagMFImageInfo record{};
  std::string name;
  int number = 0;      // among the pages that the job began
  std::string header;  // the picture's, for which the file keeps room after the rows
  // Its sheet has left the feeder, so rows that the disk does not take are held here, in memory, until it does.
  std::uint64_t landed = 0;        // the bytes of rows in its file
  std::vector<std::uint8_t> held;  // the rows after those
  bool holding = false;            // every row from here on goes to `held`
  bool lost = false;               // not even the memory for them could be had
  std::string why;                 // what the disk said when it took no more
  bool whole = false;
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
constexpr std::ptrdiff_t kWorkSuffix = 6;  // what mkdtemp puts after the process's id

// A page of a job's, raw or made a picture: "page12.raw", "page3.pnm".
bool IsPageName(std::string_view name) {
  constexpr std::string_view kStem = "page";
  if (!name.starts_with(kStem) || !(name.ends_with(".raw") || name.ends_with(".pnm"))) return false;
  const std::string_view number = name.substr(kStem.size(), name.size() - kStem.size() - std::strlen(".raw"));
  return !number.empty() && std::ranges::all_of(number, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Pages, whole or not, are the user's: their sheets have left the feeder. Those of a job that kept them stay, and so
// do those of one that was killed, which cannot be told from one that kept them on a disk that took no more writes.
// A page that holds no byte yet is none.
bool HoldsPages(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!IsPageName(entry->path().filename().string())) continue;
    struct stat status {};
    if (lstat(entry->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0) return true;
  }
  return static_cast<bool>(error);  // what cannot be looked into is not swept
}

// A binary PNM header: the picture format that the raw rows are nearest to.
std::string PictureHeader(const tagMFImageInfo& page) {
  const bool bw = page.bitsPerPixel == 1;
  std::string header = bw ? "P4\n" : page.pixelType == kPixelRGB ? "P6\n" : "P5\n";
  header += std::to_string(page.width) + ' ' + std::to_string(page.height) + '\n';
  if (!bw) header += page.bitsPerSample[0] > 8 ? "65535\n" : "255\n";
  return header;
}
constexpr std::uint64_t kMostHeaderBytes = 32;  // "P6\n", two numbers of ten digits and their spaces, "65535\n"

// Moves all of `bytes` at offset `at` with `move` (pread or pwrite), however few bytes each call takes.
template <typename Byte, typename Move>
bool WholeAt(Move move, int file, std::span<Byte> bytes, std::uint64_t at) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(move(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done)));
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool ReadAt(int file, std::span<std::uint8_t> bytes, std::uint64_t at) { return WholeAt(::pread, file, bytes, at); }

// Writes what the disk takes of `bytes` at `at`; answers how much that is, with errno saying why where it is not all.
std::size_t Landed(int file, std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count =
        TEMP_FAILURE_RETRY(::pwrite(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done)));
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  return done;
}
bool WriteAt(int file, std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return WholeAt(::pwrite, file, bytes, at);
}

// "job.pdf-2027-01-01-093005": the output's name and the time, cut short where a folder's limit would need it.
std::string KeptName(const std::string& output) {
  constexpr std::size_t kMostNameBytes = 200;
  std::string name = fs::path(output).filename();
  if (name.size() > kMostNameBytes) {
    std::size_t cut = kMostNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char time[32] = "";
  if (localtime_r(&now, &local)) std::strftime(time, sizeof time, "-%Y-%m-%d-%H%M%S", &local);
  return name + time;
}

}  // namespace

fs::path WorkFolders() { return platform::FolderPath(platform::Folder::kTemporaryItems); }

std::uint64_t WorkPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  const std::uint64_t rowBytes = (std::uint64_t{width} * bitsPerPixel + 7) / 8;
  return rowBytes * height + kMostHeaderBytes;
}

std::uint64_t ReducedPageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
  constexpr std::uint64_t kSide = pages::kReducedPageSide;
  constexpr std::uint64_t kRowAlignment = 4;  // the most that the image filter pads a row to
  std::uint64_t wide = std::max<std::uint64_t>(1, width), high = std::max<std::uint64_t>(1, height);
  // The long side is cut to the limit and the other follows, rounded up here; a page within it is copied as it is.
  if (wide > kSide || high > kSide) {
    if (wide >= high) {
      high = (high * kSide + wide - 1) / wide;
      wide = kSide;
    } else {
      wide = (wide * kSide + high - 1) / high;
      high = kSide;
    }
  }
  // A bilevel page becomes grey, of a byte a pixel; the others keep their samples.
  const std::uint64_t pixelBytes = std::max<std::uint64_t>(1, (bitsPerPixel + 7) / 8);
  const std::uint64_t rowBytes = (wide * pixelBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  return rowBytes * high + sizeof(tagMFImageInfo);
}

std::string PagesNotStored(int first, int last) {
  if (first == last)
    return "Page " + std::to_string(first) +
           " was scanned too, and its sheet has left the feeder, but it could not be stored anywhere.";
  return "Pages " + std::to_string(first) + (last == first + 1 ? " and " : " to ") + std::to_string(last) +
         " were scanned too, and their sheets have left the feeder, but they could not be stored anywhere.";
}

namespace {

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

// The work folder's name carries its process's id, which tells the user whose it is; the folder's lock tells a sweep
// whether its job still runs.
MultiPage::MultiPage() {
  std::string pattern =
      (WorkFolders() / kWorkPrefix).string() + std::to_string(getpid()) + '-' + std::string(kWorkSuffix, 'X');
  std::optional<platform::JobFolder> folder = platform::JobFolder::Make(std::move(pattern));
  if (!folder) throw Failure(WorkFailure());
  work_ = folder->Path();
  held_ = std::move(*folder);
}

void RemoveOrphanedWorkFolders() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkFolders(), error)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with(kWorkPrefix)) continue;
    const std::string_view rest = std::string_view(name).substr(std::strlen(kWorkPrefix));
    pid_t owner = 0;
    const auto [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), owner);
    // Exactly the working name that the job gave it: a folder of kept pages is named after its output, which may
    // begin the same way.
    if (failed != std::errc{} || end == rest.data() + rest.size() || *end != '-' || owner <= 0 ||
        rest.data() + rest.size() - end != 1 + kWorkSuffix)
      continue;
    struct stat status {};
    // An empty one holds nothing of anyone's, whatever its lock says; one whose lock is not there yet is made anew.
    if (lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        rmdir(entry.path().c_str()) == 0)
      continue;
    // Only what a job surely ended with, and that holds none of its pages: a job that kept its pages but could not
    // give its folder a name of its own left them under its working name, and the user may have taken some already.
    platform::RemoveEndedJobFolder(entry.path().string(), [&] { return HoldsPages(entry.path()); });
  }
}

KeptPages KeptPagesOn(dev_t disk) {
  constexpr int kMostEntries = 100000;  // the folders' entries looked at, all folders together
  KeptPages kept;
  struct stat status {};
  if (stat(WorkFolders().c_str(), &status) != 0 || status.st_dev != disk) return kept;
  int entries = 0;
  std::error_code error;
  for (fs::directory_iterator folder(WorkFolders(), error), end; !error && folder != end && entries < kMostEntries;
       folder.increment(error)) {
    if (lstat(folder->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        platform::StandingOf(folder->path().string()) == platform::JobStanding::kLive || !HoldsPages(folder->path()))
      continue;
    ++kept.folders;
    kept.name = folder->path().filename().string();
    std::error_code inner;
    for (fs::recursive_directory_iterator entry(folder->path(), fs::directory_options::none, inner), last;
         !inner && entry != last && ++entries < kMostEntries; entry.increment(inner)) {
      if (lstat(entry->path().c_str(), &status) != 0) continue;
      kept.bytes += static_cast<std::uint64_t>(status.st_blocks) * 512;
      ++kept.files;
    }
  }
  return kept;
}

MultiPage::~MultiPage() {
  CloseFile();
  std::error_code ignored;
  if (kept_) return;
  if (held_)
    held_->Remove();
  else
    fs::remove_all(work_, ignored);
}

bool MultiPage::CloseFile() {
  if (file_ < 0) return true;
  const bool closed = close(file_) == 0;
  file_ = -1;
  return closed;
}

void MultiPage::BeginPage(const picture::Format& format) {
  CloseFile();
  auto page = std::make_unique<Page>();
  page->number = ++begun_;
  page->name = "page" + std::to_string(page->number) + ".raw";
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
  page->header = PictureHeader(record);
  rowsLeft_ = format.height;
  pages_.push_back(std::move(page));
  errno = 0;
  file_ = open((work_ / pages_.back()->name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file_ < 0) Hold(*pages_.back(), {});
}

// From the first row that the disk did not take on, the page's rows are held in memory, room for all of them at once.
void MultiPage::Hold(Page& page, std::span<const std::uint8_t> rows) {
  if (!page.holding) {
    page.holding = true;
    page.why = WorkFailure();
    const std::uint64_t all = std::uint64_t{static_cast<std::uint32_t>(page.record.rowBytes)} *
                              static_cast<std::uint32_t>(page.record.height);
    try {
      page.held.reserve(static_cast<std::size_t>(all - std::min(all, page.landed)));
    } catch (const std::exception&) {
      page.lost = true;
    }
  }
  if (!page.lost) page.held.insert(page.held.end(), rows.begin(), rows.end());
}

void MultiPage::WriteRow(std::span<const std::uint8_t> row) {
  if (rowsLeft_ == 0) return;
  Page& page = *pages_.back();
  const auto rowBytes = static_cast<std::size_t>(page.record.rowBytes);
  errno = 0;
  if (row.size() < rowBytes) throw Failure(WorkFailure());
  row = row.first(rowBytes);
  if (!page.holding) {
    const std::size_t took = file_ < 0 ? 0 : Landed(file_, row, page.landed);
    page.landed += took;
    row = row.subspan(took);
    if (!row.empty()) Hold(page, row);
  } else {
    Hold(page, row);
  }
  --rowsLeft_;
}

// Writes the rows that the page holds in memory after those in its file, and the room that its picture's header takes
// should it be kept, so that a full disk then has it already. `file` is the page's, or -1 to open it by its name.
bool MultiPage::Settle(Page& page, int file) {
  const int opened =
      file >= 0 ? -1 : open((work_ / page.name).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (opened >= 0) file = opened;
  bool settled = file >= 0;
  if (settled) {
    errno = 0;
    const std::size_t took = Landed(file, page.held, page.landed);
    page.landed += took;
    page.held.erase(page.held.begin(), page.held.begin() + static_cast<std::ptrdiff_t>(took));
    const std::string room(page.header.size(), '\0');
    settled = page.held.empty() &&
              Landed(file, std::span(reinterpret_cast<const std::uint8_t*>(room.data()), room.size()), page.landed) ==
                  room.size();
  }
  if (opened >= 0 && close(opened) != 0) settled = false;
  if (!settled) return false;
  page.holding = false;
  page.held = {};
  return true;
}

void MultiPage::EndPage() {
  Page& page = *pages_.back();
  const bool settled = !page.lost && Settle(page, file_);
  if (!settled && page.why.empty()) page.why = WorkFailure();
  errno = 0;
  if (!CloseFile() && settled) {
    // What the file holds can no longer be trusted.
    page.lost = true;
    throw Failure(WorkFailure());
  }
  if (page.lost) throw Failure(page.why);
  page.whole = true;
  // The page is whole, in memory, and the job stops: a disk that takes none of it takes no more sheets either.
  if (!settled) {
    page.holding = true;
    throw PageHeld(page.why);
  }
}

void MultiPage::DropPage() {
  if (pages_.empty()) return;
  CloseFile();
  std::error_code ignored;
  fs::remove(work_ / pages_.back()->name, ignored);
  pages_.pop_back();
  rowsLeft_ = 0;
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
  if (std::error_code made; !fs::create_directory(saved, made) && made) {
    errno = made.value();
    throw Failure(WorkFailure());
  }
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

// The rows move up by the header's length, into the room kept for it at the end, from the last band to the first, and
// become what the picture format says: a bilevel picture's black is 1, and wide samples are big-endian.
bool MultiPage::MakePicture(Page& page) {
  const tagMFImageInfo& record = page.record;
  const std::uint64_t rows =
      std::uint64_t{static_cast<std::uint32_t>(record.rowBytes)} * static_cast<std::uint32_t>(record.height);
  const std::uint64_t shift = page.header.size();
  const fs::path raw = work_ / page.name;
  const int file = open(raw.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return false;
  struct stat status {};
  bool made = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<std::uint64_t>(status.st_size) == rows + shift;
  constexpr std::size_t kBandBytes = 1 << 20;  // even, so that a band holds whole wide samples
  std::vector<std::uint8_t> band(made ? static_cast<std::size_t>(std::min<std::uint64_t>(kBandBytes, rows)) : 0);
  const bool swap = record.bitsPerSample[0] > 8 && std::endian::native == std::endian::little;
  for (std::uint64_t end = rows; made && end > 0;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(band.size(), end));
    const std::uint64_t start = end - count;
    const std::span<std::uint8_t> bytes = std::span(band).first(count);
    made = ReadAt(file, bytes, start);
    if (record.bitsPerPixel == 1) std::ranges::transform(bytes, bytes.begin(), std::bit_not<std::uint8_t>());
    if (swap)
      for (std::size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
    made = made && WriteAt(file, bytes, start + shift);
    end = start;
  }
  made = made && WriteAt(file, std::span(reinterpret_cast<const std::uint8_t*>(page.header.data()), shift), 0) &&
         fsync(file) == 0;
  made = close(file) == 0 && made;
  if (!made) return false;
  std::string picture = page.name.substr(0, page.name.size() - std::strlen(".raw")) + ".pnm";
  if (rename(raw.c_str(), (work_ / picture).c_str()) != 0) return false;
  page.name = std::move(picture);
  return true;
}

std::string MultiPage::Keep(const std::string& output) {
  CloseFile();
  std::error_code ignored;
  // The sheet that was being scanned is not a page; but one whose rows the disk did not take, and for which there was
  // no memory either, had left the feeder whole.
  int firstLost = 0, lastLost = 0;
  const auto lose = [&](int number) {
    firstLost = firstLost == 0 ? number : std::min(firstLost, number);
    lastLost = std::max(lastLost, number);
  };
  while (!pages_.empty() && !pages_.back()->whole) {
    if (pages_.back()->lost) lose(pages_.back()->number);
    fs::remove(work_ / pages_.back()->name, ignored);
    pages_.pop_back();
  }
  // What PageMerger made of the pages goes; the pages stay.
  std::set<std::string> names;
  for (const auto& page : pages_) names.insert(page->name);
  std::vector<fs::path> others;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_, ignored))
    if (!names.contains(entry.path().filename())) others.push_back(entry.path());
  for (const fs::path& other : others) fs::remove_all(other, ignored);
  // A page that the disk would not take as it was scanned may fit now.
  // One whose rows are all in its file, without the room for a picture's header, stays a raw file.
  for (auto page = pages_.begin(); page != pages_.end();) {
    if (!(*page)->holding || Settle(**page, -1) || (*page)->held.empty()) {
      ++page;
      continue;
    }
    lose((*page)->number);
    fs::remove(work_ / (*page)->name, ignored);
    page = pages_.erase(page);
  }
  const std::string lost = firstLost == 0 ? "" : " " + PagesNotStored(firstLost, lastLost);
  if (pages_.empty()) return lost.empty() ? lost : lost.substr(1);
  // From here on the folder is the user's, and no later scan takes it for a job's work.
  if (held_) held_->Disown();

  // The pages are what the file would have held: they are open to nobody whom the file that they were to replace
  // kept out, once the user takes them from this private folder.
  struct stat target {};
  const mode_t most = lstat(output.c_str(), &target) == 0 && S_ISREG(target.st_mode) ? target.st_mode & 0777 : 0777;
  bool pictures = true;
  for (const auto& page : pages_) {
    const fs::path file = work_ / page->name;
    struct stat status {};
    if (stat(file.c_str(), &status) == 0) chmod(file.c_str(), status.st_mode & most);
    pictures = MakePicture(*page) && pictures;
  }
  kept_ = true;
  const std::string name = KeptName(output);
  constexpr int kMostTries = 100;
  for (int attempt = 1; attempt <= kMostTries; ++attempt) {
    const fs::path kept = WorkFolders() / (attempt == 1 ? name : name + '-' + std::to_string(attempt));
    if (renameat2(AT_FDCWD, work_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      work_ = kept;
      break;
    }
    if (errno != EEXIST) break;
  }

  const std::string first = pages_.front()->name, last = pages_.back()->name;
  if (pages_.size() == 1)
    return "The page that was scanned is kept in " + work_.string() + " as " + first +
           (pictures ? ", a picture file" : "") + "; move it from there to keep it elsewhere." + lost;
  return "The " + std::to_string(pages_.size()) + " pages that were scanned are kept in " + work_.string() +
         (pictures ? ", one picture file a page, " : ", one file a page, ") + first + " to " + last +
         "; move them from there to keep them elsewhere." + lost;
}
