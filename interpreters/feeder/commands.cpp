// The host side: the phase machine and every command of the protocol that this scanner answers.
#include <algorithm>
#include <cstring>

#include "interpreters/feeder/scanner.h"

namespace interpreter::feeder {
namespace {

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) { Put16(p, v), Put16(p + 2, v >> 16); }

constexpr std::uint8_t kFormFeed = 0x0C, kLone = 0x1F;

// The length of each parameter block.
int ParameterLength(std::uint8_t prefix, std::uint8_t letter) {
  if (prefix == kFs) return letter == 'W' ? 64 : -1;
  if (prefix != kEsc) return -1;
  switch (letter) {
    case 'A': return 8;
    case 'R': return 4;
    case 'z': return 257;
    case 0xE1: return 6;
    case 'C':
    case 'D':
    case 'N':
    case 'Z':
    case 'd':
    case 'e':
    case 'g':
    case 't':
    case 0xCC: return 1;
    default: return -1;
  }
}

// The counter addresses of the selectors; -1 where there is none.
int CounterAddress(std::uint16_t selector) {
  static constexpr int kAddress[13] = {0, 4, 8, -1, -1, -1, -1, 12, 16, 20, 24, 28, 36};
  return selector < 13 ? kAddress[selector] : -1;
}

}  // namespace

cScanner::cScanner(CUSBDriver& usb) : usb_(usb) {}

cScanner::~cScanner() {
  if (scanning_) abort_scan();
  SetTwainClose();
}

bool cScanner::init_scanner() {
  errorStatus_ = false;
  if (!CheckScannerReady() || !Upload_ESC_Param()) return false;
  scanning_ = scanStarted_ = duplex_ = continuous_ = false;
  side_ = 0;
  setupNeeded_ = true;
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
  return GetScannerCapability() && GetScaling() && GetSkewing() && BuildIdentityText();
}

bool cScanner::BuildIdentityText() {
  if (!nvramRead_ && !ReadNVRAM()) return false;
  std::memset(identity_.data(), ' ', identity_.size());
  std::memcpy(identity_.data(), "OLVEX", 5);
  std::memcpy(&identity_[8], &nvram_[160], 6);
  const std::uint32_t v = firmware_ % 1000;
  identity_[24] = static_cast<std::uint8_t>('0' + v / 100);
  identity_[25] = '.';
  identity_[26] = static_cast<std::uint8_t>('0' + v / 10 % 10);
  identity_[27] = static_cast<std::uint8_t>('0' + v % 10);
  identityBuilt_ = true;
  return true;
}

bool cScanner::Header(MutableBytes buffer, std::uint16_t length) {
  std::uint8_t status = 0;
  if (buffer.size() < 4 || !GetScannerStatus(status)) return false;
  buffer[0] = kStx, buffer[1] = status;
  Put16(&buffer[2], length);
  return true;
}

