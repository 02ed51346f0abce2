// Image delivery: device reads into the line store, processed lines into the host's blocks, and the end of a scan.
#include <algorithm>
#include <new>

#include "interpreters/film/device/api/device.h"
#include "interpreters/film/engine.h"
#include "interpreters/film/line_filters.h"
#include "interpreters/film/pipeline.h"

namespace film {

using interpreter::gInterpreterErrorCode;
using interpreter::HeapBlock;

namespace {

// Plans how a scan's lines travel from the device to the host, and runs that path block by block.
// Device reads land in the staging buffer, are packed into the line store, leave it one line at a
// time, are processed, and end up in the host's block. Step 0 sets up, step 1 describes and later
// steps deliver; the order matters because the data steps rely on counters and a plane index kept
// in Scan. A first dual-light pass also retains its second stream in memory, and a second pass
// hands that out without device reads. When the blocks run out or a line fails, the transfer
// closes through scan_cancel.
constexpr std::uint32_t kTrailerBytes = 8;
// Upper limits in bytes for the line store; a single read larger than the limit is still given
// room.
constexpr std::uint32_t kLargeStore = 111149056, kSmallStore = 512000;
constexpr std::uint32_t kRetainedChunkBytes = 157286400;
constexpr std::size_t kRetainedChunks = 10;

// CheckDataBuffer sets this code itself when the pre-read callback refuses, so a stop can show up
// in the middle of a block.
bool StopPending() { return gInterpreterErrorCode == kInterpreterCancelled; }

// A block of scan memory, or error 1.
bool Allocate(HeapBlock& block, std::size_t bytes) {
  try {
    block = HeapBlock(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    gInterpreterErrorCode = kInterpreterNoMemory;
    return false;
  }
}

}  // namespace

// A delivery pass is served from the retained chunks, so it is open as long as there are some, and
// freeing them closes it. Any other scan needs both a running device scan and an allocated store.
bool cScanner::TransferOpen() const {
  if (ESC_G_Scan_Param.PICE_Flag && ESC_G_Scan_Param.PICE_Pass == 2) return !buffers.chunks.empty();
  return channel.scanRunning && buffers.store.Span().size() != 0;
}

// Needs the line sizes and the line count in Scan first: zeros are refused because they divide
// below. On success the store is empty and firstFill is set, so the next CheckDataBuffer starts
// counting afresh.
bool cScanner::CalculateTransferParam() {
  ScanState& s = Scan;
  if (s.rawLineBytes == 0 || s.deviceLineBytes == 0 || s.linesToRead == 0) return false;
  // Each device read ends in the trailer, so its bytes come off before whole lines are counted. A
  // line longer than the rest still gets a read of its own, which ReadImageFrScanner splits into
  // pieces.
  const std::uint32_t usable = transferSize - kTrailerBytes;
  s.linesPerRead = usable < s.rawLineBytes ? 1 : std::min(usable / s.rawLineBytes, s.linesToRead);
  // With 100 lines at 30 per read, the last read takes 10 and there are 99 / 30 + 1 = 4 reads.
  // With 90 lines the remainder is 0, which stands for a full last read of 30.
  s.lastReadLines = s.linesToRead % s.linesPerRead;
  if (s.lastReadLines == 0) s.lastReadLines = s.linesPerRead;
  s.reads = (s.linesToRead - 1) / s.linesPerRead + 1;
  const std::uint64_t stagingLines = s.reads > 1 ? s.linesPerRead : s.lastReadLines;
  if (!Allocate(buffers.staging, stagingLines * s.rawLineBytes + kTrailerBytes)) return false;
  std::uint64_t limit = ESC_G_Scan_Param.Main_Res > 600 || ESC_G_Scan_Param.Sub_Res > 600 ? kSmallStore : kLargeStore;
  // The store holds a whole number of reads, at least one. With reads of 100000 bytes and a limit
  // of 512000 it takes 5; if that cannot be allocated, the limit of 256000 gives 2, and so on for
  // five attempts.
  for (int attempt = 0; attempt < 5; ++attempt, limit /= 2) {
    const std::uint64_t readBytes = std::uint64_t{s.deviceLineBytes} * s.linesPerRead;
    const std::uint64_t reads = std::max<std::uint64_t>(1, std::min<std::uint64_t>(s.reads, limit / readBytes));
    s.bufferLines = static_cast<std::uint32_t>(reads * s.linesPerRead);
    try {
      // Allocate is not used here because it would set the error code at once, while a failure at
      // this size only leads to a smaller try.
      buffers.store = HeapBlock(std::uint64_t{s.bufferLines} * s.deviceLineBytes);
      s.linesInBuffer = 0;
      s.bufferReadIndex = 0;
      s.firstFill = 1;
      return true;
    } catch (const std::bad_alloc&) {
    }
  }
  gInterpreterErrorCode = kInterpreterNoMemory;
  return false;
}

// Reads `count` raw lines and the trailer, then closes the gaps in place, so that the lines lie
// deviceLineBytes apart at the front of the buffer, as CheckDataBuffer copies them.
bool cScanner::ReadImageFrScanner(MutableBytes buffer, std::uint32_t count) {
  const std::uint32_t raw = Scan.rawLineBytes, dev = Scan.deviceLineBytes;
  const std::uint64_t total = std::uint64_t{count} * raw + kTrailerBytes;
  // In pass-through mode three times the final line size is moved first, as input for the
  // extraction that follows.
  const std::uint32_t moved = Scan.rawPassThrough ? 3 * dev : dev;
  if (total > buffer.size() || moved > raw) return false;
  for (std::uint64_t at = 0; at < total; at += transferSize) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(transferSize, total - at));
    if (!channel.ReadData(buffer.subspan(at, piece))) return false;
  }
  // The fifth of the eight trailer bytes.
  Scan.trailer = buffer[total - 4];
  for (std::uint32_t i = 0; i < count; ++i) {
    const MutableBytes line = buffer.subspan(std::size_t{i} * dev, moved);
    std::copy_n(buffer.begin() + std::size_t{i} * raw, moved, line.begin());
    if (Scan.rawPassThrough) Mono_Extract_Fr_Color(line, Scan.devicePixels, Scan.colorCode, Scan.lineBits);
  }
  return true;
}

