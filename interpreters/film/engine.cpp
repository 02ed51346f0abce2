/*
 * Runs the scanner's side of the host's command dialogue as a state machine. ProcessCommand is
 * called once per transfer, with a buffer that holds what the host wrote or takes the answer.
 * Phase says what is due: 0 takes a command, 1 to 3 serve its data, 4 and 5 its acknowledgements.
 * PhaseCommand stores Cmd_Prefix and Cmd_Code, and the later phases pick the handler by them, so
 * both have to survive until the dialogue ends. The helpers move Phase on; when a reply or
 * acknowledgement fails, ProcessCommand sets it back to 0.
 */
#include "interpreters/film/engine.h"
#include "interpreters/film/device/api/device.h"

namespace film {

using interpreter::kAck;
using interpreter::kCan;
using interpreter::kNak;

namespace {

constexpr std::uint8_t kFeederQuery = 0x0C, kSingleNak = 0x19;

bool OneOf(std::uint8_t code, std::initializer_list<std::uint8_t> codes) {
  for (const std::uint8_t c : codes)
    if (c == code) return true;
  return false;
}

// Parameter commands: the host reads ACK, writes its block and reads the result byte.
constexpr std::initializer_list<std::uint8_t> kAlwaysTrueParameters = {'A', 'C', 'D', 'R',  'Z',
                                                                       'd', 'g', 't', 0xCC, 0xD7};
constexpr std::initializer_list<std::uint8_t> kReportingParameters = {'N', 'e', 'z', 0xD8, 0xDA, 0xDE, 0xE1};
constexpr std::initializer_list<std::uint8_t> kLampTests = {0xCB, 0xD1, 0xE5, 0xE6};

bool IsParameter(std::uint8_t code) { return OneOf(code, kAlwaysTrueParameters) || OneOf(code, kReportingParameters); }

}  // namespace

cScanner::cScanner(interpreter::CUSBDriver& driver) : channel(driver), usb(driver) {}

cScanner::~cScanner() = default;

bool cScanner::ProcessCommand(MutableBytes buffer) {
  if (First_Call && !FirstCall()) return false;
  // After an image block Phase is 0 again while the host still owes a byte, so a single byte
  // following a G command is first tried as that answer. ACK goes on through phase 4 in this same
  // call; CAN cancels the scan and leaves phase 5 to send the closing ACK. Other bytes fall
  // through as a new command.
  const bool afterImageCommand = Cmd_Code == 'G' && (Cmd_Prefix == kPrefixEsc || Cmd_Prefix == kPrefixFs);
  if (Phase == 0 && buffer.size() == 1 && afterImageCommand) {
    if (buffer[0] == kAck) {
      Phase = 4;
    } else if (buffer[0] == kCan) {
      if (!scan_cancel(false)) return false;
      Phase = 5;
      return true;
    }
  }
  switch (Phase) {
    case 0: return PhaseCommand(buffer);
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      // A step that fails ends its command, so that the host's next write is taken as a new one.
      const bool done = Phase <= 3 ? PhaseReply(buffer) : PhaseAcknowledge(buffer);
      if (!done) Phase = 0;
      return done;
    }
    default: return true;
  }
}

bool cScanner::FirstCall() {
  // Cleared before the checks, so the start-up runs once, even when it fails.
  First_Call = 0;
  std::array<std::uint8_t, 2> status{};
  if (!channel.ReadScannerStatus(status) || (status[0] & kStatusFirmware) == 0) return false;
  if (!init_scanner()) return false;
  return !usb.HostIsDriver() || Get_First_Plug_In_Time_Stamp();
}

bool cScanner::init_scanner() {
  Fatal_Flag = 0;
  if (!channel.CheckScannerReady()) return false;
  init_parameter();
  if (usb.HostIsDriver() && !Option_Detect()) return false;
  // Identity curves, level 128 giving 128, so that user gamma changes nothing until a table is
  // loaded.
  for (auto& table : userGamma)
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  Or_param = {};
  TPUOr_param = {};
  mainCompensation = subCompensation = 0;
  return channel.CheckScannerReady();
}

