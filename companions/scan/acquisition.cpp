#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "companions/picture/api/picture.h"
#include "companions/scan/api/sentences.h"
#include "companions/scan/job.h"
#include "companions/scan/multi_page.h"
#include "companions/scan/terminal.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "scan/imageproc/api/native_picture.h"
#include "scan/twain/api/ol_twain.h"

namespace {

int pageNumber = 0;               // The source's progress callback has no argument to carry it.
MultiPage* multiPage = nullptr;   // While a job of one file for all pages runs.
MultiPage* spares = nullptr;      // While a job of a file a page runs: each page waits there too until it is written.
bool inWindow = false;            // The source's window scans, and its Cancel or close box can end a transfer.
std::string endedShort;           // Why a job stopped before a page that its file would not hold, with sheets left.
HeldBytes held;                   // What the pages scanned take, as the room for the next is weighed.
bool rowsTaken = false;           // Every row of the page that is being transferred has come.
std::exception_ptr frontFailure;  // Why a duplex sheet's front was not saved, told once its back is taken too.

bool OnProgress(DialogType kind, std::int32_t percent) {
  if (kind == DialogType::kProgress) terminal::ShowProgress(pageNumber, percent);
  return terminal::Interrupted();
}

[[noreturn]] void Fail(TW_UINT16 condition) { throw Failure(std::string(ConditionSentence(condition))); }

void Require(twain::Outcome outcome) {
  // The person cancelled in the source's window while it scanned, by its Cancel or by closing it.
  if (outcome.code == TWRC_CANCEL && inWindow) throw Cancelled();
  if (!outcome) Fail(outcome.condition);
}

std::string FileName(const std::string& pattern) {
  const std::string file = PageFileName(pattern, pageNumber);
  CheckReplaceable(file);
  return file;
}

// A stop that comes while a page is written, from the scanner's bands or from a whole picture, ends it there.
void StopIfInterrupted() {
  if (terminal::Interrupted()) throw Failure(kCancelledSentence);
}

template <class Writer>
void WriteRows(Writer& writer, std::span<const std::uint8_t> rows, std::size_t rowBytes, bool zeroIsWhite) {
  std::vector<std::uint8_t> inverted(zeroIsWhite ? rowBytes : 0);
  for (; rowBytes != 0 && rows.size() >= rowBytes; rows = rows.subspan(rowBytes)) {
    StopIfInterrupted();
    const auto row = rows.first(rowBytes);
    if (zeroIsWhite) std::ranges::transform(row, inverted.begin(), std::bit_not<std::uint8_t>());
    writer.WriteRow(zeroIsWhite ? inverted : row);
  }
}

// The page takes its name only if the scan was not stopped meanwhile, and what has come to stand at that name since the
// scan began is left as it is.
void Finish(picture::Writer& writer, const std::string& file) {
  StopIfInterrupted();
  CheckReplaceable(file);
  writer.Finish(terminal::Interrupted);
}

bool IsStop(const std::exception& failure) {
  return terminal::Interrupted() || dynamic_cast<const Cancelled*>(&failure) ||
         std::string_view(failure.what()) == kCancelledSentence;
}

// A page of a file of its own goes to its file and, row for row, to a raw page among the job's work files: its sheet
// has left the feeder, and a page whose file cannot be written stays there (or, where the work files take none of it,
// in memory) for Acquire to keep. A stop ends both at once. Without work files the page goes to its file alone.
class OwnPage {
 public:
  OwnPage(MultiPage* spares, const std::string& file, const picture::Format& format)
      : spares_(spares), file_(file), spare_(spares != nullptr) {
    Save([&] { writer_.emplace(file, format); });
    Spare([&] { spares_->BeginPage(format); });
    Check();
  }
  ~OwnPage() {
    if (!done_ && spares_) spares_->DropPage();
  }

  void WriteRow(std::span<const std::uint8_t> row) {
    if (!failure_) Save([&] { writer_->WriteRow(row); });
    Spare([&] { spares_->WriteRow(row); });
    Check();
  }
  std::uint32_t RowsLeft() const { return failure_ ? spares_->RowsLeft() : writer_->RowsLeft(); }

  void Finish() {
    Spare([&] { spares_->EndPage(); });
    if (!failure_) Save([&] { ::Finish(*writer_, file_); });
    Check();
    done_ = true;
    if (!failure_) {
      if (spares_) spares_->DropPage();
      return;
    }
    // A whole page that its file did not take stays among the work files.
    std::rethrow_exception(failure_);
  }

