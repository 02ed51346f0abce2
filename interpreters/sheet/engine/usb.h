// The scanner's USB link, which the host owns: it hands the interpreter its bulk and control callbacks. Besides passing
// requests through, this keeps count of the bulk pipes' data toggles, so that a transfer given up half way can be
// evened out with a dummy one.
#pragma once

#include <cstdint>

#include "interpreters/frame/api/interpreter.h"

namespace sheet {

class CUsb {
 public:
  virtual ~CUsb() = default;

  void SetUsbBulkRead(PmddReadWriteProc read) { read_ = read; }
  void SetUsbBulkWrite(PmddReadWriteProc write) { write_ = write; }
  void SetUsbControlPipe(PmddControlProc control) { control_ = control; }
  void SetUserData(void* userData) { userData_ = userData; }

  int Open(const char* /*name*/) { return 1; }
  void Close() {}

  std::int16_t ControlRead(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index);
  std::int16_t ControlWrite(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index);
  std::int16_t BulkRead(std::uint8_t* buffer, std::uint32_t* length);
  std::int16_t AsyncRead(std::uint8_t* buffer, std::uint32_t length) { return BulkRead(buffer, &length); }
  std::int16_t BulkWrite(std::uint8_t* buffer, std::uint32_t* length);

  // With 0 bytes: the toggle as it stands. Otherwise: advanced as if that many bytes had moved.
  int check_toggle_r(std::uint64_t bytes);
  int check_toggle_w(std::uint64_t bytes);
  int Do_toggle_R();
  int Do_toggle_W();

  bool IsHispeed();

 private:
  static constexpr std::uint16_t kSpeedRegister = 0x8E, kSpeedIndex = 0x0B;
  static constexpr std::uint8_t kFullSpeedBit = 0x08;

  std::int16_t Control(std::uint8_t type, std::uint16_t value, std::uint16_t length, std::uint8_t* data,
                       std::uint16_t index);
  // Runs the speed probe: 1 high speed, 0 full speed, -1 the probe failed.
  int ProbeSpeed();
  int PacketSize();
  int Advance(int& toggle, std::uint64_t bytes);
  using Transfer = std::int16_t (CUsb::*)(std::uint8_t*, std::uint32_t*);
  // With the toggle odd: one dummy transfer the given way (the setup's direction byte, the request's index).
  int EvenToggle(int toggle, std::uint8_t direction, std::uint16_t index, Transfer transfer);

  PmddReadWriteProc read_ = nullptr;
  PmddReadWriteProc write_ = nullptr;
  PmddControlProc control_ = nullptr;
  void* userData_ = nullptr;
  int highSpeed_ = -1;
  int packetSize_ = -1;
  int writeToggle_ = 0;
  int readToggle_ = 0;
};

}  // namespace sheet
