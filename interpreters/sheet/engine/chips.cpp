/*
 * Drives the scanner's controller chip over USB and, through it, the analogue front end. Both
 * register classes keep a shadow of the chip's registers with a list of pending ones, so a value
 * can be staged first and sent later in a batch. CAfe has no transport of its own: it turns each
 * of its writes into controller register writes and passes them to CAsic. Bulk data needs a set-up
 * request before each transfer, and a read transaction counts the bytes still expected until it is
 * closed. Methods return 1 for success and 0 for failure.
 */
#include "interpreters/sheet/engine/chips.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sheet {
namespace {

constexpr std::uint16_t kRegisterWrite = 0x83, kRegisterRead = 0x8E, kBulkSetup = 0x82, kAbortRead = 0x8D,
                        kClock = 0x8C, kNvramRead = 0x84;
constexpr std::uint16_t kReadIndex = 0x22, kNvramReadBase = 0xE200, kNvramWriteBase = 0xE100,
                        kNvramWriteEnable = 0xE060, kNvramWriteEnd = 0xE000;
// The last byte of a register reply is preset to 0xAA and must come back as 0x55, so a reply that
// never filled the buffer is not taken for data.
constexpr std::uint8_t kReadStatus = 0x55, kReadPreset = 0xAA;
// An even size, so a chunk holds 32 whole pairs and never splits a register number from its value.
constexpr std::size_t kMaxRequest = 64;
constexpr int kNvramSize = 128, kNvramPage = 16;
// The front end is reached through three registers of the controller: its register number, then its value.
constexpr std::uint8_t kAfeAddress = 0x51, kAfeHigh = 0x3A, kAfeLow = 0x3B;
constexpr int kClockRegister = 11;

}  // namespace

int CAsic::Open(CUsb* usb) {
  if (usb == nullptr) return 0;
  usb_ = usb;
  usb_->IsHispeed();
  return 1;
}

// The USB object is only let go of, not closed or deleted here. Later transfers fail with 0 until
// Open is called again.
void CAsic::Close() {
  CByteReg::Close();
  usb_ = nullptr;
}

int CGL122::Open(CUsb* usb) {
  // The register shadow is set up first, and the USB pointer is kept only if that succeeds.
  if (CByteReg::Open(kRegisters) == 0) return 0;
  usb_ = usb;
  return 1;
}

int CAsic::ControlRead(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index) {
  return usb_ != nullptr ? usb_->ControlRead(value, length, data, index) : 0;
}

int CAsic::ControlWrite(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index) {
  return usb_ != nullptr ? usb_->ControlWrite(value, length, data, index) : 0;
}

// Splits a list of register and value pairs into requests of up to 64 bytes, so 100 bytes go out
// as 64 and 36. On failure the chunks already sent have taken effect.
int CAsic::Send(const std::uint8_t* pairs, std::size_t length) {
  if (usb_ == nullptr) return 0;
  for (std::size_t at = 0; at < length; at += kMaxRequest) {
    std::array<std::uint8_t, kMaxRequest> chunk{};
    const std::size_t n = std::min(kMaxRequest, length - at);
    std::copy_n(pairs + at, n, chunk.begin());
    if (usb_->ControlWrite(kRegisterWrite, static_cast<std::uint16_t>(n), chunk.data(), 0) != 1) return 0;
  }
  return 1;
}

int CAsic::WriteEppAddrData(const std::uint8_t* data, int length) {
  // An empty list counts as sent, provided there is a connection.
  if (length <= 0) return usb_ != nullptr ? 1 : 0;
  return Send(data, static_cast<std::size_t>(length));
}

int CAsic::WriteReg(int reg, std::uint8_t value) {
  if (reg < 0 || reg >= Count()) return 0;
  // The shadow takes the value before the transfer and keeps it even if the transfer fails.
  Shadow()[reg] = value;
  return WriteReg(reg);
}

int CAsic::WriteReg(int reg) {
  if (reg < 0 || reg >= Count()) return 0;
  const std::uint8_t pair[2] = {static_cast<std::uint8_t>(reg), Reg(reg)};
  if (Send(pair, 2) != 1) return 0;
  // The pending mark is removed only after a successful send, so a register that was pending stays
  // so on failure.
  Pop(reg);
  return 1;
}

