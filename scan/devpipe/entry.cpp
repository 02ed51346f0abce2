// DevPipe's exports, and the one driver object behind them.
#include <memory>

#include "platform/core/api/export.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/devpipe/device_driver.h"

namespace {

std::unique_ptr<DeviceDriver> pDevice;

void IM_Initialization() {}

void IM_Termination() { pDevice.reset(); }

// What the driver object answers, or `otherwise` when there is none or it fails.
template <class Answer, class... Parameters, class... Arguments>
Answer Ask(Answer otherwise, Answer (DeviceDriver::*operation)(Parameters...), Arguments... arguments) noexcept {
  return platform::ExportGuard(otherwise, [&] { return pDevice ? (*pDevice.*operation)(arguments...) : otherwise; });
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);

// After a failure every other export reports that there is no driver object.
void DDInit(RegInfo* reg) {
  platform::ExportGuard([reg] {
    pDevice.reset();
    if (reg) pDevice = std::make_unique<DeviceDriver>(*reg);
  });
}

void DDExit() {
  platform::ExportGuard([] { pDevice.reset(); });
}

bool DDOpen() { return Ask(false, &DeviceDriver::Open); }

void DDClose() {
  platform::ExportGuard([] {
    if (pDevice) pDevice->Close();
  });
}

bool DDRead(std::uint8_t* buffer, std::int32_t length) { return Ask(false, &DeviceDriver::Read, buffer, length); }

bool DDWrite(const std::uint8_t* buffer, std::int32_t length) {
  return Ask(false, &DeviceDriver::Write, buffer, length);
}

std::int16_t DDIsReady() { return Ask<std::int16_t>(devpipe::kNotReady, &DeviceDriver::IsReady); }

// A local transfer cannot be interrupted; it ends with its own time-out.
void DDAbort() {
  platform::ExportGuard([] {});
}

std::int16_t DDGetLastError() {
  return platform::ExportGuard(devpipe::kNotReady,
                               [] { return pDevice ? pDevice->GetLastError() : std::int16_t{devpipe::kNotReady}; });
}

std::uint8_t DDGetDataReadStatus() { return Ask<std::uint8_t>(0, &DeviceDriver::GetDataReadStatus); }

bool DDGetPortDescription(PortDescription* description) {
  return Ask(false, &DeviceDriver::GetPortDescription, description);
}

bool DDGetInternetAddressToName(const char* /*address*/, char* /*name*/) {
  return Ask(false, &DeviceDriver::GetInternetAddressToName);
}
