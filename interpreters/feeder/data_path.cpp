// The scan data path: starting the device, sorting its packets into a page per side, and handing out blocks.
#include <algorithm>
#include <cstring>

#include "interpreters/feeder/scanner.h"

namespace interpreter::feeder {
namespace {

constexpr int kAbortPolls = 500;  // 10 ms apart: an abort gets five seconds to finish

}  // namespace

bool cScanner::AllocatePages() {
  // At least one byte, because the line size is a divisor below.
  const std::uint64_t lineBytes = std::max<std::uint32_t>(bufferLineBytes_, 1);
  // A side that this scan does not use keeps its buffers but holds no line: its capacity was counted in the lines of
  // an earlier scan, and back-side packets from a one-sided scan must not reach it.
  for (auto& buffer : sides_[1].part) buffer.capacity = 0;
  for (int s = 0; s < (duplex_ ? 2 : 1); ++s) {
    auto& part = sides_[s].part;
    const std::uint64_t need = std::uint64_t{pageLines_} * lineBytes;
    std::uint64_t primaryLines = pageLines_, overflowLines = 0;
    // A page too large for one buffer is split at a whole line. If the largest buffer held 5000
    // lines, a page of 8400 would leave 3400 for the second part.
    if (need > kLargestBuffer) {
      primaryLines = kLargestBuffer / lineBytes;
      overflowLines = pageLines_ - primaryLines;
    }
    // Buffers grow and never shrink here, so later scans of the same size or smaller do not
    // allocate again.
    if (part[0].bytes.size() < primaryLines * lineBytes) part[0].bytes.resize(primaryLines * lineBytes);
    if (overflowLines != 0 && part[1].bytes.size() < overflowLines * lineBytes) {
      part[1].bytes.resize(overflowLines * lineBytes);
    }
    for (auto& buffer : part) {
      buffer.capacity =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(pageLines_, buffer.bytes.size() / lineBytes));
    }
    // A second part left from a larger scan must not take lines when the first part holds the
    // whole page.
    if (overflowLines == 0) part[1].capacity = 0;
  }
  // Room for 32 device lines, the same limit that CheckDataBuffer and Read_Remain_Data put on a
  // packet. Change the three together.
  transfer_.resize(std::size_t{deviceLineBytes_} * 32);
  line_.resize(bufferLineBytes_);
  return true;
}

bool cScanner::Init_Scanning(bool isEsc) {
  gInterpreterErrorCode = kInterpreterNoError;
  endOfPage_ = abortGuard_ = false;
  // The scan runs on this copy, so parameters that arrive between blocks cannot change line sizes
  // halfway through a page.
  work_ = cmd_;
  workIsEsc_ = isEsc;
  if (setupNeeded_) {
    // A start before any accepted resolution and area would divide by zero below.
    if (work_.mainRes == 0 || work_.subRes == 0 || work_.width == 0 || work_.height == 0) return false;
    if (!UpdateScannerScanParam()) return false;
    Calculate_Pixel();
    Calculate_Line();
    // A failure with fatal_ set passes on, so that the branch below can send the stop command
    // before returning false.
    if (!Set_Scan_Param() && !fatal_) return false;
  } else {
    Calculate_Line();
  }
  const auto resetPages = [&] {
    for (auto& side : sides_) {
      for (auto& buffer : side.part) buffer.written = buffer.available = buffer.readIndex = 0;
      side.received = 0;
    }
  };
  // The front of a two-sided sheet has been handed out and the back is next. Some of its lines may
  // already lie in the buffers, so they are neither reset nor allocated again, and no start
  // command is sent.
  const bool backPending = duplex_ && side_ == 1;
  if (fatal_ || !backPending) {
    resetPages();
    e292_ = e270_ = false;
    if (!fatal_) fatal_ = false;
    e291_ = e49_ = e54_ = e264_ = false;
    for (auto& side : sides_) {
      side.topMargin = 0;
      // The device is told top + height, so the lines above the area arrive as well. With top 100
      // and height 300 it is sent 400, and ImageBlock throws away the first 100.
      side.topSkip = work_.top;
      side.remaining = requestedLines_;
    }
    img_ = {};
  }
  if (!fatal_ && backPending) {
    setupNeeded_ = false;
    return true;
  }
  if (fatal_ || !AllocatePages()) {
    stop_scan();
    return false;
  }
  if (!start_scan()) return false;
  setupNeeded_ = false;
  return true;
}

