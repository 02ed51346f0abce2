#include "scan/driver/device/device.h"

#include <string>

#include "scan/shared/api/bundle_location.h"

namespace PMDD {
namespace {

// Interpreters take user data for the sign of another host, so their callbacks find the device here.
CNSDevice* g_lpDevice = nullptr;

}  // namespace

CDevice::CDevice(RegInfo& reg, CErrorHandler& error) : error_(error), pipe_(SiblingBundle(devpipe::kBundleName)) {
  decltype(&DDInit) init = nullptr;
  initialized_ = pipe_ && pipe_->Bind("DDInit", init) && pipe_->Bind("DDExit", exit_) && pipe_->Bind("DDOpen", open_) &&
                 pipe_->Bind("DDClose", close_) && pipe_->Bind("DDRead", read_) && pipe_->Bind("DDWrite", write_) &&
                 pipe_->Bind("DDGetPortDescription", getPortDescription_) && pipe_->Bind("DDAbort", abort_) &&
                 pipe_->Symbol("DDGetDataReadStatus") && pipe_->Symbol("DDGetLastError");
  if (initialized_) init(&reg);
}

CDevice::~CDevice() {
  if (initialized_) exit_();
}

bool CDevice::Open() {
  opened_ = opened_ || open_();
  return opened_ || error_.Fail(kPMErrDeviceOpen);
}

void CDevice::Close() {
  if (std::exchange(opened_, false)) close_();
}

std::int16_t CDevice::GetInterfaceType() {
  PortDescription port{};
  getPortDescription_(&port);
  return port.interfaceType;
}

CNSDevice::CNSDevice(RegInfo& reg, std::string_view interpreterName, CErrorHandler& error) : CDevice(reg, error) {
  if (!CDevice::IsInitialized()) return;
  interpreter_ = SiblingBundle(std::string(interpreterName) + ".bundle");
  if (!interpreter_) return;
  interpreter_->Bind("INTClose", intClose_);
  interpreter_->Bind("INTSetPreBufferReadFunc", intSetPreBufferReadFunc_);
  bound_ = interpreter_->Bind("INTInit", intInit_) && interpreter_->Bind("INTRead", intRead_) &&
           interpreter_->Bind("INTWrite", intWrite_) &&
           interpreter_->Bind("INTGetInterpreterError", intGetInterpreterError_);
}

CNSDevice::~CNSDevice() {
  if (g_lpDevice == this) g_lpDevice = nullptr;
}

bool CNSDevice::PMRead(std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t*) {
  return g_lpDevice && g_lpDevice->ReadPipe({buffer, length});
}

bool CNSDevice::PMWrite(std::uint8_t* buffer, std::uint32_t length, void*, std::int16_t*) {
  return g_lpDevice && g_lpDevice->WritePipe({buffer, length});
}

bool CNSDevice::Init() {
  g_lpDevice = this;
  return intInit_(PMRead, PMWrite, nullptr) || error_.Fail(kPMErrDeviceOpen);
}

void CNSDevice::Close() {
  SetPreBufferReadFunc(nullptr);  // the plug-in may stay loaded longer than the driver
  if (intClose_) intClose_();
  CDevice::Close();
}

bool CNSDevice::Read(std::span<std::uint8_t> bytes) {
  return intRead_(bytes.data(), static_cast<std::uint32_t>(bytes.size())) || FailTransfer(kPMErrRead);
}

bool CNSDevice::Write(platform::ByteSpan bytes) {
  // An interpreter may use the buffer for its own ends.
  platform::Bytes copy(bytes.begin(), bytes.end());
  return intWrite_(copy.data(), static_cast<std::uint32_t>(copy.size())) || FailTransfer(kPMErrWrite);
}

bool CNSDevice::FailTransfer(std::uint32_t otherwise) {
  switch (intGetInterpreterError_()) {
    case kInterpreterNoMemory: return error_.Fail(kPMErrMemory);
    case kInterpreterCancelled: return error_.Fail(kPMErrCancelled);
    case kInterpreterBusy: return error_.Fail(kPMErrInUse);
    default: return error_.Fail(otherwise);
  }
}

bool CNSDevice::SetPreBufferReadFunc(PreBufferReadFunc callback) {
  if (intSetPreBufferReadFunc_) intSetPreBufferReadFunc_(callback);
  return intSetPreBufferReadFunc_;
}

}  // namespace PMDD
