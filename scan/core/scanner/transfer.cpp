// Handing the image to the caller. Rows go from the scanner through the chain straight into the caller's buffer,
// unless the page is turned or corrected as a whole: then the first call reads all of it into the page buffer.

#include <algorithm>

#include "scan/core/api/scan_img.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/scanner/rows.h"
#include "scan/core/scanner/scanner.h"

namespace {

// The width limit depends on the depth: in 24 bits, 8.5 inches pass at 300 dpi with 2550 pixels
// and fail at 600 dpi with 5100. Depths other than 1, 8 and 24 are limited in length only.
bool FitsNativePicture(const TW_IMAGEINFO& image) {
  const int bits = image.BitsPerPixel;
  return image.ImageLength <= 32767 && !(bits == 1 && image.ImageWidth > 32766) &&
         !(bits == 8 && image.ImageWidth > 15999) && !(bits == 24 && image.ImageWidth > 3999);
}

// With TWMF_HANDLE the memory is a handle and is followed once to reach the bytes. A null TheMem
// stays null, which TransferBand answers with kScNoMemory.
std::uint8_t* TargetOf(const TW_MEMORY& memory) {
  const bool indirect = memory.TheMem && (memory.Flags & TWMF_HANDLE);
  return static_cast<std::uint8_t*>(indirect ? *static_cast<Handle>(memory.TheMem) : memory.TheMem);
}

}  // namespace

// imageInfo_ describes the picture after turning, so a quarter turn swaps the sides: a 300 by 200
// result is stored as 200 by 300.
PixelSize CScanner::StoredSize() const {
  const auto width = static_cast<std::uint32_t>(imageInfo_.ImageWidth);
  const auto length = static_cast<std::uint32_t>(imageInfo_.ImageLength);
  const RotateType turn = exScanPara_->GetRotateType();
  return turn == RotateType::k90 || turn == RotateType::k270 ? PixelSize{length, width} : PixelSize{width, length};
}

// Mirroring alone needs no page buffer, since TransferBand can mirror each band by itself.
// Deskewing alone does not either, because it keeps its page elsewhere.
bool CScanner::UsesPageBuffer() const {
  const CExScanPara& para = *exScanPara_;
  return para.GetRotateType() != RotateType::kNone || IsDustRemovePermitted() || para.GetCEType() != 0 ||
         para.GetKemriType() != 0 || para.GetAASMode() != 0;
}

CScanner::BandSource CScanner::PageSource() const {
  return NeedDeSkew() ? &CScanner::AcquireDeskewedImageData : &CScanner::AcquireImageData;
}

// `done` is also set on an error or abort, so a caller's loop ends either way, and the page buffer
// is freed at that moment.
ScErrCode CScanner::DoMemoryTransfer(TW_IMAGEMEMXFER* xfer, bool& done) {
  transferType_ = TransferType::kMemory;
  ScErrCode code = xfer ? TransferBand(*xfer) : kScInternal;
  if (code == kScOk && GetAbort()) code = kScCancelled;
  done = code != kScOk || rowsDelivered_ == static_cast<std::uint32_t>(imageInfo_.ImageLength);
  if (done) pageBuffer_.Free();
  return code;
}

