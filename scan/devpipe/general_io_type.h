#pragma once

#include <cstdint>

#include "scan/devpipe/api/byte_pipe.h"
#include "scan/shared/api/reg_info.h"

// One way of reaching a scanner. After a false answer, DGetLastError() may say why.
class GeneralIoType {
 public:
  GeneralIoType() = default;
  GeneralIoType(const GeneralIoType&) = delete;
  GeneralIoType& operator=(const GeneralIoType&) = delete;
  virtual ~GeneralIoType() = default;

  virtual bool DOpen() { return true; }
  virtual void DInit(const FSSpec* dataSource, const FSSpec* settings) {
    model_ = OwnedRegInfo(*dataSource, *settings);
    error_ = devpipe::kNoError;
  }
  virtual void DClose() = 0;
  virtual bool DRead(std::uint8_t* buffer, std::int32_t length) = 0;
  virtual bool DWrite(const std::uint8_t* buffer, std::int32_t length) = 0;
  virtual bool DGetPortDescription(PortDescription* description) = 0;
  virtual std::int16_t WaitScannerReady() { return 0; }
  virtual std::uint8_t DGetDataReadStatus() { return 0; }
  // From another thread: ends the transfer in progress, and every later one fails.
  virtual void DAbort() {}

  // Whether a scanner of the model answers: any, or the one that the settings' two device bytes name.
  virtual bool DFindDevice() { return false; }
  virtual bool DFindDevice(std::uint8_t deviceByte1, std::uint8_t deviceByte2) = 0;

  virtual std::int16_t DGetLastError() { return error_; }
  virtual bool InternetAddressToName(const char* /*address*/, char* /*name*/) { return false; }

 protected:
  bool Fail(devpipe::Error error) {
    error_ = error;
    return false;
  }

  OwnedRegInfo model_;
  std::int16_t error_ = devpipe::kNoError;
};