bool cScanner::start_scan() {
  // While a continuous scan runs, scanning_ stays set from page to page and the start command is
  // not repeated.
  if (!scanning_) {
    if (!SendSF_Command(40, 4, 2, pageLines_ * deviceLineBytes_, 1)) return false;
    scanning_ = true;
  }
  scanStarted_ = true;
  return true;
}

bool cScanner::stop_scan() {
  if (!SendSF_Command(20, 6, 0, 0, 1)) return false;
  // Must be cleared before CheckScannerReady, which returns at once while scanning_ is set. The
  // wait is needed because SendSF_Command accepts sub-command 6 even when the device is busy.
  scanning_ = false;
  setupNeeded_ = true;
  return CheckScannerReady();
}

// Decides at the end of a side whether the device has to stop. After an image error only the flags
// change. The front of a two-sided sheet keeps the scan alive for its back, and a continuous scan
// goes on until bit 0x80 of the sheet flags is set.
bool cScanner::StopScan() {
  if (fatal_) return stop_scan();
  if (img_.code != 0) {
    scanning_ = false;
    setupNeeded_ = true;
    return true;
  }
  const bool frontOfDuplex = duplex_ && side_ == 0;
  if (!continuous_) return frontOfDuplex || stop_scan();
  if (frontOfDuplex || (img_.sheetFlags & 0x80) == 0) return true;
  return stop_scan();
}

bool cScanner::abort_scan() {
  // One abort per scan: the destructor or a second cancel finds the guard set and returns.
  // Init_Scanning clears it.
  if (abortGuard_) return true;
  abortGuard_ = true;
  if (!SendSF_Command(20, 7, 0, 0, 0) || !ReadDeviceStatus()) return false;
  if (dev_.state0 == dev_.state1 || dev_.code == 289) return true;
  // The lines still pending go through the transfer buffer, as many at a time as it holds.
  const std::size_t room = deviceLineBytes_ == 0 ? 0 : transfer_.size() / deviceLineBytes_;
  for (int poll = 0; poll < kAbortPolls; ++poll) {
    // dev_.state1 is taken as the number of lines still to fetch. With room for 32, 70 pending
    // lines are read as 32, 32 and 6; the data is thrown away.
    for (std::uint32_t pending = dev_.state1; pending > 0;) {
      if (room == 0) return false;
      const auto lines = static_cast<std::uint32_t>(std::min<std::size_t>(pending, room));
      if (!usb_.BulkIn(MutableBytes(transfer_).first(std::size_t{lines} * deviceLineBytes_))) return false;
      pending -= lines;
    }
    if (!ReadDeviceStatus()) return false;
    if (dev_.code == 289) return true;
    Sleep(10);
  }
  return false;
}

// With noAbort the device is left alone and just scanStarted_ falls, after which GetScannerStatus
// takes a new reading instead of the last one.
bool cScanner::scan_cancel(bool noAbort) {
  if (scanStarted_ || side_ == 1) {
    if (!noAbort && !abort_scan()) return false;
    scanStarted_ = false;
  }
  return true;
}

void cScanner::AdvanceSide() {
  if (duplex_) side_ ^= 1;
}

bool cScanner::ReadImageFrScanner(std::uint8_t* buffer, std::uint32_t lines) {
  const std::size_t total = std::size_t{lines} * deviceLineBytes_;
  for (std::size_t done = 0; done < total;) {
    const std::size_t piece = std::min<std::size_t>(total - done, kChunk);
    if (!usb_.BulkIn({buffer + done, piece})) return false;
    done += piece;
  }
  for (std::uint32_t i = 1; i < lines; ++i) {
    std::memmove(buffer + std::size_t{i} * bufferLineBytes_, buffer + std::size_t{i} * deviceLineBytes_,
                 bufferLineBytes_);
  }
  return true;
}

