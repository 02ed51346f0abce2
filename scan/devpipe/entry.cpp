// DevPipe's exports, and the one driver object behind them.
#include <exception>
#include <memory>
#include <utility>

#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/devpipe/device_driver.h"

namespace {

std::unique_ptr<DeviceDriver> pDevice;
platform::ResFileRef g_MyRefNum = platform::kNoResFile;

OSErr IM_Initialization() {
  if (const platform::BundlePtr bundle = platform::ThisBundle()) g_MyRefNum = bundle->OpenResourceMap();
  return g_MyRefNum != platform::kNoResFile ? platform::kNoErr : platform::kFileNotFound;
}

void IM_Termination() {
  pDevice.reset();
  if (g_MyRefNum != platform::kNoResFile) platform::CloseResFile(std::exchange(g_MyRefNum, platform::kNoResFile));
}

// What the driver object answers, or `otherwise` when there is none or it runs out of memory.
template <class Answer, class... Parameters, class... Arguments>
Answer Ask(Answer otherwise, Answer (DeviceDriver::*operation)(Parameters...), Arguments... arguments) noexcept {
  try {
    return pDevice ? (*pDevice.*operation)(arguments...) : otherwise;
  } catch (const std::exception&) {
    return otherwise;
  }
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);

void DDInit(RegInfo* reg) {
  const platform::ResFileGuard resources(g_MyRefNum);
  pDevice.reset();
  try {
    if (reg) pDevice = std::make_unique<DeviceDriver>(*reg);
  } catch (const std::exception&) {
    // Every other export reports that there is no driver object.
  }
}

void DDExit() {
  const platform::ResFileGuard resources(g_MyRefNum);
  pDevice.reset();
}

bool DDOpen() {
  const platform::ResFileGuard resources(g_MyRefNum);
  return Ask(false, &DeviceDriver::Open);
}

void DDClose() {
  const platform::ResFileGuard resources(g_MyRefNum);
  if (pDevice) pDevice->Close();
}

bool DDRead(std::uint8_t* buffer, std::int32_t length) { return Ask(false, &DeviceDriver::Read, buffer, length); }

bool DDWrite(const std::uint8_t* buffer, std::int32_t length) {
  return Ask(false, &DeviceDriver::Write, buffer, length);
}

std::int16_t DDIsReady() {
  const platform::ResFileGuard resources(g_MyRefNum);
  return Ask<std::int16_t>(devpipe::kNotReady, &DeviceDriver::IsReady);
}

// A local transfer cannot be interrupted; it ends with its own time-out.
void DDAbort() {}

std::int16_t DDGetLastError() { return pDevice ? pDevice->GetLastError() : std::int16_t{devpipe::kNotReady}; }

std::uint8_t DDGetDataReadStatus() { return Ask<std::uint8_t>(0, &DeviceDriver::GetDataReadStatus); }

bool DDGetPortDescription(PortDescription* description) {
  const platform::ResFileGuard resources(g_MyRefNum);
  return Ask(false, &DeviceDriver::GetPortDescription, description);
}

bool DDGetInternetAddressToName(const char* /*address*/, char* /*name*/) {
  const platform::ResFileGuard resources(g_MyRefNum);
  return Ask(false, &DeviceDriver::GetInternetAddressToName);
}
