// The byte pipe under the NT client: the network build of DevPipe, bound by name.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/bundle.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/shared/api/reg_info.h"

namespace PMDD {

// The byte pipe's exports that the NT transport calls.
struct PipeEntries {
  decltype(&DDInit) init = nullptr;
  decltype(&DDAbort) abort = nullptr;
  decltype(&DDOpen) open = nullptr;
  decltype(&DDClose) close = nullptr;
  decltype(&DDRead) read = nullptr;
  decltype(&DDWrite) write = nullptr;
  decltype(&DDGetDataReadStatus) readStatus = nullptr;
  decltype(&DDGetPortDescription) portDescription = nullptr;
  decltype(&DDGetLastError) lastError = nullptr;
};

// One for the whole driver, shared by every NT client. Results are old network result numbers.
class NetDevice {
 public:
  // Binds the network DevPipe that lies beside the driver.
  explicit NetDevice(const RegInfo& reg);
  // For a pipe of the caller's, which must be a network pipe.
  NetDevice(const RegInfo& reg, const PipeEntries& entries);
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

  void Bind();

  OwnedRegInfo reg_;
  platform::BundlePtr pipe_;
  PipeEntries entries_;
  bool bound_ = false;
  bool open_ = false;
};

}  // namespace PMDD
