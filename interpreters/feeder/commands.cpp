// The host side: the phase machine and every command of the protocol that this scanner answers.
#include <algorithm>
#include <cstring>

#include "interpreters/feeder/scanner.h"

namespace interpreter::feeder {
namespace {

using platform::ByteReader;
using platform::ByteWriter;
constexpr std::endian kLittle = std::endian::little;

// kLone is stored as the prefix of a command that comes without ESC or FS. It keeps such a command
// apart from the ESC and FS tests in the phase steps; the form feed is the one lone byte that
// NewCommand accepts.
constexpr std::uint8_t kFormFeed = 0x0C, kLone = 0x1F;

// The counter addresses of the selectors; -1 where there is none.
int CounterAddress(std::uint16_t selector) {
  // These are byte addresses of four-byte counters, so a quarter of the address is the index into
  // counters_: selector 7 gives address 12 and counters_[3]. Keep the entries multiples of four,
  // or the 0xE2 reply would read the wrong counter.
  static constexpr int kAddress[13] = {0, 4, 8, -1, -1, -1, -1, 12, 16, 20, 24, 28, 36};
  return selector < 13 ? kAddress[selector] : -1;
}

}  // namespace

// Every command that the scanner answers. One with a parameter block acknowledges the block; one with a reply sends it
// behind a header of `headerBytes`, or as `directBytes` without one; the phase machine steps the others itself.
const cScanner::Command* cScanner::Find(std::uint8_t prefix, std::uint8_t letter) {
  using S = cScanner;
  // The numbers after the letter are the parameter bytes, the reply bytes behind a header and the
  // reply bytes without one. An entry with neither parameters nor a reply function needs its own
  // branch in NewCommand, as 'G' and 0xD2 have. The 257 bytes of 'z' are a selector and a table of
  // 256 entries.
  static constexpr Command kCommands[] = {
      {kEsc, 'A', 8},
      {kEsc, 'R', 4},
      {kEsc, 'z', 257},
      {kEsc, 0xE1, 6},
      {kEsc, 'C', 1},
      {kEsc, 'D', 1},
      {kEsc, 'N', 1},
      {kEsc, 'Z', 1},
      {kEsc, 'd', 1},
      {kEsc, 'e', 1},
      {kEsc, 'g', 1},
      {kEsc, 't', 1},
      {kEsc, 0xCC, 1},
      {kFs, 'W', 64},
      {kEsc, '@'},
      {kEsc, 'w'},
      {kEsc, 0xE2},
      {kEsc, 'G'},
      {kFs, 'G'},
      {kEsc, 0xD2},
      {kEsc, '!', 0, 1, 0, &S::PushButtonReply},
      {kEsc, '?', 0, 28, 0, &S::IdentityReply},
      {kEsc, 'f', 0, 42, 0, &S::ExtendedStatus, true},
      {kEsc, 'I', 0, 22, 0, &S::CapabilityReply},
      {kEsc, 'i', 0, 38, 0, &S::SensorReply},
      {kEsc, 'S', 0, 45, 0, &S::ParameterStatus},
      {kEsc, 0xDD, 0, 20, 0, &S::RegionReply},
      {kEsc, 'F', 0, 0, 4, &S::StatusReply},
      {kFs, 'F', 0, 0, 16, &S::FsExtendedStatus},
      {kFs, 'I', 0, 0, 80, &S::FsCapabilityReply},
      {kFs, 'S', 0, 0, 40, &S::FsParameterStatus},
  };
  const auto* found = std::ranges::find_if(
      kCommands, [&](const Command& command) { return command.prefix == prefix && command.letter == letter; });
  return found == std::end(kCommands) ? nullptr : found;
}

cScanner::cScanner(CUSBDriver& usb) : usb_(usb) {}

// A running scan is aborted first, so that its pending lines are drained before the closing
// command goes out. Both results are dropped, since a destructor cannot report them.
cScanner::~cScanner() {
  if (scanning_) abort_scan();
  SetTwainClose();
}

// Runs at the first call and again for ESC '@'. It puts the scan state back to its start and
// leaves the parameters in cmd_ as they were.
bool cScanner::init_scanner() {
  errorStatus_ = false;
  if (!CheckScannerReady() || !Upload_ESC_Param()) return false;
  scanning_ = scanStarted_ = duplex_ = continuous_ = false;
  side_ = 0;
  // Makes the next Init_Scanning send the parameters to the device again and work out the pixel
  // sizes anew.
  setupNeeded_ = true;
  // Entry i holds i, so a gamma table that the host never loads maps each value to itself.
  for (auto& table : userGamma_) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  }
  return identityBuilt_ || BuildIdentityText();
}

