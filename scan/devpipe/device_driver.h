#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "scan/devpipe/general_io_type.h"
#include "scan/shared/api/reg_info.h"

// Chooses a transport for one model and keeps the pipe's error word. api/byte_pipe.h describes the operations.
class DeviceDriver {
 public:
  explicit DeviceDriver(const RegInfo& reg);

  bool Open();
  void Close();
  bool Read(std::uint8_t* buffer, std::int32_t length);
  bool Write(const std::uint8_t* buffer, std::int32_t length);

  std::int16_t IsReady();
  void Abort();
  std::uint8_t GetDataReadStatus();
  bool GetPortDescription(PortDescription* description);
  bool GetInternetAddressToName();
  std::int16_t GetLastError() const { return error_; }

 private:
  bool OpenAnyTransport();
  bool Conclude(bool done);
  void Fail(std::int16_t error) { error_ = lastingError_ = error; }

  OwnedRegInfo model_;
  std::uint8_t interfaceType_;  // As chosen at the start; the transport may have changed since.
  std::unique_ptr<GeneralIoType> transport_;
  std::int16_t error_ = devpipe::kNoError;
  std::int16_t lastingError_ = devpipe::kNoError;  // The last that was not a failure to open, which an open can mend.
  // Set from another thread by Abort. The failures that a broken-off transfer leaves are the host's doing, and the
  // next open forgets them.
  std::atomic<bool> aborted_ = false;
};
