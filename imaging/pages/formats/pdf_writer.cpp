// PDF of image-only pages. The bands of a page are spooled into a file of the work folder, since a page can be far
// larger than memory, and deflated into the document when the page ends. The document's page tree, catalogue and
// cross-reference table follow the last page of the file, which the page flags name.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "imaging/pages/formats/band_check.h"

namespace pages::formats {
namespace {

constexpr std::int16_t kDiskFullCode = -34;
constexpr std::int16_t kIoErrorCode = -36;
// A file is private while it is written; the save engine gives it its mode when it takes its name.
constexpr mode_t kPrivateMode = 0600;
constexpr std::int16_t kMemoryCode = -108;
constexpr std::size_t kChunk = 1 << 20;
constexpr int kCatalogObject = 1;
constexpr int kPagesObject = 2;

// Each entry of the cross-reference table gives its object's offset in ten digits, so no object may begin past this.
constexpr std::uint64_t kMostObjectOffset = 9'999'999'999;

// OLVEX_PDF_MOST_OFFSET sets a lower bound, so that tests can pass it without writing ten gigabytes.
std::uint64_t MostObjectOffset() {
  const char* setting = std::getenv("OLVEX_PDF_MOST_OFFSET");
  std::uint64_t offset = 0;
  if (!setting ||
      std::from_chars(setting, setting + std::strlen(setting), offset).ptr != setting + std::strlen(setting))
    return kMostObjectOffset;
  return std::clamp<std::uint64_t>(offset, 1, kMostObjectOffset);
}

std::int16_t ErrorOfWrite() { return errno == ENOSPC || errno == EDQUOT ? kDiskFullCode : kIoErrorCode; }

bool WriteAll(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  return result;
}

// The document's bytes, counted so that objects know their offsets. Every byte is followed by the start of some
// object until the last one has begun, so a put that reaches past the offset that the table can address ends the
// document at once, rather than after gigabytes that could never be found again.
class Output {
 public:
  Output(int descriptor, std::uint64_t mostOffset) : descriptor_(descriptor), mostOffset_(mostOffset) {}

  bool Put(const void* data, std::size_t size) {
    if (!ok_) return false;
    if (offset_ + size > mostOffset_) {
      ok_ = false;
      error_ = kTooLargeForPdf;
      buffer_.clear();
      return false;
    }
    buffer_.insert(buffer_.end(), static_cast<const std::uint8_t*>(data),
                   static_cast<const std::uint8_t*>(data) + size);
    offset_ += size;
    return buffer_.size() < kChunk || Flush();
  }
  bool Put(const std::string& text) { return Put(text.data(), text.size()); }

  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = WriteAll(descriptor_, buffer_.data(), buffer_.size());
    if (ok_)
      error_ = kDone;
    else if (!error_)
      error_ = ErrorOfWrite();
    buffer_.clear();
    return ok_;
  }

  std::uint64_t Offset() const { return offset_; }
  // What follows the last object (the table and the trailer) may lie past the bound.
  void LastObjectBegun() { mostOffset_ = std::numeric_limits<std::uint64_t>::max(); }
  std::int16_t Error() const { return ok_ ? kDone : (error_ ? error_ : kIoErrorCode); }

 private:
  int descriptor_;
  std::uint64_t mostOffset_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
  bool ok_ = true;
  std::int16_t error_ = kDone;
};

class PdfWriter final : public Writer {
 public:
  ~PdfWriter() override { CloseAll(); }

