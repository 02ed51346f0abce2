// A simulated scanner on a bus, where the transport bundles find it:
//
//   sim::PluggedScanner scanner;
//   scanner.PlaceOnGlass(sim::NoisePage(301, 200, 300));
//   scanner.Inject(sim::Fault::kFatalBlock, {.line = 100});
//   ... scan ...
//   EXPECT_THAT(scanner.Recorded().complaints, IsEmpty());
//
// Child processes see it too while a platform::usb::SharedDevices exists.
#pragma once

#include "platform/usb/api/emulation.h"
#include "sim/scanner/api/scanner.h"

namespace sim {

class PluggedScanner : public Scanner {
 public:
  explicit PluggedScanner(ScannerConfig config = {}, platform::usb::Bus bus = platform::usb::Bus::kUsb);

  const platform::usb::DeviceInfo& Info() const { return plug_.Info(); }

 private:
  platform::usb::Plug plug_;
};

}  // namespace sim
