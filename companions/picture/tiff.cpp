#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <memory>

#include "companions/picture/formats.h"

namespace picture {
namespace {

class TiffEncoder : public Encoder {
 public:
  TiffEncoder(const Format& format, std::FILE* file) {
    // A failure is told once, by the caller, in its own words; libtiff would print its own lines about it first.
    static const bool quiet = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
    (void)quiet;
    // libtiff closes the descriptor that it is given.
    const int descriptor = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    tiff_.reset(TIFFFdOpen(descriptor, "picture", "w"));
    TIFF* const tiff = tiff_.get();
    if (!tiff) {
      close(descriptor);
      throw Error("the TIFF file could not be started");
    }

    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, format.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, format.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, format.channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, format.depth);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, format.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (format.dpiX > 0) {
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, format.dpiX);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, format.dpiY);
    }
  }

  void WriteRow(std::span<std::uint8_t> row) override { Check(TIFFWriteScanline(tiff_.get(), row.data(), y_++) == 1); }
  void Finish() override { Check(TIFFFlush(tiff_.get())); }

 private:
  static void Check(bool written) {
    if (!written) throw Error("the TIFF data could not be written");
  }

  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff_{nullptr, TIFFClose};
  std::uint32_t y_ = 0;
};

}  // namespace

std::unique_ptr<Encoder> StartTiff(const Format& format, std::FILE* file) {
  return std::make_unique<TiffEncoder>(format, file);
}

}  // namespace picture