bool cScanner::ProcessCommand(MutableBytes buffer) {
  if (first_) {
    first_ = false;
    if (!FirstCall()) return false;
  }
  if (buffer.empty()) return false;
  if (phase_ == 0 && buffer.size() == 1 && buffer[0] == kAck && letter_ == 'G') {
    phase_ = 4;
    return Acknowledge(buffer);
  }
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
  if (ParameterLength(prefix_, letter_) > 0) {
    phase_ = 4;
    return true;
  }
  const bool esc = prefix_ == kEsc;
  switch (letter_) {
    case '@':
      if (!esc) return false;
      phase_ = 4;
      return CheckScannerReady() && init_scanner();
    case 'w':
    case 0xE2:
      if (!esc) return false;
      phase_ = 4;
      return true;
    case 'G':
      if (!Init_Scanning(esc)) return false;
      phase_ = 1;
      return true;
    case 0xD2:
      if (!esc) return false;
      d2State_ = 1;
      phase_ = 1;
      return true;
    case '!':
    case '?':
    case 'f':
    case 'i':
    case 0xDD:
      if (!esc) return false;
      phase_ = 1;
      return true;
    case 'F':
    case 'I':
    case 'S': phase_ = 1; return true;
    default: return false;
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
      phase_ = esc ? 1 : 2;
    }
    return true;
  }
  if (esc && letter_ == 0xD2) {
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
  if (const int length = ParameterLength(prefix_, letter_); length > 0 && phase_ == 1) {
    if (!need(static_cast<std::size_t>(length))) return false;
    if (esc && letter_ == 0xE1) {
      const std::uint16_t selector = U16(&buffer[0]);
      const ByteSpan value = buffer.subspan(2, 4);
      if (selector == 0xFFFF) {
        for (std::uint16_t address = 0; address <= 44; address += 4) {
          if (!WriteNVRAM(value, address)) return false;
        }
      } else if (const int address = CounterAddress(selector); address >= 0) {
        if (!WriteNVRAM(value, static_cast<std::uint16_t>(address))) return false;
      }
      reply_ = kAck;
    } else {
      reply_ = Parameter(letter_, buffer.first(static_cast<std::size_t>(length)), !esc);
    }
    phase_ = 5;
    return true;
  }
  if (letter_ == 'G') {
    if (phase_ == 1) {
      if (!(esc ? EscGHeader(buffer) : FsGInfo(buffer))) return false;
      phase_ = esc && (errorStatus_ || fatal_) ? 0 : 2;
      return true;
    }
    phase_ = 0;
    return ImageBlock(buffer, !esc);
  }
  if (esc && letter_ == 0xE2) {
    if (phase_ == 1) {
      if (!need(2)) return false;
      counterSelector_ = U16(&buffer[0]);
      phase_ = 2;
      return true;
    }
    if (!need(4) || !ReadNVRAM()) return false;
    const int address = CounterAddress(counterSelector_);
    Put32(&buffer[0], address >= 0 ? counters_[static_cast<std::size_t>(address / 4)] : 0);
    phase_ = 0;
    return true;
  }
  if (esc && letter_ == 0xD2) {
    if (phase_ == 1) {
      std::uint8_t status = 0;
      if (!need(4) || !GetScannerStatus(status)) return false;
      status &= static_cast<std::uint8_t>(~0x0C);
      status |= d2State_ == 1 ? 0x04 : d2State_ == 0 ? 0x08 : 0x2C;
      buffer[0] = kStx, buffer[1] = status;
      Put16(&buffer[2], 256);
      phase_ = 2;
      return true;
    }
    if (!need(256)) return false;
    phase_ = d2State_ == 2 ? 0 : 4;
    return true;
  }

  // The one- and two-step replies.
  struct Reply {
    std::uint8_t letter;
    bool esc;
    std::uint16_t length;  // behind a header; 0: the reply has no header
    std::uint16_t direct;  // the length of a reply without a header
  };
  static constexpr Reply kReplies[] = {{'!', true, 1, 0},   {'?', true, 28, 0}, {'f', true, 42, 0},
                                       {'I', true, 22, 0},  {'i', true, 38, 0}, {'S', true, 45, 0},
                                       {0xDD, true, 20, 0}, {'F', true, 0, 4},  {'F', false, 0, 16},
                                       {'I', false, 0, 80}, {'S', false, 0, 40}};
  const auto* reply =
      std::ranges::find_if(kReplies, [&](const Reply& r) { return r.letter == letter_ && r.esc == esc; });
  if (reply == std::end(kReplies)) return false;
  if (reply->length != 0 && phase_ == 1) {
    if (letter_ == 'f' && !CheckScannerReady()) return false;
    if (!Header(buffer, reply->length)) return false;
    phase_ = 2;
    return true;
  }
  phase_ = 0;
  const std::size_t size = reply->length != 0 ? reply->length : reply->direct;
  if (!need(size)) return false;
  const MutableBytes out = buffer.first(size);
  switch (letter_) {
    case '!': return GetPushButtonStatus(out[0]);
    case '?': std::ranges::copy(identity_, out.begin()); return true;
    case 'f': return ExtendedStatus(out);
    case 'i': {
      std::ranges::fill(out, 0);
      Put16(&out[0], 600);
      out[2] = 0xAA;
      static constexpr std::uint16_t kList[] = {100, 200, 300, 400, 600, 0};
      for (int i = 0; i < 6; ++i) Put16(&out[14 + 2 * i], kList[i]), Put16(&out[26 + 2 * i], kList[i]);
      return true;
    }
    case 0xDD: std::ranges::copy(ESC_0xDD(), out.begin()); return true;
    case 'F':
      if (esc) {
        std::uint8_t status = 0;
        if (!GetScannerStatus(status)) return false;
        out[0] = kStx, out[1] = status, out[2] = out[3] = 0;
        return true;
      }
      return FsExtendedStatus(out);
    case 'S': return esc ? ParameterStatus(out) : FsParameterStatus(out);
    case 'I':
      std::ranges::fill(out, 0);
      if (esc) {
        out[0] = 'D', out[1] = '2';
        static constexpr std::uint16_t kList[] = {100, 200, 300, 400, 600};
        for (int i = 0; i < 5; ++i) out[2 + 3 * i] = 'R', Put16(&out[3 + 3 * i], kList[i]);
        out[17] = 'A';
        Put16(&out[18], 5100);
        Put16(&out[20], 8400);
        return true;
      }
      out[0] = 'D', out[1] = '2';
      Put32(&out[4], 600), Put32(&out[8], 100), Put32(&out[12], 600), Put32(&out[16], 5100);
      Put32(&out[20], 5100), Put32(&out[24], 8400), Put32(&out[28], 5100), Put32(&out[32], 8400);
      out[44] = 0x51;
      out[45] = 0x15 | (identity_[11] == '8' || identity_[12] == '8' ? 0x08 : 0);
      std::copy(&identity_[8], &identity_[24], &out[46]);
      std::copy(identity_.begin() + 24, identity_.end(), &out[62]);
      out[66] = 16, out[67] = 8;
      return true;
    default: return false;
  }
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

std::uint8_t cScanner::SetArea(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t step) {
  const bool good = w != 0 && w % step == 0 && x <= pageWidth_ - step && pageWidth_ >= step && w <= maxWidth_ &&
                    std::uint64_t{x} + w <= pageWidth_ && h >= 1 && pageHeight_ >= 1 && y <= pageHeight_ - 1 &&
                    h <= maxHeight_ && std::uint64_t{y} + h <= pageHeight_ && w <= 5104;
  if (!good) return kNak;
  cmd_.left = x, cmd_.top = y, cmd_.width = w, cmd_.height = h;
  whole_subscan_num = h;
  return kAck;
}

std::uint8_t cScanner::Parameter(std::uint8_t letter, ByteSpan b, bool fs) {
  switch (letter) {
    case 'A': return SetArea(U16(&b[0]), U16(&b[2]), U16(&b[4]), U16(&b[6]), 8);
    case 'C':
      if (b[0] != 0 && b[0] != 16 && b[0] != 32 && b[0] != 48 && b[0] != 19) return kNak;
      cmd_.colour = b[0];
      return kAck;
    case 'D':
      if (b[0] != 8 && !(b[0] == 1 && (cmd_.colour & 0x0F) == 0)) return kNak;
      cmd_.bits = b[0];
      return kAck;
    case 'N': cmd_.escN = b[0] == 1; return kAck;
    case 'R': return SetResolution(U16(&b[0]), U16(&b[2]), false);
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
      if (single('e', b[26]) != kAck || single('C', b[24]) != kAck || single('D', b[25]) != kAck) return kNak;
      const auto main = U32(&b[0]), sub = U32(&b[4]);
      if (main > 0xFFFF || sub > 0xFFFF || SetResolution(main, sub, true) != kAck) return kNak;
      if (SetArea(U32(&b[8]), U32(&b[12]), U32(&b[16]), U32(&b[20]), cmd_.bits == 1 ? 8 : 1) != kAck) return kNak;
      if (single('g', b[27]) != kAck || single('d', b[28]) != kAck || single('Z', b[29]) != kAck ||
          single('t', b[33]) != kAck || single('N', b[37]) != kAck) {
        return kNak;
      }
      cmd_.extra39 = b[39], cmd_.extra40 = b[40];
      return kAck;
    }
    default: return kNak;
  }
}

bool cScanner::ExtendedStatus(MutableBytes out) {
  std::ranges::fill(out, 0);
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
    if (out[1] & 0x20) out[0] |= 0x80;
    Put16(&out[2], 5100);
    Put16(&out[4], 8400);
  }
  std::copy(&identity_[8], &identity_[16], &out[26]);
  return true;
}

bool cScanner::FsExtendedStatus(MutableBytes out) {
  std::ranges::fill(out, 0);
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
  if ((out[1] & 0x0E) || (out[10] & 0x12)) out[0] |= 0x80;
  return true;
}

bool cScanner::ParameterStatus(MutableBytes out) {
  if (!Upload_ESC_Param()) return false;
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
  out[39] = mirror_[42];
  return true;
}

}  // namespace interpreter::feeder