ScErrCode CScanner::TransferBand(TW_IMAGEMEMXFER& xfer) {
  std::uint8_t* const target = TargetOf(xfer.Memory);
  if (!target) return kScNoMemory;
  const std::uint32_t width = imageInfo_.ImageWidth, length = imageInfo_.ImageLength;
  const std::uint32_t rowBytes = GetBytesPerRow(width, imageInfo_.BitsPerPixel);
  // The assignment clears Rows and BytesWritten, so a failed call reports no data. Memory is
  // carried over, which lets a caller use the same record again.
  xfer = {.Compression = TWCP_NONE,
          .BytesPerRow = rowBytes,
          .Columns = width,
          .YOffset = rowsDelivered_,
          .Memory = xfer.Memory};

  // Only whole rows are delivered: a buffer of 64,000 bytes takes 71 rows of 900 bytes. A buffer
  // too small for one row is refused.
  std::uint32_t rows = rowBytes == 0 ? 0 : std::min(xfer.Memory.Length, kMaxTransferBytes) / rowBytes;
  if (rows == 0) return kScImageTooLarge;
  if (GetAbort()) return kScCancelled;
  if (!imgProcessMgr_) return kScInternal;  // not set up, or over already
  if (rowsDelivered_ == 0)
    if (const ScErrCode code = BeginTransfer()) return code;

  // Shortens the last strip: with 150 of 200 rows delivered, 71 becomes 50.
  rows = std::min(rows, length - rowsDelivered_);
  if (UsesPageBuffer()) {
    if (const ScErrCode code = DoRotation(target, rows, rowsDelivered_)) return code;
    CallBackTransferProcess(static_cast<int>(100.0 * (rowsDelivered_ + rows) / length));
  } else {
    // ReadBand may lower `rows`, so the mirroring, the inversion and the byte count below must use
    // the value it leaves.
    if (const ScErrCode code = ReadBand(PageSource(), target, rowBytes, rows)) return code;
    if (exScanPara_->IsMirror()) MirrorProcess(target, width, rows, rowBytes, imageInfo_.BitsPerPixel);
  }
  // Inversion comes last, on finished rows, and leaves colour untouched.
  if (exScanPara_->GetPixelType() <= TWPT_GRAY && exScanPara_->GetPixelFlavorType() == PixelFlavorType::kVanilla)
    InvertPixelData(target, rowBytes, rows);

  xfer.Rows = rows;
  xfer.BytesWritten = rows * rowBytes;
  rowsDelivered_ += rows;
  return kScOk;
}

// All that needs the whole page.
ScErrCode CScanner::BeginTransfer() {
  if (imageInfo_.ImageLength < 1) return kScNoLines;
  // Deskewing has to come first, because RotationScan reads its rows through PageSource, which
  // then takes them from the straightened page.
  if (NeedDeSkew()) {
    if (const ScErrCode code = LoadImageToBuffer()) return code;
    if (const ScErrCode code = DeskewBufferImage()) return code;
  }
  if (!UsesPageBuffer()) return kScOk;
  if (const ScErrCode code = RotationScan()) return code;
  CallBackTransferProcess(0);
  return kScOk;
}

// Makes at least one and at most `rows` rows at `target`, and tells how many.
ScErrCode CScanner::ReadBand(BandSource source, std::uint8_t* target, std::uint32_t rowBytes, std::uint32_t& rows) {
  // Lowers `count` to the lines that really came. An empty band becomes an error, without which
  // the filling loop below would never end.
  const auto read = [&](std::uint8_t* buffer, std::uint32_t bytesPerRow, std::uint32_t& count) {
    PMImageInfo band;
    if (const ScErrCode code = (this->*source)(buffer, count * bytesPerRow, &band)) return code;
    count = std::min(count, band.dwLines);
    return count == 0 ? kScNoLines : kScOk;
  };
  if (!imgProcessMgr_->IsImgProcess()) return read(target, rowBytes, rows);

  const std::uint32_t inRowBytes = IPGetInputRowBytes();
  if (inRowBytes == 0) return kScNoMemory;
  // The chain may need more or fewer input rows than it makes, or none. With none, no input buffer
  // is allocated and ImageProcess gets a null pointer.
  const auto inRows = static_cast<std::uint32_t>(std::max(imgProcessMgr_->GetSendInLine(rows), 0));
  Memory input;
  if (inRows > 0 && !(input = CreateMemory(std::size_t{inRowBytes} * (inRows + 1)))) return kScNoMemory;
  // The chain takes no fewer rows than it has asked for.
  for (std::uint32_t filled = 0; filled < inRows;) {
    std::uint32_t count = inRows - filled;
    if (const ScErrCode code = read(input.get() + std::size_t{filled} * inRowBytes, inRowBytes, count)) return code;
    filled += count;
  }
  return imgProcessMgr_->ImageProcess(input.get(), target) ? kScOk : kScNoMemory;
}

ScErrCode CScanner::AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!buffer || !info) return kScInternal;
  if (!AcquireImage(buffer, size, info)) return GetRefusal();
  // A successful read can still carry the end of the page as the last error, so it is checked
  // separately.
  if (GetLastError() != kScEndOfPage) return kScOk;

  // The page is whole, but the scanner wants no further one.
  if (IsFeeder(exScanPara_->GetOptionType())) {
    feederPageEnded_ = true;
    return kScOk;
  }
  // For other sources, frame 1 of 3 answers kScEndOfPage, and frame 3 of 3 answers kScOk.
  return exScanPara_->GetCurrentNum() < exScanPara_->GetNumFrame() ? kScEndOfPage : kScOk;
}

