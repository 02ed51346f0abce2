// The serial flash, behind the controller through which the host reaches it.
#pragma once

#include <array>
#include <deque>

#include "sim/sheet/api/sheet_scanner.h"
#include "sim/wire/api/device_core.h"

namespace sim::sheet {

class Flash {
 public:
  static constexpr std::size_t kSize = 0x80000, kSector = 0x10000;
  // The controller's 16-bit registers end with the data register.
  static constexpr std::uint32_t kDataRegister = 0xE;

  Flash(Bytes content, DeviceCore& owner, SheetRecord& record)
      : content_(std::move(content)), owner_(owner), record_(record) {}

  // At an even offset up to kDataRegister. A transfer that starts below it goes on to the following registers.
  void Write(std::uint32_t offset, ByteSpan bytes, bool powered);
  Bytes Read(std::uint32_t offset, std::size_t length);
  void Reset();

  const Bytes& Content() const { return content_; }

  FlashFault fault = FlashFault::kNone;

 private:
  enum Register { kStart = 2, kStatus, kDescriptor, kAddress, kCommand, kRegisters };

  void Start(std::uint16_t kind);
  void Query();
  void Command();
  void Erase();
  void TransferData(bool write);
  bool MayChange();

  Bytes content_;
  DeviceCore& owner_;
  SheetRecord& record_;
  std::array<std::uint16_t, kRegisters> registers_{};
  Bytes toSend_;
  std::deque<std::uint8_t> received_;
  bool writeEnabled_ = false;
  int busyRequests_ = 0;
};

}  // namespace sim::sheet