bool cScanner::init_parameter() {
  // Without a host driver there is nothing to upload and that counts as success. The resets below
  // run even after a failed upload.
  const bool uploaded = !usb.HostIsDriver() || channel.Upload_ESC_Param(ESC_CMD);
  userGammaValue = {10, 10, 10};
  channel.scanRunning = false;
  buffers.FreeScan();
  prepared = Holder_Error = 0;
  Warmup_Flag = false;
  Scan.irCleaning = 0;
  return uploaded;
}

bool cScanner::ESC_INIT() { return channel.SendESC_Command(0x40, true) && init_scanner(); }

bool cScanner::GetScannerStatus(std::uint8_t& out) {
  out = 0;
  // During a scan the device is not asked; the status bytes kept from the last read are used.
  if (!channel.scanRunning && !channel.ReadScannerStatus(channel.status)) return false;
  // 0x02 is the base value; a fatal status makes it 0x82, and either of the two low bits of the
  // second byte adds 0x10, so both together give 0x92.
  out = 0x02;
  Fatal_Flag = (channel.status[0] & kStatusFatal) != 0;
  if (Fatal_Flag) out = 0x82;
  if ((channel.status[1] & 0x03) != 0) out |= 0x10;
  return true;
}

bool cScanner::Option_Detect() { return device.Option_Detect(); }

bool cScanner::Get_First_Plug_In_Time_Stamp() { return device.Get_First_Plug_In_Time_Stamp(); }

bool cScanner::lamp_on(std::uint8_t flatbedCode) {
  return channel.lamp_on(TPU_Scan(), ESC_CMD.Source, static_cast<std::int8_t>(IR_Standard), flatbedCode);
}

bool cScanner::lamp_off(std::uint8_t flatbedCode) {
  return channel.lamp_off(TPU_Scan(), ESC_CMD.Source, static_cast<std::int8_t>(IR_Standard), flatbedCode);
}

bool cScanner::TPU_Scan() const {
  const std::uint8_t s = ESC_CMD.Source;
  // The source is not enough: with another option attached, the same source code does not count as
  // a film scan.
  return Option_Type == kOptionFilmUnit && (s == kSourceFilm || s == kSourceInfrared || s == kSourceFilm2);
}

bool cScanner::IR_Scan() const { return Option_Type == kOptionFilmUnit && ESC_CMD.Source == kSourceInfrared; }

// Phase 0: a command arrives.
bool cScanner::PhaseCommand(MutableBytes buffer) {
  if (buffer.empty()) return false;
  const std::uint8_t prefix = buffer[0];
  if (prefix != kPrefixEsc && prefix != kPrefixFs) {
    Cmd_Prefix = kPrefixSingle;
    Cmd_Code = prefix;
    if (prefix != kFeederQuery) return false;
    Phase = 4;
    return true;
  }
  if (buffer.size() < 2) return false;
  Cmd_Prefix = prefix;
  const std::uint8_t code = Cmd_Code = buffer[1];
  if (prefix == kPrefixFs) {
    // Phase 1 makes the next transfer carry reply data, phase 4 makes it an acknowledgement; the
    // choice here fixes the order in which the host reads and writes.
    if (OneOf(code, {'F', 'I', 'S'})) return Phase = 1, true;
    if (code == 'W') return Phase = 4, true;
    if (code != 'G') return false;
    if (!FS_G(buffer, 0)) return false;
    Phase = 1;
    return true;
  }
  if (OneOf(code, {'!', '?', 'F', 'I', 'S', 'f', 'i', 0xC9, 0xCA, 0xD4, 0xD5, 0xD6, 0xD9, 0xDD}))
    return Phase = 1, true;
  if (IsParameter(code) || OneOf(code, {0xCE, 0xE2})) return Phase = 4, true;
  switch (code) {
    case '@': Phase = 4; return channel.CheckScannerReady() && ESC_INIT();
    case 'w':
      ESC_w();
      Phase = 4;
      return true;
    case 'G':
      if (!ESC_G(buffer, 0)) return false;
      Phase = 1;
      return true;
    case 0xCB:
    case 0xD1:
    case 0xE5:
    case 0xE6:
      // Lamp tests count 0, 1, 2 while the two table commands start at 1 and go on to 0 and 2.
      // PlaneReply maps either sequence to the arguments 1, 0, 2.
      Colour_Cycle = 0;
      Phase = 1;
      return true;
    case 0xD2:
    case 0xD3:
      Colour_Cycle = 1;
      Phase = 1;
      return true;
    // Accepted with Phase left at 0: no reply follows and the next transfer is a new command.
    case 0xCD: return true;
    default:
      if (code >= 0xB1 && code <= 0xBB)
        interpreter::MessageBox(
            "This is Product version. Please obtain the Carriage Calibration version to operate the scanner.",
            "Product Version");
      return false;
  }
}

