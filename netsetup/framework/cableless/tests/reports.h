// What a cable-less run tells its receiver: its steps, its requests to update the buttons and its result.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "netsetup/framework/cableless/api/cableless_types.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/tests/receivers.h"

namespace cableless_test {

class Reports : public framework_test::Recorder {
 public:
  void OnCablelessSetupProgress(_OVECS_STEP step) override { Note("progress " + std::to_string(step)); }
  void OnUpdateButtonsInCablelessSetup() override { Note("buttons"); }
  void OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo* device, _OVEASYAPP_EXIT_CODE code) override {
    {
      const std::lock_guard lock(deviceMutex_);
      device_ = device != nullptr ? std::string(device->GetMACAddress().View()) : "none";
    }
    Note("result " + std::to_string(result) + " code " + std::to_string(code));
  }
  // The MAC address of the device that the last result came with, "none" for none.
  std::string ResultDevice() const {
    const std::lock_guard lock(deviceMutex_);
    return device_;
  }
  // The run's result as "result R code C", or "" if it has not come within the limit.
  std::string WaitForResult(std::size_t from, std::chrono::milliseconds limit) const {
    return WaitForMatch(from, limit, [](const std::string& line) { return line.rfind("result", 0) == 0; });
  }
  bool WaitForLine(const std::string& line, std::size_t from, std::chrono::milliseconds limit) const {
    return !WaitForMatch(from, limit, [&](const std::string& seen) { return seen == line; }).empty();
  }

 private:
  mutable std::mutex deviceMutex_;
  std::string device_;
};

}  // namespace cableless_test
