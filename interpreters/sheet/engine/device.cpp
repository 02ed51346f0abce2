/*
 * Brings the scanner from power-up to a usable state and then serves its status, power and counter
 * requests through the controller chip. InitializeDriver loads the settings and opens the chips,
 * after which InitializeScanner and CheckPowerOn read register 65 to choose between a light resume
 * and a full stop and reset. Both apply the "Common" settings through WriteSetting when a reset is
 * needed. The switches for power, lock and watchdog rebuild a register from its known value, so
 * they depend on those values being current. Counters live in non-volatile memory, while the jam
 * and fatal flags of the session are plain members.
 */
#include "interpreters/sheet/engine/device.h"

#include <array>

#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

constexpr int kStatusRegister = 65, kPaperRegister = 64, kPaperReporting = 10;
// The first two bits are tested in register 64; the third is set in register 10 to have the paper
// sensor reported.
constexpr std::uint8_t kNoPaperBit = 0x40, kJamBit = 0x08, kReportingBit = 0x20;
constexpr std::uint16_t kKeyLatch = 0x89, kKeyRead = 0x8A;
constexpr int kAfeReset = 4;
// A motor that never stops is given up on after this many polls of 100 ms.
constexpr int kMotorPolls = 300;

}  // namespace

CDevice::CDevice()
    : usb_(std::make_unique<CUsb>()), asic_(std::make_unique<CGL122>()), afe_(std::make_unique<CWM8196>()) {
  // Until the host downloads its own, the tables pass samples through: a gamma without them would be black.
  for (int c = 0; c < 3; ++c) {
    // The three tables lie one after another in a single array, so level 5 of channel 2 is entry
    // 517.
    for (int i = 0; i < 256; ++i) userMaps_[256 * c + i] = static_cast<std::uint8_t>(i);
  }
}

CDevice::~CDevice() {
  // Each chip holds a raw pointer to what it was opened on, the converter to the controller and
  // the controller to the link, so the users go before what they use.
  afe_.reset();
  asic_.reset();
  usb_.reset();
}

// Null text skips the parsing; text that is given must parse, or nothing is opened. The converter
// comes second because it is opened on the controller.
int CDevice::InitializeDriver(const char* settingText, unsigned length) {
  if (settingText != nullptr && InitialSettingData(settingText, length) != 1) return 0;
  if (asic_->Open(usb_.get()) != 1 || afe_->Open(asic_.get()) != 1) return 0;
  return GetInitAttribute();
}

// No destination is passed: the callers want the values that Reg returns afterwards, as
// InitializeScanner does for register 65.
int CDevice::ReadAllRegisters() { return asic_->ReadRegs(1, 255, nullptr); }

// Returns without telling why: the motor stopped, the status could not be read, or 300 polls of
// 100 ms, about 30 seconds, ran out. Callers carry on in each case.
void CDevice::WaitWhileMotorBusy() {
  std::uint8_t status = 0;
  for (int poll = 0; poll < kMotorPolls; ++poll) {
    if (asic_->ReadReg(kStatusRegister, &status) != 1 || (status & kMotorBusy) == 0) return;
    Sleep(100);
  }
}

int CDevice::InitializeScanner() {
  ReadAllRegisters();
  // A device already set up only needs its clock, a toggle, a converter reset and the settings;
  // the other branch first stops the engine and motor.
  if ((asic_->Reg(kStatusRegister) & kSetUp) != 0) {
    asic_->SetSystemClock(24, 0);
    Do_toggle();
    Sleep(200);
    afe_->WriteReg(kAfeReset, 0);
    Sleep(200);
    WriteSetting("Common");
  } else {
    StopEngine(200);
    asic_->WriteReg(229, 0);
    Sleep(200);
    asic_->WriteReg(169, 0x40);
    Sleep(200);
    afe_->WriteReg(kAfeReset, 0);
    Sleep(200);
    asic_->WriteReg(11, 1);
    WriteSetting("Common");
    asic_->SetSystemClock(Value("SystemClock", 0, 24), 0);
    Sleep(200);
  }
  GetFlashVersion();
  return 1;
}

// Brings a device that has not been set up to rest: its engine stopped, the motor idle, the clock at its base rate.
void CDevice::StopEngine(int settle) {
  asic_->WriteReg(110, 0);
  asic_->WriteReg(167, 0);
  asic_->WriteReg(111, 0);
  asic_->WriteReg(6, 0x50);
  Sleep(settle);
  asic_->WriteReg(108, 0);
  asic_->WriteReg(110, 2);
  asic_->WriteReg(108, 0);
  // The motor gets its chance to come to rest before the clock beneath it is changed.
  WaitWhileMotorBusy();
  Sleep(100);
  asic_->SetSystemClock(24, 0);
}