void cScanner::StoreLine(int side, const std::uint8_t* line) {
  SideBuffers& s = sides_[side];
  // Dropped lines are counted too, because CheckDataBuffer compares this number with the lines
  // that the device says it produced.
  ++s.received;
  for (auto& buffer : s.part) {
    if (buffer.written < buffer.capacity) {
      std::memcpy(&buffer.bytes[std::size_t{buffer.written} * bufferLineBytes_], line, bufferLineBytes_);
      ++buffer.written;
      ++buffer.available;
      return;
    }
  }
  // Lines beyond the page are dropped.
}

// Brings in one packet, or the white lines at the foot of a short page. False means that no more
// lines can come for this side or that the transfer failed.
bool cScanner::CheckDataBuffer() {
  SideBuffers& current = sides_[side_];
  if (img_.produced != 0 && img_.produced == current.received) {
    // The device has finished this side: white lines up to the area's foot.
    if (current.received >= requestedLines_) return false;
    // line_ is also the destination that ImageBlock hands down to ReadImageFrBuffer. It already
    // has this size, so assign keeps its storage and the caller's pointer stays valid.
    line_.assign(bufferLineBytes_, 0xFF);
    while (current.received < requestedLines_) StoreLine(side_, line_.data());
    return true;
  }
  if (!ReadImageStatus() || img_.code != 0) return false;
  // A packet larger than the transfer buffer is a broken device.
  if (img_.lines > 32) return false;
  if (!ReadImageFrScanner(transfer_.data(), img_.lines)) return false;
  for (std::uint32_t i = 0; i < img_.lines; ++i) {
    const std::uint8_t* line = &transfer_[std::size_t{i} * bufferLineBytes_];
    // Sides 0 is a packet of front lines and 3 one of back lines. 1 and 2 alternate line by line,
    // starting with the front for 1 and the back for 2: sides 2 with three lines gives back,
    // front, back.
    int side = img_.sides == 3 ? 1 : 0;
    if (img_.sides == 1) side = i % 2;
    if (img_.sides == 2) side = 1 - static_cast<int>(i % 2);
    StoreLine(side, line);
  }
  if (duplex_ && !continuous_) {
    if (img_.sides == 0 || img_.sides == 3) {
      auto& remaining = sides_[img_.sides == 3 ? 1 : 0].remaining;
      remaining -= std::min<std::uint32_t>(remaining, img_.lines);
    }
    // Both sides have the lines they need, yet the page is longer than that. What the device still
    // sends must be read, or it would be taken for the reply to the next command.
    if (sides_[0].remaining == 0 && sides_[1].remaining == 0 && sides_[0].received < pageLines_ &&
        sides_[1].received < pageLines_) {
      return Read_Remain_Data();
    }
  }
  return true;
}

// Reads the rest of the page and drops it; just the counts go on. They refer to the sides' own
// counters, so CheckDataBuffer later sees the side as finished and can fill it with white.
bool cScanner::Read_Remain_Data() {
  const auto drainPacket = [&](std::uint32_t& front, std::uint32_t& back) {
    if (!ReadImageStatus() || img_.code != 0 || img_.lines > 32) return false;
    if (!ReadImageFrScanner(transfer_.data(), img_.lines)) return false;
    // With an odd count the side that starts has one line more: 5 lines are 3 and 2.
    const std::uint32_t first = (img_.lines + 1) / 2, second = img_.lines / 2;
    switch (img_.sides) {
      case 0: front += img_.lines; break;
      case 1: front += first, back += second; break;
      case 2: back += first, front += second; break;
      default: back += img_.lines; break;
    }
    return true;
  };
  std::uint32_t& front = sides_[0].received;
  std::uint32_t& back = sides_[1].received;
  if (!duplex_) {
    std::uint32_t ignored = 0;
    while (img_.produced != 0 && front < img_.produced) {
      if (!drainPacket(front, ignored)) return false;
    }
    return true;
  }
  // A zero in produced means the total is not known yet, so reading goes on until it is known and
  // both sides have reached it.
  while (img_.produced == 0 || front < img_.produced || back < img_.produced) {
    if (!drainPacket(front, back)) return false;
  }
  return true;
}

