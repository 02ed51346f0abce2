#include "netsetup/base/api/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>

#include "net/base/api/exception.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVFileStream"};

constexpr const char* kModes[] = {"r", "w", "a", "r+", "w+"};

}  // namespace

COVFileStream::~COVFileStream() { CloseQuietly(); }

std::FILE* COVFileStream::OpenFile() const {
  if (!file_) net::Throw<EOVOpenException>(kModule, GetFilePath(), 0);
  return file_;
}

void COVFileStream::Fail(std::int32_t code) const { net::Throw<EOVIOException>(kModule, GetFilePath(), code); }

void COVFileStream::CloseQuietly() {
  if (file_) std::fclose(std::exchange(file_, nullptr));
  written_ = false;
}

void COVFileStream::Open(_OV_OPEN_MODES mode) try {
  CloseQuietly();
  if (mode < OPEN_MODE_READ || mode > OPEN_MODE_WRITE_UPDATE) net::Throw<EOVInvalidParamException>(kModule);
  file_ = std::fopen(GetFilePath(), kModes[mode]);
  if (!file_) net::Throw<EOVOpenException>(kModule, GetFilePath(), errno);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVFileStream::Close() try {
  if (!file_) return;
  const bool written = std::exchange(written_, false);
  std::FILE* const file = std::exchange(file_, nullptr);
  const bool kept = std::fflush(file) == 0 && !std::ferror(file);
  const int error = errno;
  if (std::fclose(file) != 0 || !kept) {
    if (written) net::Throw<EOVIOException>(kModule, GetFilePath(), kept ? errno : error);
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::int32_t COVFileStream::Read(std::uint8_t* buffer, std::int32_t size) try {
  std::FILE* const file = OpenFile();
  if (std::feof(file) || size <= 0) return 0;
  if (!buffer) net::Throw<EOVInvalidParamException>(kModule);
  const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
  if (const int error = std::ferror(file)) Fail(error);
  return static_cast<std::int32_t>(count);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVFileStream::Write(const std::uint8_t* data, std::int32_t size) try {
  std::FILE* const file = OpenFile();
  if (size <= 0) return;
  if (!data) net::Throw<EOVInvalidParamException>(kModule);
  written_ = true;
  if (std::fwrite(data, 1, static_cast<std::size_t>(size), file) < static_cast<std::size_t>(size)) {
    Fail(std::ferror(file));
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVFileStream::Flush() try {
  std::FILE* const file = OpenFile();
  if (std::fflush(file) != 0) Fail(std::ferror(file));
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVFileStream::Seek(std::int32_t position) try {
  std::FILE* const file = OpenFile();
  if (std::fseek(file, position, SEEK_SET) != 0) Fail(std::ferror(file));
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::int32_t COVFileStream::GetDataLength() try {
  std::FILE* const file = OpenFile();
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) Fail(std::ferror(file));
  const long length = std::ftell(file);
  if (length < 0 || std::fseek(file, position, SEEK_SET) != 0) Fail(std::ferror(file));
  // A length that the stream's 32-bit lengths cannot carry would wrap to a short or a negative one, and a reader
  // that takes the file whole would take a part of it for all.
  if (length > std::numeric_limits<std::int32_t>::max()) Fail(EOVERFLOW);
  return static_cast<std::int32_t>(length);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVFileStream::Clear() {
  CloseQuietly();
  if (std::remove(GetFilePath()) != 0) net::Throw<EOVIOException>(kModule, GetFilePath(), errno);
}
