/*
 * Provides one block of working storage, in memory if it is small enough and otherwise in a
 * temporary file. AllocMemory makes the choice, and a null result may mean that the file is in
 * use. ReadAll and WriteAll then serve either kind after Holds has checked the range. FreeMemory
 * ends both, and each new allocation begins with it.
 */
#include "scan/imageproc/api/file_mapping.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/api/clock.h"
#include "platform/core/api/system.h"
#include "scan/imageproc/api/preferences.h"
#include "scan/imageproc/api/work_area.h"

using platform::kNoErr;

namespace {

constexpr std::string_view kWorkFileName = "TempImage";

// Filling a page of 100 MB, and walking down its columns, is several times cheaper in huge pages.
void PreferHugePages(void* block, std::size_t size) {
  constexpr std::size_t kHugePage = 2 << 20;
  // std::align moves the start up to a 2 MB boundary and shortens the size to match. A block of 5
  // MB that starts 1 MB past a boundary keeps 4 MB, or two huge pages. If not even one fits,
  // nothing is asked for.
  if (std::align(kHugePage, kHugePage, block, size)) madvise(block, size / kHugePage * kHugePage, MADV_HUGEPAGE);
}

}  // namespace

std::int64_t PhysicalMemorySize() {
  const std::int64_t megabytes = *platform::Gestalt('ramm');
  // The cap is just under 2 GB, so AllocMemory uses memory by its own choice for less than 1 GB at
  // most, however much the machine has.
  return std::min<std::int64_t>(megabytes << 20, std::numeric_limits<std::int32_t>::max());
}

void Sleep(std::uint32_t milliseconds) {
  // Delays count sixtieths of a second, rounded down: 100 ms make 6, and anything below 17 ms
  // makes 0.
  platform::Delay(static_cast<std::uint32_t>(std::uint64_t{milliseconds} * 60 / 1000));
}

void CFileMapping::SetModelID(std::uint32_t id) {
  if (id != 0) modelId_ = id;
}

std::uint8_t* CFileMapping::AllocMemory(std::int64_t size, bool memoryOnly) {
  FreeMemory();
  fileSize_ = 0;
  // Reset before CreateFile, which stores the problem of the work area here.
  error_ = kScOk;
  if (size >= 0 && (memoryOnly || size < PhysicalMemorySize() / 2)) {
    memory_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  }
  inMemory_ = memory_ || memoryOnly;
  if (memory_) {
    memorySize_ = size;
    // The file is the fallback both for a large size and for a failed allocation, unless the
    // caller insists on memory.
    PreferHugePages(memory_.get(), size);
  } else if (!memoryOnly && CreateFile(kWorkFileName, size) == kNoErr) {
    fileSize_ = size;
  }
  return memory_.get();
}

void CFileMapping::FreeMemory() {
  memory_.reset();
  memorySize_ = 0;
  window_ = {};
  if (!file_.IsOpen()) return;
  // The file is closed before its item is deleted.
  file_.Close();
  platform::DeleteItem(path_);
}

OSErr CFileMapping::CreateFile(std::string_view name, std::int64_t size) {
  const WorkArea area = FindWorkArea(modelId_);
  error_ = area.problem;
  if (error_ != kScOk) return platform::kFolderNotFound;

  const platform::FileRef file = platform::FileRef(area.folder) / name;
  platform::DeleteItem(file);  // One left by a crash would count against the free space.
  // A negative size becomes a huge unsigned number and is turned away here as well.
  if (static_cast<std::uint64_t>(size) > CheckAvailableSpaceOfDrive(&area.folder)) return platform::kDiskFull;

  platform::Result<platform::File> opened = platform::File::Open(file, platform::OpenMode::kTruncate);
  if (!opened) return opened.error;
  file_ = std::move(*opened);
  // The path must be known before the size is set, since FreeMemory needs it to delete the file if
  // that fails.
  path_ = file.Path();
  const OSErr error = file_.SetSize(size);
  if (error != kNoErr) FreeMemory();
  return error;
}

bool CFileMapping::Holds(std::int64_t offset, std::int64_t length) const {
  if (!memory_ && !file_.IsOpen()) return false;
  // Subtracting the offset avoids an overflow that adding the length could cause. With 100 bytes,
  // offset 90 allows a length of 10 but not 11.
  return offset >= 0 && length >= 0 && length <= (memory_ ? memorySize_ : fileSize_) - offset;
}

bool CFileMapping::WriteAll(std::int64_t offset, const void* source, std::int64_t length) {
  if (!Holds(offset, length)) return false;
  if (memory_) {
    std::memcpy(memory_.get() + offset, source, length);
    return true;
  }
  // The window is dropped before the file's contents change; reading leaves it alone.
  window_ = {};
  const platform::ByteSpan bytes(static_cast<const std::uint8_t*>(source), length);
  return file_.Seek(offset) == kNoErr && file_.Write(bytes) == kNoErr;
}

bool CFileMapping::ReadAll(std::int64_t offset, void* target, std::int64_t length) {
  if (!Holds(offset, length)) return false;
  if (memory_) {
    std::memcpy(target, memory_.get() + offset, length);
    return true;
  }
  return file_.Seek(offset) == kNoErr && file_.Read(std::span(static_cast<std::uint8_t*>(target), length));
}

// The count is for the file: with a memory block the bytes are still copied, but the answer is 0.
// ReadData does the same.
std::int64_t CFileMapping::WriteData(std::int64_t offset, const void* source, std::int64_t length) {
  return WriteAll(offset, source, length) && !memory_ ? length : 0;
}

std::int64_t CFileMapping::ReadData(std::int64_t offset, void* target, std::int64_t length) {
  return ReadAll(offset, target, length) && !memory_ ? length : 0;
}

std::int64_t CFileMapping::GetLength() const { return static_cast<std::int64_t>(*file_.Size()); }
