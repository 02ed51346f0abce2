// The printer that the navigator named: PrinterLink from the framework's own frameworks folder searches the printers
// once, and the first of the wanted device ID that the research programme counts gives its identifiers.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/managers.h"
#include "platform/core/api/bundle.h"
#include "printer/link/api/printer_access.h"

namespace servicekit {

// What the picking asks of the printer side.
class PrinterQueries {
 public:
  virtual ~PrinterQueries() = default;
  virtual std::optional<PropertyList> PrinterList() = 0;
  virtual bool IsInvitationKind(const std::string& deviceID) = 0;
  virtual bool IsDriverLogForInvitationKind(const std::string& deviceID) = 0;
  virtual std::optional<std::string> SerialFromD4Reply(const platform::Bytes& reply,
                                                       const platform::Bytes& address) = 0;
  virtual std::optional<std::string> UsbIdFromD4Reply(const platform::Bytes& reply, const platform::Bytes& address) = 0;
  virtual std::optional<std::string> SerialFromStatusReply(const platform::Bytes& address) = 0;
};

// The printer information of the first entry of `queries`' list with the wanted device ID that counts for the
// research programme; an empty dictionary when none does. `debugDriverLog` is the debug file's "DriverLog".
PropertyList PickPrinter(PrinterQueries& queries, const std::string& deviceID, std::optional<bool> debugDriverLog);

// The plug-in host's debug file's "DriverLog", when the file is one to trust and holds it.
std::optional<bool> DebugDriverLog();

class PrinterStatusManager : public GdsPrinterStatusManager, private printer::link::PrinterAccessDelegate {
 public:
  // Null when the parameters are empty or PrinterLink does not load. Online, the search happens here and may take
  // up to 60 s.
  static std::unique_ptr<PrinterStatusManager> Create(const PropertyList& parameters);
  ~PrinterStatusManager() override;

  std::optional<std::string> PrinterD4Serial() const override { return Text("D4_Serial"); }
  std::optional<std::string> PrinterD4USBID() const override { return Text("D4_USBID"); }
  std::optional<std::string> PrinterStatusReplaySerial() const override { return Text("StatusReplay_Serial"); }
  std::optional<platform::Bytes> PrinterAddress() const override { return Data("PrinterAddress"); }
  std::optional<std::string> ModelName() const override { return Text("ModelName"); }
  std::optional<platform::Bytes> AppletD4Data() const override { return Data("AppletD4Data"); }
  std::optional<PropertyList> PrinterInfo() const override;
  bool IsDriverLog() const override;
  std::string PrinterConnect() const override { return string_PrinterConnect; }
  std::string FrameworkPath() const;
  const PropertyList& Information() const { return mutabuleDictionary_PrinterInfo; }

 private:
  PrinterStatusManager() = default;
  void DidLoadPrinterList() override;
  void Search();
  std::optional<std::string> Text(std::string_view key) const;
  std::optional<platform::Bytes> Data(std::string_view key) const;

  platform::BundlePtr bundle_PrinterInterface;
  std::string string_DeviceID;
  std::string string_PrinterConnect;
  std::string string_FrameworkPath;
  PropertyList mutabuleDictionary_PrinterInfo;
  printer::link::OlvexPrinterAccessController* printerAccess_Controller = nullptr;
  void (*destroyFacade_)(printer::link::OlvexPrinterAccessController*) = nullptr;
  // Set from the thread that the search reports on.
  std::atomic<bool> loadPrinterFlag = false;
  bool isLoadFramework = false;
};

}  // namespace servicekit
