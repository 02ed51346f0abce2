// The device's commands that the host's commands need, on the device side's channel and over the host's callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "interpreters/film/device/api/channel.h"
#include "interpreters/film/records.h"
#include "interpreters/frame/api/frame.h"

namespace film {

using interpreter::MutableBytes;

using device::kStatusBusy;
using device::kStatusFatal;
using device::kStatusWarmingUp;
inline constexpr std::uint8_t kStatusFirmware = 0x10;

// Lamp codes of RS A2.
enum LampCode : std::uint8_t {
  kFlatbedLampOff = 0,
  kFlatbedLampOn = 1,
  kFrontLampOn = 8,
  kFrontLampOff = 9,
  kBothLampsOn = 10,
  kBothLampsOff = 11,
};

// Memory spaces of the access descriptor.
inline constexpr std::uint8_t kSpaceCurves = 2, kSpaceToneTables = 3, kSpaceService = 9;
inline constexpr std::uint32_t kCurvesAt = 0x380000, kCurveStride = 0x2000, kCurveBytes = 8192;
inline constexpr std::uint32_t kToneTablesAt = 0x021FFC00, kToneTableStride = 0x100, kToneTableBytes = 256;

Bytes MemoryDescriptor(std::uint8_t space, std::uint32_t address, std::uint32_t length);

// The bulk pipes of the host's callbacks, as the device side's channel reaches them.
class UsbLink : public device::Link {
 public:
  explicit UsbLink(interpreter::CUSBDriver& usb) : usb_(usb) {}
  bool Out(ByteSpan bytes) override { return usb_.BulkOut(bytes); }
  bool In(MutableBytes bytes) override { return usb_.BulkIn(bytes); }

 private:
  interpreter::CUSBDriver& usb_;
};

struct UsbLinkHolder {
  explicit UsbLinkHolder(interpreter::CUSBDriver& usb) : link(usb) {}
  UsbLink link;
};

class DeviceChannel : private UsbLinkHolder, public device::Channel {
 public:
  explicit DeviceChannel(interpreter::CUSBDriver& usb) : UsbLinkHolder(usb), device::Channel(link) {}

  using device::Channel::ReadScannerStatus;
  bool ReadScannerStatus(std::array<std::uint8_t, 2>& out) { return ReadScannerStatus(out.data()); }
  bool SendByte(std::uint8_t byte) { return SendData({&byte, 1}); }
  bool ReadAck();

  bool ReadScannerFEStatus(std::uint8_t& out);
  bool GetLampStatus(std::uint8_t& out);
  bool ESC_G_Scan_Cancel();
  bool ReadParameterTable(MutableBytes table);  // RS 53, 42 bytes
  bool Upload_ESC_Param(stESC_CMD& table);
  bool UpdateScannerScanParam(const stESC_CMD& table);
  bool GetPushButtonStatus(std::uint8_t& out);
  bool ESC_ROM(MutableBytes out);  // 28 bytes
  // RS 83 and RS 84 through a descriptor.
  bool ReadMemory(std::uint8_t space, std::uint32_t address, MutableBytes out);
  bool WriteMemory(std::uint8_t space, std::uint32_t address, ByteSpan bytes);
};

}  // namespace film
