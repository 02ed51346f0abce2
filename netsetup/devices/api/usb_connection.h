// A device's configuration service on USB: a connection of the service that is also an engine target, so that a
// record and the USB probe can hold it and lock it. The USB driver wrapper makes and owns them.
#pragma once

#include "netsetup/devices/api/ocss.h"
#include "netsetup/engine/api/target.h"

class IOVECMUSBConnectionIF : public IOCSSConnectionIF, public COVTarget {
 public:
  COVString GetConnectionName() override { return ocss::kUSBBinding; }
  COVString GetWSAToHostName() override { return COVString(""); }
  void Destroy() override { delete this; }
  virtual COVString GetModelName() = 0;
};
