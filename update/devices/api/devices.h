// The maker's printers and scanners on this machine: print queues with their models, RID and CMD values, network
// devices found without a queue, the connected printers by serial, and the scanners with their names, records and
// MAC addresses. It answers the update engine's questions about devices.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/property_list.h"
#include "printer/link/api/printer_access.h"
#include "update/engine/api/facts.h"

namespace update::devices {

using platform::PropertyList;

// A serial number as a log may show it: its last four characters.
std::string MaskedSerial(std::string_view serial);
// "aabbccddeeff" or "AA-BB-..." as six pairs joined by ":", upper case; absent when it is no MAC address.
std::optional<std::string> MacAddressText(std::string_view text);

// A scanner's record: its name ("InfoScannerName", else "DeviceName"), that name without the maker's prefixes, and
// how it is connected (a USB location, or a network target).
std::string ScannerRecordName(const PropertyList& record);
std::string ScannerShortName(const PropertyList& record);
bool IsUsbConnected(const PropertyList& record);
bool IsNetworkConnected(const PropertyList& record);

class ScannerInfoManager {
 public:
  static ScannerInfoManager& Shared();
  void ReloadScannerList(printer::link::OlvexPrinterAccessController* controller);
  std::optional<std::vector<std::string>> ScannerNameList() const;
  std::vector<std::string> TrimmedScannerNameList() const;
  std::optional<PropertyList> MacAddressList() const;  // MAC -> {"Model Name": name}
  std::map<std::string, PropertyList> ScannerInfo() const;
  // The records of the scanners found on the network, which carry a MAC address.
  std::vector<PropertyList> NetworkScannerInfo() const;
  std::optional<std::vector<std::string>> SingleFunctionsScannerNames(
      const std::optional<std::vector<std::string>>& printerModels) const;
  static std::optional<std::string> VersionForTwainId(std::string_view identifier);
  static std::string ConvertSlashToUnderbar(std::string_view text);
  // The name of a USB scanner of the maker by its product id, from the first source that knows it.
  std::optional<std::string> ScannerName(std::uint16_t productId) const;

 private:
  ScannerInfoManager();
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> names_;
  std::optional<PropertyList> macAddresses_;
  std::map<std::string, PropertyList> records_;
  std::vector<std::string> twainDrivers_;
};

class PrinterInfoManager : public DeviceFacts, private printer::link::PrinterAccessDelegate {
 public:
  // Null when PrinterLink cannot be loaded or gives no facade.
  static PrinterInfoManager* Shared();
  ~PrinterInfoManager() override;

  std::optional<std::vector<std::string>> RegistrationModelList() override;
  std::optional<std::vector<std::string>> PrinterModelList() override;
  std::optional<std::string> RidWithModelName(std::string_view model) override;
  std::optional<std::string> CmdWithModelName(std::string_view model) override;
  std::optional<std::string> ScannerVersionForTwainId(std::string_view identifier) override;
  std::vector<std::string> ScannerNameList() override;
  std::optional<std::string> PrinterDriverFileVersion(std::string_view model, bool postScript) override;

  std::map<std::string, std::string> RegistrationPrinterInfo() override;
  void LoadPrinterInformation() override;
  std::vector<std::string> PrinterSerialList() override { return SerialList(); }
  std::optional<std::string> PrinterModelNameWithSerial(const std::string& serial) override {
    return ModelNameWithSerial(serial);
  }
  std::vector<std::string> SerialList() const;
  std::optional<PropertyList> PrinterInfoWithSerial(const std::string& serial) const;
  std::optional<PropertyList> PrinterInfoWithSerial(const std::string& serial) override {
    return std::as_const(*this).PrinterInfoWithSerial(serial);
  }
  std::optional<std::string> SerialWithSerial(const std::string& serial) const;
  std::optional<std::string> ModelNameWithSerial(const std::string& serial) const;
  std::map<std::string, std::string> SerialModelNameInfo();
  std::optional<std::string> PrinterSerialWithSerial(const std::string& serial) override {
    return SerialWithSerial(serial);
  }
  std::map<std::string, std::string> NetworkPrinterSerialModels() override { return SerialModelNameInfo(); }
  std::optional<std::string> SerialWithModName(std::string_view model);
  // A printer's firmware version reply for its address, and a network scanner's firmware version, as PrinterLink
  // reads them.
  std::optional<platform::Bytes> PrinterFirmwareVersion(const platform::Bytes& address, int parameterType);
  std::optional<std::string> ScannerFirmwareVersionFromIpAddress(const std::string& address,
                                                                 const std::atomic<bool>* cancel = nullptr);

  // The firmware step: printers through the I/O access, scanners asked themselves.
  bool IsExistIo() override;
  PrinterFirmwareData PrinterFirmwareVersionData(std::string_view queue, std::string_view mdl,
                                                 const std::atomic<bool>* cancel = nullptr) override;
  std::vector<FirmwareScanner> FirmwareScanners() override;
  std::optional<std::string> ScannerDirectFirmwareVersion(const FirmwareScanner& scanner,
                                                          const std::atomic<bool>* cancel) override;
  std::optional<std::string> NetworkInterfaceFirmwareVersion(const std::string& address,
                                                             const std::atomic<bool>* cancel) override {
    return ScannerFirmwareVersionFromIpAddress(address, cancel);
  }

 private:
  PrinterInfoManager(platform::BundlePtr bundle, printer::link::OlvexPrinterAccessController* facade);
  void DidLoadPrinterList() override { loading_ = false; }
  void DidLoadNoConfPrinterList() override { loading_ = false; }
  bool WaitForSearch(bool noConfiguration);
  std::vector<std::string> QueueModels();
  std::vector<std::string> SearchPrinterInfo(std::vector<std::string> models);

  platform::BundlePtr bundle_;
  printer::link::OlvexPrinterAccessController* facade_;
  std::recursive_mutex mutex_;
  std::atomic<bool> loading_{false};
  std::optional<std::vector<std::string>> models_;
  std::optional<std::vector<std::string>> printers_;
  std::map<std::string, std::string> queueModels_;
  std::map<std::string, std::string> rids_;
  std::map<std::string, std::string> cmds_;
  std::map<std::string, PropertyList> connected_;
  std::optional<std::map<std::string, std::string>> serialModels_;
};

// Hands the printer side to the update engine; false when there is none.
bool InstallDeviceFacts();

}  // namespace update::devices
