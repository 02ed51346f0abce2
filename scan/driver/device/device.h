// The device objects: bytes to and from a scanner on a cable.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interpreters/frame/api/interpreter.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/driver/error_handler.h"

namespace PMDD {

// Open, Init, Read and Write leave an error word when they answer false. One caller at a time.
class IDevice {
 public:
  virtual ~IDevice() = default;

  virtual bool Open() = 0;
  // Makes the opened scanner ready for commands.
  virtual bool Init() = 0;
  virtual void Close() = 0;
  // Both move all of the bytes.
  virtual bool Read(std::span<std::uint8_t> bytes) = 0;
  virtual bool Write(platform::ByteSpan bytes) = 0;
  virtual std::int16_t GetInterfaceType() = 0;
  virtual bool SetPreBufferReadFunc(PreBufferReadFunc) { return false; }
  // From another thread: ends the transfer in progress; every later one fails until the scanner is opened again.
  virtual void Interrupt() {}
};

// A scanner that speaks the command protocol, through DevPipe.
class CDevice : public IDevice {
 public:
  CDevice(RegInfo& reg, CErrorHandler& error);
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;
  ~CDevice() override;

  // Whether the bundles were found with all their exports. Otherwise nothing else may be called.
  virtual bool IsInitialized() const { return initialized_; }

  bool Open() override;
  bool Init() override { return true; }
  void Close() override;
  bool Read(std::span<std::uint8_t> bytes) override { return ReadPipe(bytes) || error_.Fail(kPMErrRead); }
  bool Write(platform::ByteSpan bytes) override { return WritePipe(bytes) || error_.Fail(kPMErrWrite); }
  std::int16_t GetInterfaceType() override;
  void Interrupt() override { abort_(); }

 protected:
  bool ReadPipe(std::span<std::uint8_t> bytes) { return read_(bytes.data(), static_cast<std::int32_t>(bytes.size())); }
  bool WritePipe(platform::ByteSpan bytes) { return write_(bytes.data(), static_cast<std::int32_t>(bytes.size())); }

  CErrorHandler& error_;

 private:
  platform::BundlePtr pipe_;
  decltype(&DDExit) exit_ = nullptr;
  decltype(&DDOpen) open_ = nullptr;
  decltype(&DDClose) close_ = nullptr;
  decltype(&DDRead) read_ = nullptr;
  decltype(&DDWrite) write_ = nullptr;
  decltype(&DDGetPortDescription) getPortDescription_ = nullptr;
  decltype(&DDAbort) abort_ = nullptr;
  bool initialized_ = false;
  bool opened_ = false;
};

// A scanner that does not, with an interpreter plug-in between the commands and DevPipe. There is one at a time.
class CNSDevice : public CDevice {
 public:
  CNSDevice(RegInfo& reg, std::string_view interpreterName, CErrorHandler& error);
  ~CNSDevice() override;

  bool IsInitialized() const override { return bound_; }

  bool Init() override;
  void Close() override;
  bool Read(std::span<std::uint8_t> bytes) override;
  bool Write(platform::ByteSpan bytes) override;
  bool SetPreBufferReadFunc(PreBufferReadFunc callback) override;

 private:
  // The interpreter's way to the scanner.
  static bool PMRead(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError);
  static bool PMWrite(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError);

  bool FailTransfer(std::uint32_t otherwise);

  platform::BundlePtr interpreter_;
  decltype(&INTInit) intInit_ = nullptr;
  decltype(&INTClose) intClose_ = nullptr;
  decltype(&INTRead) intRead_ = nullptr;
  decltype(&INTWrite) intWrite_ = nullptr;
  decltype(&INTSetPreBufferReadFunc) intSetPreBufferReadFunc_ = nullptr;
  decltype(&INTGetInterpreterError) intGetInterpreterError_ = nullptr;
  bool bound_ = false;
};

}  // namespace PMDD
