// Automatic deskew. The page is read into a bitmap, measured, straightened there, and then handed out band by band
// as if it came from the scanner. The bitmap has its last row first, rows padded to four bytes, and blue before red.
#pragma once

#include <cstdint>

#include "scan/core/scanner/band_io.h"
#include "scan/core/scanner/ex_scan_para.h"
#include "scan/imageproc/api/deskewer.h"
#include "scan/imageproc/api/native_image.h"

// The bounding box of a rectangle turned by `angle` radians, and where its first corner comes to lie.
struct TurnedBounds {
  std::uint32_t width, height, offsetX, offsetY;
};
TurnedBounds CalculateSize(double angle, std::uint32_t width, std::uint32_t height);

class PageDeskew {
 public:
  // How the scanner's rows are stored: colour, or grey whose palette follows the caller's flavour.
  struct Format {
    PixelDepthType depth;
    PixelFlavorType flavor;
    bool rgb;
  };

  PageDeskew();

  // Whether a request is to be straightened, and whether it can be.
  static bool Wanted(const CExScanPara& para);
  static ScErrCode Validate(const CExScanPara& para);

  // Makes the bitmap for the page that `raw` describes, and fills it from the scanner.
  ScErrCode Begin(const TW_IMAGEINFO& raw, Format format);
  ScErrCode Fill(const BandIo& io);
  // Measures the tilt and turns the page back; a tilt too small or too large to be meant is left.
  ScErrCode Straighten(bool feeder);
  // The next rows of the straightened page, in the scanner's order.
  ScErrCode ReadBand(void* buffer, std::uint32_t size, PMImageInfo* info);
  void Free();

 private:
  std::uint32_t RowBytes() const;
  std::uint32_t Stride() const;
  ScErrCode ScanRawData(TW_IMAGEMEMXFER& xfer, bool& done, const BandIo& io);
  // Takes padded rows from the scanner's order to the bitmap's, or back.
  void SwitchBitmapOrder(std::uint8_t* band, std::uint32_t rowBytes, std::uint32_t rows) const;
  ScErrCode Prepare(TWOL_EXTRACTIMAGE& request, double angle);
  ScErrCode Turn(TWOL_EXTRACTIMAGE& request);

  Format format_{};
  CBitmapImageDeskewer deskewer_;
  CNativeImageEx page_, canvas_;  // the page, and the larger canvas from which it is turned back into place
  TW_IMAGEINFO raw_{};
  std::uint32_t rowsRead_ = 0;
  std::int64_t bytesLeft_ = 0;  // the page is handed out from the end of its bitmap
};
