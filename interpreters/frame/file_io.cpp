/*
 * Wraps one platform::File and turns a failed open, read or close into that operation's own error
 * code. Reading or closing with no file open gives the same code as a failure.
 */
#include "interpreters/frame/api/file_io.h"

namespace interpreter {

OSErr FileIO::OpenFileData(const platform::FileRef& file) {
  file_ = *platform::File::Open(file, platform::OpenMode::kRead);
  return file_.IsOpen() ? platform::kNoErr : kOpenError;
}

OSErr FileIO::ReadFileData(std::span<std::uint8_t> buffer) {
  return file_.IsOpen() && file_.Read(buffer) ? platform::kNoErr : kReadError;
}

OSErr FileIO::CloseFileData() {
  return file_.IsOpen() && file_.Close() == platform::kNoErr ? platform::kNoErr : kCloseError;
}

std::uint64_t FileIO::getFileSize() const { return file_.IsOpen() ? *file_.Size() : 0; }

}  // namespace interpreter
