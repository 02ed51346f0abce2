// The replies that tell the host what the scanner is and how it is, and the maintenance commands.
#include <algorithm>

#include "interpreters/film/device/api/device.h"
#include "interpreters/film/engine.h"

namespace film {

using interpreter::kAck;
using interpreter::kNak;

namespace {

// ESC_0xD9 answers these four addresses with commands of their own instead of a service memory
// read, and ESC_0xDA does so for the first two. The address compared with them is the one the last
// ESC_0xD8 left in memoryAddress.
constexpr std::uint32_t kFeederFlags = 0xFFFBB0, kCounterBlock = 0xFFFBC0, kFilmOrigin = 0xFFFBD0,
                        kFlatbedOrigin = 0xFFFBF0;

platform::ByteWriter Out(MutableBytes out) { return platform::ByteWriter(out, std::endian::little); }

// Takes the low byte first, so the bytes 34 12 give 0x1234. No length is tested here, so at + 1
// must lie inside the bytes.
std::uint16_t Le16(ByteSpan bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

// Answers from constants without asking the device: two letters, four resolutions of 3 bytes and
// an area of 5 bytes, 19 in total. 27200 and 37440 equal 8.5 and 11.7 inches at 3200 per inch, the
// flatbed size that calculate_max_scan_area uses.
bool cScanner::ESC_I(MutableBytes out) {
  auto w = Out(out);
  w.Text("D2");
  for (const std::uint16_t dpi : {400, 800, 1600, 3200}) w.U8('R').U16(dpi);
  w.U8('A').U16(27200).U16(37440);
  return true;
}

bool cScanner::ESC_i(MutableBytes out) {
  // The 76 bytes are 14 of header and fill, then two lists of 12 and 19 two-byte values with their
  // closing zeros: 14 + 24 + 38. A value added to a list needs a larger span here.
  auto w = Out(out.first(76));
  w.U16(6400).U8(0xAA).Fill(11);
  // The list of main resolutions names 514 where the flatbed takes 533.
  for (const std::uint16_t dpi : {100, 200, 300, 400, 514, 600, 800, 1200, 1600, 3200, 6400, 0}) w.U16(dpi);
  for (const std::uint16_t dpi :
       {120, 200, 240, 320, 400, 520, 600, 800, 960, 1200, 1600, 3200, 4000, 4800, 5600, 6400, 8000, 9600, 0})
    w.U16(dpi);
  return true;
}

// Reports the table as the device holds it, not as ESC_CMD does. Each value follows the letter of
// the command that sets it.
bool cScanner::ESC_S(MutableBytes out) {
  std::array<std::uint8_t, stESC_CMD::kDeviceBytes> t{};
  if (!channel.ReadParameterTable(t)) return false;
  auto w = Out(out.first(45));
  // The table has four bytes for each resolution and area field, as FS_W reads them, but this
  // reply has room for two. It takes the low pair of each, which is why the indexes go 0, 1, 4, 5
  // and so on.
  w.U8('C').U8(t[24]).U8('R').U8(t[0]).U8(t[1]).U8(t[4]).U8(t[5]);
  w.U8('A').U8(t[8]).U8(t[9]).U8(t[12]).U8(t[13]).U8(t[16]).U8(t[17]).U8(t[20]).U8(t[21]);
  w.U8('D').U8(t[25]).U8('B').U8(t[32]).U8('L').U8(t[30]).U8('Z').U8(t[29]).U8('H').U8(t[39]).U8(t[40]);
  w.U8('M').U8(t[31]).U8('Q').U8(t[35]).U8('g').U8(t[27]).U8('K').U8(t[36]).U8('s').U8(t[34]);
  w.U8('t').U8(t[33]).U8('d').U8(t[28]).U8('e').U8(t[26]).U8('N').U8(t[37]);
  return true;
}

// The feeder's byte of ESC f and FS F.
bool cScanner::FeederByte(std::uint8_t& out, const std::array<std::uint8_t, 2>& status) const {
  // For a source other than film the answer stays 0x80, whatever the status bytes say.
  out = 0x80;
  if (ESC_CMD.Source != kSourceFilm) return true;
  out = (status[1] & 0x80) != 0 ? 0xE2 : 0xC0;
  // This replaces the value chosen above, while the next line adds bits to whichever value stands.
  // Status bytes 0x80 and 0x90 first give 0xE2, then 0xE6 here, and 0xEE in the end.
  if ((status[0] & 0x80) != 0 && (status[1] & 0x20) == 0) out = (status[1] & 0x80) != 0 ? 0xE6 : 0xE4;
  if ((status[1] & 0x10) != 0) out |= 0x28;
  return true;
}

bool cScanner::ESC_f(MutableBytes out) {
  // Fields that are filled for one option or not at all must read as zero, so the 42 bytes are
  // cleared before anything is written.
  std::fill_n(out.begin(), 42, 0);
  std::array<std::uint8_t, 2> status{};
  if (!channel.ReadScannerStatus(status)) return false;
  out[0] = 0x01;
  if ((status[0] & kStatusFatal) != 0) {
    out[0] |= 0x80;
    Fatal_Flag = 1;
  } else {
    // Warmup_Flag is refreshed only when the status is not fatal; after a fatal one it keeps its
    // earlier value.
    Warmup_Flag = (status[0] & kStatusWarmingUp) != 0;
    if (Warmup_Flag) out[0] |= 0x02;
    Fatal_Flag = 0;
  }
  std::uint8_t frontEnd = 0;
  if (!channel.ReadScannerFEStatus(frontEnd)) return false;
  // The front end is looked at after the main status because the branch above may just have
  // cleared Fatal_Flag, and a front-end error has to set it again.
  if ((frontEnd & 0x10) != 0) out[0] |= 0x80, Fatal_Flag = 1;
  if (Option_Type == kOptionFilmUnit) {
    if ((frontEnd & 0x02) != 0) out[0] |= 0x80, Fatal_Flag = 1;
    out[0] |= 0x04;
    const std::uint8_t s = ESC_CMD.Source;
    out[6] = s == kSourceFilm || s == kSourceInfrared || s == kSourceFilm2 ? 0xC0 : 0x80;
    // 8640 and 30528 equal 2.70 and 9.54 inches at 3200 per inch, the film size in
    // calculate_max_scan_area.
    Out(out.subspan(7)).U16(8640).U16(30528);
  }
  if (Option_Type == kOptionFeeder) {
    FeederByte(out[1], status);
    Out(out.subspan(2)).U16(5100).U16(8400);
  }
  std::array<std::uint8_t, 28> rom{};
  if (!channel.ESC_ROM(rom)) return false;
  std::copy_n(rom.begin() + 8, 8, out.begin() + 26);
  return true;
}

// Reads the block afresh into EATT_param, then reorders it. The second and third groups of three
// bytes change places, and the word triples go out with their first two swapped (18, 16, 20). The
// sizes add up to 12 + 6 + 6 = 24 bytes.
bool cScanner::ESC_0xC9(MutableBytes out) {
  if (!channel.SendRS_Command(0xB0, false) || !channel.ReadData(EATT_param)) return false;
  const auto& e = EATT_param;
  const auto gain = [&](std::size_t at) { return device::Device::Calculate_ADC_Gain_Actual(Le16(e, at)); };
  auto w = Out(out.first(24));
  w.Put(ByteSpan(e).subspan(0, 3)).Put(ByteSpan(e).subspan(8, 3)).Put(ByteSpan(e).subspan(4, 3));
  w.Put(ByteSpan(e).subspan(12, 3)).U16(gain(18)).U16(gain(16)).U16(gain(20));
  w.U16(Le16(e, 24)).U16(Le16(e, 22)).U16(Le16(e, 26));
  return true;
}

// Returns the same gains and words as ESC_0xC9 without the byte groups, and interleaved: each gain
// is followed by the word six bytes after it in the block, such as 18 with 24.
bool cScanner::ESC_0xCA(MutableBytes out) {
  if (!channel.SendRS_Command(0xB0, false) || !channel.ReadData(EATT_param)) return false;
  const auto& e = EATT_param;
  const auto gain = [&](std::size_t at) { return device::Device::Calculate_ADC_Gain_Actual(Le16(e, at)); };
  Out(out.first(12)).U16(gain(18)).U16(Le16(e, 24)).U16(gain(16)).U16(Le16(e, 22)).U16(gain(20)).U16(Le16(e, 26));
  return true;
}

// Reads back the plane that ESC_z writes, at the same address. The index goes straight into that
// address, so the caller must pass the number of an existing plane.
bool cScanner::ESC_0xD2(MutableBytes out, int channelIndex) {
  if (out.size() < kToneTableBytes) return false;
  const auto c = static_cast<std::uint32_t>(channelIndex);
  // A failed read leaves the host's plane unfilled, so it must not pass for a good one.
  return channel.ReadMemory(kSpaceToneTables, kToneTablesAt + kToneTableStride * c, out.first(kToneTableBytes));
}

bool cScanner::ESC_0xD3(MutableBytes out, int channelIndex) {
  if (out.size() < kCurveBytes) return false;
  const auto c = static_cast<std::uint32_t>(channelIndex);
  return channel.ReadMemory(kSpaceCurves, kCurvesAt + kCurveStride * c, out.first(kCurveBytes));
}

// Step 0 fetches a 10-byte header and works out the image size from it; later steps fetch that
// many bytes. Step 0 therefore has to succeed first, and it sends 0 to the device whatever the
// selector is.
bool cScanner::ESC_0xD4(MutableBytes out, int step, std::uint8_t selector) {
  // The detection image's size comes from the device; a buffer shorter than that fails the read.
  const std::uint32_t length = step == 0 ? 10 : odtImageBytes;
  if (out.size() < length) return false;
  if (!channel.SendRS_Command(0xD4, true) || !channel.SendByte(step == 0 ? 0 : selector) ||
      !channel.ReadData(out.first(length)))
    return false;
  // The product is taken in 64 bits because two 16-bit and two 8-bit factors can exceed 32 bits. A
  // header with 100, 50, 3 and 8 gives 100 * 50 * 3 * 8 / 8 = 15000 bytes.
  if (step == 0)
    odtImageBytes = static_cast<std::uint32_t>(std::uint64_t{Le16(out, 0)} * Le16(out, 2) * out[4] * out[5] / 8);
  return true;
}

// Step 0 learns the two dimensions that size the later replies. With a count of 300 and a width of
// 4, step 1 reads 1200 bytes and further steps read 2400.
bool cScanner::ESC_0xD6(MutableBytes out, int step) {
  const std::uint32_t nk = previewShadingCount * previewShadingWidth;
  const std::uint32_t length = step == 0 ? 6 : step == 1 ? nk : nk * 2;
  if (out.size() < length) return false;
  if (!channel.SendRS_Command(0xD6, true) || !channel.SendByte(static_cast<std::uint8_t>(step)) ||
      !channel.ReadData(out.first(length)))
    return false;
  if (step == 0) previewShadingCount = Le16(out, 0), previewShadingWidth = out[2];
  return true;
}

// Sends nothing to the device. It keeps the address and length that a following ESC_0xD9 or
// ESC_0xDA works on, and acknowledges them without judging them.
bool cScanner::ESC_0xD8(ByteSpan block) {
  auto in = platform::ByteReader(block, std::endian::little);
  memoryAddress = in.U32();
  memoryLength = in.U16();
  Result_Byte = kAck;
  return true;
}

// For the four special addresses the size of the answer is fixed at 1, 28, 24 or 10 bytes, and
// memoryLength counts only for an ordinary memory read.
bool cScanner::ESC_0xD9(MutableBytes out) {
  if (!channel.CheckScannerReady()) return false;
  switch (memoryAddress) {
    case kFeederFlags: return out.size() >= 1 && channel.SendRS_Command(0x9A, false) && channel.ReadData(out.first(1));
    case kCounterBlock:
      return out.size() >= 28 && channel.SendRS_Command(0x97, false) && channel.ReadData(out.first(28));
    case kFilmOrigin: {
      if (out.size() < 24 || !GetOriginInfo(kSourceFilm2)) return false;
      const std::uint32_t position = device.Get_TPU_Position();
      auto w = platform::ByteWriter(out.first(24));  // most significant byte first
      w.U8(0).U8(TPUOr_param[0]).U8(0).U8(TPUOr_param[1]);
      // The device's words are low byte first and this writer puts the high byte first, so 34 12
      // leaves as 12 34. The total is 4 + 8 * 2 + 4 = 24 bytes.
      for (const std::size_t at : {4, 6, 14, 16, 24, 26, 34, 36}) w.U16(Le16(TPUOr_param, at));
      w.U32(position);
      return true;
    }
    case kFlatbedOrigin: {
      if (out.size() < 10 || !GetOriginInfo(kSourceFlatbed)) return false;
      auto w = platform::ByteWriter(out.first(10));
      w.U8(0).U8(Or_param[0]);
      for (const std::size_t at : {2, 4, 6, 8}) w.U16(Le16(Or_param, at));
      return true;
    }
    default: return channel.ReadMemory(kSpaceService, memoryAddress, out.first(memoryLength));
  }
}

// The two special blocks have commands that imply address and length, so the length is forced and
// no descriptor is sent. For ordinary memory the descriptor must go between the command and the
// data. ACK is set only after the device's reply has been read.
bool cScanner::ESC_0xDA(ByteSpan block) {
  std::uint32_t length = memoryLength;
  std::uint8_t command = 0x84;
  if (memoryAddress == kFeederFlags) command = 0x99, length = 1;
  if (memoryAddress == kCounterBlock) command = 0x96, length = 28;
  if (block.size() < length || !channel.CheckScannerReady() || !channel.SendRS_Command(command, true)) return false;
  if (command == 0x84 && !channel.SendData(MemoryDescriptor(kSpaceService, memoryAddress, length))) return false;
  if (!channel.SendData(block.first(length)) || !channel.ReadReply()) return false;
  Result_Byte = kAck;
  return true;
}

bool cScanner::ESC_0xDE(ByteSpan block) {
  // NAK is put in place before any traffic, so an early return cannot leave an ACK from an earlier
  // command.
  Result_Byte = kNak;
  if (!channel.SendRS_Command(0xDE, true) || !channel.SendByte(block[0]) || !channel.ReadReply()) return false;
  Result_Byte = kAck;
  return true;
}

bool cScanner::ESC_0xE1(ByteSpan block) {
  if (!channel.CheckScannerReady() || !channel.SendRS_Command(0xE1, true) || !channel.SendData(block) ||
      !channel.ReadReply())
    return false;
  Result_Byte = kAck;
  return true;
}

// The buffer works in both directions: step 0 takes two bytes from the host and keeps them, and a
// later step sends them to the device and fills the buffer with its 4-byte answer.
bool cScanner::ESC_0xE2(MutableBytes buffer, int step) {
  if (step == 0) {
    if (buffer.size() < 2) return false;
    std::copy_n(buffer.begin(), 2, e2Parameter.begin());
    return true;
  }
  return buffer.size() >= 4 && channel.CheckScannerReady() && channel.SendRS_Command(0xE2, true) &&
         channel.SendData(e2Parameter) && channel.ReadData(buffer.first(4));
}

// Flatbed data goes into Or_param as it comes. The film reply is packed into 18 bytes and is
// spread over TPUOr_param: byte 0 to 0, bytes 2 to 9 to 4, bytes 10 to 17 to 14. Other cells of
// TPUOr_param keep what they held.
bool cScanner::GetOriginInfo(std::uint8_t source) {
  const bool film = source == kSourceFilm || source == kSourceInfrared || source == kSourceFilm2;
  if (!channel.SendRS_Command(0x87, true) || !channel.SendByte(film ? 1 : 0)) return false;
  if (!film) return channel.ReadData(Or_param);
  std::array<std::uint8_t, 18> r{};
  if (!channel.ReadData(r)) return false;
  TPUOr_param[0] = r[0];
  std::copy_n(r.begin() + 2, 8, TPUOr_param.begin() + 4);
  std::copy_n(r.begin() + 10, 8, TPUOr_param.begin() + 14);
  return true;
}

// Packs TPUOr_param with the reverse of GetOriginInfo's mapping, so the two must be changed
// together. Byte 1 goes out as 0.
bool cScanner::SendOriginInfo() {
  std::array<std::uint8_t, 18> r{};
  r[0] = TPUOr_param[0];
  std::copy_n(TPUOr_param.begin() + 4, 8, r.begin() + 2);
  std::copy_n(TPUOr_param.begin() + 14, 8, r.begin() + 10);
  return channel.SendRS_Command(0x88, true) && channel.SendData(r) && channel.ReadAck();
}

bool cScanner::FS_F(MutableBytes out) {
  if (out.size() < 16) return false;
  std::fill_n(out.begin(), 16, 0);
  std::uint8_t ignored = 0;
  std::array<std::uint8_t, 2> status{};
  if (!GetScannerStatus(ignored) || !channel.ReadScannerStatus(status)) return false;
  // The lamp is asked only when the scanner is neither fatal nor busy. Its bits are added to
  // Lamp_Flags, so a 0x80 already there survives for the lamp check in ESC_e; otherwise the flags
  // are dropped.
  if ((status[0] & (kStatusFatal | kStatusBusy)) == 0) {
    std::uint8_t lamp = 0;
    if (!channel.GetLampStatus(lamp)) return false;
    Lamp_Flags |= lamp;
  } else {
    Lamp_Flags = 0;
  }
  out[0] = 0x01;
  if ((status[0] & kStatusFatal) != 0) {
    out[0] = 0x81;
    Fatal_Flag = 1;
  } else {
    Warmup_Flag = (status[0] & kStatusWarmingUp) != 0;
    if (Warmup_Flag) out[0] = 0x03;
    Fatal_Flag = 0;
  }
  std::uint8_t frontEnd = 0;
  if (!channel.ReadScannerFEStatus(frontEnd)) return false;
  // Unlike ESC_f, this counts front-end bit 0x02 as fatal whatever option is fitted.
  if ((frontEnd & 0x12) != 0) out[0] |= 0x80, Fatal_Flag = 1;
  if (Option_Type == kOptionFilmUnit) {
    out[2] = ESC_CMD.Source == 1 || ESC_CMD.Source > 2 ? 0xC0 : 0x80;
    if ((frontEnd & 0x02) != 0) out[2] |= 0x21;
  }
  if (Option_Type == kOptionFeeder) FeederByte(out[1], status);
  return true;
}

bool cScanner::FS_I(MutableBytes out) {
  if (out.size() < 80) return false;
  std::fill_n(out.begin(), 80, 0);
  auto w = Out(out);
  // These fill bytes 0 to 27. 54400 and 74880 equal 8.5 and 11.7 inches at 6400 per inch, and the
  // film unit's 17280 and 61056 equal 2.70 and 9.54 inches. Without a film unit, bytes 36 to 43
  // stay zero.
  w.Text("D2").Fill(2).U32(6400).U32(100).U32(6400).U32(31200).U32(54400).U32(74880);
  if (Option_Type == kOptionFilmUnit) Out(out.subspan(36)).U32(17280).U32(61056);
  out[44] = Option_Type == kOptionFilmUnit ? 0x87 : 0x81;
  std::array<std::uint8_t, 28> rom{};
  if (!channel.SendRS_Command(0x9F, false) || !channel.ReadData(out.subspan(45, 1)) || !channel.ESC_ROM(rom))
    return false;
  // Twenty bytes from offset 8 of the ROM block fill 46 to 65, right up to the two fixed bytes
  // that follow.
  std::copy_n(rom.begin() + 8, 20, out.begin() + 46);
  out[66] = 16;
  out[67] = 16;
  return true;
}

// Hands out the start of the device's table unchanged, in the layout that FS_W takes from the
// host.
bool cScanner::FS_S(MutableBytes out) {
  if (out.size() < 38) return false;
  std::array<std::uint8_t, stESC_CMD::kDeviceBytes> t{};
  if (!channel.ReadParameterTable(t)) return false;
  std::copy_n(t.begin(), 38, out.begin());
  return true;
}

}  // namespace film
