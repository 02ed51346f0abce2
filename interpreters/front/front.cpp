// The command filter, the image description and the line supply of the front end.
#include "interpreters/front/front.h"

#include <algorithm>
#include <cstring>

#include "imaging/api/pixels.h"
namespace front {
namespace {

constexpr std::uint8_t kStx = 0x02, kAck = 0x06, kCan = 0x18, kFs = 0x1C;

// Reads the low byte first. The top byte is widened before the shift, because 0x80 and above would
// not fit a signed int.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }

}  // namespace

// The callback type takes a mutable pointer, hence the cast. A missing callback counts as a failed
// transfer, and the USB error code is dropped, leaving the bool as the sole report.
bool CCmdDevice::Write(const std::uint8_t* buffer, std::uint32_t length) const {
  std::int16_t usbError = 0;
  return write_ && write_(const_cast<std::uint8_t*>(buffer), length, userData_, &usbError);
}

bool CCmdDevice::Read(std::uint8_t* buffer, std::uint32_t length) const {
  std::int16_t usbError = 0;
  return read_ && read_(buffer, length, userData_, &usbError);
}

// Describes the image that the host asked for and prepares the parameter block for the device. A
// grey request is turned into a colour one, and its lines are converted back to grey before the
// host sees them. Where the filter must stay out, the description is a default one and the block
// is left as it was.
_IMAGE_INFO GetScanFSWParam(const std::array<std::uint8_t, 64>& b, std::array<std::uint8_t, 64>& rewritten) {
  rewritten = b;
  _IMAGE_INFO d;
  d.sourceType = SourceType(b[26], b[37], b[38]);
  const std::uint8_t colour = b[24], bits = b[25];
  bool toColour = false;
  if (colour == 19) {
    d.components = 3, d.bits = bits, d.enabled = 1;
  } else if ((colour & 0x0F) != 0 || bits < 2) {
    if (bits == 1) d.components = 1, d.bits = 1, d.enabled = 1;
  } else if (colour <= 48) {
    toColour = true;
    d.components = 1, d.bits = bits, d.enabled = 1;
    // Colour 0, 16, 32 and 48 become modes 1 to 4, the rows of the weight table in Color2Gray; 0
    // is left to mean no conversion.
    d.greyMode = colour / 16 + 1;
  }
  d.resolution = U32(&b[0]);
  d.width = U32(&b[16]);
  d.height = U32(&b[20]);
  const auto hostLine = static_cast<std::uint64_t>(imaging::RowBytes(d.width, std::int64_t{d.components} * d.bits));
  const std::uint64_t deviceLine = d.greyMode != 0 ? 3 * hostLine : hostLine;
  // Computed in 64 bits so that the limits below see the true size and not a wrapped one; byte 28
  // is the number of lines in a block.
  const std::uint64_t block = std::max(hostLine, deviceLine) * b[28];
  // Passed through as the host wrote it: a scan without lines or blocks; sizes that its information block could not
  // state; and 12 or 14 bits, which the device sends in two bytes a sample while the host's lines count them packed.
  constexpr std::uint64_t kMost = 0xFFFF'FFFF;
  if (hostLine == 0 || block == 0 || d.height == 0 || block > kMost || deviceLine * d.height > kMost ||
      (d.bits != 1 && d.bits != 8 && d.bits != 16)) {
    return {};
  }
  d.hostLineBytes = static_cast<std::uint32_t>(hostLine);
  d.deviceLineBytes = static_cast<std::uint32_t>(deviceLine);
  d.blockBytes = static_cast<std::uint32_t>(hostLine * b[28]);
  // Changed last, so that the early return above leaves the host's bytes untouched.
  if (toColour) rewritten[24] = 19;
  return d;
}

// Mode 1 mixes the three samples and modes 2 to 4 copy one of them. In mode 1 the samples 100,
// 200, 50 give (600 + 4000 + 300) / 32 = 153. Mode 0 or a mode above 4 has no weights, and nothing
// is written.
void Color2Gray(const std::uint8_t* colour, std::uint8_t* grey, std::uint32_t width, int bits, std::uint32_t mode) {
  static constexpr std::uint32_t kWeights[5][3] = {{0, 0, 0}, {6, 20, 6}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const auto& w = kWeights[mode < 5 ? mode : 0];
  const std::uint32_t sum = w[0] + w[1] + w[2];
  if (sum == 0) return;
  for (std::uint32_t x = 0; x < width; ++x) {
    if (bits == 16) {
      const std::uint8_t* p = colour + 6 * x;
      const std::uint32_t v = (w[0] * (p[0] | p[1] << 8) + w[1] * (p[2] | p[3] << 8) + w[2] * (p[4] | p[5] << 8)) / sum;
      grey[2 * x] = static_cast<std::uint8_t>(v), grey[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
    } else {
      const std::uint8_t* p = colour + 3 * x;
      grey[x] = static_cast<std::uint8_t>((w[0] * p[0] + w[1] * p[1] + w[2] * p[2]) / sum);
    }
  }
}

// Resets the line supply, chooses the dust settings and asks the device for its block sizes. False
// means a failed transfer or sizes that cannot be right.
bool CCmdScan::GetImageHeader() {
  blockLength_ = blockLines_ = lineIndex_ = blocksRead_ = lineCounter_ = 0;
  primed_ = cancel_ = false;
  std::uint8_t noise = 0, dice = 0;
  std::uint32_t t1 = 0, t2 = 0, t3 = 0;
  IC2::GetNoiseRemoveValue(image_, noise);
  IC2::GetThreshold(image_, t1, t2, t3);
  IC2::GetDICEFlag(image_, dice);
  dust_ = {.thresholds = {t1, t2, t3}, .twoPass = noise != 0, .irCleaning = dice != 0};
  const std::uint32_t pixels = image_.width;
  // Images that do not qualify go to the host without dust removal; the remover needs three
  // samples a pixel, which a grey request also has on the device side.
  cleans_ = image_.bits != 1 && (image_.bits == 8 || image_.bits == 16) &&
            (image_.components == 3 || image_.greyMode) && pixels >= 5 && pixels <= 110'000;
  const std::uint8_t command[2] = {kFs, 'G'};
  std::uint8_t reply[14] = {};
  if (!device_.Write(command, 2) || !device_.Read(reply, 14)) return false;
  info_ = {reply[0], reply[1], U32(&reply[2]), U32(&reply[6]), U32(&reply[10])};
  // A refusal by the device still counts as success here, because the host must receive that
  // status; the sizes are then not checked.
  if (info_.status & 0x80) return true;
  // Blocks of less than a line, or of more than the whole image, are a broken device.
  const std::uint64_t line = image_.deviceLineBytes, whole = line * image_.height;
  const auto sane = [&](std::uint32_t bytes) { return bytes >= line && bytes <= whole; };
  // blockBytes matters when there are blocks before the last, so a single-block scan may leave it
  // at any value.
  return sane(info_.lastBytes) && (info_.blocksBeforeLast == 0 || sane(info_.blockBytes));
}

// Fetches one device block with its status byte. Each block but the last is answered at once,
// before its lines are used: ACK normally, CAN after a cancel, whose one-byte reply is taken here
// too.
bool CCmdScan::ReadBlock() {
  const bool last = blocksRead_ == info_.blocksBeforeLast;
  if (blocksRead_ > info_.blocksBeforeLast) return false;
  blockLength_ = last ? info_.lastBytes : info_.blockBytes;
  block_.resize(std::size_t{blockLength_} + 1);
  if (!device_.Read(block_.data(), blockLength_ + 1)) return false;
  status_ = block_[blockLength_];
  ++blocksRead_;
  if (!last) {
    std::uint8_t answer = cancel_ ? kCan : kAck;
    if (!device_.Write(&answer, 1)) return false;
    if (cancel_ && !device_.Read(&answer, 1)) return false;
  }
  // At least 1, because GetImageHeader refused blocks shorter than a line; NextDeviceLine relies
  // on this.
  blockLines_ = blockLength_ / image_.deviceLineBytes;
  lineIndex_ = 0;
  return true;
}

// The pointer leads into the block buffer and holds until the next ReadBlock. After a cancel a new
// block is read even if lines are left, since the CAN goes out in answer to a block.
const std::uint8_t* CCmdScan::NextDeviceLine() {
  if ((lineIndex_ >= blockLines_ || cancel_) && !ReadBlock()) return nullptr;
  return &block_[std::size_t{lineIndex_++} * image_.deviceLineBytes];
}

const std::uint8_t* CCmdScan::GetScanLine() {
  const std::uint32_t bytes = image_.deviceLineBytes;
  if (!cleans_) {
    const std::uint8_t* line = NextDeviceLine();
    lineStatus_ = status_;
    ++lineCounter_;
    return line;
  }
  // The remover hands back the line before the one it is given: read one line ahead, and flush after the last. The
  // line handed back carries the status of the block that it came from, not of the one read ahead.
  work_.resize(bytes);
  const int bits = image_.bits;
  if (!primed_) {
    const std::uint8_t* first = NextDeviceLine();
    if (!first) return nullptr;
    aheadStatus_ = status_;
    std::memcpy(work_.data(), first, bytes);
    if (!remover_.ImageClean(work_, image_.width, bits, dust_, 0, image_.height)) {
      // If the remover refuses the first line, cleaning is switched off and that line goes out as
      // it came, so no line is lost.
      cleans_ = false;
      lineStatus_ = aheadStatus_;
      ++lineCounter_;
      return work_.data();
    }
    primed_ = true;
    ++lineCounter_;
  }
  // Taken before the read below replaces it with the status of the next line's block.
  lineStatus_ = aheadStatus_;
  if (lineCounter_ < image_.height) {
    const std::uint8_t* next = NextDeviceLine();
    if (!next) return nullptr;
    aheadStatus_ = status_;
    std::memcpy(work_.data(), next, bytes);
  }
  // Equal to the height once the lines have run out, which tells the remover to flush; what the
  // buffer holds then is its previous result.
  const std::uint32_t index = std::min(lineCounter_, image_.height);
  if (!remover_.ImageClean(work_, image_.width, bits, dust_, index, image_.height)) return nullptr;
  ++lineCounter_;
  return work_.data();
}

bool CCmdScan::CancelScanning() {
  cancel_ = true;
  return NextDeviceLine() != nullptr;
}

void CCmdHost::CheckCommand(const std::uint8_t* buffer, std::uint32_t length) {
  if (phase_ != 0 || length != 2 || buffer[0] != kFs) return;
  if (buffer[1] == 'W') {
    command_ = kFsW, phase_ = 1;
  } else if (buffer[1] == 'G' && image_.enabled) {
    scan_ = std::make_unique<CCmdScan>(device_, image_);
    command_ = kFsG, phase_ = 1;
  }
}

bool CCmdHost::Write(std::uint8_t* buffer, std::uint32_t length) {
  // Looked at between commands, so data bytes of a running exchange are not mistaken for a new
  // command.
  if (command_ == kNone) CheckCommand(buffer, length);
  if (command_ == kFsG) return FsG(buffer, length, true);
  if (command_ == kFsW) return FsW(buffer, length, true);
  return device_.Write(buffer, length);
}

bool CCmdHost::Read(std::uint8_t* buffer, std::uint32_t length) {
  if (command_ == kFsG) return FsG(buffer, length, false);
  if (command_ == kFsW) return FsW(buffer, length, false);
  return device_.Read(buffer, length);
}

// Steps through one parameter exchange: phase 1 sends the command, 5 reads its answer, 2 takes the
// 64 parameter bytes and 6 reads the final answer. In phases 5, 2 and 6, a call with the wrong
// direction or length returns true, moves no data and leaves the phase as it is.
bool CCmdHost::FsW(std::uint8_t* buffer, std::uint32_t length, bool write) {
  switch (phase_) {
    case 1:
      if (!device_.Write(buffer, length)) {
        End();
        return false;
      }
      phase_ = 5;
      return true;
    case 5:
      if (write || length != 1) return true;
      if (!device_.Read(buffer, 1)) {
        End();
        return false;
      }
      phase_ = 2;
      return true;
    case 2: {
      if (!write || length != 64) return true;
      std::copy_n(buffer, 64, fsw_.begin());
      std::array<std::uint8_t, 64> rewritten{};
      // This description stays in place for the FS G that follows and decides how its lines are
      // handled.
      image_ = GetScanFSWParam(fsw_, rewritten);
      if (!device_.Write(rewritten.data(), 64)) {
        End();
        return false;
      }
      phase_ = 6;
      return true;
    }
    case 6: {
      if (write || length != 1) return true;
      const bool read = device_.Read(buffer, 1);
      End();
      return read;
    }
    default: End(); return device_.Write(buffer, length);
  }
}

// Fills a host block with whole lines and puts the status in its last byte. Lines are drawn one at
// a time because the device's blocks need not begin or end where the host's do.
bool CCmdHost::GetDataBlock(std::uint8_t* buffer, std::uint32_t length) {
  const std::uint32_t lines = (length - 1) / image_.hostLineBytes;
  for (std::uint32_t i = 0; i < lines; ++i) {
    const std::uint8_t* line = scan_->GetScanLine();
    if (!line) return false;
    std::uint8_t* host = buffer + std::size_t{i} * image_.hostLineBytes;
    if (image_.greyMode) {
      Color2Gray(line, host, image_.width, image_.bits, image_.greyMode);
    } else {
      std::memcpy(host, line, image_.hostLineBytes);
    }
  }
  buffer[length - 1] = scan_->BlockStatus();
  return true;
}

// Runs the scan towards the host with block sizes of its own: phase 1 gets the device's header, 7
// hands out the host's version, 8 delivers a block and 9 takes the answer to it. Phase 6 ends a
// cancelled scan.
bool CCmdHost::FsG(std::uint8_t* buffer, std::uint32_t length, bool write) {
  switch (phase_) {
    case 1: {
      if (!scan_->GetImageHeader()) {
        End();
        return false;
      }
      const _FSG_INFOBLOCK& device = scan_->DeviceInfo();
      hostInfo_ = {device.start, device.status};
      const std::uint32_t line = image_.hostLineBytes;
      hostInfo_.blockBytes = image_.blockBytes / line * line;
      const std::uint64_t total = std::uint64_t{line} * image_.height;
      hostInfo_.blocksBeforeLast = static_cast<std::uint32_t>(total / hostInfo_.blockBytes);
      hostInfo_.lastBytes = static_cast<std::uint32_t>(total % hostInfo_.blockBytes);
      // An exact division would leave an empty last block. With blocks of 1000 bytes, 2500 gives
      // two blocks and a last one of 500, while 2000 gives 2 and 0, corrected to one block and a
      // last one of 1000.
      if (hostInfo_.lastBytes == 0) --hostInfo_.blocksBeforeLast, hostInfo_.lastBytes = hostInfo_.blockBytes;
      phase_ = 7;
      return true;
    }
    case 7: {
      if (write || length < 14) return true;
      buffer[0] = hostInfo_.start, buffer[1] = hostInfo_.status;
      const std::uint32_t values[3] = {hostInfo_.blockBytes, hostInfo_.blocksBeforeLast, hostInfo_.lastBytes};
      for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 4; ++i) buffer[2 + 4 * v + i] = static_cast<std::uint8_t>(values[v] >> (8 * i));
      }
      // After a refusal no data follows, so the exchange ends once the host has the status.
      if (hostInfo_.status & 0x80) {
        End();
      } else {
        blocksHanded_ = 0;
        phase_ = 8;
      }
      return true;
    }
    case 8: {
      if (write || (length != hostInfo_.blockBytes + 1 && length != hostInfo_.lastBytes + 1)) return true;
      if (!GetDataBlock(buffer, length)) {
        End();
        return false;
      }
      ++blocksHanded_;
      // True after the last block, which needs no answer: with two blocks before the last, the
      // third ends the scan.
      if (blocksHanded_ > hostInfo_.blocksBeforeLast) {
        End();
      } else {
        phase_ = 9;
      }
      // The callback hears the number of lines of each delivered block. Its false stops the scan
      // while more than the last block is still to come; the phase is already 9, so the host can
      // follow with CAN.
      if (preBufferRead && !preBufferRead(static_cast<std::int32_t>((length - 1) / image_.hostLineBytes)) &&
          blocksHanded_ < hostInfo_.blocksBeforeLast) {
        error = kInterpreterCancelled;
        return false;
      }
      return true;
    }
    case 9:
      if (!write || length != 1) return true;
      if (buffer[0] == kAck) {
        phase_ = 8;
      } else if (buffer[0] == kCan) {
        // The result is ignored, since the cancel may find the last block already read; the host
        // gets its ACK either way.
        scan_->CancelScanning();
        error = 0;
        phase_ = 6;
      } else {
        End();
      }
      return true;
    case 6:
      if (write || length != 1) return true;
      // Made up here, because ReadBlock has already taken the device's own reply to the CAN.
      buffer[0] = kAck;
      End();
      return true;
    default: End(); return true;
  }
}

}  // namespace front
