#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "companions/picture/formats.h"

namespace picture {

void WriteTiff(const Picture& picture, std::FILE* file, double dpi) {
  // libtiff closes the descriptor that it is given.
  const int descriptor = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  const std::unique_ptr<TIFF, void (*)(TIFF*)> owner(TIFFFdOpen(descriptor, "picture", "w"), TIFFClose);
  TIFF* const tiff = owner.get();
  if (!tiff) {
    close(descriptor);
    throw Error("the TIFF file could not be started");
  }

  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.Width());
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.Height());
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.Channels());
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, picture.Depth());
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, picture.Channels() == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  if (dpi > 0) {
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
  }

  // The encoder may alter the row that it is handed.
  std::vector<std::uint8_t> row(picture.RowBytes());
  bool written = true;
  for (std::uint32_t y = 0; written && y < picture.Height(); ++y) {
    std::ranges::copy(picture.Row(y), row.begin());
    written = TIFFWriteScanline(tiff, row.data(), y) == 1;
  }
  if (!written || !TIFFFlush(tiff)) throw Error("the TIFF data could not be written");
}

}  // namespace picture
