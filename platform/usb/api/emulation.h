// Lets a program stand in for a device. Code that uses usb.h cannot tell the difference.
#pragma once

#include <memory>

#include "platform/usb/api/usb.h"

namespace platform::usb {

// The device's side of the pipes. Calls come from any thread, but one at a time. None of them waits
// for anything to happen: like a real device, one with nothing to say or no room answers kOk with
// length 0, and the host asks again until its time is up.
class EmulatedDevice {
 public:
  virtual ~EmulatedDevice() = default;

  virtual Transfer In(std::uint8_t endpoint, std::span<std::uint8_t> buffer) = 0;
  virtual Transfer Out(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) = 0;
  virtual Transfer Control(const ControlRequest&, std::span<std::uint8_t>) { return {Status::kStall}; }
  virtual void ClearHalt(std::uint8_t /*endpoint*/) {}

  // A host has let go of its interface, or has died.
  virtual void Released() {}
  // While this is false the device is not listed, and an interface that notices stays dead.
  virtual bool Present() { return true; }
  // The configuration that the device is in. While it is 0, as after a reset, the device is listed without
  // interfaces and none can be claimed; a host sets one with SET_CONFIGURATION, which reaches Control.
  virtual std::uint8_t Configuration() { return 1; }
};

// The host's side of a request on the default pipe of an emulated device, in this process or another, with none
// of its interfaces claimed: how a host's set-configuration reaches a device that is in none. kNoDevice for a
// device that is not emulated.
Transfer ControlEmulatedDevice(const DeviceInfo& device, const ControlRequest& request, std::span<std::uint8_t> data,
                               Interface::Timeout timeout);

// Keeps a device plugged in. After the destructor the device is gone and is not called again.
class Plug {
 public:
  // A location or FireWire identifier of 0 is replaced by a free one.
  Plug(DeviceInfo info, std::unique_ptr<EmulatedDevice> device);
  ~Plug();
  Plug(const Plug&) = delete;
  Plug& operator=(const Plug&) = delete;

  const DeviceInfo& Info() const;

 private:
  std::shared_ptr<struct Port> port_;
};

// While it exists, the programs that this process starts see the devices plugged in here. They learn
// of them through the environment, so make and destroy it while no other thread reads that.
class SharedDevices {
 public:
  // Throws std::system_error.
  SharedDevices();
  ~SharedDevices();

 private:
  std::unique_ptr<class Server> server_;
};

}  // namespace platform::usb
