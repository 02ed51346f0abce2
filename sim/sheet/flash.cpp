/*
 * Carries out flash commands that arrive through a small set of 16-bit registers followed by a
 * data register. The host queues data in toSend_ and fills in the descriptor, address and command,
 * and writing the start register then runs the transfer on the spot. Results wait in received_
 * until Read takes them, and a bit in the status register tells that the transfer is done. Erasing
 * and programming each need a write-enable command beforehand.
 */
#include "sim/sheet/flash.h"

#include <algorithm>
#include <utility>

namespace sim::sheet {
namespace {

constexpr std::uint16_t kReceiveDone = 1, kTransmitDone = 2;
constexpr std::uint16_t kQuery = 0x0010, kReadData = 0x0810, kSendCommand = 0x0020, kWriteData = 0x0820;
constexpr std::uint8_t kProgram = 0x02, kRead = 0x03, kDisableWrite = 0x04, kReadStatus = 0x05, kEnableWrite = 0x06,
                       kIdentify = 0x9F, kEraseSector = 0xD8;
// In a data transfer, each word has a slot of the data register to itself.
constexpr std::size_t kSlot = 16, kMostWords = 16;

}  // namespace

void Flash::Reset() {
  registers_ = {};
  toSend_.clear();
  received_.clear();
  writeEnabled_ = false;
  busyRequests_ = 0;
}

void Flash::Write(std::uint32_t offset, ByteSpan bytes, bool powered) {
  auto in = WireReader(bytes);
  // Registers are taken in ascending order, so a start in the same write runs before the
  // descriptor, address and command that follow it, and uses their old values.
  for (std::size_t index = offset / 2; index < kRegisters && in.Remaining() >= 2; ++index) {
    const std::uint16_t value = in.U16();
    // Writing ones to the status register clears those bits: 3 with a write of 1 leaves 2.
    registers_[index] = index == kStatus ? registers_[index] & ~value : value;
    if (index != kStart) continue;
    if (powered) {
      Start(value);
    } else {
      owner_.Complain("the flash has no power");
    }
  }
  const ByteSpan data = in.Rest();
  toSend_.insert(toSend_.end(), data.begin(), data.end());
}

// Registers come first, then received bytes, which are used up by reading. Whatever is still
// lacking is filled with zeros.
Bytes Flash::Read(std::uint32_t offset, std::size_t length) {
  auto out = WireWriter();
  for (std::size_t index = offset / 2; index < kRegisters && out.Position() < length; ++index) {
    out.U16(registers_[index]);
  }
  for (; out.Position() < length && !received_.empty(); received_.pop_front()) out.U8(received_.front());
  Bytes bytes = out.Take();
  bytes.resize(length);
  return bytes;
}

void Flash::Start(std::uint16_t kind) {
  // With this fault no done bit is ever set, so a host that polls for it waits in vain.
  if (fault == FlashFault::kSilent) return;
  received_.clear();
  switch (kind) {
    case kQuery: Query(); break;
    case kSendCommand: Command(); break;
    case kReadData:
    case kWriteData: TransferData(kind == kWriteData); break;
    default: owner_.Complain("no such flash transfer: " + Hex(kind)); return;
  }
  toSend_.clear();
  // Both receiving kinds contain the bit of kQuery, and both sending kinds lack it. A command that
  // was refused with a complaint is still reported as done.
  registers_[kStatus] |= kind & kQuery ? kReceiveDone : kTransmitDone;
}

void Flash::Query() {
  const auto command = static_cast<std::uint8_t>(registers_[kAddress]);
  if (command == kReadStatus) {
    received_ = {static_cast<std::uint8_t>((Lasts(busyRequests_) ? 1 : 0) | (writeEnabled_ ? 2 : 0)), 0};
  } else if (command != kIdentify) {
    owner_.Complain("no such flash query: " + Hex(command));
  } else if (fault != FlashFault::kUnidentified) {
    received_ = {0x4F, 0, 0x56, 0, 0x13, 0};
  }
}

void Flash::Command() {
  // Without a descriptor the command is the first queued byte; otherwise it is the low byte of the
  // address register.
  const std::uint8_t command = registers_[kDescriptor] == 0 ? WireReader(toSend_).U8() : registers_[kAddress] & 0xFF;
  if (command == kEraseSector) {
    Erase();
  } else if (command == kEnableWrite || command == kDisableWrite) {
    writeEnabled_ = command == kEnableWrite;
  } else {
    owner_.Complain("no such flash command: " + Hex(command));
  }
}

bool Flash::MayChange() {
  // The permission is used up by one erase or one programming transfer.
  return std::exchange(writeEnabled_, false) || owner_.Complain("the flash is not enabled for writing");
}

void Flash::Erase() {
  if (!MayChange()) return;
  // The first queued byte is the sector number, wrapped to the size of the flash: 3 gives 0x30000,
  // and 9 gives 0x10000.
  const std::uint32_t address = WireReader(toSend_).U8() * kSector % kSize;
  std::fill_n(content_.begin() + address, kSector, 0xFF);
  record_.flashSectorsErased.push_back(address);
  busyRequests_ = fault == FlashFault::kAlwaysBusy ? UsbDevice::kForever : 2;
}

void Flash::TransferData(bool write) {
  // The descriptor holds the number of words less one, so 0xF means 16.
  const std::size_t words = (registers_[kDescriptor] & 0xFFF) + 1;
  // The low byte of the command register extends the address: 0x0304 with address 0x2000 reads
  // from 0x042000.
  const std::size_t address = (registers_[kCommand] & 0xFF) << 16 | registers_[kAddress];
  if (registers_[kCommand] >> 8 != (write ? kProgram : kRead) || words > kMostWords ||
      (write && toSend_.size() < words * kSlot)) {
    return void(owner_.Complain("a malformed flash transfer"));
  }
  // Comes after the checks, so a malformed transfer does not use up the permission.
  if (write && !MayChange()) return;
  if (!write) received_.resize(words * kSlot);
  for (std::size_t i = 0; i < 2 * words; ++i) {
    std::uint8_t& cell = content_[(address + i) % kSize];
    // Two bytes go at the start of each slot of 16: byte 3 belongs to word 1 and sits at 16 + 1 =
    // 17.
    const std::size_t place = i / 2 * kSlot + i % 2;
    if (write) {
      cell &= toSend_[place];  // only an erase sets bits
    } else {
      received_[place] = cell;
    }
  }
  (write ? record_.flashBytesWritten : record_.flashBytesRead) += 2 * words;
}

}  // namespace sim::sheet
