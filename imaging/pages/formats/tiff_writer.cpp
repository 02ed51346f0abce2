// Multi-page TIFF, uncompressed. No command ends a save, so every page is complete on its own: it ends with its
// directory and the file is closed, and the next page opens the file again to append. A page that is abandoned is
// dropped without its directory, so the file keeps the pages before it whole.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "imaging/pages/formats/band_check.h"

namespace pages::formats {
namespace {

constexpr std::int16_t kDiskFullCode = -34;
constexpr std::int16_t kIoErrorCode = -36;
// A file is private while it is written; the save engine gives it its mode when it takes its name.
constexpr mode_t kPrivateMode = 0600;

std::int16_t ErrorOfWrite() { return errno == ENOSPC || errno == EDQUOT ? kDiskFullCode : kIoErrorCode; }

// libtiff's own lines about a failure would reach the host's standard error: the code that the command answers is
// all that is told, by the host. The handlers are this file's, not the process's, which belong to the host.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* Open(int descriptor, const std::string& path, bool append) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* const tiff = TIFFFdOpenExt(descriptor, path.c_str(), append ? "a" : "w", options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

class TiffWriter final : public Writer {
 public:
  ~TiffWriter() override { Abandon(); }

  std::int16_t BeginPage(const std::string& path, const PageLayout& page, bool append, const CommandBlock&) override {
    Abandon();
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (append ? 0 : O_CREAT | O_EXCL);
    descriptor_ = open(path.c_str(), flags, kPrivateMode);
    if (descriptor_ < 0) return errno == ENOENT ? kNoFile : errno == EEXIST ? kNameConflict : kIoErrorCode;
    tiff_ = Open(descriptor_, path, append);
    if (!tiff_) {
      Abandon();
      return kIoErrorCode;
    }
    path_ = path;
    page_ = page;
    rows_ = 0;

    const bool colour = page.pixelType == kPixelRGB;
    const int samples = colour ? 3 : 1;
    const int depth = page.bitsPerPixel / samples;
    const std::uint32_t rowBytes = page.RowBytes();
    TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, depth);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Raw black-and-white pages have 1 for white, grey pages 0 for black: both are "minimum is black".
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, std::max<std::uint32_t>(1, (256 << 10) / std::max(1u, rowBytes)));
    TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(page.hResolution));
    TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(page.vResolution));
    return kDone;
  }

  std::int16_t Band(const BandRecord& band) override {
    if (!tiff_) return kNoFile;
    if (const std::int16_t error = CheckBand(band, page_, rows_)) return error;
    for (std::uint32_t row = 0; row < band.rows; ++row) {
      auto* line = const_cast<std::uint8_t*>(band.data + std::size_t{row} * band.rowBytes);
      if (TIFFWriteScanline(tiff_, line, rows_ + row, 0) < 0) return ErrorOfWrite();
    }
    rows_ += band.rows;
    return kDone;
  }

  std::int16_t EndPage(const CommandBlock&, const PdfPageFlags*) override {
    if (!tiff_) return kNoFile;
    if (rows_ != static_cast<std::uint32_t>(page_.height)) return kBadRecord;
    // The save engine flushes the file before it lets go of one that this replaces.
    errno = 0;
    if (!TIFFWriteDirectory(tiff_)) {
      const std::int16_t error = ErrorOfWrite();
      Abandon();
      return error;
    }
    TIFFClose(tiff_);  // Closes the descriptor too.
    tiff_ = nullptr;
    descriptor_ = -1;
    return kDone;
  }

  void Abandon() override {
    if (tiff_) TIFFCleanup(tiff_);  // Frees, and writes nothing more.
    tiff_ = nullptr;
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
  }

  std::int16_t DeleteFile() override {
    Abandon();
    if (path_.empty()) return kDone;  // Nothing was begun: nothing to delete.
    const bool deleted = unlink(path_.c_str()) == 0 || errno == ENOENT;
    path_.clear();
    return deleted ? kDone : kIoErrorCode;
  }

 private:
  TIFF* tiff_ = nullptr;
  int descriptor_ = -1;
  std::string path_;
  PageLayout page_{};
  std::uint32_t rows_ = 0;
};

}  // namespace

std::unique_ptr<Writer> MakeTiffWriter() { return std::make_unique<TiffWriter>(); }

}  // namespace pages::formats