// Unlike InitializeScanner, this reads the status register by itself, so a device that does not
// answer is reported as kDeviceGone and the count of paper-loading polls starts over. A device
// that is still set up gets a toggle and keeps its settings; one that lost its set-up goes through
// the stop, the converter reset and the "Common" settings again.
int CDevice::CheckPowerOn() {
  ReadAllRegisters();
  std::uint8_t status = 0;
  if (asic_->ReadReg(kStatusRegister, &status) != 1) {
    loadPaperPolls_ = 0;
    return kDeviceGone;
  }
  if ((status & kSetUp) != 0) {
    Do_toggle();
    return 1;
  }
  StopEngine(100);
  asic_->WriteReg(166, 10);
  asic_->WriteReg(167, 10);
  asic_->WriteReg(166, 10);
  Sleep(200);
  asic_->WriteReg(169, 0x40);
  Sleep(100);
  afe_->WriteReg(kAfeReset, 0);
  Sleep(100);
  asic_->WriteReg(11, 1);
  WriteSetting("Common");
  Sleep(100);
  return 1;
}

int CDevice::GetFlashVersion() {
  std::array<std::uint8_t, 4> version{};
  const bool read = GetNVRam(kFlashVersionAddress, 4, version.data()) == 1;
  // Both results are cleared before the record is judged, so a failed read or an unknown version
  // leaves nothing from an earlier call.
  flashLightTimes_ = false;
  flashBank_ = 0;
  // Only the first two bytes decide: 06 A6 gives light times in bank 0, 06 A7 gives them in bank
  // 1, and anything else returns 0.
  if (read && version[0] == 0x06 && (version[1] == 0xA6 || version[1] == 0xA7)) {
    flashLightTimes_ = true;
    flashBank_ = version[1] == 0xA7 ? 1 : 0;
    return 1;
  }
  return 0;
}

namespace {

// With mask 0x80, 0x05 becomes 0x85 when on and 0x85 becomes 0x05 when off. The complement is
// computed as an int, and the cast drops its upper bits.
std::uint8_t WithBit(std::uint8_t value, std::uint8_t mask, bool on) {
  return static_cast<std::uint8_t>(on ? value | mask : value & ~mask);
}

}  // namespace

// As in the switches below, the other seven bits come from Reg, not from a fresh read of the
// device.
int CDevice::SetWatchDog(int on) { return asic_->WriteReg(1, WithBit(asic_->Reg(1), 0x40, on != 0)); }

int CDevice::MotorLock(std::uint8_t on) { return asic_->WriteReg(107, WithBit(asic_->Reg(107), 0x80, on != 0)); }

int CDevice::MotorPower(int on) {
  asic_->WriteReg(111, WithBit(asic_->Reg(111), 0x80, on != 0));
  return asic_->WriteReg(109, WithBit(asic_->Reg(109), 0x80, on != 0));
}

int CDevice::FlashPower(int on) {
  asic_->WriteReg(167, WithBit(asic_->Reg(167), 0x01, on != 0));
  return asic_->WriteReg(166, WithBit(asic_->Reg(166), 0x01, on != 0));
}

int CDevice::LedBlinkSwitch(int on) {
  asic_->WriteReg(110, 0x6F);
  if (on == 0) return asic_->WriteReg(126, 0);
  asic_->WriteReg(126, 2);
  return asic_->WriteReg(127, 8);
}

int CDevice::SetNVRam(std::uint16_t address, std::uint16_t length, const std::uint8_t* data) {
  return asic_->WriteNVRAM(address, length, data, 0);
}

int CDevice::GetNVRam(std::uint16_t address, std::uint16_t length, std::uint8_t* data) {
  return asic_->ReadNVRAM(address, length, data, 0);
}

// On failure value is left as it was. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
bool CDevice::ReadCounter(int address, std::uint32_t& value) {
  std::array<std::uint8_t, 4> bytes{};
  if (GetNVRam(static_cast<std::uint16_t>(address), 4, bytes.data()) != 1) return false;
  value = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
  return true;
}

int CDevice::WriteCounter(int address, std::uint32_t value) {
  const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                             static_cast<std::uint8_t>(value >> 16),
                                             static_cast<std::uint8_t>(value >> 24)};
  return SetNVRam(static_cast<std::uint16_t>(address), 4, bytes.data());
}

// Only the value 1 counts an error. Any other value clears the stored record, which lets the next
// fatal error be counted.
int CDevice::SetFatalError(int value) {
  fatal_ = value;
  if (value == 1) return IncreaseFatalCount();
  return WriteCounter(kFatalRecordAddress, 0);
}

