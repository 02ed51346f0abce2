// DevPipe's exports, and the one driver object behind them.
#include <memory>

#include "platform/core/api/export.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/devpipe/device_driver.h"

namespace {

// Null before DDInit, after DDExit and after unloading. The exports test it before use, so they
// can be called in those states.
std::unique_ptr<DeviceDriver> pDevice;

void IM_Initialization() {}

// Destroys the driver, and its transport with it, if the host unloads the bundle without calling
// DDExit.
void IM_Termination() { pDevice.reset(); }

}  // namespace

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);

// After a failure every other export reports that there is no driver object.
void DDInit(RegInfo* reg) {
  platform::ExportGuard([reg] {
    // The old driver goes first. If building the new one throws, the pointer is already null and
    // no stale driver answers.
    pDevice.reset();
    // A null record therefore has the same effect as DDExit.
    if (reg) pDevice = std::make_unique<DeviceDriver>(*reg);
  });
}

void DDExit() {
  platform::ExportGuard([] { pDevice.reset(); });
}

bool DDOpen() {
  return platform::ExportGuard(false, [] { return pDevice && pDevice->Open(); });
}

void DDClose() {
  platform::ExportGuard([] {
    if (pDevice) pDevice->Close();
  });
}

bool DDRead(std::uint8_t* buffer, std::int32_t length) {
  return platform::ExportGuard(false, [&] { return pDevice && pDevice->Read(buffer, length); });
}

bool DDWrite(const std::uint8_t* buffer, std::int32_t length) {
  return platform::ExportGuard(false, [&] { return pDevice && pDevice->Write(buffer, length); });
}

std::int16_t DDIsReady() {
  // Having no driver gives 1 here, while a USB or FireWire transport gives 0.
  return platform::ExportGuard(devpipe::kNotReady,
                               [] { return pDevice ? pDevice->IsReady() : std::int16_t{devpipe::kNotReady}; });
}

// May come from another thread while a transfer runs, and ends that transfer.
void DDAbort() {
  platform::ExportGuard([] {
    // The pointer is read without a lock, so DDInit and DDExit must not run at the same moment.
    if (pDevice) pDevice->Abort();
  });
}

std::int16_t DDGetLastError() {
  return platform::ExportGuard(devpipe::kNotReady,
                               [] { return pDevice ? pDevice->GetLastError() : std::int16_t{devpipe::kNotReady}; });
}

std::uint8_t DDGetDataReadStatus() {
  return platform::ExportGuard(std::uint8_t{0},
                               [] { return pDevice ? pDevice->GetDataReadStatus() : std::uint8_t{0}; });
}

bool DDGetPortDescription(PortDescription* description) {
  return platform::ExportGuard(false, [&] { return pDevice && pDevice->GetPortDescription(description); });
}

bool DDGetInternetAddressToName(const char* /*address*/, char* /*name*/) {
  // Both arguments are ignored and the answer is false in every case; the call can only change the
  // error word.
  return platform::ExportGuard(false, [] { return pDevice && pDevice->GetInternetAddressToName(); });
}