  std::int16_t BeginPage(const std::string& path, const PageLayout& page, bool append,
                         const CommandBlock& block) override {
    DropSpool();
    if (!append) {
      if (output_) {
        if (const std::int16_t error = Finish()) return error;
      }
      CloseAll();
      descriptor_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
      if (descriptor_ < 0) return errno == EEXIST ? kNameConflict : errno == ENOENT ? kNoFile : ErrorOfWrite();
      path_ = path;
      out_.emplace(descriptor_, MostObjectOffset());
      output_ = true;
      offsets_.assign(3, 0);
      kids_.clear();
      out_->Put(std::string("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"));
    } else if (!output_ || path != path_) {
      return kNoFile;
    }

    // The spool lies in the work folder, which is private to the call; it has no name once it is open.
    platform::Result<std::string> folder = platform::PosixPath(PageSpec(block.workFolder));
    if (!folder) return folder.error;
    std::string pattern = *folder + "/.pageformats-XXXXXX";
    spool_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (spool_ < 0) return ErrorOfWrite();
    unlink(pattern.c_str());
    page_ = page;
    rows_ = 0;
    return kDone;
  }

  std::int16_t Band(const BandRecord& band) override {
    if (spool_ < 0) return kNoFile;
    if (const std::int16_t error = CheckBand(band, page_, rows_)) return error;
    const bool swap = page_.bitsPerPixel % 16 == 0 && std::endian::native == std::endian::little;
    if (!swap) {
      if (!WriteAll(spool_, band.data, band.byteCount)) return ErrorOfWrite();
    } else {
      // PDF samples of 16 bits are big-endian.
      std::vector<std::uint8_t> swapped(std::min<std::size_t>(band.byteCount, kChunk));
      for (std::size_t done = 0; done < band.byteCount;) {
        const std::size_t count = std::min(swapped.size(), std::size_t{band.byteCount} - done);
        for (std::size_t i = 0; i + 1 < count; i += 2) {
          swapped[i] = band.data[done + i + 1];
          swapped[i + 1] = band.data[done + i];
        }
        if (!WriteAll(spool_, swapped.data(), count)) return ErrorOfWrite();
        done += count;
      }
    }
    rows_ += band.rows;
    return kDone;
  }

  std::int16_t EndPage(const CommandBlock& block, const PdfPageFlags* flags) override {
    if (spool_ < 0 || !output_) return kNoFile;
    if (rows_ != static_cast<std::uint32_t>(page_.height)) return kBadRecord;
    const std::int16_t rotation = flags ? flags->rotation : 0;

    const int image = NewObject();
    const int length = image + 1;
    const bool colour = page_.pixelType == kPixelRGB;
    const int depth = page_.bitsPerPixel / (colour ? 3 : 1);
    out_->Put(std::to_string(image) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
              std::to_string(page_.width) + " /Height " + std::to_string(page_.height) + " /ColorSpace " +
              (colour ? "/DeviceRGB" : "/DeviceGray") + " /BitsPerComponent " + std::to_string(depth) +
              " /Filter /FlateDecode /Length " + std::to_string(length) + " 0 R >>\nstream\n");
    const std::uint64_t start = out_->Offset();
    if (const std::int16_t error = Deflate(block.progress)) return error;
    const std::uint64_t streamLength = out_->Offset() - start;
    out_->Put(std::string("\nendstream\nendobj\n"));
    NewObject();
    out_->Put(std::to_string(length) + " 0 obj\n" + std::to_string(streamLength) + "\nendobj\n");

    const double width = page_.width * 72.0 / page_.hResolution;
    const double height = page_.height * 72.0 / page_.vResolution;
    const std::string drawing = "q " + Number(width) + " 0 0 " + Number(height) + " 0 0 cm /Im0 Do Q\n";
    const int content = NewObject();
    out_->Put(std::to_string(content) + " 0 obj\n<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" +
              drawing + "endstream\nendobj\n");
    const int pageObject = NewObject();
    std::string dictionary = std::to_string(pageObject) + " 0 obj\n<< /Type /Page /Parent " +
                             std::to_string(kPagesObject) + " 0 R /MediaBox [0 0 " + Number(width) + " " +
                             Number(height) + "] /Resources << /XObject << /Im0 " + std::to_string(image) +
                             " 0 R >> >> /Contents " + std::to_string(content) + " 0 R";
    if (rotation == 90 || rotation == 180 || rotation == 270) dictionary += " /Rotate " + std::to_string(rotation);
    out_->Put(dictionary + " >>\nendobj\n");
    kids_.push_back(pageObject);
    DropSpool();

    if (flags && flags->lastOfFile) {
      const std::int16_t error = Finish();
      CloseAll();
      if (error) return error;
      return kDone;
    }
    return out_->Flush() ? kDone : out_->Error();
  }

