// Makes a UsbDevice a model of olvex-sim.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "sim/common/api/model.h"
#include "sim/wire/api/usb_device.h"

namespace sim {

template <class Device>
struct NamedFault {
  std::string_view name;
  void (*cause)(Device&);
};

// `kLoad` gives the device its pages. `kFaults` is an array of NamedFault, beside which every model can lose its
// connection in the middle of a picture.
template <class Device, void (*kLoad)(Device&, const std::vector<Page>&), const auto& kFaults>
Model DeviceModel(std::string_view name) {
  static constexpr std::string_view kFailedRead = "failed-read", kUnplug = "unplug";
  struct Running : Simulation {
    Plugged<Device> device;
    void PutRight() override {
      if constexpr (requires { device.ClearFault(); }) device.ClearFault();
    }
  };
  const auto start = [](const ModelOptions& options) -> std::unique_ptr<Simulation> {
    auto running = std::make_unique<Running>();
    kLoad(running->device, options.pages);
    if (options.fault == kFailedRead || options.fault == kUnplug) {
      running->device.FailTransfer({TransferFault::kImageRead, 2, options.fault == kUnplug});
    }
    for (const NamedFault<Device>& fault : kFaults) {
      if (fault.name == options.fault) fault.cause(running->device);
    }
    return running;
  };
  Model model{name, {kFailedRead, kUnplug}, start};
  for (const NamedFault<Device>& fault : kFaults) model.faults.push_back(fault.name);
  return model;
}

}  // namespace sim
