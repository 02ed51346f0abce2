// The host's parameter commands: each checks its block, keeps what it accepts in the table and leaves ACK or NAK.
#include <algorithm>

#include "interpreters/film/engine.h"

namespace film {

using interpreter::kAck;
using interpreter::kNak;

namespace {

// A multiple of 8 (7194 * 8), so using it as the limit for 1-bit lines keeps their width in whole
// bytes.
constexpr std::uint32_t kWidestArea = 57552;
// The largest sub resolution that the motor can step at; above it Step_Num no longer fits its byte.
constexpr std::uint32_t kHighestSubRes = 9600;

bool In(std::uint32_t value, std::initializer_list<std::uint32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

platform::ByteReader LittleEndian(ByteSpan block) { return platform::ByteReader(block, std::endian::little); }

}  // namespace

// Takes four 16-bit fields after ESC and four 32-bit ones after another prefix. A refusal is told
// through Result_Byte while the return value stays true. The limits come from the last
// calculate_max_scan_area, so source and resolution must be set beforehand.
bool cScanner::ESC_A(ByteSpan block, std::uint8_t prefix) {
  auto in = LittleEndian(block);
  const bool wide = prefix != kPrefixEsc;
  const auto field = [&] { return wide ? in.U32() : in.U16(); };
  const std::uint32_t x = field(), y = field(), width = field(), height = field();
  // After ESC the unit is 8 at any depth; with the wide form it is 8 only for 1-bit scans.
  const std::uint32_t unit = !wide || ESC_CMD.Bit_Depth == 1 ? 8 : 1;
  const bool fits = !in.Overran() && CheckArea(x, width, maxWidth, unit, mainExtent) &&
                    CheckArea(y, height, maxHeight, 1, subExtent) && width <= kWidestArea;
  Result_Byte = fits ? kAck : kNak;
  // A refused area leaves the earlier one in force, both in the table and in whole_subscan_num.
  if (fits) {
    ESC_CMD.Pixel_Start = x, ESC_CMD.Line_Start = y, ESC_CMD.Pixel_Num = width, ESC_CMD.Line_Num = height;
    interpreter::whole_subscan_num = height;
  }
  return true;
}

bool cScanner::ESC_C(std::uint8_t value) {
  const bool single = In(value, {0x00, 0x10, 0x20, 0x30});
  Result_Byte = single || value == kColorLineSequential || value == kColorPixel ? kAck : kNak;
  // With the infrared source a single-channel code is replaced by the infrared mode, so the source
  // has to be chosen before the colour.
  if (Result_Byte == kAck)
    ESC_CMD.Color_Mode = single && ESC_CMD.Source == kSourceInfrared ? std::uint8_t{kColorInfrared} : value;
  return true;
}

bool cScanner::ESC_D(std::uint8_t value) {
  // One bit is possible only for colour modes whose low four bits are zero, such as 0x10, and
  // outside PICE pass 1. Both must be known when the depth arrives.
  const bool oneBit = value == 1 && ESC_CMD.PICE_Pass != 1 && (ESC_CMD.Color_Mode & 0x0F) == 0;
  Result_Byte = value == 8 || value == 16 || oneBit ? kAck : kNak;
  if (Result_Byte == kAck) ESC_CMD.Bit_Depth = value;
  return true;
}

bool cScanner::ESC_d(std::uint8_t value, std::uint8_t /*prefix*/) {
  // In line-sequential colour the block must hold whole groups of three lines: 6 passes, 8 does
  // not, and 0 passes as well.
  Result_Byte = ESC_CMD.Color_Mode == kColorLineSequential && value % 3 != 0 ? kNak : kAck;
  if (Result_Byte == kAck) ESC_CMD.Block_Lines = value;
  return true;
}

// Choosing a source restarts the setup. An accepted one sets the resolution to 100 by 120 and
// recomputes the limits, which also overwrites the area, so resolution and area must follow this
// command.
bool cScanner::ESC_e(std::uint8_t value, std::uint8_t prefix) {
  Result_Byte = kAck;
  IR_Standard = 1;
  Scan.irCleaning = 0;
  const bool filmUnit = Option_Type == kOptionFilmUnit;
  bool allowed = false;
  switch (value) {
    case 0:
      allowed = true;
      ESC_CMD.Source = kSourceFlatbed;
      break;
    case 1:
      allowed = Option_Type == kOptionFilmUnit || Option_Type == kOptionFeeder;
      if (allowed) ESC_CMD.Source = kSourceFilm;
      break;
    case 3:
    case 4:
    case 6:
      allowed = filmUnit;
      if (allowed) {
        // Values 3 and 6 both select infrared and differ in IR_Standard; 4 selects the second film
        // source. The three of them turn irCleaning on.
        ESC_CMD.Source = value == 4 ? kSourceFilm2 : kSourceInfrared;
        if (value == 6) IR_Standard = 0;
        Scan.irCleaning = 1;
      }
      break;
    // An unknown value returns before the lamp check and leaves the source alone, whereas a known
    // one that the fitted option cannot serve falls back to the flatbed below.
    default: Result_Byte = kNak; return true;
  }
  if (allowed) {
    ESC_CMD.Main_Res = 100;
    ESC_CMD.Sub_Res = 120;
    calculate_max_scan_area(prefix);
  } else {
    Result_Byte = kNak;
    ESC_CMD.Source = kSourceFlatbed;
  }
  if ((Lamp_Flags & 0x80) == 0) return true;
  // The host asked with ESC w to have the lamp checked: a lamp that does not suit the new source is switched over.
  std::uint8_t lamp = 0;
  if (!channel.SendRS_Command(0xA1, false) || !channel.ReadData({&lamp, 1})) return false;
  lamp &= 0x03;
  const std::uint8_t source = ESC_CMD.Source;
  const bool filmSource = source == kSourceFilm || source == kSourceInfrared || source == kSourceFilm2;
  // Lamp states 1 and 3 clash with a film source, 0 and 2 with the flatbed. A reply of 0x81 is
  // masked to 1, so with a film source command 0x77 is sent, unless the option is the feeder.
  const bool mismatch = ((lamp == 1 || lamp == 3) && filmSource) || ((lamp == 0 || lamp == 2) && source == 0);
  if (mismatch && Option_Type != kOptionFeeder && !channel.SendRS_Command(0x77, true)) return false;
  // Clearing the flags makes the check happen once for each request. After a failed transfer this
  // line is not reached, so the next ESC_e tries again.
  Lamp_Flags = 0;
  return true;
}

bool cScanner::ESC_g(std::uint8_t value) {
  Result_Byte = value <= 1 ? kAck : kNak;
  if (value <= 1) ESC_CMD.Mode_g = value;
  return true;
}

bool cScanner::ESC_N(std::uint8_t value) {
  Result_Byte = value == 0 || (value == 1 && Option_Type == kOptionFilmUnit) ? kAck : kNak;
  if (Result_Byte == kAck) ESC_CMD.Film_Type = value;
  return true;
}

// Checks the pair against what the current source and option can do, and changes nothing unless
// both values pass. Acceptance recomputes the limits and replaces the area with the largest one,
// so the host must send its area afterwards.
bool cScanner::ESC_R(ByteSpan block, std::uint8_t prefix) {
  auto in = LittleEndian(block);
  const bool wide = prefix != kPrefixEsc;
  const std::uint32_t m = wide ? in.U32() : in.U16();
  const std::uint32_t s = wide ? in.U32() : in.U16();
  Result_Byte = kNak;
  if (in.Overran()) return true;
  // Above 1600 the sub resolution moves in steps of 400: 3200 by 1200 is accepted on the flatbed,
  // 3200 by 1000 is not.
  const std::uint32_t subStep = m <= 1600 ? 40 : 400;
  // A sub resolution of 0 would divide by zero in the motor's step ratio.
  const bool subStepped = s != 0 && s <= kHighestSubRes && s % subStep == 0;
  const bool sub40 = s != 0 && s <= kHighestSubRes && s % 40 == 0;
  bool accepted = false;
  if (ESC_CMD.Source != kSourceFlatbed) {
    if (Option_Type == kOptionFeeder && ESC_CMD.Source == kSourceFilm) {
      accepted = m <= 600 && s <= 600 && In(m, {100, 200, 300, 400, 600}) && sub40;
    } else if (Option_Type != kOptionFilmUnit) {
      accepted = false;
    } else if (ESC_CMD.Source == kSourceFilm || ESC_CMD.Source == kSourceFilm2) {
      accepted = In(m, {100, 200, 300, 400, 600, 800, 1200, 1600, 3200, 6400}) && subStepped;
    } else if (ESC_CMD.Source == kSourceInfrared) {
      const std::uint32_t step = m == 3200 ? 400 : 40;
      // At 800 and 1600 infrared needs equal resolutions in both directions; at 3200 the sub
      // resolution may be any multiple of 400 up to the limit.
      accepted = In(m, {800, 1600, 3200}) && (m == 3200 || s == m) && s != 0 && s <= kHighestSubRes && s % step == 0;
    }
  } else if (ESC_CMD.PICE_Pass == 1) {
    accepted = (m == 600 || m == 1200) && sub40;
  } else {
    accepted = In(m, {100, 200, 400, 533, 600, 800, 1200, 1600, 3200, 6400}) && subStepped;
  }
  if (!accepted) return true;
  ESC_CMD.Main_Res = m;
  ESC_CMD.Sub_Res = s;
  calculate_max_scan_area(prefix);
  Result_Byte = kAck;
  return true;
}

bool cScanner::ESC_t(std::uint8_t value) {
  ESC_CMD.Threshold = value;
  Result_Byte = kAck;
  return true;
}

bool cScanner::ESC_Z(std::uint8_t value) {
  Result_Byte = value == 3 || value == 4 ? kAck : kNak;
  if (Result_Byte == kAck) ESC_CMD.Gamma_Select = value;
  return true;
}

// Bit 0x01 kept here makes FS_W refuse a block that asks for PICE pass 1.
bool cScanner::ESC_0xCC(std::uint8_t value) {
  ESC_CMD.Correction_Flags = value;
  Result_Byte = kAck;
  return true;
}

bool cScanner::ESC_0xD7(std::uint8_t value) {
  ESC_CMD.Lamp_Select = value;
  Result_Byte = kAck;
  return true;
}

// The letter selects one plane or, with M, all three; 256 curve bytes follow it. A plane is copied
// to userGamma, written to the device and then rated, and a failed write stops the loop with the
// earlier planes already changed.
bool cScanner::ESC_z(ByteSpan block) {
  Result_Byte = kAck;
  int first = 0, last = 0;
  switch (block[0]) {
    case 'R':
    case 'r': break;
    case 'G':
    case 'g': first = last = 1; break;
    case 'B':
    case 'b': first = last = 2; break;
    case 'M':
    case 'm': last = 2; break;
    default: Result_Byte = kNak; return true;
  }
  const ByteSpan curve = block.subspan(1, 256);
  for (int c = first; c <= last; ++c) {
    std::copy(curve.begin(), curve.end(), userGamma[c].begin());
    if (!channel.WriteMemory(kSpaceToneTables, kToneTablesAt + kToneTableStride * c, curve)) return false;
    userGammaValue[c] = Determine_User_Gamma_OE(curve);
  }
  return true;
}

std::uint8_t cScanner::Determine_User_Gamma_OE(ByteSpan curve) {
  if (curve.size() < 256) return 10;
  const std::uint8_t last = curve[255];
  std::uint32_t index = 0;
  // Looks down from the top for the last entry that differs from the final value, which is where
  // the curve's flat end begins. If there is none, index stays 0.
  for (std::uint32_t i = 254; i >= 1; --i) {
    if (curve[i] != last) {
      index = i;
      break;
    }
  }
  std::uint32_t d = 10;
  for (std::uint32_t candidate = 30; candidate >= 10; --candidate) {
    // Finds the largest factor up to 30 whose product with the index stays within 2559. Index 140
    // allows 18, as 140 * 19 = 2660 is too much, and the rounding below makes it 15. The result is
    // 10, 15 or 20, and a flat curve gives 20.
    if (index * candidate <= 2559) {
      d = candidate;
      break;
    }
  }
  d = std::clamp<std::uint32_t>(d, 10, 20);
  return static_cast<std::uint8_t>(d - d % 5);
}

bool cScanner::FS_W(ByteSpan block) {
  Result_Byte = kAck;
  // Stored before the other settings because ESC_D and ESC_R consult it. It stays stored even if
  // the block is then refused.
  ESC_CMD.PICE_Pass = block[38];
  if (block[38] == 1 && (ESC_CMD.Correction_Flags & 0x01) != 0) {
    Result_Byte = kNak;
    return false;
  }
  const auto ok = [&](bool transferred) { return transferred && Result_Byte == kAck; };
  // The order matters: the source resets the resolution, the resolution resets the area, and
  // colour decides which depths and block sizes are valid. The chain stops at the first refusal,
  // and settings made up to then remain.
  const bool applied = ok(ESC_e(block[26], kPrefixFs)) && ok(ESC_C(block[24])) && ok(ESC_D(block[25])) &&
                       ok(ESC_R(block.subspan(0, 8), kPrefixFs)) && ok(ESC_A(block.subspan(8, 16), kPrefixFs)) &&
                       ok(ESC_g(block[27])) && ok(ESC_d(block[28], kPrefixFs)) && ok(ESC_Z(block[29])) &&
                       ok(ESC_t(block[33])) && ok(ESC_N(block[37]));
  if (!applied && Result_Byte == kAck) Result_Byte = kNak;  // a failed lamp check inside ESC e
  return Result_Byte == kAck;
}

// The kind of scan, for the parts that serve only some.
bool cScanner::CheckScanType(std::uint8_t optionType, std::uint8_t source, int which) {
  const bool filmUnit = optionType == kOptionFilmUnit;
  switch (which) {
    case 0: return source == kSourceFlatbed && ESC_CMD.PICE_Pass == 0;
    case 1: return filmUnit && (source == kSourceFilm || source == kSourceInfrared || source == kSourceFilm2);
    case 2: return filmUnit && source == kSourceInfrared;
    case 4:
      if (source != kSourceFlatbed || ESC_CMD.PICE_Pass == 0) return false;
      // This case is more than a question: a positive answer also switches irCleaning on.
      Scan.irCleaning = 1;
      return true;
    default: return false;
  }
}

void cScanner::calculate_max_scan_area(std::uint8_t prefix) {
  // The scannable area in hundredths of an inch.
  const bool film = TPU_Scan();
  const std::uint32_t mainLength = film ? 270 : 850, subLength = film ? 954 : 1170;
  const std::uint32_t w = static_cast<std::uint32_t>(std::uint64_t{ESC_CMD.Main_Res} * mainLength / 100);
  // mainExtent keeps the full width while maxWidth is cut to what a command may ask for; ESC_A
  // passes both to CheckArea.
  mainExtent = w;
  if (prefix != kPrefixEsc) {
    maxWidth = std::min<std::uint32_t>(w & 0xFFFF, kWidestArea);
  } else if (ESC_CMD.Bit_Depth >= 1 && ESC_CMD.Bit_Depth <= 7) {
    // Rounds down to whole bytes: 533 on the flatbed gives 4530 pixels and a limit of 4528.
    maxWidth = w >= 65529 ? kWidestArea : std::min<std::uint32_t>(w - w % 8, kWidestArea);
  } else if (ESC_CMD.Bit_Depth >= 8 && ESC_CMD.Bit_Depth <= 15) {
    // 21840 pixels of 3 bytes make 65520 bytes a line, just under 64 KiB. The 16-bit limits below,
    // 10920 pixels of 6 bytes and 32760 of 2, come to the same length.
    maxWidth = ESC_CMD.Color_Mode == kColorPixel ? std::min<std::uint32_t>(w, 21840) : kWidestArea;
  } else if (ESC_CMD.Bit_Depth >= 16) {
    maxWidth = ESC_CMD.Color_Mode == kColorPixel ? std::min<std::uint32_t>(w, 10920) : 32760;
  } else {
    maxWidth = w;
  }
  // The carriage starts 32/2400 inch before the area.
  const std::uint64_t sub = ESC_CMD.Sub_Res;
  // At 1200 the flatbed gets 16 + 14040 = 14056 lines. The 64-bit factors keep the products from
  // overflowing before the division.
  const auto h = static_cast<std::uint32_t>(32 * sub / 2400 + std::uint64_t{subLength} * sub / 100);
  subExtent = h;
  // The height field after ESC has 16 bits, so a flatbed scan at 9600, with 112448 lines, is
  // limited to 65535 there; subExtent keeps the full figure.
  maxHeight = prefix == kPrefixEsc ? std::min<std::uint32_t>(h, 65535) : h;
  ESC_CMD.Pixel_Num = maxWidth;
  ESC_CMD.Line_Num = maxHeight;
}

}  // namespace film