  // A document without its trailer is of no use; the save engine deletes it.
  void Abandon() override { CloseAll(); }

  std::int16_t DeleteFile() override {
    CloseAll();
    if (path_.empty()) return kDone;  // Nothing was begun: nothing to delete.
    const bool deleted = unlink(path_.c_str()) == 0 || errno == ENOENT;
    path_.clear();
    return deleted ? kDone : kIoErrorCode;
  }

 private:
  int NewObject() {
    offsets_.push_back(out_->Offset());
    return static_cast<int>(offsets_.size() - 1);
  }

  std::int16_t Deflate(PdfProgressProc progress) {
    if (lseek(spool_, 0, SEEK_SET) != 0) return kIoErrorCode;
    const std::uint64_t total = std::uint64_t{page_.RowBytes()} * static_cast<std::uint64_t>(page_.height);
    z_stream stream{};
    // Scans are large and their noise compresses poorly at any level: the fastest keeps the save close to the disk.
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return kMemoryCode;
    std::vector<std::uint8_t> in(kChunk), out(kChunk);
    std::uint64_t read = 0;
    std::int16_t error = kDone;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH && !error;) {
      const ssize_t count = ::read(spool_, in.data(), in.size());
      if (count < 0) {
        error = kIoErrorCode;
        break;
      }
      read += static_cast<std::uint64_t>(count);
      flush = count == 0 || read >= total ? Z_FINISH : Z_NO_FLUSH;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(count);
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        if (!out_->Put(out.data(), out.size() - stream.avail_out)) error = out_->Error();
      } while (stream.avail_out == 0 && !error);
      // A page of a scan at a high resolution takes seconds to deflate, and a stop that has been asked and
      // confirmed does not wait for it: the page is dropped and the save engine deletes the file it was part of.
      if (progress && total > 0 &&
          !progress(static_cast<std::uint8_t>(std::min<std::uint64_t>(100, read * 100 / total)), nullptr))
        error = kCancelled;
    }
    deflateEnd(&stream);
    return error;
  }

  std::int16_t Finish() {
    offsets_[kPagesObject] = out_->Offset();
    std::string kids;
    for (const int kid : kids_) kids += std::to_string(kid) + " 0 R ";
    out_->Put(std::to_string(kPagesObject) + " 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " +
              std::to_string(kids_.size()) + " >>\nendobj\n");
    offsets_[kCatalogObject] = out_->Offset();
    out_->LastObjectBegun();
    out_->Put(std::to_string(kCatalogObject) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(kPagesObject) +
              " 0 R >>\nendobj\n");
    const std::uint64_t table = out_->Offset();
    std::string xref = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
      xref += entry;
    }
    out_->Put(xref + "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
              std::to_string(kCatalogObject) + " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
    output_ = false;
    return out_->Flush() ? kDone : out_->Error();
  }

  void DropSpool() {
    if (spool_ >= 0) close(spool_);
    spool_ = -1;
  }

  void CloseAll() {
    DropSpool();
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    output_ = false;
  }

  int descriptor_ = -1;
  int spool_ = -1;
  bool output_ = false;
  std::optional<Output> out_;
  std::string path_;
  PageLayout page_{};
  std::uint32_t rows_ = 0;
  std::vector<std::uint64_t> offsets_;  // By object number; 0 is the free head.
  std::vector<int> kids_;
};

}  // namespace

std::unique_ptr<Writer> MakePdfWriter() { return std::make_unique<PdfWriter>(); }

}  // namespace pages::formats
