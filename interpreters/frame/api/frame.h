// The objects behind the exports of an interpreter. An interpreter supplies MakeScanner and CUSD::InitializeScanner.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "interpreters/frame/api/interpreter.h"
#include "interpreters/frame/api/timing.h"
#include "platform/core/api/bytes.h"

namespace interpreter {

using platform::Bytes;
using platform::ByteSpan;
using MutableBytes = std::span<std::uint8_t>;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kFs = 0x1C;

inline PmddReadWriteProc g_lpPmddRead = nullptr;
inline PmddReadWriteProc g_lpPmddWrite = nullptr;
inline PreBufferReadFunc g_lpPreBufferRead = nullptr;
inline InterpreterError gInterpreterErrorCode = kInterpreterNoError;
inline std::int64_t whole_subscan_num = 0;  // The lines of the area that was accepted last.

// The bulk pipes, through the host's callbacks.
class CUSBDriver {
 public:
  explicit CUSBDriver(void* userData) : userData_(userData) {}
  virtual ~CUSBDriver() = default;

  bool BulkOut(ByteSpan bytes);
  bool BulkIn(MutableBytes bytes);
  bool WriteToNS(ByteSpan bytes) { return BulkOut(bytes); }
  bool ReadFrNS(MutableBytes bytes) { return BulkIn(bytes); }

  // Without a transfer when there are no bytes.
  bool SendData(ByteSpan bytes) { return bytes.empty() || BulkOut(bytes); }
  bool ReadData(MutableBytes bytes) { return bytes.empty() || BulkIn(bytes); }

  // The scanner driver passes no user data; the button listener does, and must not disturb the device's settings.
  bool HostIsDriver() const { return userData_ == nullptr; }

  std::int16_t TakeError() { return std::exchange(error_, 0); }

 private:
  std::int16_t error_ = 0;
  void* userData_;
};

// Brings the device to the point where it takes commands.
class CUSD {
 public:
  explicit CUSD(CUSBDriver& usb) : usb_(usb) {}

  bool InitializeScanner();  // Supplied by each interpreter.
  bool DownLoadFirmware();   // Supplied by those whose device needs it.

  bool RawWriteData(ByteSpan bytes) { return bytes.data() != nullptr && usb_.WriteToNS(bytes); }
  bool RawReadData(MutableBytes bytes) { return usb_.ReadFrNS(bytes); }
  bool USBWrite(ByteSpan bytes) { return usb_.WriteToNS(bytes); }
  bool USBRead(MutableBytes bytes) { return usb_.ReadFrNS(bytes); }
  static int GetDeviceStatus() { return 1; }
  void DoICAccess() { accessTime_ = 0; }
  void DoneICAcess() { accessTime_ = TickCount2(); }

 private:
  CUSBDriver& usb_;
  std::uint32_t accessTime_ = TickCount2();
};

// The base of each interpreter's cScanner.
class CommandEngine {
 public:
  virtual ~CommandEngine() = default;

  // One exchange. The engine's phase decides whether the buffer is read or filled. A std::bad_alloc that leaves it
  // fails the exchange with kInterpreterNoMemory.
  virtual bool ProcessCommand(MutableBytes buffer) = 0;

  // Whether `length` pixels from `offset` are whole units, at most `maxLength`, and end within `extent`.
  static bool CheckArea(std::uint32_t offset, std::uint32_t length, std::uint32_t maxLength, std::uint32_t unit,
                        std::uint32_t extent);

  // The region in which the scanner is sold.
  static ByteSpan ESC_0xDD() { return platform::AsBytes("World Wide          "); }
};

// Supplied by each interpreter. `usb` outlives the engine.
std::unique_ptr<CommandEngine> MakeScanner(CUSBDriver& usb);

// An interpreter has no windows: the notice goes nowhere.
inline int MessageBox(const char* /*text*/, const char* /*caption*/) { return 0; }

}  // namespace interpreter
