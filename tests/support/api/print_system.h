// A private, unprivileged cupsd on a UNIX socket in the test's home, which CUPS_SERVER names while it lives. Its
// backends of the "usb" and "socket" schemes are stand-ins that print nothing, so that queues may name such devices.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/api/network.h"

namespace test {

class PrintSystem {
 public:
  PrintSystem();
  ~PrintSystem();
  PrintSystem(const PrintSystem&) = delete;
  PrintSystem& operator=(const PrintSystem&) = delete;

  // A queue of a PPD whose make and model is `model`, for the device URI. The extra lines, each ending in a line
  // break, go into the PPD as they are.
  void AddQueue(const std::string& name, const std::string& model, const std::string& deviceUri,
                const std::string& extraPpdLines = "");

 private:
  std::filesystem::path root_;
  std::unique_ptr<Peer> cupsd_;
};

}  // namespace test