bool cScanner::FirstCall() {
  if (!init_scanner()) return false;
  if (!usb_.HostIsDriver()) {
    if (!SetMacDefaultString()) return false;
  } else if (!Get_First_Plug_In_Time_Stamp() || !SetTwainOpen()) {
    return false;
  }
  // The identity text is built a second time here: init_scanner made it before
  // GetScannerCapability had read firmware_, and its version digits come from that number.
  return GetScannerCapability() && GetScaling() && GetSkewing() && BuildIdentityText();
}

// Lays out 28 characters padded with spaces: the name at 0, six bytes of the NVRAM at 8 and the
// version at 24. The capability and status replies pick their parts by these positions, so moving
// one changes them too.
bool cScanner::BuildIdentityText() {
  if (!nvramRead_ && !ReadNVRAM()) return false;
  std::memset(identity_.data(), ' ', identity_.size());
  std::memcpy(identity_.data(), "OLVEX", 5);
  std::memcpy(&identity_[8], &nvram_[160], 6);
  // Only the last three digits count: 1234 becomes 234 and is written as "2.34".
  const std::uint32_t v = firmware_ % 1000;
  identity_[24] = static_cast<std::uint8_t>('0' + v / 100);
  identity_[25] = '.';
  identity_[26] = static_cast<std::uint8_t>('0' + v / 10 % 10);
  identity_[27] = static_cast<std::uint8_t>('0' + v % 10);
  identityBuilt_ = true;
  return true;
}

// Writes STX, the status and the length of the reply that follows, low byte first: for ESC 'I' the
// length 22 goes out as 0x16, 0x00.
bool cScanner::Header(MutableBytes buffer, std::uint16_t length) {
  std::uint8_t status = 0;
  if (buffer.size() < 4 || !GetScannerStatus(status)) return false;
  ByteWriter(buffer, kLittle).U8(kStx).U8(status).U16(length);
  return true;
}

// The same buffer carries the host's bytes in and the answer out, and phase_ says which is due.
// Phase 0 waits for a command, 1 to 3 take a parameter block or give a reply, 4 acknowledges the
// command and 5 closes it. One call makes one step, so the host must keep the order.
bool cScanner::ProcessCommand(MutableBytes buffer) {
  // The flag falls before the start-up queries run, so they are tried once, whether or not they
  // succeed.
  if (first_) {
    first_ = false;
    if (!FirstCall()) return false;
  }
  if (buffer.empty()) return false;
  // After an image block the phase is 0 while letter_ is still 'G'. A lone ACK then asks for the
  // next block without a new command, and Acknowledge chooses the phase to go on with.
  if (phase_ == 0 && buffer.size() == 1 && buffer[0] == kAck && letter_ == 'G') {
    phase_ = 4;
    return Acknowledge(buffer);
  }
  // A lone CAN at the same point aborts the scan. Phase 5 makes the next call answer with ACK, and
  // setupNeeded_ has the next scan send its parameters afresh.
  if (phase_ == 0 && buffer.size() == 1 && buffer[0] == kCan && letter_ == 'G') {
    if (!scan_cancel(false)) return false;
    scanning_ = false;
    setupNeeded_ = true;
    phase_ = 5;
    return true;
  }
  if (phase_ == 0) return NewCommand(buffer);
  if (phase_ <= 3) return ReplyStep(buffer);
  if (phase_ == 4 || phase_ == 5) return Acknowledge(buffer);
  if (letter_ == 'G') phase_ = 5;
  return true;
}