// Refills the store once it has run empty, or at once on `restart`, which discards the lines still
// in it. Success does not promise a line: at the end of the scan linesInBuffer stays 0, and the
// caller has to check it.
bool cScanner::CheckDataBuffer(bool restart) {
  ScanState& s = Scan;
  if (s.firstFill) {
    s.firstFill = 0;
    s.remainingLines = s.linesToRead;
    s.firstRead = 1;
    s.servedLines = s.dryReads = 0;
  }
  const MutableBytes store = buffers.store.Span();
  const MutableBytes staging = buffers.staging.Span();
  // With nothing left to read the store keeps its lines, so that the last one can be given again.
  if ((s.linesInBuffer == 0 && s.remainingLines != 0) || restart) {
    s.bufferReadIndex = 0;
    if (restart) s.linesInBuffer = 0;
    // The store may be larger than what is left to read, so the fill is capped by the remaining
    // lines.
    std::uint32_t n = std::min(s.bufferLines, s.remainingLines);
    std::uint32_t filled = 0;
    while (s.remainingLines != 0 && n != 0) {
      const std::uint32_t k = std::min(n, s.linesPerRead);
      // The host's callback is asked before each read into the store except the scan's first, with
      // the number of lines to come. A refusal cancels the device scan and is remembered as the
      // cancelled code that StopPending tests.
      if (!s.firstRead && interpreter::g_lpPreBufferRead &&
          !interpreter::g_lpPreBufferRead(static_cast<std::int32_t>(k))) {
        gInterpreterErrorCode = kInterpreterCancelled;
        channel.ESC_G_Scan_Cancel();
        return false;
      }
      s.firstRead = 0;
      if (!ReadImageFrScanner(staging, k)) return false;
      const std::size_t bytes = std::size_t{k} * s.deviceLineBytes;
      const std::size_t at = std::size_t{filled} * s.deviceLineBytes;
      if (at + bytes > store.size()) return false;
      std::copy_n(staging.begin(), bytes, store.begin() + at);
      filled += k;
      s.linesInBuffer += k;
      s.remainingLines -= k;
      n -= k;
    }
  }
  // The last few lines that only round the read up to whole motor steps are read and dropped.
  if (s.remainingLines != 0 && s.drainLines != 0 && s.drainLines >= s.remainingLines) {
    // With 102 lines to read, a store of 50 and 2 drain lines, two fills leave 2 lines, which go
    // through staging and are forgotten. remainingLines is then 0, so the empty store is not
    // filled again.
    while (s.remainingLines != 0) {
      const std::uint32_t k = std::min(s.remainingLines, s.linesPerRead);
      if (!ReadImageFrScanner(staging, k)) return false;
      s.remainingLines -= k;
    }
  }
  return true;
}