bool cScanner::PhaseReply(MutableBytes buffer) {
  switch (Cmd_Prefix) {
    case kPrefixEsc: return EscReply(buffer);
    case kPrefixFs: return FsReply(buffer);
    default: return Cmd_Code == kFeederQuery || Cmd_Code == kSingleNak;
  }
}

bool cScanner::PhaseAcknowledge(MutableBytes buffer) {
  switch (Cmd_Prefix) {
    case kPrefixEsc: return EscAcknowledge(buffer);
    case kPrefixFs: return FsAcknowledge(buffer);
    default:
      if (Cmd_Code == kSingleNak) return SetAck(buffer, kNak, 0);
      // NAK here is the answer no, not a failure, so the call still returns true.
      if (Cmd_Code == kFeederQuery) return SetAck(buffer, Option_Type == kOptionFeeder ? kAck : kNak, 0);
      return false;
  }
}

bool cScanner::SetAck(MutableBytes buffer, std::uint8_t byte, std::uint8_t next) {
  if (buffer.empty()) return false;
  buffer[0] = byte;
  Phase = next;
  return true;
}

// Sends STX, a status byte and the length, low byte first, so 45 goes out as 2D 00. Phase 2 then
// expects the data in the following transfer.
bool cScanner::Header(MutableBytes buffer, std::uint32_t length) {
  std::uint8_t status = 0;
  if (buffer.size() < 4 || !GetScannerStatus(status)) return false;
  platform::ByteWriter(buffer, std::endian::little)
      .U8(interpreter::kStx)
      .U8(status)
      .U16(static_cast<std::uint16_t>(length));
  Phase = 2;
  return true;
}

// Header announces this length and EscReply checks the buffer against it, so a handler that writes
// more or less has to be changed together with its entry here.
std::uint32_t cScanner::ReplyLength(std::uint8_t code) const {
  switch (code) {
    case '!': return 1;
    case '?': return 28;
    case 'I': return 19;
    case 'S': return 45;
    case 'f': return 42;
    case 'i': return 76;
    case 0xC9: return 24;
    case 0xCA: return 12;
    case 0xDD: return 20;
    case 0xD9: return memoryLength;
    default: return 0;
  }
}

bool cScanner::ParameterBlock(MutableBytes buffer) {
  const std::uint8_t code = Cmd_Code;
  // Each block has its length; a shorter one is refused before a handler reads past it.
  const auto need = [&](std::size_t n) { return buffer.size() >= n; };
  const auto byte = [&] { return buffer[0]; };
  bool outcome = true;
  bool sized = true;
  switch (code) {
    // The comma operator runs the handler and yields true, so sized says just whether the block
    // was long enough; && keeps the handler, and byte() with it, from running on a short block.
    case 'A': sized = need(8) && (ESC_A(buffer, kPrefixEsc), true); break;
    case 'R': sized = need(4) && (ESC_R(buffer, kPrefixEsc), true); break;
    case 'C': sized = need(1) && (ESC_C(byte()), true); break;
    case 'D': sized = need(1) && (ESC_D(byte()), true); break;
    case 'Z': sized = need(1) && (ESC_Z(byte()), true); break;
    case 'd': sized = need(1) && (ESC_d(byte(), kPrefixEsc), true); break;
    case 'g': sized = need(1) && (ESC_g(byte()), true); break;
    case 't': sized = need(1) && (ESC_t(byte()), true); break;
    case 0xCC: sized = need(1) && (ESC_0xCC(byte()), true); break;
    case 0xD7: sized = need(1) && (ESC_0xD7(byte()), true); break;
    case 'N': sized = need(1) && ((outcome = ESC_N(byte())), true); break;
    case 'e': sized = need(1) && ((outcome = ESC_e(byte(), kPrefixEsc)), true); break;
    case 'z': sized = need(257) && ((outcome = ESC_z(buffer.first(257))), true); break;
    case 0xD8: sized = need(6) && ((outcome = ESC_0xD8(buffer)), true); break;
    case 0xDA: outcome = ESC_0xDA(buffer); break;
    case 0xDE: sized = need(1) && ((outcome = ESC_0xDE(buffer)), true); break;
    case 0xE1: sized = need(6) && ((outcome = ESC_0xE1(buffer.first(6))), true); break;
    default: break;
  }
  if (!sized) return false;
  // Phase 5 sends Result_Byte. If outcome is false, ProcessCommand puts Phase back to 0 and that
  // byte is not sent.
  Phase = 5;
  return outcome;
}