// A prefix counts only with a letter behind it. A single ESC byte is therefore taken as a lone
// command and refused.
bool cScanner::NewCommand(MutableBytes buffer) {
  if ((buffer[0] == kEsc || buffer[0] == kFs) && buffer.size() >= 2) {
    prefix_ = buffer[0];
    letter_ = buffer[1];
  } else {
    prefix_ = kLone;
    letter_ = buffer[0];
  }
  if (prefix_ == kLone) {
    if (letter_ != kFormFeed) return false;
    phase_ = 4;
    return true;
  }
  const Command* command = Find(prefix_, letter_);
  if (!command) return false;
  // A command with parameters takes four more calls. For ESC 'R', phase 4 gives ACK, phase 1 takes
  // the four bytes, phase 5 gives the ACK or NAK kept in reply_, and phase 0 waits again.
  if (command->parameterBytes > 0) {
    phase_ = 4;
    return true;
  }
  switch (letter_) {
    case '@': phase_ = 4; return CheckScannerReady() && init_scanner();
    case 'w':
    case 0xE2: phase_ = 4; return true;
    case 'G':
      // A failed start leaves the phase at 0, so the host's next bytes are read as a new command.
      if (!Init_Scanning(prefix_ == kEsc)) return false;
      phase_ = 1;
      return true;
    case 0xD2:
      d2State_ = 1;
      phase_ = 1;
      return true;
    default: phase_ = 1; return true;  // a reply
  }
}

bool cScanner::Acknowledge(MutableBytes buffer) {
  const bool esc = prefix_ == kEsc;
  if (prefix_ == kLone || (esc && (letter_ == '@' || letter_ == 'w'))) {
    buffer[0] = kAck;
    phase_ = 0;
    return true;
  }
  if (letter_ == 'G') {
    if (phase_ == 5) {
      buffer[0] = kAck;
      phase_ = 0;
    } else {
      // Under ESC each block has its own header, so the next step is phase 1. Under FS the
      // information is sent once for the page, so the next step is the block itself in phase 2.
      phase_ = esc ? 1 : 2;
    }
    return true;
  }
  if (esc && letter_ == 0xD2) {
    // d2State_ runs 1, 0, 2, which makes three rounds of header and block. The headers carry 0x04,
    // then 0x08, then 0x2C, and after the round of state 2 ReplyStep returns to phase 0.
    d2State_ = d2State_ == 1 ? 0 : 2;
    phase_ = 1;
    return true;
  }
  if (phase_ == 4) {
    buffer[0] = kAck;
    phase_ = 1;
  } else {
    buffer[0] = reply_;
    phase_ = 0;
  }
  return true;
}

