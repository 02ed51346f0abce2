// PrinterLink's printer-access facade: searches for configured printers and for network printers and scanners
// without a queue, and reads a printer's research data, serial numbers and firmware version by its address.
#pragma once

#include <optional>
#include <string>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace printer::link {

using platform::Bytes;
using platform::PropertyList;

inline constexpr char kFrameworkName[] = "PrinterLink.framework";

class PrinterAccessDelegate {
 public:
  virtual ~PrinterAccessDelegate() = default;
  // Sent from any thread when a search ends.
  virtual void DidLoadPrinterList() {}
  virtual void DidLoadNoConfPrinterList() {}
};

class PrinterAccessController {
 public:
  virtual ~PrinterAccessController() = default;
  virtual void SetDelegate(PrinterAccessDelegate* delegate) = 0;
  // 0 when the search started, -1 while one of this facade is running, other values when it cannot start.
  virtual int LoadPrinterInformation() = 0;
  virtual int LoadNoConfigPrinterList() = 0;
  // Arrays of information dictionaries ("InfoPrinterName", "InfoAddress", "InfoDeviceID"; "InfoScannerName",
  // "InfoMACAddress", "InfoTargetName"); absent when the search found none.
  virtual std::optional<PropertyList> PrinterList() = 0;
  virtual std::optional<PropertyList> NoConfPrinterList() = 0;
  virtual std::optional<PropertyList> NoConfScannerList() = 0;
  virtual std::optional<Bytes> AppletDataWithAddress(const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterSerialFromStatusReply40Header(const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterSerialFromStatusReply(const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterSerialFromD4Reply(const Bytes& block, const Bytes& address) = 0;
  virtual std::optional<std::string> PrinterUsbIdFromD4Reply(const Bytes& block, const Bytes& address) = 0;
  virtual std::optional<Bytes> PrinterFirmwareVersion(const Bytes& address, int parameterType) = 0;
  virtual std::optional<std::string> CopyScannerFirmwareVersionFromIpAddress(const std::string& address) = 0;
};

// The framework's entries: a new facade for the framework's resource folder (null when no printer I/O plug-in can
// be chosen), and its end.
using CreateController = PrinterAccessController*(const char* resourceFolder);
using DestroyController = void(PrinterAccessController* controller);
inline constexpr char kCreateControllerEntry[] = "OlvexPrinterAccessControllerCreate";
inline constexpr char kDestroyControllerEntry[] = "OlvexPrinterAccessControllerDestroy";

}  // namespace printer::link
