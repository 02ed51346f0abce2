/*
 * Sends vendor control requests and bulk transfers to the device through callbacks, and tracks the
 * data toggle of each bulk pipe. USB flips that toggle with every packet, so each bulk transfer
 * passes its length to Advance, which turns bytes into packets using the bus speed. The speed is
 * asked of the device on first need and then kept. EvenToggle brings an odd pipe back to zero with
 * a one-packet transfer.
 */
#include "interpreters/sheet/engine/usb.h"

#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

constexpr std::uint8_t kVendorOut = 0x41, kVendorIn = 0xC1;
constexpr std::uint8_t kManyBytes = 4, kOneByte = 12;
constexpr std::uint16_t kBulkSetup = 0x82;

}  // namespace

std::int16_t CUsb::Control(std::uint8_t type, std::uint16_t value, std::uint16_t length, std::uint8_t* data,
                           std::uint16_t index) {
  if (control_ == nullptr) return 0;
  PmddDeviceRequest request{.bmRequestType = type,
                            .bRequest = length > 1 ? kManyBytes : kOneByte,
                            .wValue = value,
                            .wIndex = index,
                            .wLength = length,
                            .pData = data,
                            .wLenDone = 0};
  return control_(0, &request, userData_);
}

std::int16_t CUsb::ControlRead(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index) {
  return Control(kVendorIn, value, length, data, index);
}

std::int16_t CUsb::ControlWrite(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index) {
  return Control(kVendorOut, value, length, data, index);
}

std::int16_t CUsb::BulkRead(std::uint8_t* buffer, std::uint32_t* length) {
  std::int16_t usbError = 0;
  const bool done = read_ != nullptr && read_(buffer, *length, userData_, &usbError);
  // A failed transfer may still have moved packets: count it as if it had moved them all.
  Advance(readToggle_, *length);
  return done ? 1 : 0;
}

std::int16_t CUsb::BulkWrite(std::uint8_t* buffer, std::uint32_t* length) {
  std::int16_t usbError = 0;
  const bool done = write_ != nullptr && write_(buffer, *length, userData_, &usbError);
  Advance(writeToggle_, *length);
  return done ? 1 : 0;
}

// Returns 1 for high speed, 0 for full speed and -1 when the device gave no answer, which callers
// treat as still unknown.
int CUsb::ProbeSpeed() {
  std::uint8_t status = 0;
  if (Control(kVendorIn, kSpeedRegister, 1, &status, kSpeedIndex) != 1) return -1;
  return (status & kFullSpeedBit) != 0 ? 0 : 1;
}

bool CUsb::IsHispeed() {
  if (highSpeed_ < 0) highSpeed_ = ProbeSpeed();
  return highSpeed_ == 1;
}

int CUsb::PacketSize() {
  if (packetSize_ > 0) return packetSize_;
  if (highSpeed_ < 0) {
    const int speed = ProbeSpeed();
    if (speed >= 0) highSpeed_ = speed;
  }
  // These are the largest bulk packets at high and full speed. An unanswered probe counts as 64
  // but leaves highSpeed_ unset, so IsHispeed asks again.
  packetSize_ = highSpeed_ == 1 ? 512 : 64;
  return packetSize_;
}

// Only the parity of the packet count matters, and a short last packet counts as one. At 512 bytes
// a packet, 1000 bytes are 2 packets and change nothing, while 1300 are 3 and flip the toggle.
int CUsb::Advance(int& toggle, std::uint64_t bytes) {
  if (bytes == 0) return toggle;
  const std::uint64_t size = static_cast<std::uint64_t>(PacketSize());
  const std::uint64_t packets = bytes / size + (bytes % size != 0 ? 1 : 0);
  toggle = static_cast<int>((static_cast<std::uint64_t>(toggle) + packets) & 1);
  return toggle;
}

int CUsb::check_toggle_r(std::uint64_t bytes) { return Advance(readToggle_, bytes); }
int CUsb::check_toggle_w(std::uint64_t bytes) { return Advance(writeToggle_, bytes); }

// The toggle comes in by value; the member itself changes inside the transfer, whose four bytes
// count as one packet and take it from 1 to 0. If the setup request returns 0, nothing is
// transferred and the pipe stays odd.
int CUsb::EvenToggle(int toggle, std::uint8_t direction, std::uint16_t index, Transfer transfer) {
  if (toggle == 0) return 1;
  Sleep(10);
  // A four-byte transfer of device memory at 0x01000000 takes one packet and evens the pipe out.
  std::uint8_t setup[8] = {0x00, 0x00, direction, 0x01, 0x04, 0x00, 0x00, 0x00};
  int result = 0;
  if (Control(kVendorOut, kBulkSetup, sizeof setup, setup, index) != 0) {
    std::uint8_t dummy[4] = {};
    std::uint32_t length = sizeof dummy;
    result = (this->*transfer)(dummy, &length) != 0 ? 1 : 0;
  }
  Sleep(10);
  return result;
}

int CUsb::Do_toggle_R() { return EvenToggle(readToggle_, 0x00, 0, &CUsb::BulkRead); }
int CUsb::Do_toggle_W() { return EvenToggle(writeToggle_, 0x10, 1, &CUsb::BulkWrite); }

}  // namespace sheet