bool cScanner::ReplyStep(MutableBytes buffer) {
  const bool esc = prefix_ == kEsc;
  const std::size_t n = buffer.size();
  // A call out of step must not reach beyond the host's buffer.
  const auto need = [&](std::size_t size) { return n >= size; };
  const Command* command = Find(prefix_, letter_);
  if (!command) return false;
  // The whole block must be in the buffer at once. A short one fails without a change of phase, so
  // the block can be offered again.
  if (const std::size_t length = command->parameterBytes; length > 0 && phase_ == 1) {
    if (!need(length)) return false;
    if (esc && letter_ == 0xE1) {
      ByteReader in(buffer, kLittle);
      const std::uint16_t selector = in.U16();
      const ByteSpan value = in.Take(4);
      // Selector 0xFFFF writes the same four bytes to the twelve addresses 0 to 44. A selector
      // that has no address writes nothing and is still acknowledged.
      if (selector == 0xFFFF) {
        for (std::uint16_t address = 0; address <= 44; address += 4) {
          if (!WriteNVRAM(value, address)) return false;
        }
      } else if (const int address = CounterAddress(selector); address >= 0) {
        if (!WriteNVRAM(value, static_cast<std::uint16_t>(address))) return false;
      }
      reply_ = kAck;
    } else {
      reply_ = Parameter(letter_, buffer.first(length), !esc);
    }
    phase_ = 5;
    return true;
  }
  if (letter_ == 'G') {
    if (phase_ == 1) {
      if (!(esc ? EscGHeader(buffer) : FsGInfo(buffer))) return false;
      // An ESC header that reports an error has no block behind it, so the command ends here. FS
      // goes on to phase 2 regardless, where ImageBlock sends a zeroed block with an error byte at
      // its end.
      phase_ = esc && (errorStatus_ || fatal_) ? 0 : 2;
      return true;
    }
    phase_ = 0;
    return ImageBlock(buffer, !esc);
  }
  if (esc && letter_ == 0xE2) {
    if (phase_ == 1) {
      if (!need(2)) return false;
      counterSelector_ = ByteReader(buffer, kLittle).U16();
      phase_ = 2;
      return true;
    }
    // The NVRAM is read again for each query, because WriteNVRAM does not touch the counters held
    // in memory.
    if (!need(4) || !ReadNVRAM()) return false;
    const int address = CounterAddress(counterSelector_);
    ByteWriter(buffer, kLittle).U32(address >= 0 ? counters_[static_cast<std::size_t>(address / 4)] : 0);
    phase_ = 0;
    return true;
  }
  if (esc && letter_ == 0xD2) {
    if (phase_ == 1) {
      std::uint8_t status = 0;
      if (!need(4) || !GetScannerStatus(status)) return false;
      // Bits 0x04 and 0x08 are cleared first, so that the status carries nothing but the marks of
      // the current round.
      status &= static_cast<std::uint8_t>(~0x0C);
      status |= d2State_ == 1 ? 0x04 : d2State_ == 0 ? 0x08 : 0x2C;
      ByteWriter(buffer, kLittle).U8(kStx).U8(status).U16(256);
      phase_ = 2;
      return true;
    }
    if (!need(256)) return false;
    phase_ = d2State_ == 2 ? 0 : 4;
    return true;
  }

  // The one- and two-step replies.
  if (!command->reply) return false;
  // A reply with a header takes two calls, header in phase 1 and body in phase 2. A direct reply
  // skips this and is finished in phase 1.
  if (command->headerBytes != 0 && phase_ == 1) {
    if (command->checksReady && !CheckScannerReady()) return false;
    if (!Header(buffer, command->headerBytes)) return false;
    phase_ = 2;
    return true;
  }
  phase_ = 0;
  const std::size_t size = command->headerBytes != 0 ? command->headerBytes : command->directBytes;
  if (!need(size)) return false;
  // The reply function gets exactly the size from the table, which is why the functions index and
  // fill `out` without checks of their own. A longer reply needs a larger number in the table.
  return (this->*command->reply)(buffer.first(size));
}

bool cScanner::PushButtonReply(MutableBytes out) { return GetPushButtonStatus(out[0]); }

bool cScanner::IdentityReply(MutableBytes out) {
  std::ranges::copy(identity_, out.begin());
  return true;
}

bool cScanner::RegionReply(MutableBytes out) {
  std::ranges::copy(ESC_0xDD(), out.begin());
  return true;
}

bool cScanner::StatusReply(MutableBytes out) {
  std::uint8_t status = 0;
  if (!GetScannerStatus(status)) return false;
  ByteWriter(out).U8(kStx).U8(status).U16(0);
  return true;
}

