// The byte pipe under the NT client: the network build of DevPipe, bound by name.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/bundle.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/shared/api/reg_info.h"

namespace PMDD {

// One for the whole driver, shared by every NT client. Results are old network result numbers.
class NetDevice {
 public:
  explicit NetDevice(const RegInfo& reg);
  ~NetDevice();
  NetDevice(const NetDevice&) = delete;
  NetDevice& operator=(const NetDevice&) = delete;

  bool IsInitialized() const { return bound_; }
  bool IsOpen() const { return open_; }

  std::uint32_t Open();
  void Close();
  std::uint32_t Read(std::span<std::uint8_t> bytes);
  std::uint32_t Write(std::span<const std::uint8_t> bytes);
  // Breaks off a transfer that waits on another thread.
  void Abort();
  std::int16_t GetInterfaceType();
  bool GetDataReadStatus();

 private:
  std::uint32_t PipeFailure();

  OwnedRegInfo reg_;
  platform::BundlePtr pipe_;
  bool bound_ = false;
  bool open_ = false;

  decltype(&DDInit) init_ = nullptr;
  decltype(&DDExit) exit_ = nullptr;
  decltype(&DDAbort) abort_ = nullptr;
  decltype(&DDOpen) open_call_ = nullptr;
  decltype(&DDClose) close_ = nullptr;
  decltype(&DDRead) read_ = nullptr;
  decltype(&DDWrite) write_ = nullptr;
  decltype(&DDGetDataReadStatus) readStatus_ = nullptr;
  decltype(&DDGetPortDescription) portDescription_ = nullptr;
  decltype(&DDGetLastError) lastError_ = nullptr;
};

}  // namespace PMDD