bool cScanner::ReadImageFrBuffer(std::uint8_t* destination) {
  SideBuffers& s = sides_[side_];
  for (;;) {
    PageBuffer& primary = s.part[0];
    // The first part is used until it is both full and emptied, and only then the second.
    // StoreLine fills them in the same order, which keeps the lines in sequence.
    PageBuffer& chosen = (primary.available > 0 || primary.written < primary.capacity) ? primary : s.part[1];
    if (chosen.available > 0) {
      std::memcpy(destination, &chosen.bytes[std::size_t{chosen.readIndex} * bufferLineBytes_], bufferLineBytes_);
      ++chosen.readIndex;
      --chosen.available;
      break;
    }
    if (&chosen == &s.part[1] && chosen.capacity == 0) return false;
    // The loop comes round again because a packet may hold lines of the other side alone.
    if (!CheckDataBuffer()) return false;
  }
  // One-sided scans count down the lines handed out here, whereas two-sided ones count in
  // CheckDataBuffer. At zero the unread rest of the page is drained.
  if (!duplex_ && !continuous_ && s.remaining > 0 && --s.remaining == 0 && s.received < pageLines_) {
    return Read_Remain_Data();
  }
  return true;
}

bool cScanner::EscGHeader(MutableBytes buffer) {
  if (buffer.size() < 6) return false;
  if (AnyError()) {
    buffer[0] = kStx, buffer[1] = 0x90, buffer[2] = buffer[3] = 0;
    if (!oneLine_) buffer[4] = buffer[5] = 0;
    return true;
  }
  std::uint8_t status = 0;
  if (!GetScannerStatus(status)) return false;
  // The last block may be shorter than the others. Its size must be fixed here, because under ESC
  // ImageBlock relies on blockLines_ from this header.
  const bool last = blocksLeft_ <= 1;
  if (blocksLeft_ > 0) --blocksLeft_;
  blockLines_ = oneLine_ ? 1 : last ? lastLines_ : linesPerBlock_;
  if (last) {
    endOfPage_ = true;
    status |= 0x20;
  }
  buffer[0] = kStx;
  buffer[2] = static_cast<std::uint8_t>(hostLineBytes_ * (oneLine_ ? 1 : 1));
  buffer[3] = static_cast<std::uint8_t>(hostLineBytes_ >> 8);
  if (!oneLine_) {
    if (work_.colour == 16 || work_.colour == 19) status |= 0x08;
    if (work_.colour == 32) status |= 0x04;
    if (work_.colour == 48) status |= 0x0C;
    buffer[4] = static_cast<std::uint8_t>(blockLines_);
    buffer[5] = 0;
  }
  buffer[1] = status;
  return true;
}

bool cScanner::FsGInfo(MutableBytes buffer) {
  if (buffer.size() < 14) return false;
  // When fatal_ is set the device is not asked, and this start value gives the status 0x92.
  std::uint8_t status = 0x02;
  if (!fatal_ && !GetScannerStatus(status)) return false;
  std::ranges::fill(buffer.first(14), 0);
  buffer[0] = kStx;
  if (errorStatus_ || fatal_) {
    buffer[1] = status | 0x90;
    return true;
  }
  buffer[1] = status;
  // The host gets the size of a full block, the number of full blocks and the size of the last
  // one. With 3 blocks of 100, 100 and 40 lines, that is 100 lines, 2 and 40 lines, each line
  // count times the line bytes. blocks_ must be at least 1.
  platform::ByteWriter(buffer.subspan(2), std::endian::little)
      .U32(linesPerBlock_ * hostLineBytes_)
      .U32(blocks_ - 1)
      .U32(lastLines_ * hostLineBytes_);
  return true;
}