 private:
  template <class Step>
  void Save(Step step) {
    try {
      step();
    } catch (const std::exception& failure) {
      if (IsStop(failure)) throw;
      failure_ = std::current_exception();
      writer_.reset();  // its draft goes
    }
  }
  template <class Step>
  void Spare(Step step) {
    if (!spare_) return;
    try {
      step();
    } catch (const PageHeld&) {
      // Whole, in memory, until its file is written or the page is kept.
    } catch (const Failure&) {
      spare_ = false;
    }
  }
  // With neither the file nor the raw page left, the page is lost: the job ends with why its file failed, and says
  // that the sheet was scanned all the same.
  void Check() {
    if (!failure_ || spare_) return;
    done_ = true;
    if (spares_) spares_->DropPage();
    try {
      std::rethrow_exception(failure_);
    } catch (const std::exception& failure) {
      throw PagesKept(SentenceOf(failure), PagesNotStored(pageNumber, pageNumber));
    }
  }

  MultiPage* spares_;
  const std::string& file_;
  std::optional<picture::Writer> writer_;
  std::exception_ptr failure_;
  bool spare_;
  bool done_ = false;
};

void TransferByMemory(twain::Host& host, const TW_IMAGEINFO& info, const std::string& file) {
  const auto flavor = host.Get(ICAP_PIXELFLAVOR);
  const bool zeroIsWhite = info.PixelType != TWPT_RGB && flavor && flavor->As<TW_UINT16>() == TWPF_VANILLA;
  if (info.ImageWidth < 1 || info.ImageLength < 1) Fail(TWCC_BADVALUE);
  const picture::Format format{static_cast<std::uint32_t>(info.ImageWidth),
                               static_cast<std::uint32_t>(info.ImageLength),
                               info.SamplesPerPixel,
                               info.BitsPerSample[0],
                               twain::ToFloat(info.XResolution),
                               twain::ToFloat(info.YResolution)};

  const auto transfer = [&](auto& writer) {
    Require(host.TransferBands([&](const TW_IMAGEMEMXFER& band, std::span<const std::uint8_t> rows) {
      WriteRows(writer, rows, band.BytesPerRow, zeroIsWhite);
      return !terminal::Interrupted();
    }));
    // A feeder may find the end of a sheet before the end of the area.
    const std::vector<std::uint8_t> white(format.RowBytes(), 0xFF);
    while (writer.RowsLeft() != 0) {
      StopIfInterrupted();
      writer.WriteRow(white);
    }
    rowsTaken = true;
  };
  if (multiPage) {
    multiPage->BeginPage(format);
    transfer(*multiPage);
    multiPage->EndPage();
    return;
  }
  OwnPage page(spares, file, format);
  transfer(page);
  page.Finish();
}

void TransferNatively(twain::Host& host, const std::string& file) {
  TW_HANDLE handle = nullptr;
  Require(host.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle));
  const platform::OwnedHandle owner(handle);
  const auto image = ReadNativePicture(owner.Bytes());
  if (!image) throw Failure("The scanner delivered a picture that cannot be read.");

  const picture::Format format{image->width,
                               image->height,
                               image->samplesPerPixel,
                               image->bitsPerSample,
                               static_cast<double>(image->xResolution),
                               static_cast<double>(image->yResolution)};
  if (multiPage) {
    multiPage->BeginPage(format);
    WriteRows(*multiPage, image->rows, image->RowBytes(), image->zeroIsWhite);
    rowsTaken = true;
    multiPage->EndPage();
    return;
  }
  OwnPage page(spares, file, format);
  WriteRows(page, image->rows, image->RowBytes(), image->zeroIsWhite);
  rowsTaken = true;
  page.Finish();
}

// Answers whether another page is pending.
bool TransferPage(twain::Host& host, const Job& job) {
  TW_IMAGEINFO info{};
  Require(host.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info));
  // A page that the job's one file could not hold is not scanned: the pages before it are saved, and the sheet goes
  // back out with the rest, unread, rather than every page being lost at the save.
  if (multiPage) {
    endedShort = TiffRoomFor(job, info, multiPage->TiffBytes(), multiPage->Pages());
    if (!endedShort.empty()) return false;
  }
  // Nor one for which a disk has no room.
  endedShort = RoomFor(job, info, pageNumber, held);
  if (!endedShort.empty()) return false;
  AddPage(job, info, held);
  terminal::ShowProgress(++pageNumber, 0);
  rowsTaken = false;
  const bool front = job.duplex && pageNumber % 2 == 1;
  try {
    if (job.native)
      TransferNatively(host, FileName(job.output));
    else
      TransferByMemory(host, info, FileName(job.output));
  } catch (const std::exception& failure) {
    // The back of a duplex sheet has left the feeder with its front: a front that came whole but was not saved is told
    // once the back has been taken too, and kept with it.
    if (IsStop(failure)) throw;
    if (frontFailure) std::rethrow_exception(std::exchange(frontFailure, nullptr));
    if (!front || !rowsTaken) throw;
    frontFailure = std::current_exception();
  }
  terminal::ClearProgress();

  bool more = false;
  const twain::Outcome ended = host.EndTransfer(more);
  if (frontFailure && (!front || !more)) std::rethrow_exception(std::exchange(frontFailure, nullptr));
  if (ended != twain::Outcome{}) Fail(ended.condition);
  return more;
}

