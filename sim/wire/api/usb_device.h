// What the scanners that need an interpreter have in common: a USB connector, and ways to break it.
//
// A test can call Write, Read and Control from the interpreter's callbacks, or put the device on the bus:
//
//   sim::Plugged<sim::FilmScanner> scanner;
//   scanner.PlaceOnGlass(sim::TestChart());
//   ... scan ...
//   EXPECT_THAT(scanner.Complaints(), IsEmpty());
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/api/emulation.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

class DeviceCore;

// One transfer that fails. The device then gives up the exchange or the picture that it was in the middle of.
struct TransferFault {
  enum Kind {
    kAny,
    kRead,
    kWrite,
    kControl,
    kImageRead,  // a read of a picture that was asked for, as opposed to replies and calibration lines
  };
  Kind kind = kAny;
  // How many transfers of that kind go well first.
  int after = 0;
  // The device is gone from then on, until Replug().
  bool unplug = false;
};

// Gets the name of a command, as the device's record has it, and may alter or empty its reply. It must not call the
// device. Pictures do not pass through it.
using ReplyFilter = std::function<void(std::string_view command, Bytes& reply)>;

// Every operation, here and in the derived classes, may be called from any thread. Nothing takes time: what lasts a
// while in a real device lasts for a number of status requests here.
class UsbDevice {
 public:
  static constexpr int kForever = std::numeric_limits<int>::max();

  virtual ~UsbDevice();

  // Whole transfers: true when every byte was moved. Waiting for bytes that will never come earns a complaint.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Read(std::span<std::uint8_t> buffer);
  bool Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data);

  // The same as the bus sees them, where a read may come short.
  platform::usb::EmulatedDevice& Pipes() { return *pipes_; }

  void FailTransfer(TransferFault fault);
  void FilterReplies(ReplyFilter filter);
  void Unplug();
  // Powers up afresh. Paper and non-volatile memories stay.
  void Replug();
  bool Connected() const;

  // What the host should not have done.
  std::vector<std::string> Complaints() const;
  // How many transfers were tried so far, for tests that fail each in turn.
  int Transfers() const;

 protected:
  UsbDevice(std::unique_ptr<DeviceCore> core, std::uint16_t product);

  // Holds the device's lock for as long as it lives, which for a temporary is one whole statement.
  template <class Core>
  struct Locked {
    Core* operator->() const { return core; }
    std::unique_lock<std::mutex> guard;
    Core* core;
  };
  template <class Core>
  Locked<Core> Lock() const {
    return {std::unique_lock(mutex_), static_cast<Core*>(core_.get())};
  }

  platform::usb::Plug PlugIn();

 private:
  class Connector;

  platform::usb::Status Admit(TransferFault::Kind kind);
  platform::usb::Transfer In(std::span<std::uint8_t> buffer);
  platform::usb::Transfer Out(std::span<const std::uint8_t> bytes);
  platform::usb::Transfer Request(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data);

  mutable std::mutex mutex_;
  std::unique_ptr<DeviceCore> core_;
  std::unique_ptr<platform::usb::EmulatedDevice> pipes_;
  std::uint16_t product_;
  bool connected_ = true;
  int transfers_ = 0;
  std::optional<TransferFault> fault_;
};

// The device on the bus, where transports find it. Child processes see it too while a platform::usb::SharedDevices
// exists.
template <class Device>
class Plugged : public Device {
 public:
  using Device::Device;

  const platform::usb::DeviceInfo& Info() const { return plug_.Info(); }

 private:
  platform::usb::Plug plug_ = this->PlugIn();
};

}  // namespace sim