// Gives the next stored line. In bypass mode it succeeds and leaves `line` untouched.
bool cScanner::ReadImageFrBuffer(MutableBytes line) {
  ScanState& s = Scan;
  if (s.bypass) return true;
  if (!CheckDataBuffer(false)) return false;
  const std::uint32_t dev = s.deviceLineBytes;
  const MutableBytes store = buffers.store.Span();
  if (line.size() < dev) return false;
  const bool dualLight = ESC_G_Scan_Param.PICE_Flag != 0;
  if (s.linesInBuffer == 0) {
    // Past the end: the last line of the stream that is due once more. The raw lines of a dual-light scan alternate
    // between its two streams, and so do the requests that follow them.
    const std::uint32_t turn = s.dryReads++ % 2;
    if (dualLight && s.servedLines >= 2 && buffers.lastLines.size() == 2 * std::size_t{dev}) {
      const std::size_t slot = (s.servedLines + turn) % 2;
      std::copy_n(buffers.lastLines.begin() + slot * dev, dev, line.begin());
    } else if (!dualLight && s.bufferReadIndex >= 1) {
      std::copy_n(store.begin() + std::size_t{s.bufferReadIndex - 1} * dev, dev, line.begin());
    } else {
      // No earlier line is at hand to repeat, so the request is answered with zeros.
      std::fill_n(line.begin(), dev, 0);
    }
    return true;
  }
  std::copy_n(store.begin() + std::size_t{s.bufferReadIndex} * dev, dev, line.begin());
  if (dualLight) {
    buffers.lastLines.resize(2 * std::size_t{dev});
    // The parity of servedLines picks the slot, so the two slots hold the latest line of each
    // stream. The store alone could not provide this, since a refill may overwrite the other
    // stream's line.
    std::copy_n(line.begin(), dev, buffers.lastLines.begin() + std::size_t{s.servedLines % 2} * dev);
  }
  ++s.servedLines;
  --s.linesInBuffer;
  ++s.bufferReadIndex;
  return true;
}

// At most one of the three conversions applies, in this order of precedence. Thresholding follows
// only a reduction to one channel, because it works on that result.
bool cScanner::ReadImageData(MutableBytes line) {
  if (!ProcessLine(*this, line)) return false;
  const ScanState& s = Scan;
  if (s.monoExtract) {
    Mono_Extract_Fr_Color(line, s.outputPixels, s.colorCode, s.lineBits);
  } else if (s.monoMerge) {
    MergeToGrey(line, s.outputPixels, s.outputBits);
  } else if (s.planarOutput) {
    SplitPlanes(line, s.outputPixels, s.outputBits);
    return true;
  }
  if ((s.monoExtract || s.monoMerge) && s.binarize) Binarize(line, s.outputPixels, ESC_G_Scan_Param.Threshold);
  return true;
}