// The resolutions offered, and the optical one.
bool cScanner::SensorReply(MutableBytes out) {
  static constexpr std::uint16_t kList[] = {100, 200, 300, 400, 600, 0};
  ByteWriter reply(out, kLittle);
  // The sizes must add up to the table's 38: 2 + 1 + 11 bytes here, then two copies of six 16-bit
  // values, which make 24. The zero ends each list.
  reply.U16(600).U8(0xAA).Fill(11);
  for (int copy = 0; copy < 2; ++copy) {
    for (const std::uint16_t dpi : kList) reply.U16(dpi);
  }
  return true;
}

bool cScanner::CapabilityReply(MutableBytes out) {
  static constexpr std::uint16_t kList[] = {100, 200, 300, 400, 600};
  ByteWriter reply(out, kLittle);
  // Adds up to the table's 22 bytes: 2 for the text, five times 3 for the resolutions and 5 for
  // the area.
  reply.Text("D2");
  for (const std::uint16_t dpi : kList) reply.U8('R').U16(dpi);
  reply.U8('A').U16(5100).U16(8400);
  return true;
}

bool cScanner::FsCapabilityReply(MutableBytes out) {
  ByteWriter reply(out, kLittle);
  reply.Text("D2").Fill(2);
  for (const std::uint32_t value : {600u, 100u, 600u, 5100u, 5100u, 8400u, 5100u, 8400u}) reply.U32(value);
  // Bit 0x08 is added when the fourth or fifth character copied from the NVRAM into the identity
  // is an '8', so BuildIdentityText must have run before.
  reply.Fill(8).U8(0x51).U8(0x15 | (identity_[11] == '8' || identity_[12] == '8' ? 0x08 : 0));
  reply.Put(std::span(identity_).subspan(8)).U8(16).U8(8).Fill(12);
  return true;
}

std::uint8_t cScanner::SetResolution(std::uint32_t main, std::uint32_t sub, bool fs) {
  const auto offered = [](std::uint32_t dpi) {
    return dpi == 100 || dpi == 200 || dpi == 300 || dpi == 400 || dpi == 600;
  };
  if (!offered(main) || !offered(sub)) return kNak;
  cmd_.mainRes = main, cmd_.subRes = sub;
  calculate_max_scan_area(fs);
  return kAck;
}

// Refuses with NAK and changes nothing unless the whole rectangle fits the page. `step` must not
// be zero, as the width is divided by it; the callers pass 8 or 1.
std::uint8_t cScanner::SetArea(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t step) {
  // pageWidth_ - step wraps when the page is narrower than a step, but the test that follows
  // refuses that case. The sums are taken in 64 bits because FS 'W' brings 32-bit values, which
  // could wrap and seem to fit.
  const bool good = w != 0 && w % step == 0 && x <= pageWidth_ - step && pageWidth_ >= step && w <= maxWidth_ &&
                    std::uint64_t{x} + w <= pageWidth_ && h >= 1 && pageHeight_ >= 1 && y <= pageHeight_ - 1 &&
                    h <= maxHeight_ && std::uint64_t{y} + h <= pageHeight_ && w <= 5104;
  if (!good) return kNak;
  cmd_.left = x, cmd_.top = y, cmd_.width = w, cmd_.height = h;
  whole_subscan_num = h;
  return kAck;
}

