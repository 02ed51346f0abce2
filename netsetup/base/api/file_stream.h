// A file as a stream. The stream name is the file's path.
#pragma once

#include <cstdint>
#include <cstdio>

#include "net/base/api/stream.h"

class COVFileStream : public IOVStream {
 public:
  COVFileStream() = default;
  COVFileStream(const COVFileStream&) = delete;
  COVFileStream& operator=(const COVFileStream&) = delete;
  ~COVFileStream() override;  // Closes the file, and says nothing of a failure.

  COVString GetClassName() const override { return "COVFileStream"; }
  const char* GetStreamType() const override { return "File"; }
  // Modes 0 to 4 open as "r", "w", "a", "r+" and "w+". Another mode throws EOVInvalidParamException, after the file
  // that was open has been closed.
  void Open(_OV_OPEN_MODES mode) override;
  bool IsOpen() const override { return file_ != nullptr; }
  // After writing, throws EOVIOException when what was written could not all be kept, as on a full disk.
  void Close() override;
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;  // 0 once the end has been met.
  void Write(const std::uint8_t* data, std::int32_t size) override;     // All of it, or throws.
  void Flush() override;
  void Seek(std::int32_t position) override;
  std::int32_t GetDataLength() override;  // The file's length; the position stays.
  void Clear() override;                  // Closes and deletes the file.

  void SetFilePath(const char* path) { SetStreamName(path); }
  const COVString& GetFilePath() const { return GetStreamName(); }

 protected:
  void CloseQuietly();

 private:
  std::FILE* OpenFile() const;  // Throws EOVOpenException when no file is open.
  [[noreturn]] void Fail(std::int32_t code) const;

  std::FILE* file_ = nullptr;
  bool written_ = false;  // Since the file was opened.
};