// Each data step needs its own header step before it: BlockHeader counts the block and sets
// linesThisBlock and planeIndex, and BlockData only acts on them.
bool cScanner::ESC_G(MutableBytes buffer, int step) {
  if (step == 0) return StartScanSetUp(kPrefixEsc);
  return step == 1 ? BlockHeader(buffer) : BlockData(buffer);
}

// Unlike ESC G, one information block covers the whole scan, and FsDataBlock counts the blocks
// itself.
bool cScanner::FS_G(MutableBytes buffer, int step) {
  if (step == 0) return StartScanSetUp(kPrefixFs);
  return step == 1 ? InformationBlock(buffer) : FsDataBlock(buffer);
}

// Old buffers go before the new set-up allocates its own. Whether the retained stream survives is
// decided from ESC_CMD, because ESC_G_Scan_Param still describes the previous scan until
// Init_Scanning fills it.
bool cScanner::StartScanSetUp(std::uint8_t prefix) {
  End_Of_Scan = 0;
  Abort_Flag = 0;
  Scan.planeIndex = 0;
  Scan.firstFill = 1;
  buffers.FreeScan();
  // A first dual-light pass keeps a fresh second stream; a normal scan keeps none.
  if (ESC_CMD.PICE_Pass != 2) buffers.FreeRetained();
  // Success does not mean that the device is scanning: with a lamp still warming up this returns
  // true, and the host learns of it from the first header.
  if (!device::Init_Scanning(*this, prefix)) return false;
  if (ESC_G_Scan_Param.PICE_Flag && ESC_G_Scan_Param.PICE_Pass == 2) {
    // The delivery pass hands out only what the first pass kept, and only in the same geometry.
    if (buffers.chunks.empty() || buffers.retainedOutputLineBytes != Scan.outputLineBytes ||
        buffers.retainedImageLines != Scan.imageLines)
      return false;
    buffers.deliveredLines = 0;
  }
  return true;
}

bool cScanner::ErrorFlags() const { return Warmup_Flag || Fatal_Flag || Holder_Error || Abort_Flag; }

// Writes 4 bytes for byte blocks (start, status, 16-bit byte count) or 6 for line blocks (start,
// status, 16-bit line size, line count, 0). It also counts the block, so asking twice for a header
// skips data.
bool cScanner::BlockHeader(MutableBytes buffer) {
  ScanState& s = Scan;
  // Without a scan the header takes the form that the table's block lines ask for.
  const bool byteBlocks = TransferOpen() ? s.byteBlocks != 0 : ESC_CMD.Block_Lines == 0;
  const std::size_t size = byteBlocks ? 4 : 6;
  std::uint8_t status = 0;
  if (buffer.size() < size || !GetScannerStatus(status)) return false;
  buffer[0] = interpreter::kStx;
  // With nothing to hand out, the header says so rather than promise data from freed buffers.
  if (ErrorFlags() || !TransferOpen()) {
    buffer[1] = status | 0x80;
    std::fill_n(buffer.begin() + 2, size - 2, 0);
    Phase = 0;
    return true;
  }
  Phase = 2;
  if (s.byteBlocks) {
    // The size is chosen before blocksLeft is lowered, so 1 still means that the last block is
    // being announced.
    std::uint32_t bytes = s.blocksLeft == 1 ? s.lastBlockBytes : s.bytesPerBlock;
    if (s.planarOutput) bytes /= 3;
    // A planar line takes three blocks. Only the first asks BlockData to read a line; the other
    // two announce 0 lines and are served from the line already read.
    s.linesThisBlock = 1;
    if (s.planarOutput) {
      static constexpr std::uint8_t kPlaneBits[] = {0x08, 0x04, 0x0C};
      status |= kPlaneBits[s.planeIndex];
      if (s.planeIndex != 0) s.linesThisBlock = 0;
      s.planeIndex = (s.planeIndex + 1) % 3;
    }
    // planeIndex has already moved on, so 0 means that the third plane was just announced.
    // blocksLeft counts whole lines here, and the end bit 0x20 appears only with the last line's
    // third plane.
    if (!s.planarOutput || s.planeIndex == 0) {
      if (--s.blocksLeft == 0) End_Of_Scan = 1, status |= 0x20;
    }
    buffer[1] = status;
    platform::ByteWriter(buffer.subspan(2, 2), std::endian::little).U16(static_cast<std::uint16_t>(bytes));
    return true;
  }
  switch (ESC_G_Scan_Param.Color_Mode) {
    case 0x10:
    case kColorLineSequential:
    case kColorPixel: status |= 0x08; break;
    case 0x20: status |= 0x04; break;
    case 0x30: status |= 0x0C; break;
    default: break;
  }
  std::uint32_t lines = s.linesPerBlock, bytes = s.bytesPerBlock;
  if (--s.blocksLeft == 0) {
    End_Of_Scan = 1;
    status |= 0x20;
    lines = s.lastBlockLines, bytes = s.lastBlockBytes;
  }
  // For planar output each plane counts as a line: 10 lines in 30000 bytes are announced as 30
  // lines of 1000 bytes.
  std::uint32_t lineBytes = lines != 0 ? bytes / lines : 0;
  if (s.planarOutput) lineBytes /= 3;
  buffer[1] = status;
  platform::ByteWriter(buffer.subspan(2, 4), std::endian::little)
      .U16(static_cast<std::uint16_t>(lineBytes))
      .U8(static_cast<std::uint8_t>(s.planarOutput ? lines * 3 : lines))
      .U8(0);
  s.linesThisBlock = lines;
  return true;
}