bool cScanner::EscReply(MutableBytes buffer) {
  const std::uint8_t code = Cmd_Code;
  if (IsParameter(code)) return ParameterBlock(buffer);
  if (code == 'F') {
    std::uint8_t status = 0;
    if (buffer.size() < 4 || !GetScannerStatus(status)) return false;
    buffer[0] = interpreter::kStx, buffer[1] = status, buffer[2] = 0, buffer[3] = 0;
    Phase = 0;
    return true;
  }
  if (code == 'G') {
    // Noted before the calls, which may change Phase. After a data block Phase goes to 0, where
    // ProcessCommand waits for the host's ACK or CAN.
    const bool block = Phase == 2;
    const bool done = Phase == 1 ? BlockHeader(buffer) : block ? BlockData(buffer) : true;
    if (!done || block) Phase = 0;
    return done;
  }
  if (OneOf(code, kLampTests) || code == 0xD2 || code == 0xD3) {
    if (Phase == 1) return ColourHeader(buffer);
    if (Phase == 2) return PlaneReply(buffer);
    return true;
  }
  if (code == 0xD4 || code == 0xD5) {
    const std::uint8_t selector = code == 0xD4 ? 1 : 2;
    if (Phase == 1) return ESC_0xD4(buffer, 0, 0) && (Phase = 2, true);
    if (Phase == 2) return ESC_0xD4(buffer, 1, selector) && (Phase = 0, true);
    return true;
  }
  if (code == 0xD6) {
    // Phases 1, 2 and 3 are steps 0, 1 and 2 of one handler; after the third the command is over.
    const int step = Phase - 1;
    if (!ESC_0xD6(buffer, step)) return false;
    Phase = Phase == 3 ? 0 : Phase + 1;
    return true;
  }
  if (code == 0xE2) {
    if (Phase == 1) return ESC_0xE2(buffer, 0) && (Phase = 2, true);
    if (Phase == 2) return ESC_0xE2(buffer, 1) && (Phase = 0, true);
    return true;
  }
  if (!OneOf(code, {'!', '?', 'I', 'S', 'f', 'i', 0xC9, 0xCA, 0xDD, 0xD9})) return true;
  if (Phase == 1) {
    if (code == 'f' && !channel.CheckScannerReady()) return false;
    return Header(buffer, ReplyLength(code));
  }
  if (Phase != 2) return true;
  if (buffer.size() < ReplyLength(code)) return false;
  bool done = true;
  switch (code) {
    case '!': done = channel.GetPushButtonStatus(buffer[0]); break;
    case '?': done = channel.ESC_ROM(buffer.first(28)); break;
    case 'I': done = ESC_I(buffer); break;
    case 'S': done = ESC_S(buffer); break;
    case 'f': done = ESC_f(buffer); break;
    case 'i': done = ESC_i(buffer); break;
    case 0xC9: done = ESC_0xC9(buffer); break;
    case 0xCA: done = ESC_0xCA(buffer); break;
    case 0xDD: {
      const ByteSpan region = ESC_0xDD();
      std::copy(region.begin(), region.end(), buffer.begin());
      break;
    }
    case 0xD9: done = ESC_0xD9(buffer); break;
    default: break;
  }
  if (done) Phase = 0;
  return done;
}

bool cScanner::ColourHeader(MutableBytes buffer) {
  std::uint8_t status = 0;
  if (buffer.size() < 4 || !GetScannerStatus(status)) return false;
  static constexpr std::uint8_t kCycleBits[] = {0x08, 0x04, 0x2C};
  // Bits 2 and 3 are cleared and set again to name the plane: a status of 0x02 becomes 0x0A, 0x06
  // and 0x2E for cycles 0, 1 and 2, the last with 0x20 added.
  status = static_cast<std::uint8_t>((status & ~0x0C) | kCycleBits[Colour_Cycle % 3]);
  platform::ByteWriter(buffer, std::endian::little)
      .U8(interpreter::kStx)
      .U8(status)
      .U16(static_cast<std::uint16_t>(PlaneLength()));
  Phase = 2;
  return true;
}

