// PrinterLink's facade over its I/O manager: the searches and their lists, the reads from one printer and the
// decoders of their replies.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "printer/link/api/printer_access.h"
#include "printer/link/io_manager.h"

namespace printer::link {

class AccessController final : public OlvexPrinterAccessController, public IOManagerDelegate {
 public:
  // Null when no copy of the plug-in can be chosen for the framework's folder (null: the framework's own).
  static std::unique_ptr<AccessController> Create(const std::string* frameworkPath);
  // On a chosen plug-in path, with the invitation list that the manager is to hand to each search.
  AccessController(std::string pluginPath, std::optional<PropertyList> invitations);

  void SetDelegate(PrinterAccessDelegate* delegate) override;
  PrinterAccessDelegate* Delegate() const override { return delegate_; }

  int LoadPrinterInformation() override;
  int LoadPrinterInformation(unsigned int printerType, const std::string& printerModel,
                             const std::string& printerName) override;
  int LoadNoConfigPrinterList() override;
  bool IsPrinterConnecting() const override { return connecting_; }

  std::optional<PropertyList> PrinterList() override { return printers_; }
  std::optional<PropertyList> NoConfPrinterList() override { return noConfPrinters_; }
  std::optional<PropertyList> NoConfScannerList() override { return noConfScanners_; }
  void SetPrinterList(const PropertyList* list) override;
  void SetNoConfPrinterList(const PropertyList* list) override;
  void SetNoConfScannerList(const PropertyList* list) override;
  std::optional<std::vector<std::string>> DeviceIDList() override;
  std::optional<PropertyList> PrinterInformationDictionary(const std::string& deviceId) override;

  std::optional<std::string> PrinterSerial(const std::string& deviceId) override;
  std::optional<std::string> PrinterSerialFromD4Reply(const std::string& deviceId) override;
  std::optional<std::string> PrinterUsbIdFromD4Reply(const std::string& deviceId) override;
  std::optional<std::string> PrinterSerialFromStatusReply(const std::string& deviceId) override;
  bool IsInvitationKind(const std::string& deviceId) override;
  bool IsDriverLogForInvitationKind(const std::string& deviceId) override;
  bool IsPacketTypeOVD4(const std::string& deviceId) override;

  std::optional<std::string> PrinterSerialFromD4Reply(const Bytes& block, const Bytes& address) override;
  std::optional<std::string> PrinterUsbIdFromD4Reply(const Bytes& block, const Bytes& address) override;
  std::optional<std::string> PrinterSerialFromStatusReplyFromAddress(const Bytes& address) override;
  std::optional<std::string> PrinterSerialFromStatusReply40HeaderFromAddress(const Bytes& address) override;
  std::optional<int> ReplacedCartridgeNumber(const Bytes& block) override;
  std::optional<std::string> ServerSendDeviceID(const std::string& deviceId) override;
  std::optional<std::string> CutStringFromString(const std::string& text, const std::string& separator) override;
  bool IsDriverLogSupportInvitationKind(const std::string& kind) override;

  std::optional<Bytes> AppletDataWithAddress(const Bytes& address) override;
  std::optional<Bytes> KuriloDataWithAddress(const Bytes& address) override;
  std::optional<Bytes> StatusReplyDataWithAddress(const Bytes& address) override;
  std::optional<Bytes> CsicDataWithAddress(const Bytes& address) override;
  std::optional<std::vector<Bytes>> IiDataWithAddress(const Bytes& address, std::uint8_t count) override;
  std::optional<Bytes> AppletExtensionDataWithAddress(const Bytes& address) override;
  int AppletExtensionDataWithAddress(const Bytes& address, std::int16_t size, Bytes* data) override;
  int SendCommand(const Bytes& address, Bytes* data, std::int8_t low, std::int8_t high) override;
  std::optional<Bytes> PrinterFirmwareVersion(const Bytes& address, int parameterType) override;
  std::optional<std::string> CopyScannerFirmwareVersionFromIpAddress(const std::string& address,
                                                                     const std::atomic<bool>* cancel) override;

  std::optional<PropertyList> EConvertPrinterData(const PropertyList& list) override;
  std::optional<std::string> EConvertDeviceID(const std::string& deviceId) override;
  bool EIsD4DataCorrect(const Bytes& block) override;
  std::optional<Bytes> EExtensionDataFromD4Reply(const Bytes& block) override;
  int EExtensionCdDataSize(const Bytes& block, std::uint8_t* low, std::uint8_t* high) override;
  bool ECanGetSerialOrUSBID(const PropertyList& kind) override;
  int ED4DataVersion(const Bytes& block) override;
  std::optional<std::string> EStringFromStatusReply(const Bytes& address, std::uint8_t header) override;
  std::optional<std::string> ESerialFromStatusReplyData(const Bytes& address) override;
  std::optional<std::string> ESerialFromStatusReplyData40(const Bytes& address) override;
  std::optional<std::string> EUsbIdFromD4Data(const Bytes& block, const Bytes& address) override;
  std::optional<std::string> ESerialFromD4Data(const Bytes& block, const Bytes& address) override;

  // The manager's results.
  void LoadPrinterList(const std::optional<PropertyList>& list) override;
  void LoadNoConfPrinterList(const std::optional<PropertyList>& printers,
                             const std::optional<PropertyList>& scanners) override;
  void LoadNoConfPrinterList(const std::optional<PropertyList>& printers) override;

  OLaIOManager& Manager() { return manager_; }

 private:
  // The entry of the printer list that the device ID names.
  const PropertyList* Entry(const std::string& deviceId) const;
  int Start(const std::function<int()>& start);

  PrinterAccessDelegate* delegate_ = nullptr;
  OLaIOManager manager_;
  std::optional<PropertyList> printers_;
  std::optional<PropertyList> noConfPrinters_;
  std::optional<PropertyList> noConfScanners_;
  bool connecting_ = false;
};

}  // namespace printer::link
