// What a cable-less run tells its receiver: its steps, its requests to update the buttons and its result.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "netsetup/framework/cableless/api/cableless_types.h"
#include "netsetup/framework/tests/receivers.h"

namespace cableless_test {

class Reports : public framework_test::Recorder {
 public:
  void OnCablelessSetupProgress(_OVECS_STEP step) override { Note("progress " + std::to_string(step)); }
  void OnUpdateButtonsInCablelessSetup() override { Note("buttons"); }
  void OnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo*, _OVEASYAPP_EXIT_CODE code) override {
    Note("result " + std::to_string(result) + " code " + std::to_string(code));
  }
  // The run's result as "result R code C", or "" if it has not come within the limit.
  std::string WaitForResult(std::size_t from, std::chrono::milliseconds limit) const {
    return WaitForMatch(from, limit, [](const std::string& line) { return line.rfind("result", 0) == 0; });
  }
  bool WaitForLine(const std::string& line, std::size_t from, std::chrono::milliseconds limit) const {
    return !WaitForMatch(from, limit, [&](const std::string& seen) { return seen == line; }).empty();
  }
};

}  // namespace cableless_test
