/*
 * Picks a USB or FireWire transport from the saved settings, which temporary files can overrule,
 * and passes opens, transfers and aborts on to it. A network choice leaves the transport null
 * until an open falls back to USB or FireWire. Transfers end in Conclude, which turns a failure
 * into an error word that outlives a reopen.
 */
#include "scan/devpipe/device_driver.h"

#include <new>
#include <optional>
#include <string>

#include "scan/devpipe/transports.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"

namespace {

// What the settings utility has asked for, for this start only.
std::optional<InterfaceType> TemporaryInterface(const FSSpec& dataSource) {
  const std::string model = ModelName(dataSource);
  // An address file decides before a local-use file is looked at. With no address in it the saved
  // settings apply, and the local-use file is removed either way.
  if (char address[kTempAddressSize] = {}; OlGetTempIPAddress(model.c_str(), address, sizeof address)) {
    // The address stays for the network code, which removes it once it has connected.
    OlDeleteTempLocalUse(model.c_str());
    return address[0] != '\0' ? std::optional(kInterfaceNetwork) : std::nullopt;
  }
  if (!OlGetTempLocalUse(model.c_str())) return std::nullopt;
  OlDeleteTempLocalUse(model.c_str());
  // This has no transport of its own, so a saved network choice is passed over and the next open
  // starts with USB.
  return kInterfaceNone;
}

std::uint8_t ChooseInterface(const OwnedRegInfo& model) {
  OlSettingPrefs settings{};
  if (!OlGetResSettingInfo(&model.Settings(), &settings, true)) {
    // A user without settings starts from those of the machine.
    if (const auto machineSettings = MachineSettingsFile(model.DataSource())) {
      // Only the network flag is taken from the machine's file; the interface type is not.
      OlGetResSettingUseNet(&*machineSettings, &settings.useNetwork);
      OlSetResSettingInfo(&model.Settings(), &settings);
    }
  }
  // Looked up after the settings are written, so a temporary choice is never saved with them.
  if (const auto temporary = TemporaryInterface(model.DataSource())) return *temporary;
  return settings.useNetwork ? std::uint8_t{kInterfaceNetwork} : settings.interfaceType;
}

std::unique_ptr<GeneralIoType> MakeTransport(std::uint8_t type) {
  switch (type) {
    case kInterfaceUsb: return std::make_unique<UsbDevice>();
    case kInterfaceFireWire: return std::make_unique<FireWireDevice>();
    default: return nullptr;
  }
}

}  // namespace

// Each initializer uses the member before it, so the three must stay declared in this order.
DeviceDriver::DeviceDriver(const RegInfo& reg)
    : model_(reg), interfaceType_(ChooseInterface(model_)), transport_(MakeTransport(interfaceType_)) {}

bool DeviceDriver::Open() {
  try {
    if (OpenAnyTransport()) {
      // A transfer that failed with 10 still reports 10 after a reopen, unless Abort was called in
      // between. A failed open sets error_ alone, so the next good open wipes it out here.
      if (aborted_.exchange(false)) lastingError_ = devpipe::kNoError;
      error_ = lastingError_;
      return true;
    }
    error_ = devpipe::kOpenFailed;
  } catch (const std::bad_alloc&) {
    error_ = devpipe::kNoMemory;
  }
  // With no transport left, the next open skips the saved device and begins with USB.
  transport_.reset();
  return false;
}

bool DeviceDriver::OpenAnyTransport() {
  OlSettingPrefs settings{};
  OlGetResSettingInfo(&model_.Settings(), &settings, false);

  if (transport_) {
    transport_->DInit(&model_.DataSource(), &model_.Settings());
    if (transport_->DFindDevice(settings.deviceByte1, settings.deviceByte2) && transport_->DOpen()) return true;
  }
  for (const InterfaceType type : {kInterfaceUsb, kInterfaceFireWire}) {
    transport_ = MakeTransport(type);
    transport_->DInit(&model_.DataSource(), &model_.Settings());
    if (transport_->DFindDevice() && transport_->DOpen()) {
      settings.interfaceType = type;
      OlSetResSettingInfo(&model_.Settings(), &settings);
      return true;
    }
  }
  return false;
}

void DeviceDriver::Close() {
  if (transport_) transport_->DClose();
}

bool DeviceDriver::Read(std::uint8_t* buffer, std::int32_t length) {
  return Conclude(transport_ && transport_->DRead(buffer, length));
}

bool DeviceDriver::Write(const std::uint8_t* buffer, std::int32_t length) {
  return Conclude(transport_ && transport_->DWrite(buffer, length));
}

// Records why a request was not done. The answer is true only while nothing at all has failed.
bool DeviceDriver::Conclude(bool done) {
  if (!done) Fail(transport_ ? transport_->DGetLastError() : std::int16_t{devpipe::kNotReady});
  return error_ == devpipe::kNoError;
}

std::int16_t DeviceDriver::IsReady() {
  if (transport_) return transport_->WaitScannerReady();
  Fail(devpipe::kNotReady);
  return 0;
}

void DeviceDriver::Abort() {
  // Set before the transfer is broken off, so the flag is already up when that transfer's failure
  // is recorded.
  aborted_ = true;
  if (transport_) transport_->DAbort();
}

std::uint8_t DeviceDriver::GetDataReadStatus() { return transport_ ? transport_->DGetDataReadStatus() : 0; }

bool DeviceDriver::GetPortDescription(PortDescription* description) {
  if (!description) return false;
  // Written first, because having no transport counts as success and the caller then reads this
  // value.
  description->interfaceType = kInterfaceNone;
  return Conclude(!transport_ || transport_->DGetPortDescription(description));
}

bool DeviceDriver::GetInternetAddressToName() {
  if (interfaceType_ == kInterfaceNetwork && !transport_) Fail(devpipe::kNotReady);
  return false;
}
