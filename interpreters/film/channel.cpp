/*
 * Carries out single device commands as short exchanges: a command code, then data sent or read,
 * then sometimes a reply. The second argument of the send calls is true just where SendData
 * follows. Steps are chained with &&, so the first failure ends the exchange and gives false.
 */
#include "interpreters/film/channel.h"

#include <algorithm>

#include "interpreters/frame/api/timing.h"

namespace film {

using interpreter::kAck;

Bytes MemoryDescriptor(std::uint8_t space, std::uint32_t address, std::uint32_t length) {
  return platform::ByteWriter(std::endian::little).U8(space).U32(address).U24(length).Take();
}

// A failed read and any byte other than kAck both give false.
bool DeviceChannel::ReadAck() {
  std::uint8_t answer = 0;
  return ReadData({&answer, 1}) && answer == kAck;
}

bool DeviceChannel::ReadScannerFEStatus(std::uint8_t& out) {
  return SendRS_Command(0x65, false) && ReadData({&out, 1});
}

bool DeviceChannel::GetLampStatus(std::uint8_t& out) {
  if (!SendRS_Command(0xA1, false) || !ReadData({&out, 1})) return false;
  // Keeps bits 0, 1 and 4, so 0xFF becomes 0x13.
  out &= 0x13;
  return true;
}

bool DeviceChannel::ESC_G_Scan_Cancel() {
  if (!SendRS_Command(0x18, false)) return false;
  interpreter::Sleep(2000);
  // The reply is read but its result ignored: success means only that the command was sent.
  ReadReply();
  return true;
}

bool DeviceChannel::ReadParameterTable(MutableBytes table) {
  // The size is tested first, so a table of the wrong size sends nothing.
  return table.size() == stESC_CMD::kDeviceBytes && SendRS_Command(0x53, false) && ReadData(table);
}

bool DeviceChannel::Upload_ESC_Param(stESC_CMD& table) {
  std::array<std::uint8_t, stESC_CMD::kDeviceBytes> bytes{};
  if (!ReadParameterTable(bytes)) return false;
  table.Load(bytes, 41);
  return true;
}

bool DeviceChannel::UpdateScannerScanParam(const stESC_CMD& table) {
  std::array<std::uint8_t, stESC_CMD::kDeviceBytes> device{};
  // The device's table is read before 0x57 goes out, because the bytes not replaced below are sent
  // back as the device gave them.
  if (!ReadParameterTable(device) || !SendRS_Command(0x57, true)) return false;
  const Bytes ours = table.DeviceBytes();
  std::copy_n(ours.begin(), 30, device.begin());
  device[33] = ours[33];
  device[37] = ours[37];
  return SendData(device) && ReadReply();
}

bool DeviceChannel::GetPushButtonStatus(std::uint8_t& out) {
  std::uint8_t button = 0;
  if (!SendRS_Command(0x85, false) || !ReadData({&button, 1})) return false;
  // Codes outside 1 to 4 become 0, so 7 reads as 0 and still returns true.
  out = button >= 1 && button <= 4 ? button : 0;
  return true;
}

bool DeviceChannel::ESC_ROM(MutableBytes out) {
  return out.size() == 28 && SendESC_Command(0x13, false) && ReadData(out);
}

bool DeviceChannel::ReadMemory(std::uint8_t space, std::uint32_t address, MutableBytes out) {
  const auto length = static_cast<std::uint32_t>(out.size());
  return SendRS_Command(0x83, true) && SendData(MemoryDescriptor(space, address, length)) && ReadData(out);
}

bool DeviceChannel::WriteMemory(std::uint8_t space, std::uint32_t address, ByteSpan bytes) {
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // Descriptor and bytes go out separately, in this order, and the reply is read only after both.
  return SendRS_Command(0x84, true) && SendData(MemoryDescriptor(space, address, length)) && SendData(bytes) &&
         ReadReply();
}

}  // namespace film
