// ButtonWatch: watches one scanner's buttons for an outside push-button host, and starts the program of a pressed
// button.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interpreters/frame/api/interpreter.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/tasks.h"
#include "platform/events/api/power.h"
#include "platform/usb/api/interrupt_listener.h"
#include "platform/usb/api/usb.h"

namespace buttonwatch {

// The 76-byte record of the push-button event.
std::array<std::uint8_t, 76> PushButtonEventRecord(const std::string& model, const std::string& twain,
                                                   std::uint32_t button);

class CPushButtonWatch;

// An interpreter plug-in found beside ButtonWatch, through which the button queries go.
class CInterpreter {
 public:
  virtual ~CInterpreter();
  // 0 on success; 2 without a bundle or an initialisation entry; 3 when the initialisation failed.
  int Initialize(const std::string& bundlePath, CPushButtonWatch* listener);
  int Read(std::uint8_t* buffer, std::uint32_t length);
  int Write(std::uint8_t* buffer, std::uint32_t length);

 private:
  void ClearEntries();

  bool initialized_ = false;
  platform::BundlePtr bundle_;
};

class CPushButtonWatch {
 public:
  CPushButtonWatch(const std::uint8_t* block, std::uint32_t reference);
  virtual ~CPushButtonWatch();

  // 0 on success, else the failing step's code.
  int Start(std::uint32_t location, std::uint64_t fireWire);

  // One poll: the button number, 0 for none or a failure.
  std::uint8_t PushButtonStatus();
  void PushButtonCheck();
  void ProcessButtonPressed(std::uint32_t button);

  // The pipes, with the wait while the system sleeps.
  bool WritePipeWithBuffer(const std::uint8_t* buffer, std::uint32_t length);
  bool ReadPipeToBuffer(std::uint8_t* buffer, std::uint32_t& length);
  bool DirectControl(PmddDeviceRequest& request, std::uint8_t pipe);

  // The folder that holds ButtonWatch's own bundle.
  static std::string OwnFolder();
  static std::optional<platform::PropertyList> DeviceInfo();

 private:
  int OpenMyDevice(std::uint32_t location);
  int OpenMyFWDevice(std::uint64_t guid);
  void CloseMyDevice();
  void BindInterpreter();
  bool WriteData(std::uint8_t* buffer, std::uint32_t length);
  bool ReadData(std::uint8_t* buffer, std::uint32_t length);
  int InitialInterruptEventHandling();
  // False when the listener was stopped while the system slept: no transfer is then made.
  bool WaitWhileAsleep();
  void Poll();

  std::array<std::uint8_t, 512> block_{};
  std::uint32_t reference_ = 0;
  std::unique_ptr<CInterpreter> interpreter_;
  platform::usb::Interface interface_;
  platform::usb::DeviceInfo device_;
  std::uint8_t readPipe_ = 0, writePipe_ = 0;
  std::optional<platform::usb::Endpoint> interruptPipe_;
  bool onFireWire_ = false;
  std::array<std::uint8_t, 64> reply_{};

  std::unique_ptr<platform::PowerObserver> power_;
  std::atomic<bool> suspended_ = false;
  std::unique_ptr<platform::usb::InterruptListener> interrupts_;

  double interval_ = 1.0;
  // Asked to stop, the task's sleeps end at once and so do the device's transfers, which poll on the same clock: a
  // stop never waits out an interval or a read that gets no answer.
  platform::Task poller_;
};

}  // namespace buttonwatch
