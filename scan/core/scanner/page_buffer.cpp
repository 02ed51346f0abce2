/*
 * Stores a page band by band and reads it back turned. Allocate has to come first, as it records
 * the layout that the other methods compute from. Fill then writes the rows at the depth they are
 * stored in, whereas GetGeometry, ReadTurned and CopyToMemory count in rows of the delivered
 * depth. Memory and work file share the same offsets, so a null memory pointer is what tells the
 * two cases apart.
 */
#include "scan/core/scanner/page_buffer.h"

#include <algorithm>

#include "imaging/api/pixels.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/scanner/rows.h"
#include "scan/imageproc/api/rotation.h"

namespace {

std::uint32_t RowBytes(std::uint32_t width, std::uint16_t bitsPerPixel) {
  return static_cast<std::uint32_t>(imaging::RowBytes(width, bitsPerPixel));
}

bool IsQuarterTurn(RotateType turn) { return turn == RotateType::k90 || turn == RotateType::k270; }

}  // namespace

ScErrCode PageBuffer::Allocate(const Layout& layout, std::uint16_t scannedBits, std::uint32_t modelCode) {
  layout_ = layout;
  const bool oneBit = layout.bitsPerPixel == 1;
  store_.SetModelID(modelCode);
  // Room is made for the scanned depth, which for a page to be binarised is larger than the
  // delivered one.
  if (store_.AllocMemory(std::int64_t{layout.height} * RowBytes(layout.width, scannedBits), oneBit && scannedBits != 1))
    return kScOk;
  if (store_.UseMemoryAlloated() || oneBit) return kScNoMemory;
  if (store_.GetFileSize() != 0) return kScOk;
  if (store_.GetFMErr() == kScOk) return kScDiskFull;
  // The file error is reported here, and the caller gets kScCancelled in place of that error.
  if (g_pErrMsg) g_pErrMsg->Report(store_.GetFMErr(), false);
  return kScCancelled;
}

// For a page in a work file, `bandRows` rows must fit into kBandBytes, the size of the spare band.
ScErrCode PageBuffer::Fill(std::uint32_t bandRows, std::uint16_t storedBits, bool mirror, const BandIo& io) {
  const std::uint32_t width = layout_.width, height = layout_.height;
  const std::uint32_t rowBytes = RowBytes(width, storedBits);
  // A page in memory is filled in place; only a work file needs a band between.
  std::uint8_t* const page = store_.GetMemory();
  BandIo::Memory spare;
  if (!page && !(spare = io.allocate(kBandBytes))) return kScNoMemory;

  for (std::uint32_t row = 0; row < height;) {
    // Widened before multiplying, so that offsets beyond 4 GB don't wrap.
    const std::int64_t offset = std::int64_t{row} * rowBytes;
    std::uint8_t* const band = page ? page + offset : spare.get();
    std::uint32_t rows = std::min(bandRows, height - row);
    if (const ScErrCode code = io.read(band, rowBytes, rows)) return code;
    // Each row is mirrored within itself, so this can be done band by band, but it must come
    // before the write.
    if (mirror) MirrorProcess(band, width, rows, rowBytes, storedBits);
    if (!page && !store_.WriteAll(offset, band, std::int64_t{rows} * rowBytes)) return kScWorkFileIo;
    if (io.aborted()) return kScCancelled;
    row += rows;
  }
  return kScOk;
}

PageBuffer::Geometry PageBuffer::GetGeometry() const {
  return {layout_.height, RowBytes(layout_.width, layout_.bitsPerPixel)};
}

ScErrCode PageBuffer::ReadTurned(std::uint8_t* target, std::uint32_t rows, std::uint32_t firstRow) {
  const Geometry page = GetGeometry();
  if (layout_.turn == RotateType::kNone)
    return store_.ReadAll(std::int64_t{firstRow} * page.rowBytes, target, std::int64_t{rows} * page.rowBytes)
               ? kScOk
               : kScWorkFileIo;
  const std::uint16_t bits = layout_.bitsPerPixel;
  // A quarter turn swaps the sides: a page of 2550 by 3300 yields rows 3300 pixels wide.
  const std::uint32_t turnedWidth = IsQuarterTurn(layout_.turn) ? layout_.height : layout_.width;
  // The image pointer is null for a page in a work file, so the store is passed along as well.
  const ROTIMAGEINFO source{.image = store_.GetMemory(),
                            .width = static_cast<std::int32_t>(layout_.width),
                            .height = static_cast<std::int32_t>(page.rows),
                            .rowBytes = static_cast<std::int32_t>(page.rowBytes),
                            .bitsPerPixel = bits,
                            .store = &store_};
  const ROTIMAGEINFO band{.image = target,
                          .firstRow = static_cast<std::int32_t>(firstRow),
                          .width = static_cast<std::int32_t>(turnedWidth),
                          .height = static_cast<std::int32_t>(rows),
                          .rowBytes = static_cast<std::int32_t>(RowBytes(turnedWidth, bits)),
                          .bitsPerPixel = bits};
  switch (CRotation::DoRotation(&source, &band, layout_.turn)) {
    case CRotation::kDone: return kScOk;
    case CRotation::kReadFailed: return kScWorkFileIo;
    default: return source.image ? kScInternal : kScNoMemory;
  }
}

// Copies only the bytes of the delivered depth, even where Allocate made room for more.
ScErrCode PageBuffer::CopyToMemory(CFileMapping& copy, std::uint32_t modelCode) {
  const std::int64_t size = GetGeometry().Size();
  copy.SetModelID(modelCode);
  if (!copy.AllocMemory(size, true)) return kScNoMemory;
  return store_.ReadAll(0, copy.GetMemory(), size) ? kScOk : kScWorkFileIo;
}
