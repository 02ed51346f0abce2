#include "scan/driver/network/nt_device.h"

#include "scan/driver/error_handler.h"
#include "scan/driver/network/net_client.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/interface_type.h"

namespace PMDD {

NetDevice::NetDevice(const RegInfo& reg) : reg_(reg), pipe_(SiblingBundle(devpipe::kBundleName)) {
  bound_ = pipe_ && pipe_->Bind("DDInit", init_) && pipe_->Bind("DDExit", exit_) && pipe_->Bind("DDAbort", abort_) &&
           pipe_->Bind("DDOpen", open_call_) && pipe_->Bind("DDClose", close_) && pipe_->Bind("DDRead", read_) &&
           pipe_->Bind("DDWrite", write_) && pipe_->Bind("DDGetDataReadStatus", readStatus_) &&
           pipe_->Bind("DDGetPortDescription", portDescription_) && pipe_->Bind("DDGetLastError", lastError_);
  // The local DevPipe has the same exports, but would carry the packets to a scanner on a cable.
  PortDescription port{};
  bound_ = bound_ && portDescription_(&port) && port.interfaceType == kInterfaceNetwork;
  if (!bound_) {
    pipe_ = {};
    return;
  }
  init_(reg_.Get());
}

NetDevice::~NetDevice() { Close(); }

// A pipe that fails without a number that the table knows has still failed.
std::uint32_t NetDevice::PipeFailure() {
  const std::uint32_t result = CErrorHandler::GetPMErrorCode(lastError_());
  return result == net::kOk ? net::kFailed : result;
}

std::uint32_t NetDevice::Open() {
  if (!bound_) return net::kFailed;
  if (open_) return net::kOk;
  if (!open_call_()) return PipeFailure();
  open_ = true;
  return net::kOk;
}

void NetDevice::Close() {
  if (!std::exchange(open_, false)) return;
  close_();
}

std::uint32_t NetDevice::Read(std::span<std::uint8_t> bytes) {
  if (!bound_) return net::kFailed;
  if (bytes.empty()) return net::kOk;
  return read_(bytes.data(), static_cast<std::int32_t>(bytes.size())) ? net::kOk : PipeFailure();
}

std::uint32_t NetDevice::Write(std::span<const std::uint8_t> bytes) {
  if (!bound_) return net::kFailed;
  if (bytes.empty()) return net::kOk;
  return write_(bytes.data(), static_cast<std::int32_t>(bytes.size())) ? net::kOk : PipeFailure();
}

void NetDevice::Abort() {
  if (bound_) abort_();
}

std::int16_t NetDevice::GetInterfaceType() {
  PortDescription port{};
  if (bound_) portDescription_(&port);
  return port.interfaceType;
}

bool NetDevice::GetDataReadStatus() { return bound_ && readStatus_() != 0; }

}  // namespace PMDD