// The line must outlive a single block, since later plane blocks copy from it; an existing one is
// therefore kept. It is sized for the larger of the device's line and the output line.
bool cScanner::EnsureReadLine() {
  if (!buffers.readLine.Span().empty()) return true;
  return Allocate(buffers.readLine, std::max(Scan.deviceLineBytes, Scan.outputLineBytes));
}

bool cScanner::BlockData(MutableBytes buffer) {
  ScanState& s = Scan;
  if (!TransferOpen() || !EnsureReadLine()) return false;
  const std::uint32_t out = s.outputLineBytes;
  const bool planes = s.byteBlocks && s.planarOutput;
  const MutableBytes line = buffers.readLine.Span();
  const std::uint32_t plane = out / 3;
  const std::uint64_t needed = planes ? plane : std::uint64_t{s.linesThisBlock} * out;
  if (buffer.size() < needed) return false;
  // BlockHeader has already advanced planeIndex, so 0 stands for the third plane and 2 for the
  // second. At 1 the loop below reads a new line and hands out its first plane.
  if (planes && s.planeIndex == 0) std::copy_n(line.begin() + 2 * plane, plane, buffer.begin());
  if (planes && s.planeIndex == 2) std::copy_n(line.begin() + plane, plane, buffer.begin());
  bool failed = false;
  if (!StopPending()) {
    for (std::uint32_t i = 0; i < s.linesThisBlock; ++i) {
      if (!ReadImageData(line)) {
        End_Of_Scan = 1;
        failed = true;
        break;
      }
      std::copy_n(line.begin(), planes ? plane : out, buffer.begin() + std::size_t{i} * out);
    }
  }
  // The header may have set End_Of_Scan for this very block, so the flag is looked at only after
  // the data has been copied.
  if (!End_Of_Scan && !StopPending()) return true;
  End_Of_Scan = 1;
  return FinishTransfer() && !failed && !StopPending();
}

// Dropping the line here makes the next scan allocate one to its own size. The device has sent
// everything or failed, so scan_cancel is told not to send a cancel command.
bool cScanner::FinishTransfer() {
  buffers.readLine = {};
  return scan_cancel(true);
}

