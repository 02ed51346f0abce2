// The scanner's controller chip and its analog front end, reached through vendor requests and the bulk pipes.
#pragma once

#include <cstdint>
#include <span>

#include "interpreters/sheet/engine/registers.h"
#include "interpreters/sheet/engine/usb.h"

namespace sheet {

// Registers here are one byte wide. Code that changes a single bit takes the current value from
// Reg, alters it and writes the whole byte, so that value has to be current beforehand.
class CAsic : public CByteReg {
 public:
  using CByteReg::Open;
  void Close() override;
  // An overload declared here would hide the base class's Open, so the using-declaration above
  // keeps both callable.
  virtual int Open(CUsb* usb);
  virtual int ReadEppAddrData(std::uint8_t* destination, std::uint8_t start, int count);
  virtual int SetupBulk(std::uint32_t address, std::uint32_t direction, std::uint32_t length);

  bool IsHispeed() { return usb_ != nullptr && usb_->IsHispeed(); }

  int WriteReg(int reg, std::uint8_t value);
  int WriteReg(int reg);
  int WriteRegs(int start, int count, const std::uint8_t* source);
  int WriteMultiReg(int start, int count, std::uint32_t value);
  int WriteAllRegs();
  // WriteSetting passes null with a count of 0 for a list that is absent or held as a string, so
  // either pointer may be null.
  int WriteRegSetting(const int* pairs, int pairCount, const int* triples, int tripleCount);
  int ReadReg(int reg, std::uint8_t* value);
  int ReadRegs(int start, int count, std::uint8_t* destination);
  int ReadMultiReg(int start, int count, std::uint32_t* value);
  int WriteEppAddrData(const std::uint8_t* data, int length);

  int SetSystemClock(int megahertz, int ignored);
  int SystemClock() const;

  // These addresses reach more than memory: the gamma tables are written at 0x01000000, and the
  // flash controller's registers are accessed from 0x03000000 on.
  int ReadDramData(std::uint8_t* destination, std::uint32_t length, std::uint32_t address);
  int WriteDramData(std::uint8_t* source, std::uint32_t length, std::uint32_t address);
  int SetupReadTransaction(std::uint64_t length, std::uint32_t address);
  int ReadData(std::uint8_t* destination, std::uint64_t length);
  int CloseReadTransaction();
  std::uint64_t Expected() const { return expected_; }

  int Do_toggle();
  int ReadNVRAM(int address, int length, std::uint8_t* destination, int unused);
  int WriteNVRAM(int address, int length, const std::uint8_t* source, int unused);

  int ControlRead(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index);
  int ControlWrite(std::uint16_t value, std::uint16_t length, std::uint8_t* data, std::uint16_t index);

 protected:
  // Not owned: CDevice owns the link and must keep it alive longer than this chip.
  CUsb* usb_ = nullptr;

 private:
  int Send(const std::uint8_t* pairs, std::size_t length);

  std::uint64_t expected_ = 0;
};

class CGL122 : public CAsic {
 public:
  static constexpr int kRegisters = 256;
  int Open(CUsb* usb) override;
};

// Registers take 16-bit values here. Open is given the controller chip instead of the USB link, so
// InitializeDriver opens that chip first.
class CAfe : public CWordReg {
 public:
  using CWordReg::Open;
  void Close() override;
  virtual int Open(CAsic* asic);

  int WriteReg(int reg, std::uint16_t value);
  int WriteAllRegs();
  int WriteRegSetting(const int* pairs, int count);

 protected:
  CAsic* asic_ = nullptr;
};

class CWM8196 : public CAfe {
 public:
  static constexpr int kRegisters = 44;
  int Open(CAsic* asic) override;
};

}  // namespace sheet
