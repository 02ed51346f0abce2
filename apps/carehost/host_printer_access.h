// What the application's flow needs of the printer search: which printer is connected, and its serial.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace carehost {

class PrinterSearchDelegate {
 public:
  virtual ~PrinterSearchDelegate() = default;
  virtual void DidLoadPrinterList() = 0;
};

class HostPrinterAccess {
 public:
  virtual ~HostPrinterAccess() = default;
  // 0 when the search runs, and DidLoadPrinterList follows on the main loop; another code when it cannot start.
  virtual int LoadPrinterInformation() = 0;
  // The printer of that device ID takes part in the research invitations, and so may give its serial.
  virtual bool IsInvitationKind(const std::string& deviceID) = 0;
  virtual std::optional<std::string> PrinterSerial(const std::string& deviceID) = 0;
};

}  // namespace carehost