// Fourteen bytes: start, status, and three 32-bit values for the size of a block, the number of
// blocks before the last, and the last block's size. Nothing is counted here, but blocksLeft must
// still be untouched by FsDataBlock.
bool cScanner::InformationBlock(MutableBytes buffer) {
  const ScanState& s = Scan;
  std::uint8_t status = 0;
  if (buffer.size() < 14 || !GetScannerStatus(status)) return false;
  buffer[0] = interpreter::kStx;
  if (ErrorFlags() || !TransferOpen()) {
    buffer[1] = status | 0x80;
    std::fill_n(buffer.begin() + 2, 12, 0);
    Phase = 0;
    return true;
  }
  buffer[1] = status;
  const bool planes = s.byteBlocks && s.planarOutput;
  auto w = platform::ByteWriter(buffer.subspan(2, 12), std::endian::little);
  // Each plane is a block of its own: 100 image lines make 299 blocks and a last one.
  if (planes)
    w.U32(s.bytesPerBlock / 3).U32(s.imageLines * 3 - 1).U32(s.lastBlockBytes / 3);
  else
    w.U32(s.bytesPerBlock).U32(s.blocksLeft - 1).U32(s.lastBlockBytes);
  Phase = 2;
  return true;
}

// Replaces whatever was retained with room for the whole second stream, or leaves nothing retained
// if a chunk cannot be had.
bool cScanner::AllocateRetained() {
  const ScanState& s = Scan;
  if (s.outputLineBytes == 0 || s.imageLines == 0) return false;
  buffers.FreeRetained();
  // With 30000 bytes a line, a chunk takes 157286400 / 30000 = 5242 lines. An image of 12000 lines
  // needs 3 chunks, the last with 12000 - 10484 = 1516 lines.
  const std::uint32_t chunkLines =
      std::max<std::uint32_t>(1, std::min(kRetainedChunkBytes / s.outputLineBytes, s.imageLines));
  const std::uint32_t chunks = (s.imageLines + chunkLines - 1) / chunkLines;
  if (chunks > kRetainedChunks) {
    gInterpreterErrorCode = kInterpreterNoMemory;
    return false;
  }
  buffers.chunks.resize(chunks);
  for (std::uint32_t c = 0; c < chunks; ++c) {
    const std::uint32_t lines = c + 1 == chunks ? s.imageLines - c * chunkLines : chunkLines;
    if (!Allocate(buffers.chunks[c], std::uint64_t{lines} * s.outputLineBytes)) return buffers.FreeRetained(), false;
  }
  buffers.chunkLines = chunkLines;
  // StartScanSetUp compares these two with the delivery pass's geometry before any line is handed
  // out.
  buffers.retainedOutputLineBytes = s.outputLineBytes;
  buffers.retainedImageLines = s.imageLines;
  return true;
}

MutableBytes cScanner::RetainedLine(std::uint32_t index) {
  const std::uint32_t chunk = index / buffers.chunkLines, at = index % buffers.chunkLines;
  if (chunk >= buffers.chunks.size()) return {};
  const MutableBytes bytes = buffers.chunks[chunk].Span();
  const std::size_t offset = std::size_t{at} * buffers.retainedOutputLineBytes;
  if (offset + buffers.retainedOutputLineBytes > bytes.size()) return {};
  return bytes.subspan(offset, buffers.retainedOutputLineBytes);
}

