// A block of bytes as large as a page: in memory when it fits, else in the work file "TempImage".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/core/api/files.h"
#include "scan/core/api/errors.h"

class CFileMapping {
 public:
  // A rectangle of a work file's rows, copied into memory by the rotation. It is dropped when the block changes.
  struct Window {
    std::int64_t firstRow = 0, rows = 0;
    std::int64_t firstByte = 0, rowBytes = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  CFileMapping() = default;
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;
  ~CFileMapping() { FreeMemory(); }

  // Whose preferences name the work area. 0 changes nothing.
  void SetModelID(std::uint32_t id);

  // Replaces the block by `size` zero bytes and answers their memory. Null with UseMemoryAlloated means that memory
  // is short. Null without it means the work file; when GetFileSize is then 0, that could not be made, for the reason
  // that GetFMErr gives or else for lack of space.
  std::uint8_t* AllocMemory(std::int64_t size, bool memoryOnly);
  void FreeMemory();

  // These answer the bytes that the work file took or gave; always 0 in memory.
  std::int64_t WriteData(std::int64_t offset, const void* source, std::int64_t length);
  std::int64_t ReadData(std::int64_t offset, void* target, std::int64_t length);

  // The same, answering for either store whether the range lies in the block and all of it was copied.
  [[nodiscard]] bool WriteAll(std::int64_t offset, const void* source, std::int64_t length);
  [[nodiscard]] bool ReadAll(std::int64_t offset, void* target, std::int64_t length);

  std::uint8_t* GetMemory() const { return memory_.get(); }
  std::int64_t GetFileSize() const { return fileSize_; }
  bool UseMemoryAlloated() const { return inMemory_; }
  ScErrCode GetFMErr() const { return error_; }
  // The work file's length on disk.
  std::int64_t GetLength() const;

  Window& GetWindow() { return window_; }

 private:
  struct Free {
    void operator()(void* block) const { std::free(block); }
  };

  OSErr CreateFile(std::string_view name, std::int64_t size);
  bool Holds(std::int64_t offset, std::int64_t length) const;

  std::uint32_t modelId_ = 0;
  std::unique_ptr<std::uint8_t, Free> memory_;
  std::int64_t memorySize_ = 0;
  bool inMemory_ = true;
  std::string path_;
  platform::File file_;
  std::int64_t fileSize_ = 0;
  ScErrCode error_ = kScOk;
  Window window_;
};

// The memory by which page buffers are sized: the machine's, but at most 2 GB.
std::int64_t PhysicalMemorySize();

// Waits the whole ticks that fit into the time.
void Sleep(std::uint32_t milliseconds);