int CAsic::WriteRegs(int start, int count, const std::uint8_t* source) {
  if (start < 0 || count < 0 || start + count > Count()) return 0;
  std::vector<std::uint8_t> pairs;
  for (int i = 0; i < count; ++i) {
    // Without a source the values already in the shadow are sent, which is how WriteMultiReg uses
    // it.
    if (source != nullptr) Shadow()[start + i] = source[i];
    Pop(start + i);
    pairs.push_back(static_cast<std::uint8_t>(start + i));
    pairs.push_back(Reg(start + i));
  }
  return Send(pairs.data(), pairs.size());
}

int CAsic::WriteMultiReg(int start, int count, std::uint32_t value) {
  SetMultiReg(start, count, value);
  return WriteRegs(start, count, nullptr);
}

int CAsic::WriteAllRegs() {
  std::vector<std::uint8_t> pairs;
  for (int reg = Front(); reg >= 0; reg = Front()) {
    // Front keeps naming a pending register until it is popped, so the loop ends only because each
    // one is removed here.
    Pop(reg);
    pairs.push_back(static_cast<std::uint8_t>(reg));
    pairs.push_back(Reg(reg));
  }
  if (pairs.empty()) return 1;
  return Send(pairs.data(), pairs.size());
}

int CAsic::WriteRegSetting(const int* pairs, int pairCount, const int* triples, int tripleCount) {
  std::vector<std::uint8_t> list;
  const int length = InitRegData(pairs, pairCount, triples, tripleCount, list);
  if (length == 0) return usb_ != nullptr ? 1 : 0;
  return Send(list.data(), list.size());
}

int CAsic::ReadEppAddrData(std::uint8_t* destination, std::uint8_t start, int count) {
  if (usb_ == nullptr) return 0;
  for (int offset = 0; offset < count;) {
    const int remaining = count - offset;
    // At most 63 values fit beside the status byte in a 64-byte reply. A read of 64 therefore
    // takes two requests, 63 and 1.
    const int n = remaining < 64 ? remaining : 63;
    std::array<std::uint8_t, kMaxRequest> reply{};
    reply[n] = kReadPreset;
    // The high byte is the register to start from and the low byte the read command: register 0x10
    // gives 0x1022.
    const auto index = static_cast<std::uint16_t>(((start + offset) & 0xFF) << 8 | kReadIndex);
    if (usb_->ControlRead(kRegisterRead, static_cast<std::uint16_t>(n + 1), reply.data(), index) != 1) return 0;
    if (reply[n] != kReadStatus) return 0;
    std::copy_n(reply.begin(), n, destination + offset);
    offset += n;
  }
  return 1;
}

int CAsic::ReadRegs(int start, int count, std::uint8_t* destination) {
  if (start < 0 || count <= 0 || start + count > Count()) return 0;
  // The values are read into a temporary first, so a failed read changes neither the shadow nor
  // the caller's buffer. On success the shadow matches the chip, and a staged value not yet sent
  // is replaced.
  std::vector<std::uint8_t> values(static_cast<std::size_t>(count));
  if (ReadEppAddrData(values.data(), static_cast<std::uint8_t>(start), count) != 1) return 0;
  for (int i = 0; i < count; ++i) {
    Shadow()[start + i] = values[i];
    Pop(start + i);
  }
  if (destination != nullptr) std::copy(values.begin(), values.end(), destination);
  return 1;
}

int CAsic::ReadReg(int reg, std::uint8_t* value) { return ReadRegs(reg, 1, value); }

// Joins one to four registers into a number, the first register being the most significant.
int CAsic::ReadMultiReg(int start, int count, std::uint32_t* value) {
  std::array<std::uint8_t, 4> bytes{};
  if (count < 1 || count > 4 || ReadRegs(start, count, bytes.data()) != 1) return 0;
  if (value != nullptr) *value = BigBytes2Dword(bytes.data(), count);
  return 1;
}