std::uint32_t cScanner::PlaneLength() const {
  if (Cmd_Code == 0xD2) return kToneTableBytes;
  if (Cmd_Code == 0xD3) return kCurveBytes;
  // Infrared is tested first because TPU_Scan is true for it as well.
  return IR_Scan() ? 8640 : TPU_Scan() ? 17280 : 54400;
}

bool cScanner::PlaneReply(MutableBytes buffer) {
  const bool lampTest = OneOf(Cmd_Code, kLampTests);
  // The header promised a whole plane; a shorter buffer would get part of one, so it fails before any measurement.
  if (buffer.size() < PlaneLength()) return false;
  int argument = 2;
  if (lampTest && Colour_Cycle == 0) argument = 1;
  if (lampTest && Colour_Cycle == 1) argument = 0;
  if (!lampTest && Colour_Cycle == 1) argument = 1;
  if (!lampTest && Colour_Cycle == 0) argument = 0;
  // Phase moves on before the measurement; if that fails, ProcessCommand resets it. The third
  // plane ends the command, so no acknowledgement is awaited after it.
  Phase = Colour_Cycle == 2 ? 0 : 4;
  if (lampTest) return device::Lamp_Test(*this, Cmd_Code, argument, buffer);
  if (Cmd_Code == 0xD3) return ESC_0xD3(buffer, argument);
  return ESC_0xD2(buffer, argument);
}

bool cScanner::PlaneAcknowledge() {
  if (OneOf(Cmd_Code, kLampTests)) {
    if (Colour_Cycle < 2) ++Colour_Cycle;
  } else {
    Colour_Cycle = Colour_Cycle == 1 ? 0 : 2;
  }
  Phase = 1;
  return true;
}

bool cScanner::EscAcknowledge(MutableBytes buffer) {
  const std::uint8_t code = Cmd_Code;
  // Phase 4 answers the command itself and lets the host write its block; phase 5 follows
  // ParameterBlock and reports its Result_Byte.
  if (IsParameter(code)) return Phase == 4 ? SetAck(buffer, kAck, 1) : SetAck(buffer, Result_Byte, 0);
  if (OneOf(code, {'@', 'w', 0xCE})) return SetAck(buffer, kAck, 0);
  if (code == 'G') {
    // Reached in the call that brought the host's ACK: nothing is written back, and the next
    // transfer is the next block's header.
    if (Phase == 4) return Phase = 1, true;
    return SetAck(buffer, kAck, 0);
  }
  if (code == 0xE2) return Phase == 4 ? SetAck(buffer, kAck, 1) : true;
  if ((OneOf(code, kLampTests) || code == 0xD2 || code == 0xD3) && Phase == 4) return PlaneAcknowledge();
  return true;
}

bool cScanner::FsReply(MutableBytes buffer) {
  switch (Cmd_Code) {
    // Phase is reset first because these answers take one transfer, whether it succeeds or not.
    case 'F': Phase = 0; return channel.CheckScannerReady() && FS_F(buffer);
    case 'I': Phase = 0; return FS_I(buffer);
    case 'S': Phase = 0; return channel.CheckScannerReady() && FS_S(buffer);
    case 'W':
      if (buffer.size() < 64) return false;
      FS_W(buffer.first(64));
      Phase = 5;
      return true;
    case 'G': {
      const bool block = Phase == 2;
      const bool done = Phase == 1 ? InformationBlock(buffer) : block ? FsDataBlock(buffer) : true;
      if (!done || block) Phase = 0;
      return done;
    }
    default: return false;
  }
}

bool cScanner::FsAcknowledge(MutableBytes buffer) {
  switch (Cmd_Code) {
    case 'W': return Phase == 4 ? SetAck(buffer, kAck, 1) : SetAck(buffer, Result_Byte, 0);
    case 'G':
      // The information block is not repeated, so after an ACK the next transfer is image data at
      // once, where the ESC form sends a header before each block.
      if (Phase == 4) return Phase = 2, true;
      return SetAck(buffer, kAck, 0);
    case 'F':
    case 'I':
    case 'S': return true;
    default: return false;
  }
}

}  // namespace film
