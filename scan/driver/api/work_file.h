// Raw image rows in a work folder. Paths are full colon paths; results are kPMNoError, kPMErrFile (the item cannot be
// made, opened or found, or an argument is missing) or kPMErrFileTransfer (a short read or write).
#pragma once

#include <cstdint>

#include "platform/core/api/files.h"
#include "scan/driver/api/errors.h"

struct FileInformation {
  std::uint32_t dwRowBytes = 0;
  std::uint32_t dwRows = 0;
  std::uint32_t dwReserved = 0;
};

struct ImageInformation {
  std::uint32_t dwLines = 0;
  std::uint32_t dwBytes = 0;
};

// One file being written and one being read. For one thread at a time.
class CFile {
 public:
  // Creates a missing file. An existing one is overwritten from its start, but not emptied.
  std::uint32_t FileStart(const char* path, const FileInformation* info);
  std::uint32_t FileProcess(const std::uint8_t* data, const ImageInformation* block);
  void FileEnd() { writing_.Close(); }

  std::uint32_t FileOpen(const char* path, const FileInformation* info);
  // Reads the next of the rows that FileOpen was told of.
  std::uint32_t FileGetRowData(std::uint8_t* buffer, std::uint32_t size);
  void FileClose() { reading_.Close(); }

  // A missing file counts as removed.
  static std::uint32_t RemoveFile(const char* path);
  // Removes the folder that holds the named item, if it is empty.
  static std::uint32_t RemoveFileFolder(const char* path);
  // An existing item counts as created.
  static std::uint32_t CrearteFolder(const char* path);
  // 0 when the path leads to no volume.
  static std::uint64_t GetDriveFreeSpace(const char* path);

 private:
  platform::File writing_;
  platform::File reading_;
  FileInformation unread_;
};

// Deletes a file, and keeps trying for half a minute while it is busy.
OSErr DeleteFileRetry(const platform::FileRef& file);
