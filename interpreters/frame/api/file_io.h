// Reads the files that an interpreter carries, such as firmware.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/files.h"

namespace interpreter {

class FileIO {
 public:
  static constexpr OSErr kReadError = -19;
  static constexpr OSErr kOpenError = -23;
  static constexpr OSErr kCloseError = -24;

  OSErr OpenFileData(const platform::FileRef& file);
  // Fills all of `buffer`, or fails.
  OSErr ReadFileData(std::span<std::uint8_t> buffer);
  OSErr CloseFileData();
  // 0 when no file is open.
  std::uint64_t getFileSize() const;

 private:
  platform::File file_;
};

}  // namespace interpreter