bool cScanner::ImageBlock(MutableBytes buffer, bool fs) {
  // FS has no header before each block, so the blocks are counted here; for ESC this was done in
  // EscGHeader.
  if (fs) {
    const bool last = blocksLeft_ <= 1;
    if (blocksLeft_ > 0) --blocksLeft_;
    blockLines_ = oneLine_ ? 1 : last ? lastLines_ : linesPerBlock_;
    if (last) endOfPage_ = true;
  }
  const std::size_t bytes = std::size_t{blockLines_} * hostLineBytes_;
  // A call out of step must not reach beyond the host's buffer.
  if (buffer.size() < bytes + (fs ? 1 : 0)) return false;
  if (gInterpreterErrorCode == kInterpreterCancelled) return true;
  if (fs && AnyError()) {
    std::fill_n(buffer.begin(), bytes, 0);
    buffer[bytes] = e291_ ? 0x10 : 0x80;
    return true;
  }
  bool pageOk = true;
  // Filled first, so that lines which never arrive, the top margin and the padding all show this
  // value.
  std::fill_n(buffer.begin(), bytes, fill_);
  SideBuffers& s = sides_[side_];
  while (pageOk && s.topSkip > 0) {
    if (!ReadImageFrBuffer(line_.data())) {
      endOfPage_ = true;
      pageOk = false;
    } else {
      --s.topSkip;
    }
  }
  for (std::uint32_t i = 0; pageOk && i < blockLines_; ++i) {
    if (!ReadImageFrBuffer(line_.data())) {
      endOfPage_ = true;
      pageOk = false;
      break;
    }
    std::uint8_t* host = &buffer[std::size_t{i} * hostLineBytes_];
    if (s.topMargin > 0) {
      --s.topMargin;
    } else if (img_.produced == 0 || s.Taken() <= img_.produced) {
      std::memcpy(host, line_.data(), std::min(hostLineBytes_, bufferLineBytes_));
    }
  }
  // FS appends one status byte to the pixels, which is why its buffer needs a byte more.
  if (fs) buffer[bytes] = img_.code == 0 ? 0 : img_.code == 291 ? 0x10 : 0x80;
  bool hostStop = false;
  // The host's callback can stop the scan between blocks. The cancelled code then makes later
  // blocks return at once, until Init_Scanning clears it.
  if (g_lpPreBufferRead && !g_lpPreBufferRead(static_cast<std::int32_t>(blockLines_))) {
    gInterpreterErrorCode = kInterpreterCancelled;
    abort_scan();
    endOfPage_ = true;
    hostStop = true;
  }
  if (endOfPage_) return EndOfPage(pageOk, hostStop);
  return !hostStop;
}

bool cScanner::EndOfPage(bool pageOk, bool hostStop) {
  bool result = true;
  if (AnyPageError()) {
    scan_cancel(false);
  } else if (e292_) {
    scan_cancel(false);
    Sleep(3500);
    // Drops scanStarted_ even if the abort above failed and left it set.
    scan_cancel(true);
  } else if (!fatal_) {
    if (pageOk || hostStop) {
      scan_cancel(true);
      if (hostStop) result = false;
    } else {
      // The page ended early. Without an image error the device has finished by itself and needs
      // no abort.
      scan_cancel(img_.code == 0);
      result = false;
    }
  }
  if (!StopScan()) return false;
  if (AnyPageError() && !CheckScannerReady()) return false;
  // An error returns before the side changes, so side_ moves on only after a page that ended
  // without one. Init_Scanning uses it to tell whether a back side is waiting.
  if (e291_ || e49_ || e54_ || e292_ || fatal_ || e270_ || e264_) return true;
  AdvanceSide();
  return result;
}

}  // namespace interpreter::feeder