// Stores one parameter in cmd_ and returns the ACK or NAK for the host. A running scan works from
// its own copy, so a change takes effect when Init_Scanning next runs.
std::uint8_t cScanner::Parameter(std::uint8_t letter, ByteSpan b, bool fs) {
  switch (letter) {
    case 'A': {
      ByteReader in(b, kLittle);
      const std::uint16_t x = in.U16(), y = in.U16(), w = in.U16(), h = in.U16();
      return SetArea(x, y, w, h, 8);
    }
    case 'C':
      if (b[0] != 0 && b[0] != 16 && b[0] != 32 && b[0] != 48 && b[0] != 19) return kNak;
      cmd_.colour = b[0];
      return kAck;
    case 'D':
      // One bit per pixel needs a colour whose low four bits are zero: 16 is 0x10 and passes, 19
      // is 0x13 and does not.
      if (b[0] != 8 && !(b[0] == 1 && (cmd_.colour & 0x0F) == 0)) return kNak;
      cmd_.bits = b[0];
      return kAck;
    case 'N': cmd_.escN = b[0] == 1; return kAck;
    case 'R': {
      ByteReader in(b, kLittle);
      const std::uint16_t main = in.U16(), sub = in.U16();
      return SetResolution(main, sub, false);
    }
    case 'Z':
      if (b[0] != 3 && b[0] != 4) return kNak;
      cmd_.gamma = b[0];
      return kAck;
    case 'd': cmd_.blockLines = b[0]; return kAck;
    case 'e':
      cmd_.extra40 = 0;
      if (b[0] == 1 || b[0] == 2) {
        cmd_.option = b[0];
        return kAck;
      }
      if (b[0] == 3 || b[0] == 4 || b[0] == 6) cmd_.option = 0;
      return kNak;
    case 'g':
      if (b[0] > 1) return kNak;
      cmd_.escG = b[0];
      return kAck;
    case 't': cmd_.threshold = b[0]; return kAck;
    case 0xCC: cmd_.escCC = b[0]; return kAck;
    case 'z': {
      // Setting bit 0x20 turns a capital into its small letter, so 'R' and 'r' both choose table
      // 0. 'm' loads the same curve into all three tables.
      const char selector = static_cast<char>(b[0] | 0x20);
      const int first = selector == 'r' ? 0 : selector == 'g' ? 1 : selector == 'b' ? 2 : selector == 'm' ? 0 : -1;
      if (first < 0) return kNak;
      const int last = selector == 'm' ? 2 : first;
      for (int t = first; t <= last; ++t) std::copy(b.begin() + 1, b.begin() + 257, userGamma_[t].begin());
      return kAck;
    }
    case 'W': {
      if (!fs) return kNak;
      std::uint8_t one[1];
      const auto single = [&](std::uint8_t letter2, std::uint8_t value) {
        one[0] = value;
        return Parameter(letter2, ByteSpan(one, 1), false);
      };
      // The order matters: 'D' is checked against the colour that 'C' has just stored, and the
      // area below depends on the bit depth. A refusal part of the way keeps the values stored
      // before it.
      if (single('e', b[26]) != kAck || single('C', b[24]) != kAck || single('D', b[25]) != kAck) return kNak;
      ByteReader in(b, kLittle);
      const std::uint32_t main = in.U32(), sub = in.U32();
      if (main > 0xFFFF || sub > 0xFFFF || SetResolution(main, sub, true) != kAck) return kNak;
      const std::uint32_t x = in.U32(), y = in.U32(), w = in.U32(), h = in.U32();
      // At one bit per pixel the width must be a multiple of 8, so that a line fills whole bytes.
      if (SetArea(x, y, w, h, cmd_.bits == 1 ? 8 : 1) != kAck) return kNak;
      if (single('g', b[27]) != kAck || single('d', b[28]) != kAck || single('Z', b[29]) != kAck ||
          single('t', b[33]) != kAck || single('N', b[37]) != kAck) {
        return kNak;
      }
      // These come last because the 'e' step above clears extra40.
      cmd_.extra39 = b[39], cmd_.extra40 = b[40];
      return kAck;
    }
    default: return kNak;
  }
}