// The speed goes into the top three bits of register 11, then two clock requests follow. For 48
// MHz the code is 3, which sets those bits to 0x60, and the first request carries 13. A speed not
// listed uses code 0, which SystemClock reports as 24.
int CAsic::SetSystemClock(int megahertz, int /*ignored*/) {
  int code = 0, request = 10;
  switch (megahertz) {
    case 30: code = 1, request = 11; break;
    case 40: code = 2, request = 12; break;
    case 48: code = 3, request = 13; break;
    case 60: code = 4, request = 14; break;
    default: break;
  }
  if (WriteReg(kClockRegister, static_cast<std::uint8_t>((Reg(kClockRegister) & 0x1F) | code << 5)) != 1) return 0;
  std::uint8_t first = static_cast<std::uint8_t>(request), second = 14;
  ControlWrite(kClock, 1, &first, 0x10);
  return ControlWrite(kClock, 1, &second, 0x13);
}

int CAsic::SystemClock() const {
  constexpr std::array<int, 5> kMegahertz = {24, 30, 40, 48, 60};
  const std::uint8_t value = Reg(kClockRegister);
  // Values above 159 have a code of 5 or more, beyond the end of the table. A value of 0x65 has
  // code 3 and gives 48.
  if (value > 159) return 0;
  return kMegahertz[value >> 5];
}

// Sends address and length as little-endian words, with the direction, 0 to read and 1 to write,
// as the request's index. Address 0x10008000 goes out as 00 80 00 10.
int CAsic::SetupBulk(std::uint32_t address, std::uint32_t direction, std::uint32_t length) {
  std::uint8_t setup[8];
  for (int i = 0; i < 4; ++i) {
    setup[i] = static_cast<std::uint8_t>(address >> 8 * i);
    setup[4 + i] = static_cast<std::uint8_t>(length >> 8 * i);
  }
  return ControlWrite(kBulkSetup, sizeof setup, setup, static_cast<std::uint16_t>(direction));
}

int CAsic::ReadDramData(std::uint8_t* destination, std::uint32_t length, std::uint32_t address) {
  if (SetupBulk(address, 0, length) != 1) return 0;
  // usb_ needs no test here, because SetupBulk fails without a connection.
  return usb_->BulkRead(destination, &length) == 1 ? 1 : 0;
}

int CAsic::WriteDramData(std::uint8_t* source, std::uint32_t length, std::uint32_t address) {
  if (SetupBulk(address, 1, length) != 1) return 0;
  return usb_->BulkWrite(source, &length) == 1 ? 1 : 0;
}

// Announces one long read that ReadData may then fetch in pieces; expected_ holds what is still to
// come.
int CAsic::SetupReadTransaction(std::uint64_t length, std::uint32_t address) {
  expected_ = length;
  return SetupBulk(address, 0, static_cast<std::uint32_t>(length));
}

int CAsic::ReadData(std::uint8_t* destination, std::uint64_t length) {
  if (usb_ == nullptr) return 0;
  // A request for more than was announced is cut to the remainder, so the destination may be
  // filled only in part while the call still returns 1.
  auto n = static_cast<std::uint32_t>(std::min(length, expected_));
  if (usb_->BulkRead(destination, &n) != 1) return 0;
  expected_ -= n;
  return 1;
}

int CAsic::CloseReadTransaction() {
  int result = 1;
  // The abort request is needed only when announced bytes were not fetched. The count is cleared
  // in any case, so a second close sends no abort.
  if (expected_ != 0) {
    std::uint8_t zero = 0;
    result = ControlWrite(kAbortRead, 1, &zero, 0);
  }
  expected_ = 0;
  if (usb_ != nullptr && usb_->check_toggle_r(0) != 0) usb_->Do_toggle_R();
  return result;
}

int CAsic::Do_toggle() {
  if (usb_ == nullptr) return 0;
  int result = 1;
  if (usb_->check_toggle_r(0) != 0) result = usb_->Do_toggle_R();
  // The call stands before the & so that the write side is reset even when the read side failed;
  // one failure fails the whole.
  if (usb_->check_toggle_w(0) != 0) result = usb_->Do_toggle_W() & result;
  return result;
}