void AcquirePages(twain::Host& host, const Job& job);

// The file system's own flags of a file or folder, which not even an administrator passes: an append-only or
// immutable one lets nothing take its name, nor a name in it be given to another. 0 where they cannot be read.
// A folder is the one that the user named, links and all; a file is what stands at its name.
// Only a file or a folder is opened and asked: a device would take the request as its own.
int Attributes(const std::string& path, bool folder) {
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | (folder ? 0 : O_NOFOLLOW),
                         folder ? platform::ItemKind::kFolder : platform::ItemKind::kFile, status);
  if (!opened) return 0;
  const int descriptor = *opened;
  int flags = 0;
  if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(descriptor);
  return flags;
}

}  // namespace

std::string PageFileName(std::string pattern, int page) {
  const std::size_t at = pattern.find("%d");
  return at == std::string::npos ? pattern : pattern.replace(at, 2, std::to_string(page));
}

void CheckReplaceable(const std::string& file) {
  struct stat status {};
  if (lstat(file.c_str(), &status) != 0) return;
  if (!S_ISREG(status.st_mode)) throw Failure(file + " is not a regular file, and stays as it is.");
  if (status.st_uid != geteuid()) throw Failure(file + " belongs to another user, and stays as it is.");
  // Not even by an administrator, to whom every file is writable: the read-only mode is the owner's wish.
  if ((status.st_mode & S_IWUSR) == 0) throw Failure(file + " is read-only, and stays as it is.");
  // A scan replaces a file whole, which such a file refuses.
  const int attributes = Attributes(file, false);
  if (attributes & FS_IMMUTABLE_FL) throw Failure(file + " is immutable, and stays as it is.");
  if (attributes & FS_APPEND_FL)
    throw Failure(file + " may only be appended to, and stays as it is: a scan replaces the whole file.");
  // A file that its mode lets the user write may lie on a disk that takes no writes: the disk is the cause.
  if (access(file.c_str(), W_OK) != 0) {
    if (errno == EROFS) throw Failure(WriteFailure(file, platform::kVolumeLocked));
    throw Failure(file + " is read-only, and stays as it is.");
  }
}

std::string SentenceOf(const std::exception& failure) {
  if (dynamic_cast<const Failure*>(&failure)) return failure.what();
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return "There is not enough memory for the scan.";
  // The library's own words name its call and are no sentence: what the system said, and of which file, is.
  if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
    const int cause = files->code().value();
    const std::string path = files->path1().string();
    if (cause == ENOSPC || cause == EDQUOT) return "The disk is full; " + path + " could not be made.";
    if (cause == EROFS) return path + " could not be made: the disk is read-only.";
    return path + " could not be used: " + files->code().message() + ".";
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
    return "The scan failed: " + system->code().message() + ".";
  return failure.what();
}

std::string WriteFailure(const std::string& file, std::int16_t error) {
  switch (error) {
    case platform::kDiskFull: return "The disk is full; " + file + " was not written.";
    case platform::kBadName: return "The name " + file + " is too long for its folder.";
    case platform::kPermissionDenied: return file + " cannot be written: its folder may not be written.";
    case platform::kFileNotFound:
    case platform::kFolderNotFound: return file + " cannot be written: its folder does not exist.";
    case platform::kVolumeLocked: return file + " cannot be written: the disk is read-only.";
    case platform::kNotAFile: return file + " is not a regular file, and stays as it is.";
    case platform::kIoError: return file + " could not be written: the disk reported an error.";
    case platform::kDraftDeleted:
      return file + " was not written: its unfinished copy beside it was deleted meanwhile.";
    default: return file + " could not be written.";
  }
}

void CheckWritable(const std::string& file) {
  // A draft could be made in such a folder, but neither take the file's name nor be removed again.
  const std::filesystem::path path(file);
  const int attributes = Attributes(path.has_parent_path() ? path.parent_path().string() : ".", true);
  if (attributes & FS_IMMUTABLE_FL) throw Failure(file + " cannot be written: its folder is immutable.");
  if (attributes & FS_APPEND_FL)
    throw Failure(file + " cannot be written: its folder is append-only, so that no file in it takes a new name.");
  platform::Result<platform::Draft> draft = platform::Draft::Begin(file);
  if (draft.error == platform::kDiskFull) throw DiskFull(WriteFailure(file, draft.error));
  if (!draft) throw Failure(WriteFailure(file, draft.error));
}

