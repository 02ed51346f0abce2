// Tables into device memory, registers, carriage counters, the option unit and the first-use stamp.
#include <ctime>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Exchanges tables, registers, counters and positions with the scanner, as a command followed by
// little-endian data and usually a reply. The value 0x25 appears twice because register reads go
// out as an ESC command and motor switching as an RS command. Option_Detect sets
// channel_.Option_Type, which decides where Total_Step_Moved gets its count, so it has to run
// before the counters are used. Failed position reads return kStepCounterUnreadable, which callers
// must test for before doing arithmetic.
constexpr std::uint8_t kReadRegister = 0x25, kWriteMemory = 0x84, kSwitchMotor = 0x25, kCounters = 0x86,
                       kFilmPosition = 0x89, kSetFilmPosition = 0x8A, kStamp = 0xE1;
constexpr std::uint32_t kCarriageRegister = 0x37F844;
constexpr std::size_t kPiece = 65520;

}  // namespace

Device::Device(Channel& channel) : channel_(channel) {
  Init_Prev_CCD_Setting();
  Init_Prev_ADC_Setting();
}

// The address is sent as 24 bits, and *out is written only after a successful read.
bool Device::Read_Reg_DW(std::uint32_t address, std::uint32_t* out) {
  const auto where = platform::ByteWriter(std::endian::little).U24(address).Take();
  std::uint8_t value[4];
  if (!channel_.SendESC_Command(kReadRegister, true) || !channel_.SendData(where) || !channel_.ReadData(value)) {
    return false;
  }
  *out = platform::ByteReader(value, std::endian::little).U32();
  return true;
}

bool Device::DownloadTable_BYTE(std::uint8_t space, std::uint32_t address, ByteSpan bytes) {
  auto descriptor =
      platform::ByteWriter(std::endian::little).U8(space).U32(address).U24(static_cast<std::uint32_t>(bytes.size()));
  if (!channel_.SendRS_Command(kWriteMemory, true) || !channel_.SendData(descriptor.Take())) return false;
  // The strict comparison keeps the last piece for the send after the loop: 150000 bytes go as
  // 65520, 65520 and 18960, and exactly 65520 go in one send.
  while (bytes.size() > kPiece) {
    if (!channel_.SendData(bytes.first(kPiece))) return false;
    bytes = bytes.subspan(kPiece);
  }
  std::uint8_t reply = 0;
  // Here one byte is read directly, and any value except kNak counts as success.
  return channel_.SendData(bytes) && channel_.ReadData({&reply, 1}) && reply != kNak;
}

bool Device::DownloadTable_WORD(std::uint8_t space, std::uint32_t address, std::span<const std::uint16_t> words) {
  platform::ByteWriter staged(std::endian::little);
  for (const std::uint16_t word : words) staged.U16(word);
  const platform::Bytes bytes = staged.Take();
  // The length is in bytes, not words: 256 words are announced as 512. It must fit in 24 bits.
  auto descriptor =
      platform::ByteWriter(std::endian::little).U8(space).U32(address).U24(static_cast<std::uint32_t>(bytes.size()));
  if (!channel_.SendRS_Command(kWriteMemory, true) || !channel_.SendData(descriptor.Take())) return false;
  ByteSpan rest = bytes;
  while (rest.size() > kPiece) {
    if (!channel_.SendData(rest.first(kPiece))) return false;
    rest = rest.subspan(kPiece);
  }
  return channel_.SendData(rest) && channel_.ReadReply();
}

bool Device::Send_Switch_Motor(std::uint8_t motor) {
  return channel_.SendRS_Command(kSwitchMotor, true) && channel_.SendData({&motor, 1}) && channel_.ReadReply();
}

std::uint32_t Device::Total_Step_Moved(std::uint8_t which) {
  // With an option type other than 0 a single register holds the count and the argument has no
  // effect.
  if (channel_.Option_Type != 0) {
    std::uint32_t value = 0;
    return Read_Reg_DW(kCarriageRegister, &value) ? value : kStepCounterUnreadable;
  }
  std::uint8_t counters[4];
  if (!channel_.SendRS_Command(kCounters, false) || !channel_.ReadData(counters)) return kStepCounterUnreadable;
  platform::ByteReader in(counters, std::endian::little);
  // Both counters arrive in one reply, flatbed first, so they must be read in this order even when
  // just one is wanted.
  const std::uint16_t flatbed = in.U16(), film = in.U16();
  return which != 0 ? film : flatbed;
}

std::uint32_t Device::Get_TPU_Position() {
  std::uint8_t value[4];
  if (!channel_.SendRS_Command(kFilmPosition, false) || !channel_.ReadData(value)) return kStepCounterUnreadable;
  return platform::ByteReader(value, std::endian::little).U32();
}

bool Device::Send_TPU_Position(std::uint32_t position) {
  const auto bytes = platform::ByteWriter(std::endian::little).U32(position).Take();
  return channel_.SendRS_Command(kSetFilmPosition, true) && channel_.SendData(bytes) && channel_.ReadReply();
}

bool Device::Option_Detect() {
  std::uint8_t bytes[2];
  if (!channel_.ReadScannerStatus(bytes)) return false;
  const int unit = bytes[1] & 7;
  // Of the three low bits, 1 becomes type 0, 2 stays 2 and any other value becomes 1. A failed
  // status read leaves the old type in place.
  channel_.Option_Type = unit == 1 ? 0 : unit == 2 ? 2 : 1;
  return true;
}

// Gives the hours within a cycle of 1461 days, after taking off 730 days when t is that large,
// plus 24. A time of exactly 63072000 gives 24, one two hours later 26; the result stays between
// 24 and 35087.
std::uint32_t Device::FirstUseHours(std::uint64_t t) {
  constexpr std::uint64_t kTwoYears = 63072000, kFourYears = 126230400;
  if (t >= kTwoYears) t -= kTwoYears;
  return static_cast<std::uint32_t>((t % kFourYears) / 3600 + 24);
}

bool Device::Get_First_Plug_In_Time_Stamp() {
  if (!channel_.CheckScannerReady()) return false;
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  // Six bytes: two fixed ones and the hours in 32 bits.
  const auto record = platform::ByteWriter(std::endian::little).U8(0x0B).U8(0).U32(FirstUseHours(now)).Take();
  return channel_.SendRS_Command(kStamp, true) && channel_.SendData(record) && channel_.ReadReply();
}

}  // namespace film::device
