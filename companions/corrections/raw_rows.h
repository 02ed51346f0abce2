// Headerless files of whole rows, as the multi-pass corrections read and write them, one row at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace corrections {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class RowFile {
 public:
  // Null paths and files that cannot be opened give a file that is not open.
  RowFile(const char* path, const char* mode, std::int64_t rowBytes)
      : file_(path ? std::fopen(path, mode) : nullptr), row_(rowBytes > 0 ? rowBytes : 0) {}

  bool IsOpen() const { return static_cast<bool>(file_); }
  std::uint8_t* Row() { return row_.data(); }
  std::int64_t RowBytes() const { return std::ssize(row_); }

  // Whether a whole row was read into Row(), or written from it.
  bool Read() { return file_ && std::fread(row_.data(), 1, row_.size(), file_.get()) == row_.size(); }
  bool Write() { return file_ && std::fwrite(row_.data(), 1, row_.size(), file_.get()) == row_.size(); }
  bool Rewind() { return file_ && std::fseek(file_.get(), 0, SEEK_SET) == 0; }
  // Whether everything written reached the file.
  bool Close() { return file_ && std::fclose(file_.release()) == 0; }

 private:
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<std::uint8_t> row_;
};

// Calls the callback whenever the whole percentage of rows done changes. True when it asks to stop.
template <class Callback>
class Progress {
 public:
  Progress(Callback callback, std::int64_t rows) : callback_(callback), rows_(rows > 0 ? rows : 1) {}

  bool RowDone(std::int64_t done) {
    const int percent = static_cast<int>(done * 100 / rows_);
    if (!callback_ || percent == last_) return false;
    last_ = percent;
    return callback_(percent) != 0;
  }

 private:
  Callback callback_;
  std::int64_t rows_;
  int last_ = -1;
};

}  // namespace corrections