int CAsic::ReadNVRAM(int address, int length, std::uint8_t* destination, int /*unused*/) {
  if (usb_ == nullptr || length < 0) return 0;
  for (int done = 0; done < length;) {
    const int n = std::min(64, length - done);
    // The start of each chunk wraps within the 128 bytes, so address 130 reads from 2.
    const auto index = static_cast<std::uint16_t>(kNvramReadBase + ((address + done) & (kNvramSize - 1)));
    if (usb_->ControlRead(kNvramRead, static_cast<std::uint16_t>(n), destination + done, index) != 1) return 0;
    done += n;
  }
  return 1;
}

// Writes between an enable and an end request. A length of zero is refused, since the enable
// request already carries the first source byte.
int CAsic::WriteNVRAM(int address, int length, const std::uint8_t* source, int /*unused*/) {
  if (usb_ == nullptr || length <= 0) return 0;
  std::uint8_t enable = source[0];
  usb_->ControlWrite(kRegisterWrite, 1, &enable, kNvramWriteEnable);
  bool failed = false;
  int lastChunk = 0;
  for (int done = 0; done < length;) {
    const int at = address + done;
    // A chunk stops at the next 16-byte page boundary: 30 bytes from address 10 are written as 6,
    // 16 and 8.
    const int n = std::min(length - done, kNvramPage - at % kNvramPage);
    std::array<std::uint8_t, kNvramPage> chunk{};
    std::copy_n(source + done, n, chunk.begin());
    lastChunk = done;
    if (usb_->ControlWrite(kRegisterWrite, static_cast<std::uint16_t>(n), chunk.data(),
                           static_cast<std::uint16_t>(kNvramWriteBase + (at & (kNvramSize - 1)))) != 1) {
      failed = true;
      break;
    }
    done += n;
  }
  // The end request goes out even after a failed chunk, to close the write; but a failed chunk fails the write.
  std::uint8_t end = source[lastChunk];
  const int ended = usb_->ControlWrite(kRegisterWrite, 1, &end, kNvramWriteEnd);
  return failed ? 0 : ended;
}

int CAfe::Open(CAsic* asic) {
  asic_ = asic;
  return 1;
}

int CWM8196::Open(CAsic* asic) {
  if (CWordReg::Open(kRegisters) == 0) return 0;
  asic_ = asic;
  return 1;
}

void CAfe::Close() {
  CWordReg::Close();
  asic_ = nullptr;
}

namespace {

// One front-end write becomes three pairs in this order. Register 0x20 with value 0x0123 gives 51
// 20 3A 01 3B 23 in hexadecimal.
void AppendAfeWrite(std::vector<std::uint8_t>& out, int reg, std::uint16_t value) {
  out.insert(out.end(), {kAfeAddress, static_cast<std::uint8_t>(reg), kAfeHigh, static_cast<std::uint8_t>(value >> 8),
                         kAfeLow, static_cast<std::uint8_t>(value)});
}

}  // namespace

int CAfe::WriteReg(int reg, std::uint16_t value) {
  if (asic_ == nullptr || reg < 0 || reg >= Count()) return 0;
  CWordReg::SetReg(reg, value);
  std::vector<std::uint8_t> list;
  AppendAfeWrite(list, reg, value);
  if (asic_->WriteEppAddrData(list.data(), static_cast<int>(list.size())) != 1) return 0;
  // As in the controller, the pending mark goes only once the value has been sent.
  Pop(reg);
  return 1;
}

int CAfe::WriteAllRegs() {
  if (asic_ == nullptr) return 0;
  std::vector<std::uint8_t> list;
  for (int reg = Front(); reg >= 0; reg = Front()) {
    Pop(reg);
    AppendAfeWrite(list, reg, Reg(reg));
  }
  if (list.empty()) return 1;
  return asic_->WriteEppAddrData(list.data(), static_cast<int>(list.size()));
}

// Here count is the number of integers, not of pairs, and an odd one left at the end is not sent.
// The shadow is loaded before the transfer, whatever its outcome.
int CAfe::WriteRegSetting(const int* pairs, int count) {
  if (asic_ == nullptr) return 0;
  std::vector<std::uint8_t> list;
  for (int i = 0; i + 1 < count; i += 2) AppendAfeWrite(list, pairs[i], static_cast<std::uint16_t>(pairs[i + 1]));
  InitRegData(pairs, count);
  if (list.empty()) return 1;
  return asic_->WriteEppAddrData(list.data(), static_cast<int>(list.size()));
}

}  // namespace sheet
