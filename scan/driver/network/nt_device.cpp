/*
 * Moves bytes between the NT clients and a byte pipe called through a table of function pointers,
 * and turns the pipe's yes-or-no answers into network result numbers. Both constructors end in
 * Bind, which decides once whether the table can be used. Later calls go by that verdict, or by
 * the open flag that Open sets only on a bound pipe. Where the pipe reports failure, its last
 * error is read at once and translated.
 */
#include "scan/driver/network/nt_device.h"

#include "scan/driver/error_handler.h"
#include "scan/driver/network/net_client.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/shared/api/interface_type.h"

namespace PMDD {

NetDevice::NetDevice(const RegInfo& reg) : reg_(reg), pipe_(SiblingBundle(devpipe::kBundleName)) {
  decltype(&DDExit) exit = nullptr;
  PipeEntries& e = entries_;
  const bool found =
      pipe_ && pipe_->Bind("DDInit", e.init) && pipe_->Bind("DDExit", exit) && pipe_->Bind("DDAbort", e.abort) &&
      pipe_->Bind("DDOpen", e.open) && pipe_->Bind("DDClose", e.close) && pipe_->Bind("DDRead", e.read) &&
      pipe_->Bind("DDWrite", e.write) && pipe_->Bind("DDGetDataReadStatus", e.readStatus) &&
      pipe_->Bind("DDGetPortDescription", e.portDescription) && pipe_->Bind("DDGetLastError", e.lastError);
  // DDExit is looked up but has no place in the table, so Bind could not notice its absence.
  // Emptying the table makes any missing export fail the whole binding.
  if (!found) entries_ = {};
  Bind();
  // The table's pointers lead into the bundle, so it is let go only when no call will go through
  // them.
  if (!bound_) pipe_ = {};
}

NetDevice::NetDevice(const RegInfo& reg, const PipeEntries& entries) : reg_(reg), entries_(entries) { Bind(); }

void NetDevice::Bind() {
  const PipeEntries& e = entries_;
  bound_ =
      e.init && e.abort && e.open && e.close && e.read && e.write && e.readStatus && e.portDescription && e.lastError;
  // The local DevPipe has the same exports, but would carry the packets to a scanner on a cable.
  PortDescription port{};
  // The description is asked for only once the table is complete, and init follows only for a
  // network pipe.
  bound_ = bound_ && e.portDescription(&port) && port.interfaceType == kInterfaceNetwork;
  if (bound_) e.init(reg_.Get());
}

NetDevice::~NetDevice() { Close(); }

// A pipe that fails without a number that the table knows has still failed.
std::uint32_t NetDevice::PipeFailure() {
  const std::uint32_t result = CErrorHandler::GetPMErrorCode(entries_.lastError());
  return result == net::kOk ? net::kFailed : result;
}

std::uint32_t NetDevice::Open() {
  if (!bound_) return net::kFailed;
  if (open_) return net::kOk;
  if (!entries_.open()) return PipeFailure();
  open_ = true;
  return net::kOk;
}

void NetDevice::Close() {
  if (!std::exchange(open_, false)) return;
  entries_.close();
}

std::uint32_t NetDevice::Read(std::span<std::uint8_t> bytes) {
  if (!bound_) return net::kFailed;
  // An empty transfer succeeds without a call to the pipe, even when the pipe is not open.
  if (bytes.empty()) return net::kOk;
  return entries_.read(bytes.data(), static_cast<std::int32_t>(bytes.size())) ? net::kOk : PipeFailure();
}

std::uint32_t NetDevice::Write(std::span<const std::uint8_t> bytes) {
  if (!bound_) return net::kFailed;
  if (bytes.empty()) return net::kOk;
  return entries_.write(bytes.data(), static_cast<std::int32_t>(bytes.size())) ? net::kOk : PipeFailure();
}

void NetDevice::Abort() {
  if (bound_) entries_.abort();
}

std::int16_t NetDevice::GetInterfaceType() {
  PortDescription port{};
  // Unbound, the description stays zeroed and the type returned is 0.
  if (bound_) entries_.portDescription(&port);
  return port.interfaceType;
}

bool NetDevice::GetDataReadStatus() { return bound_ && entries_.readStatus() != 0; }

}  // namespace PMDD