int CDevice::IncreaseFatalCount() {
  std::uint32_t recorded = 0;
  if (!ReadCounter(kFatalRecordAddress, recorded)) return 0;
  // A record that is already set means this error has been counted, perhaps in an earlier session,
  // since the record outlives the process. That is a success, not a failure.
  if (recorded != 0) return 1;
  std::uint32_t count = 0;
  // A count that cannot be read is not counted: writing it would overwrite the count with a guess.
  if (!ReadCounter(kFatalCountAddress, count)) return 0;
  const int result = WriteCounter(kFatalCountAddress, count + 1);
  WriteCounter(kFatalRecordAddress, 1);
  return result;
}

// The result is 2 on every path, so the keys are learned from *keys alone. The state is latched
// first and read 20 ms later.
int CDevice::CheckKeyStatus(std::uint8_t* keys) {
  *keys = 0;
  std::uint8_t latch = 0;
  asic_->ControlWrite(kKeyLatch, 1, &latch, 0);
  Sleep(20);
  // A pressed key reads as a 0 bit, so 0xFF means none. Bit 1 adds 1 and bit 0 adds 2: 0xFD gives
  // 1, 0xFE gives 2 and 0xFC gives 3.
  std::uint8_t state = 0xFF;
  // A failed read reports no key: its undefined byte must not launch a button's program.
  if (asic_->ControlRead(kKeyRead, 1, &state, 0) != 1) return 2;
  *keys = static_cast<std::uint8_t>(((state & 0x02) == 0 ? 1 : 0) + ((state & 0x01) == 0 ? 2 : 0));
  return 2;
}

// Reporting is switched on before the paper register is read, keeping the other bits of register
// 10. A failed transfer gives 0, the same answer as no paper.
int CDevice::IsAdfSensorReady() {
  std::uint8_t reporting = 0, paper = 0;
  if (asic_->ReadReg(kPaperReporting, &reporting) != 1) return 0;
  if (asic_->WriteReg(kPaperReporting, static_cast<std::uint8_t>(reporting | kReportingBit)) != 1) return 0;
  if (asic_->ReadReg(kPaperRegister, &paper) != 1) return 0;
  return (paper & kNoPaperBit) == 0 ? 1 : 0;
}

int CDevice::IsPaperJam() {
  std::uint8_t paper = 0;
  if (asic_->ReadReg(kPaperRegister, &paper) != 1) return 0;
  return (paper & kJamBit) != 0 ? 1 : 0;
}

int CDevice::SetPaperJam(int jam, int) {
  asic_->WriteReg(13, 0x23);
  // The jam sensor keeps reporting a stuck sheet at every block and again at the stop: that is one jam, counted when
  // it is first flagged.
  const bool counted = paperJam_ != 0;
  paperJam_ = jam;
  // Calls with 1, 1, 0, 1 add two to the counter: the repeat is ignored, and the clearing call
  // makes the next jam a new one.
  if (jam == 0 || counted) return 1;
  std::uint32_t count = 0;
  if (!ReadCounter(kJamCountAddress, count)) return 0;
  return WriteCounter(kJamCountAddress, count + 1);
}

int CDevice::GetPaperFeedingStatus() {
  std::uint8_t state = 0;
  asic_->ReadReg(229, &state);
  return state;
}

// Controller registers are written first and the converter's only if all of those succeeded; the
// first failure ends the work and is returned. A section for which nothing is found counts as
// success.
int CDevice::WriteSetting(const char* section) {
  ClearRegSetting();
  if (GetSectionSetting(section) == 0) return 1;
  int result = 1;
  for (const RegPair& pair : RegSettings()) {
    const ITEM* reg = pair.reg;
    const ITEM* mask = pair.mask;
    // Either half of a pair may be missing or hold text instead of numbers; it is then passed as
    // null with a count of 0, and the other half is still written.
    result = asic_->WriteRegSetting(reg != nullptr && !reg->IsString() ? reg->values : nullptr,
                                    reg != nullptr && !reg->IsString() ? reg->count : 0,
                                    mask != nullptr && !mask->IsString() ? mask->values : nullptr,
                                    mask != nullptr && !mask->IsString() ? mask->count : 0);
    if (result != 1) break;
  }
  if (result == 1) {
    for (const ITEM* afe : AfeSettings()) {
      if (afe->IsString()) continue;
      result = afe_->WriteRegSetting(afe->values, afe->count);
      if (result != 1) break;
    }
  }
  ClearRegSetting();
  return result;
}

}  // namespace sheet
