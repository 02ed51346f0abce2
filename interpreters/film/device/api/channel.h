// The device's own small protocol: ESC or RS and a command byte, acknowledgements, fixed parameter blocks and raw data.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/bytes.h"

namespace film::device {

using platform::ByteSpan;
using MutableBytes = std::span<std::uint8_t>;

inline constexpr std::uint8_t kEsc = 0x1B, kRs = 0x1E, kAck = 0x06, kNak = 0x15;

// Whole transfers on the bulk pipes; the command engine's USB driver is one.
class Link {
 public:
  virtual ~Link() = default;
  virtual bool Out(ByteSpan bytes) = 0;
  virtual bool In(MutableBytes bytes) = 0;
};

// Status bits of the first byte of ESC 03.
inline constexpr std::uint8_t kStatusWarmingUp = 0x01, kStatusBusy = 0x42, kStatusFastPreview = 0x08,
                              kStatusFatal = 0x80;

// The primitives everything else is built on. The flags that the command engine reads live here too.
class Channel {
 public:
  explicit Channel(Link& link) : link_(link) {}
  virtual ~Channel() = default;

  bool SendESC_Command(std::uint8_t code, bool expectAck) { return Command(kEsc, code, expectAck); }
  bool SendRS_Command(std::uint8_t code, bool expectAck) { return Command(kRs, code, expectAck); }
  bool SendData(ByteSpan bytes) { return bytes.empty() || link_.Out(bytes); }
  bool ReadData(MutableBytes bytes) { return bytes.empty() || link_.In(bytes); }
  // One reply byte whose value nobody looks at.
  bool ReadReply();

  bool ReadScannerStatus(std::uint8_t out[2]);
  // A device that stays busy is given a generous while, with a pause between polls, and then taken as lost.
  bool CheckScannerReady();

  bool SetLamp(std::uint8_t code);
  bool Fatal_Error_handling(std::uint8_t code);
  bool start_scan();
  bool start_preview_scan();
  // Film-unit sources pick the film lamp or the infrared light; the flatbed takes the code as it is.
  bool CheckLamp(std::uint8_t source, std::uint8_t code);
  bool lamp_on(bool filmUnit, std::uint8_t source, std::int8_t infrared, std::uint8_t flatbedCode);
  bool lamp_off(bool filmUnit, std::uint8_t source, std::int8_t infrared, std::uint8_t flatbedCode);

  std::uint8_t status[2] = {0, 0};  // as last read
  bool Warmup_Flag = false;
  bool scanRunning = false;
  std::uint8_t Option_Type = 1;

  // A device that stays busy is given up after a minute of the platform clock, however long each poll takes.
  static constexpr std::uint32_t kReadyTicks = 60 * 60;  // sixtieths of a second
  static constexpr std::uint32_t kReadyPause = 10;       // milliseconds

 private:
  bool Command(std::uint8_t prefix, std::uint8_t code, bool expectAck);

  Link& link_;
};

}  // namespace film::device