bool CScanner::InvertPixelData(std::uint8_t* band, std::size_t rowBytes, std::size_t rows) {
  if (!band) return false;
  for (std::uint8_t& byte : std::span(band, rowBytes * rows)) byte ^= 0xFF;
  return true;
}

// Runs the memory transfer in bands of its own and gathers them in one picture. `handle` points to
// a Handle, which is written only after the last band has arrived, so a failure leaves it as it
// was.
ScErrCode CScanner::DoNativeTransfer(void* handle) {
  transferType_ = TransferType::kNative;
  if (!handle || !exScanPara_) return kScInternal;
  if (!FitsNativePicture(imageInfo_)) return kScImageTooLarge;
  CNativeImage picture;
  const Memory band = CreateMemory(kBandBytes);
  if (!band || !picture.CreateMemory(imageInfo_, exScanPara_->GetPixelDepth(), exScanPara_->GetPixelFlavorType()))
    return kScNoMemory;

  TW_IMAGEMEMXFER xfer{.Memory = {TWMF_DSOWNS | TWMF_POINTER, kBandBytes, band.get()}};
  for (bool done = false; !done;) {
    if (const ScErrCode code = DoMemoryTransfer(&xfer, done)) return code;
    if (!picture.CopyImage(band.get(), xfer.BytesWritten)) return kScNoMemory;
  }
  picture.FinishNative();
  *static_cast<Handle*>(handle) = picture.GetHandle();
  // The caller has the handle now, so the picture must let go of it.
  picture.ClearHandle();
  return kScOk;
}

// Reads the page into pageBuffer_ in stored orientation and corrects it there. DoRotation hands
// out turned rows later.
ScErrCode CScanner::RotationScan() {
  const bool segmented = exScanPara_->GetAASMode() != 0;
  const bool binarize = IsDDEBinPermitted() && !segmented;
  const auto [width, height] = StoredSize();
  const PageBuffer::Layout layout{width, height, static_cast<std::uint16_t>(imageInfo_.BitsPerPixel),
                                  exScanPara_->GetRotateType()};
  if (const ScErrCode code = pageBuffer_.Allocate(layout, GetBitsPerPixel(), GetModelCode())) return code;
  // Bands are measured at the engine's depth, which may need more bytes per row than the caller's.
  const std::uint32_t scannedRowBytes = GetBytesPerRow(width, GetBitsPerPixel());
  const std::uint32_t bandRows = scannedRowBytes == 0 ? 0 : kBandBytes / scannedRowBytes;
  if (bandRows == 0) return kScImageTooLarge;

  ScErrCode code = PrepareDustRemove();
  if (code == kScOk)
    code = pageBuffer_.Fill(bandRows, binarize ? 8 : imageInfo_.BitsPerPixel, exScanPara_->IsMirror(),
                            PageIo(PageSource()));
  // By now the straightened page has been read, or reading has failed, so its buffer is released
  // in both cases and before the correction.
  deskew_.Free();
  if (code == kScOk) code = CorrectPage(binarize);
  FinishDustRemove();
  // An abort replaces success only; an earlier error is kept.
  return code == kScOk && GetAbort() ? kScCancelled : code;
}

// The functions hold `this`, so they must not be used after the scanner is gone.
BandIo CScanner::PageIo(BandSource source) {
  return {.read = [this, source](std::uint8_t* target, std::uint32_t rowBytes,
                                 std::uint32_t& rows) { return ReadBand(source, target, rowBytes, rows); },
          .allocate = [this](std::size_t size) { return CreateMemory(size); },
          .aborted = [this] { return GetAbort(); }};
}

CScanner::PageGeometry CScanner::GetRotatedImageInfo() const { return pageBuffer_.GetGeometry(); }

ScErrCode CScanner::DoRotation(std::uint8_t* target, std::uint32_t rows, std::uint32_t startRow) {
  return pageBuffer_.ReadTurned(target, rows, startRow);
}

ScErrCode CScanner::PrepareRotatedImage(CFileMapping& copy) { return pageBuffer_.CopyToMemory(copy, GetModelCode()); }