bool cScanner::ExtendedStatus(MutableBytes out) {
  std::ranges::fill(out, 0);
  // Must start at zero: during a scan with an image error ReadScannerSensorStatus returns true
  // without writing its result.
  std::uint8_t status = 0, sensors = 0;
  if (!ReadScannerStatus(status)) return false;
  errorStatus_ = (status & 0x80) != 0;
  out[0] = 0x51 | (fatal_ || errorStatus_ ? 0x80 : 0);
  out[1] = 0x80;
  if (cmd_.option == 1 || cmd_.option == 2) {
    if (!ReadScannerSensorStatus(sensors)) return false;
    out[1] = 0xC0;
    if (sensors & 0x01) out[1] = 0xE2;
    if (sensors & 0x04) out[1] |= 0x24;
    if (side_ == 0 && (sensors & 0x02) == 0) out[1] |= 0x28;
    // Bit 0x20 in the second byte stands for any of the sensor conditions above and raises the
    // error bit of the first. With sensor bit 0x04 alone on the back side, the bytes are 0xE4 and
    // 0xD1.
    if (out[1] & 0x20) out[0] |= 0x80;
    ByteWriter(out.subspan(2), kLittle).U16(5100).U16(8400);
  }
  std::copy(&identity_[8], &identity_[16], &out[26]);
  return true;
}

bool cScanner::FsExtendedStatus(MutableBytes out) {
  std::ranges::fill(out, 0);
  // This error is reported once and then forgotten, without asking the device.
  if (e292_) {
    out[0] = 0x81, out[1] = 0xC0, out[10] = 0xE2;
    e292_ = false;
    return true;
  }
  if (!CheckScannerReady()) return false;
  std::uint8_t status = 0, sensors = 0;
  if (!GetScannerStatus(status) || !ReadScannerStatus(status)) return false;
  out[0] = 0x01;
  errorStatus_ = false;
  if (fatal_) out[0] |= 0x80;
  out[1] = out[10] = 0x80;
  if (fatal_) return true;
  if (!ReadScannerSensorStatus(sensors)) return false;
  if (cmd_.option != 1 && cmd_.option != 2) return true;
  out[1] |= 0x40, out[10] |= 0x40;
  // The first condition that holds is the one reported, so the order of the branches is their
  // priority.
  if (sensors & 0x10) {
    out[10] |= 0x62;
  } else if (sensors & 0x01) {
    out[1] |= 0x62;
  } else if (e270_) {
    out[10] |= 0x70;
  } else if (e54_ || (sensors & 0x04)) {
    out[1] |= 0x64;
  } else if ((sensors & 0x02) == 0) {
    out[1] |= 0x68;
  }
  // The masks pick the bits that the branches add to the base value 0xC0: 0x62, 0x64 and 0x68 meet
  // 0x0E, and 0x62 and 0x70 meet 0x12. A new code must meet its mask, or the error bit stays off.
  if ((out[1] & 0x0E) || (out[10] & 0x12)) out[0] |= 0x80;
  return true;
}

bool cScanner::ParameterStatus(MutableBytes out) {
  if (!Upload_ESC_Param()) return false;
  // The values come from the device's copy of the parameters, not from cmd_. The resolutions and
  // the area are 32-bit fields there, and this reply takes the low two bytes of each.
  const auto& m = mirror_;
  const std::uint8_t bytes[45] = {'C',   m[24], 'R',   m[0],  m[1],  m[4],  m[5],  'A',   m[8],  m[9],  m[12], m[13],
                                  m[16], m[17], m[20], m[21], 'D',   m[25], 'B',   m[32], 'L',   m[30], 'Z',   m[29],
                                  'H',   m[39], m[40], 'M',   m[31], 'Q',   m[35], 'g',   m[27], 'K',   m[36], 's',
                                  m[34], 't',   m[33], 'd',   m[28], 'e',   m[26], 'N',   m[37]};
  std::copy(std::begin(bytes), std::end(bytes), out.begin());
  return true;
}

bool cScanner::FsParameterStatus(MutableBytes out) {
  if (!CheckScannerReady() || !Upload_ESC_Param()) return false;
  std::copy(mirror_.begin(), mirror_.begin() + 38, out.begin());
  // Upload_ESC_Param puts byte 41 of the device's block at 42, so this returns the extra39 that
  // UpdateScannerScanParam sent.
  out[39] = mirror_[42];
  return true;
}

}  // namespace interpreter::feeder
