// The remote-request printer on TCP, as a print server's port carries it: each request and each reply is preceded by
// its length, 32 bits big-endian. One connection is served at a time; others wait to be accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/printer/api/remote_printer.h"

namespace sim {

class PrinterServer {
 public:
  // An IPv4 or IPv6 address of the namespace ("0.0.0.0": all of them); port 0 takes a free one. Throws
  // std::system_error when it cannot listen.
  PrinterServer(RemotePrinter& printer, const std::string& address = "0.0.0.0", std::uint16_t port = 9100);
  ~PrinterServer();

  std::uint16_t Port() const;

  static constexpr std::uint16_t kDefaultPort = 9100;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
