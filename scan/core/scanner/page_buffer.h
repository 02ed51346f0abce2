// The page buffer: the whole page as the scanner delivered it, kept where it is turned by quarters or corrected as
// one. It lies in memory, or in a work file when the page takes half of the memory or a gigabyte. Bands of the turned
// page are then read out of it in any height and order.
#pragma once

#include <cstdint>

#include "scan/core/api/records.h"
#include "scan/core/scanner/band_io.h"
#include "scan/imageproc/api/file_mapping.h"

class PageBuffer {
 public:
  // The page as it is stored, before any quarter turn, and the turn that the caller gets it with.
  struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitsPerPixel = 0;  // as delivered
    RotateType turn = RotateType::kNone;
  };
  // The rows of the stored page at the delivered depth.
  struct Geometry {
    std::uint32_t rows, rowBytes;
    std::int64_t Size() const { return std::int64_t{rows} * rowBytes; }
  };

  // Makes room for the page, with rows of `scannedBits` as they come from the chain. One-bit pages are turned and
  // binarised in memory only. `modelCode` names whose work area takes the file.
  ScErrCode Allocate(const Layout& layout, std::uint16_t scannedBits, std::uint32_t modelCode);
  // Reads the page in bands of at most `bandRows` rows of `storedBits`, mirrored if asked.
  ScErrCode Fill(std::uint32_t bandRows, std::uint16_t storedBits, bool mirror, const BandIo& io);
  // `rows` rows of the turned page from `firstRow` on.
  ScErrCode ReadTurned(std::uint8_t* target, std::uint32_t rows, std::uint32_t firstRow);
  // A copy of the page that lies in memory wherever the page itself lies.
  ScErrCode CopyToMemory(CFileMapping& copy, std::uint32_t modelCode);

  Geometry GetGeometry() const;
  // Null where the page lies in a work file.
  std::uint8_t* Memory() const { return store_.GetMemory(); }
  [[nodiscard]] bool Write(std::int64_t offset, const void* source, std::int64_t length) {
    return store_.WriteAll(offset, source, length);
  }
  void Free() { store_.FreeMemory(); }

 private:
  Layout layout_;
  CFileMapping store_;
};