bool cScanner::FsDataBlock(MutableBytes buffer) {
  ScanState& s = Scan;
  const device::stScanning_Param& p = ESC_G_Scan_Param;
  if (!TransferOpen() || !EnsureReadLine()) return false;
  const bool planes = s.byteBlocks && s.planarOutput;
  const bool firstPass = p.PICE_Flag && p.PICE_Pass == 1, delivery = p.PICE_Flag && p.PICE_Pass == 2;
  const std::uint32_t out = s.outputLineBytes, plane = out / 3;
  const std::uint32_t planeNow = planes ? s.planeIndex : 0;
  // This has to be worked out before blocksLeft and planeIndex move on below. For planes, only the
  // third one of the last line ends the scan.
  const bool last = planes ? planeNow == 2 && s.blocksLeft == 1 : s.blocksLeft <= 1;
  const std::uint32_t lines = planes         ? (planeNow == 0 ? 1 : 0)
                              : s.byteBlocks ? 1
                              : last         ? s.lastBlockLines
                                             : s.linesPerBlock;
  const std::uint64_t dataBytes = planes ? plane : std::uint64_t{lines} * out;
  // The status byte follows the data directly, however the lines are laid out; a buffer without room for both
  // fails before the block is counted.
  if (buffer.size() < dataBytes + 1) return false;
  // The chunks are made at the first data block. This stands before the counting, so a failed
  // allocation does not use up a block.
  if (firstPass && buffers.chunks.empty() && !AllocateRetained()) return false;
  if (planes) {
    s.planeIndex = (s.planeIndex + 1) % 3;
    if (s.planeIndex == 0) --s.blocksLeft;
  } else {
    --s.blocksLeft;
  }
  if (last) End_Of_Scan = 1;
  const MutableBytes line = buffers.readLine.Span();
  bool failed = false;
  if (StopPending()) return true;
  if (planes && planeNow != 0) {
    // planeNow was taken before planeIndex advanced, so it is directly the plane to copy, 1 or 2,
    // from the line read for plane 0.
    std::copy_n(line.begin() + planeNow * plane, plane, buffer.begin());
  } else if (delivery) {
    for (std::uint32_t i = 0; i < lines; ++i) {
      // deliveredLines runs on across blocks, so the lines come out in the order in which the
      // first pass stored them.
      const MutableBytes kept = RetainedLine(buffers.deliveredLines++);
      if (kept.empty()) {
        failed = true;
        End_Of_Scan = 1;
        break;
      }
      std::copy(kept.begin(), kept.end(), buffer.begin() + std::size_t{i} * out);
    }
  } else {
    // A first dual-light pass reads both streams, twice the block's lines: the main one to the host, the second
    // into the retained chunks.
    const std::uint32_t reads = firstPass ? 2 * lines : lines;
    // `r` counts lines read and `i` those given to the host, so a block of 8 lines takes 16 reads.
    // Main lines beyond the block's own count are dropped rather than written past its data.
    for (std::uint32_t r = 0, i = 0; r < reads; ++r) {
      const bool ok = ReadImageData(line);
      // A failed line reaches the host as zeros if the block still has room; it is kept out of the
      // retained stream.
      if (!ok) std::fill(line.begin(), line.end(), 0);
      if (firstPass && ok && Scan.secondStreamLine) {
        const MutableBytes kept = RetainedLine(buffers.retainedLines++);
        if (!kept.empty()) std::copy_n(line.begin(), kept.size(), kept.begin());
      } else if (i < lines) {
        std::copy_n(line.begin(), planes ? plane : out, buffer.begin() + std::size_t{i++} * out);
      }
      if (!ok) {
        failed = true;
        End_Of_Scan = 1;
        break;
      }
    }
  }
  // This byte is 0 even after a failed line; the failure is told by the return value alone.
  buffer[dataBytes] = 0;
  if (!End_Of_Scan) return true;
  if (delivery) buffers.FreeRetained();
  return FinishTransfer() && !failed;
}

// `finished` means that the device needs no cancel command. A delivery pass only drops its memory,
// and without a running scan there is nothing to do.
bool cScanner::scan_cancel(bool finished) {
  const device::stScanning_Param& p = ESC_G_Scan_Param;
  if (p.PICE_Flag && p.PICE_Pass == 2) {
    buffers.readLine = {};
    buffers.FreeRetained();
    return true;
  }
  if (!channel.scanRunning) return true;
  // Until the table is set again, a header asked for without a scan therefore takes the 4-byte
  // form.
  ESC_CMD.Block_Lines = 0;
  // If the device does not take the cancel, scanRunning and the buffers stay as they are, so a
  // later call can try again.
  if (!finished && !channel.ESC_G_Scan_Cancel()) return false;
  channel.scanRunning = false;
  prepared = 0;
  End_Of_Scan = 1;
  ReleaseLineProcessing(*this);
  return scan_free_memory();
}

bool cScanner::scan_free_memory() {
  buffers.FreeScan();
  return true;
}

}  // namespace film
