// The device side: command blocks, status replies, the two memories and the start-up queries.
#include <ctime>

#include "interpreters/feeder/scanner.h"
#include "platform/core/api/user_cancel.h"

namespace interpreter::feeder {
namespace {

constexpr std::uint8_t kStatusOp = 18, kControl = 20, kRead = 40, kWrite = 42;
// With 200 ms between them, 40 resends give the device about eight seconds.
constexpr int kResends = 40;

constexpr std::endian kLittle = std::endian::little;

}  // namespace

// Builds the 16-byte command block and sends it. With statusFlag 1 it also reads the status reply
// and sends the block again while the device is busy; with another value the caller must read
// whatever the device answers.
bool cScanner::SendSF_Command(std::uint8_t opcode, std::uint8_t sub, std::uint16_t parameter, std::uint32_t length,
                              std::uint8_t statusFlag) {
  platform::ByteWriter(block_, kLittle).U32(0x0400).U8(opcode).U8(0).U8(sub).U8(0).U16(parameter).U16(0).U32(length);
  if (!usb_.BulkOut(block_)) return false;
  if (statusFlag != 1) return true;
  for (int resent = 0;; ++resent) {
    if (!ReadDeviceStatus()) return false;
    // Sub-command 6 does not wait for a free device; stop_scan does that afterwards.
    if (sub == 6 || dev_.busy == 0) return true;
    // The user who cancels does not wait for the device to become free.
    if (resent == kResends || platform::UserCancelRequested()) {
      gInterpreterErrorCode = kInterpreterBusy;
      return false;
    }
    Sleep(200);
    if (!usb_.BulkOut(block_)) return false;
  }
}

bool cScanner::ReadDeviceStatus() {
  std::array<std::uint8_t, 16> reply{};
  if (!usb_.BulkIn(reply)) return false;
  platform::ByteReader in(reply, kLittle);
  // The code fills bytes 0 to 3, the sensors are byte 4, busy is byte 6 and the two states are
  // bytes 8 and 9.
  dev_.code = in.U32();
  dev_.sensors = in.U8();
  in.Skip(1);
  dev_.busy = in.U8();
  in.Skip(1);
  dev_.state0 = in.U8();
  dev_.state1 = in.U8();
  return true;
}

bool cScanner::ReadImageStatus() {
  std::array<std::uint8_t, 16> reply{};
  if (!usb_.BulkIn(reply)) return false;
  platform::ByteReader in(reply, kLittle);
  img_.code = in.U32();
  img_.sheetFlags = in.U8();
  in.Skip(3);
  img_.sides = in.U8();
  img_.lines = in.U8();
  in.Skip(2);
  img_.produced = in.U32();
  // An image error sets a flag but still returns true, because the transfer itself worked. Callers
  // must test img_.code as well.
  if (img_.code != 0) DecodeScannerErrorCode(img_.code);
  return true;
}

void cScanner::DecodeScannerErrorCode(std::uint32_t code) {
  switch (code) {
    case 33:
    case 34: fatal_ = true; break;
    case 49: e49_ = true; break;
    case 54: e54_ = true; break;
    case 264: e264_ = true; break;
    case 270: e270_ = true; break;
    case 291: e291_ = true; break;
    case 292: e292_ = true; break;
    default: break;
  }
}

bool cScanner::ReadScannerStatus(std::uint8_t& out) {
  // During a scan the replies on the line belong to the image, so the answer comes from the last
  // packet's code and no command is sent.
  if (scanning_) {
    out = img_.code != 0 ? 0x80 : 0;
    return true;
  }
  if (!SendSF_Command(kStatusOp, 2, 0, 0, 1)) return false;
  out = dev_.code != 0 ? 0x80 : 0;
  e270_ = e54_ = false;
  if (dev_.code == 0) {
    // With no error code, these two flags follow the present state of the device and clear
    // themselves once it changes.
    e270_ = dev_.state0 == 18 && dev_.state1 == 18;
    e54_ = dev_.state0 == 4 && dev_.state1 == 4;
  } else if (dev_.code == 0x21 || dev_.code == 0x22) {
    fatal_ = true;
  }
  return true;
}

bool cScanner::GetScannerStatus(std::uint8_t& out) {
  // While a scan is started, spare_ keeps its last reading. The result is 0x12 normally and 0x92
  // after an error.
  if (!scanStarted_ && !ReadScannerStatus(spare_)) return false;
  out = fatal_ ? 0x82 : 0x02;
  errorStatus_ = (spare_ & 0x80) != 0;
  if (errorStatus_) out = 0x82;
  out |= 0x10;
  return true;
}

bool cScanner::ReadScannerSensorStatus(std::uint8_t& out) {
  if (scanning_) {
    // Bit 0x02 is reported for the back of a two-sided sheet, or while sheet flag 0x80 is clear.
    // With an image error `out` keeps what the caller put there.
    if (img_.code == 0) out = ((duplex_ && side_ == 1) || (img_.sheetFlags & 0x80) == 0) ? 2 : 0;
    return true;
  }
  if (!SendSF_Command(kStatusOp, 2, 0, 0, 0)) return false;
  std::array<std::uint8_t, 16> reply{};
  if (!usb_.BulkIn(reply)) return false;
  out = reply[4];
  return true;
}

// Polls for up to about ten seconds. False means a failed transfer; a device that is still busy,
// or a user who cancels, gives true, and SendSF_Command then does its own waiting.
bool cScanner::CheckScannerReady() {
  if (scanning_) return true;
  for (int i = 0; i < 50; ++i) {
    if (i > 0) Sleep(200);
    if (!ReadDeviceStatusBlock()) return false;
    if (dev_.busy == 0 || platform::UserCancelRequested()) return true;
  }
  return true;
}

bool cScanner::ReadDeviceStatusBlock() {
  // The same layout as in SendSF_Command, written by hand because that function would resend and
  // wait by itself.
  block_ = {0x00, 0x04, 0x00, 0x00, kStatusOp, 0, 2};
  return usb_.BulkOut(block_) && ReadDeviceStatus();
}

bool cScanner::ReadNVRAM() {
  if (!SendSF_Command(kRead, 16, 0, 192, 1) || !usb_.BulkIn(nvram_)) return false;
  platform::ByteReader in(nvram_, kLittle);
  // Counter i lies at NVRAM address 4 * i, which CounterAddress and the time stamp at address 28
  // rely on.
  for (std::uint32_t& counter : counters_) counter = in.U32();
  nvramRead_ = true;
  return true;
}

bool cScanner::WriteNVRAM(ByteSpan data, std::uint16_t address) {
  // The command announces the length and the data follows as a transfer of its own. nvram_ and
  // counters_ keep their old values until ReadNVRAM runs again.
  return SendSF_Command(kWrite, 16, address, static_cast<std::uint32_t>(data.size()), 1) && usb_.BulkOut(data);
}

bool cScanner::ReadDRAM(MutableBytes data, std::uint16_t address) {
  return SendSF_Command(kRead, 41, address, static_cast<std::uint32_t>(data.size()), 1) && usb_.BulkIn(data);
}

bool cScanner::WriteDRAM(ByteSpan data, std::uint16_t address) {
  return SendSF_Command(kWrite, 41, address, static_cast<std::uint32_t>(data.size()), 1) && usb_.BulkOut(data);
}

bool cScanner::GetScannerCapability() {
  std::array<std::uint8_t, 28> reply{};
  if (!SendSF_Command(kRead, 1, 1, 28, 1) || !usb_.BulkIn(reply)) return false;
  platform::ByteReader in(reply, kLittle);
  in.Skip(8);
  firmware_ = in.U32();
  return true;
}

bool cScanner::GetScaling() {
  std::array<std::uint8_t, 4> a{}, b{};
  if (!SendSF_Command(kRead, 50, 0, 8, 1) || !usb_.BulkIn(a) || !usb_.BulkIn(b)) return false;
  for (int i = 0; i < 2; ++i) {
    // The two bytes are joined low byte first and then read as signed: 0xFE, 0xFF is 0xFFFE, which
    // is -2.
    scalingSkew_[i] = static_cast<std::int16_t>(a[2 * i] | a[2 * i + 1] << 8);
    scalingSkew_[2 + i] = static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
  }
  return true;
}

bool cScanner::GetSkewing() {
  std::array<std::uint8_t, 4> a{}, b{};
  if (!SendSF_Command(kRead, 51, 0, 8, 1) || !usb_.BulkIn(a) || !usb_.BulkIn(b)) return false;
  for (int i = 0; i < 2; ++i) {
    scalingSkew_[4 + i] = static_cast<std::int16_t>(a[2 * i] | a[2 * i + 1] << 8);
    scalingSkew_[6 + i] = static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
  }
  return true;
}

bool cScanner::GetPushButtonStatus(std::uint8_t& out) {
  out = 0;
  if (!SendSF_Command(kRead, 48, 0, 1, 0)) return false;
  std::uint8_t byte = 0;
  if (!usb_.BulkIn({&byte, 1})) return false;
  out = byte != 0 ? 1 : 0;
  return true;
}

bool cScanner::SetTwainOpen() { return SendSF_Command(kControl, 45, 0, 0, 1); }

bool cScanner::SetTwainClose() {
  std::uint8_t status = 0;
  return GetScannerStatus(status) && SendSF_Command(kControl, 46, 0, 0, 1);
}

bool cScanner::SetMacDefaultString() {
  std::uint8_t zero = 0;
  return SendSF_Command(kWrite, 44, 4, 1, 1) && usb_.BulkOut({&zero, 1});
}

bool cScanner::Get_First_Plug_In_Time_Stamp() {
  std::array<std::uint8_t, 4> marker{};
  if (!ReadDRAM(marker, 0)) return false;
  // The marker in the device's DRAM says that this was done before. A counter 7 that is not zero
  // is a stamp already stored, so then only the marker is written.
  if (marker[0] == 1) return true;
  if (!nvramRead_ && !ReadNVRAM()) return false;
  const std::uint8_t one = 1;
  if (counters_[7] != 0) return WriteDRAM({&one, 1}, 0);
  std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
  // 63,072,000 seconds are 730 days, and 126,230,400 are 1461 days, or four years with a leap day.
  // The stamp is thus a number of hours from 0 to 35,063 that starts again every four years.
  if (now >= 63'072'000) now -= 63'072'000;
  const auto hours = static_cast<std::uint32_t>(now % 126'230'400 / 3'600);
  std::array<std::uint8_t, 4> stamp{};
  platform::ByteWriter(stamp, kLittle).U32(hours);
  // The marker is written after the stamp, so a failed stamp is tried again next time. The last
  // read brings counters_ up to date.
  return WriteNVRAM(stamp, 28) && WriteDRAM({&one, 1}, 0) && ReadNVRAM();
}

bool cScanner::Upload_ESC_Param() {
  std::array<std::uint8_t, 48> raw{};
  // Reads the 48 bytes at DRAM address 16, the place that UpdateScannerScanParam writes.
  if (!SendSF_Command(kRead, 41, 16, 48, 1) || !usb_.BulkIn(raw)) return false;
  // The copy keeps bytes 41 and 42 of the mirror as its bytes 42 and 43.
  mirror_.fill(0);
  std::copy(raw.begin(), raw.begin() + 41, mirror_.begin());
  mirror_[42] = raw[41];
  mirror_[43] = raw[42];
  return true;
}

bool cScanner::UpdateScannerScanParam() {
  std::array<std::uint8_t, 48> m{};
  // Six 32-bit fields fill bytes 0 to 23, and the single bytes follow by index. ParameterStatus
  // and FsParameterStatus send these positions on to the host, so the three must agree.
  platform::ByteWriter(m, kLittle)
      .U32(work_.mainRes)
      .U32(work_.subRes)
      .U32(work_.left)
      .U32(0)
      .U32(work_.width)
      .U32(work_.top + work_.height);
  m[24] = work_.colour;
  m[25] = work_.bits;
  m[26] = work_.option;
  m[27] = work_.escG;
  m[28] = work_.blockLines;
  m[29] = work_.gamma;
  m[33] = work_.threshold;
  m[37] = work_.escN;
  // Bytes 39 and 40 of FS 'W' go to 41 and 42 here, while the single bytes above keep the
  // positions they have in that block.
  m[41] = work_.extra39;
  m[42] = work_.extra40;
  return SendSF_Command(kWrite, 41, 16, 48, 1) && usb_.BulkOut(m);
}

}  // namespace interpreter::feeder
