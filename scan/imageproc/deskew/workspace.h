// The page that the deskew library works on. Lack of memory is thrown as std::bad_alloc throughout the library.
#pragma once

#include "scan/imageproc/deskew/bitmap.h"

namespace deskew {

// The page in black and white, and the bitmap that it was made from.
struct tagIMGHEAD {
  bool IsBlack(std::int64_t x, std::int64_t y) const { return PixelAt<1>(&bits[y * rowBytes], x); }
  Region Whole() const { return {0, width - 1, 0, height - 1}; }

  std::vector<std::uint8_t> bits;  // Rows from the top, each of an even length; a set bit is black.
  std::int32_t rowBytes = 0, width = 0, height = 0;
  std::int32_t xResolution = 0, yResolution = 0;
  Dib source;  // Empty for a page that came in with one bit per pixel.
};

struct Workspace {
  tagIMGHEAD page;
  Region region;  // What is measured and turned.
  EventPump pump;
};

// Takes in a bitmap of 1, 4, 8 or 24 bits and at most 65535 pixels each way.
bool MySetImage(DibView dib, Workspace& workspace);
bool TransferImage(Workspace& workspace, DibView oneBit, std::int32_t xResolution, std::int32_t yResolution);
// Makes the black-and-white page from the source bitmap, when there is one.
bool DIBToBinary(Workspace& workspace);

// Whether the bitmap has a palette, and only greys in it.
bool CheckGrayScaleDIB(DibView dib);

// The source bitmap, or else the black-and-white page; empty without a page.
Dib MyGetImage(const Workspace& workspace);
Dib MyCreateDIBfromOCRIMG(const tagIMGHEAD& page);

}  // namespace deskew
