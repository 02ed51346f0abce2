/*
 * Turns the byte link to the scanner into commands with acknowledge, data and reply. Settings such
 * as the lamp code go out as command, data byte and reply byte, while status queries read their
 * data straight after the command. Both scan starts first poll until the busy bit clears, and set
 * scanRunning only once their command has been sent.
 */
#include "interpreters/film/device/api/channel.h"

#include "interpreters/frame/api/frame.h"
#include "interpreters/frame/api/timing.h"
#include "platform/core/api/user_cancel.h"

namespace film::device {

bool Channel::Command(std::uint8_t prefix, std::uint8_t code, bool expectAck) {
  const std::uint8_t command[2] = {prefix, code};
  if (!link_.Out(command)) return false;
  if (!expectAck) return true;
  std::uint8_t reply = 0;
  return link_.In({&reply, 1}) && reply == kAck;
}

// Succeeds when a byte arrives, whatever its value; only Command compares with kAck.
bool Channel::ReadReply() {
  std::uint8_t reply = 0;
  return ReadData({&reply, 1});
}

bool Channel::ReadScannerStatus(std::uint8_t out[2]) {
  if (!SendESC_Command(0x03, false) || !ReadData({out, 2})) return false;
  status[0] = out[0];
  status[1] = out[1];
  return true;
}

// The status is read before cancel and time are checked, so a ready device succeeds even after a
// cancel. Cancel and timeout set kInterpreterBusy, a failed read does not.
bool Channel::CheckScannerReady() {
  const std::uint32_t start = interpreter::TickCount2();
  for (;;) {
    std::uint8_t bytes[2];
    if (!ReadScannerStatus(bytes)) return false;
    if ((bytes[0] & kStatusBusy) == 0) return true;
    if (platform::UserCancelRequested()) break;  // the user who cancels does not wait for the device
    // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    if (interpreter::TickCount2() - start >= kReadyTicks) break;
    interpreter::Sleep(kReadyPause);
  }
  interpreter::gInterpreterErrorCode = kInterpreterBusy;
  return false;
}

bool Channel::SetLamp(std::uint8_t code) { return SendRS_Command(0xA2, true) && SendData({&code, 1}) && ReadReply(); }

bool Channel::Fatal_Error_handling(std::uint8_t code) {
  return SendRS_Command(0x45, true) && SendData({&code, 1}) && ReadReply();
}

bool Channel::start_scan() {
  if (!CheckScannerReady() || !SendRS_Command(0x47, false)) return false;
  scanRunning = true;
  return true;
}

bool Channel::start_preview_scan() {
  if (!CheckScannerReady() || !SendRS_Command(0x48, false)) return false;
  scanRunning = true;
  return true;
}

bool Channel::CheckLamp(std::uint8_t source, std::uint8_t code) {
  Warmup_Flag = false;
  std::uint8_t bytes[2];
  std::uint8_t lamps = 0;
  if (!ReadScannerStatus(bytes) || !SendRS_Command(0xA1, false) || !ReadData({&lamps, 1})) return false;
  // For a nonzero source, unless Option_Type is 2, the caller's code is replaced: 2 for sources 1
  // and 4, otherwise 6.
  if (source != 0 && Option_Type != 2) code = source == 1 || source == 4 ? 2 : 6;
  if (!SetLamp(code) || !ReadScannerStatus(bytes)) return false;
  // Taken from the status read after SetLamp, so it describes the lamp just selected.
  Warmup_Flag = bytes[0] & kStatusWarmingUp;
  return true;
}

bool Channel::lamp_on(bool filmUnit, std::uint8_t source, std::int8_t infrared, std::uint8_t flatbedCode) {
  if (filmUnit) return source == 3 ? SetLamp(infrared != 0 ? 6 : 4) : SetLamp(2);
  if (flatbedCode != 1 && flatbedCode != 8 && flatbedCode != 10) return false;
  return SetLamp(flatbedCode);
}

// With filmUnit the flatbed code is ignored; otherwise a code other than 0, 9 or 11 fails without
// anything being sent.
bool Channel::lamp_off(bool filmUnit, std::uint8_t source, std::int8_t infrared, std::uint8_t flatbedCode) {
  if (filmUnit) return source == 3 ? SetLamp(infrared == 1 ? 7 : 5) : SetLamp(3);
  if (flatbedCode != 0 && flatbedCode != 9 && flatbedCode != 11) return false;
  return SetLamp(flatbedCode);
}

}  // namespace film::device
