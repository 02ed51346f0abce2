// Where the network transports plug into the driver.
#pragma once

#include <memory>

#include "scan/driver/commands/general_cmd.h"
#include "scan/shared/api/reg_info.h"

namespace PMDD {

// The transport to one network scanner. It outlives the command set that it makes.
class INetworkScanner {
 public:
  virtual ~INetworkScanner() = default;

  // Connects once to learn what the scan server can do, and writes its name into `address`. False, with an error word,
  // when it cannot be used. A server that speaks a newer protocol gives true, and leaves an error word too.
  virtual bool GetScanServerSupportFunction(char* address) = 0;
  virtual std::unique_ptr<GeneralCmd> CreateCommandSet(const Model& model) = 0;

  // Both come from another thread, to interrupt an exchange or the connecting.
  virtual void Abort() = 0;
  virtual bool CancelInit() = 0;
};

// Null, with an error word, when the transport cannot be set up.
using NetworkScannerFactory = std::unique_ptr<INetworkScanner> (*)(RegInfo& reg, const Model& model);

}  // namespace PMDD