bool Job::MultiPage() const { return (feeder || duplex) && IsMultiPageOutput(output); }

// Whether the job ended at its bound on pages with sheets still in the feeder, which it did not take in.
bool StoppedAtBound(twain::Host& host, const Job& job) {
  if (job.mostPages == 0 || pageNumber < job.mostPages) return false;
  const auto loaded = host.Get(CAP_FEEDERLOADED);
  return !loaded || loaded->As<TW_BOOL>() != 0;
}

namespace {

// Keeps the pages that were scanned, once a failure that is no stop came after them: their sheets have left the
// feeder, and they are the user's. `output` names what they were to be saved as.
[[noreturn]] void KeepPages(MultiPage& pages, const std::string& output, const std::exception& failure) {
  if (IsStop(failure)) throw;
  const std::string where = pages.Keep(output);
  if (where.empty()) throw;
  throw PagesKept(SentenceOf(failure), endedShort.empty() ? where : endedShort + " " + where);
}

// The pages of a job of one file a page, a numbered one or one page alone, with the raw page of each among the work
// files until its file is written; where the work folder cannot be made, the pages are written as they come, without
// one.
void AcquireEach(twain::Host& host, const Job& job) {
  std::optional<MultiPage> pages;
  try {
    pages.emplace();
  } catch (const Failure&) {
    AcquirePages(host, job);
    return;
  }
  spares = &*pages;
  struct Forget {
    ~Forget() { spares = nullptr; }
  } forget;
  try {
    AcquirePages(host, job);
  } catch (const std::exception& failure) {
    KeepPages(*pages, PageFileName(job.output, pageNumber), failure);
  }
}

}  // namespace

void Acquire(twain::Host& host, const Job& job) {
  if (!job.MultiPage()) {
    AcquireEach(host, job);
    if (!endedShort.empty()) {
      host.Disable();
      if (pageNumber == 0) throw Failure(endedShort);
      throw EndedShort(endedShort);
    }
    if (StoppedAtBound(host, job)) throw EndedShort(job.mostPagesReason);
    return;
  }
  MultiPage pages;
  multiPage = &pages;
  struct Forget {
    ~Forget() { multiPage = nullptr; }
  } forget;
  try {
    AcquirePages(host, job);
    const bool stopped = StoppedAtBound(host, job);
    host.Disable();
    // The first sheet was not fed, and there is nothing to save.
    if (pages.Pages() == 0 && !endedShort.empty()) throw Failure(endedShort);
    pages.Save(job.output);
    if (!endedShort.empty()) throw EndedShort(endedShort);
    if (stopped) throw EndedShort(job.mostPagesReason);
  } catch (const EndedShort&) {
    throw;
  } catch (const std::exception& failure) {
    // The sheets that were scanned have left the feeder: their pages are the user's, whatever failed after them. A
    // stop is the user's wish to have nothing of the job, and leaves nothing.
    KeepPages(pages, job.output, failure);
  }
}

namespace {

void AcquirePages(twain::Host& host, const Job& job) {
  inWindow = job.showUI;
  if (!job.showUI) host.Set(CAP_OLPROGRESS, twain::Value::Of(TWTY_UINT32, PMProgressProc{OnProgress}));
  if (const twain::Outcome enabled = host.Enable(job.showUI); !enabled) {
    if (job.showUI) throw Failure("The scanner's window could not be opened.");
    // A scanner that is only a feeder refuses the glass that a job without --feeder asks for, and the source tells
    // that apart from no other bad setting.
    if (enabled.condition == TWCC_BADVALUE && !job.feeder && !job.duplex &&
        host.Set(CAP_FEEDERENABLED, twain::Value::Flag(true))) {
      host.Set(CAP_FEEDERENABLED, twain::Value::Flag(false));
      throw Failure(
          "The scanner cannot scan from its glass with these settings; a scanner that has only a document feeder "
          "scans with --feeder.");
    }
    Fail(enabled.condition);
  }

  // With the window, the user scans as often as they like and then closes it.
  while (host.WaitForMessage(terminal::Interrupted) == MSG_XFERREADY) {
    for (bool more = true; more;) {
      more = TransferPage(host, job);
      if (!job.NumbersPages() && !job.MultiPage()) return;
      if (more && terminal::Interrupted()) Fail(TWCC_SUCCESS);
    }
    if (!job.showUI || !endedShort.empty()) return;
  }
  if (pageNumber == 0) throw Failure("Nothing was scanned.");
}

}  // namespace
