// What the update engine asks of the local devices and of the information service. The device side
// (update/devices) and the application provide these; tests provide their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

// A scanner that may have its firmware read, as the device side knows it.
struct FirmwareScanner {
  std::string name;
  std::string shortName;
  std::optional<std::uint32_t> usbLocation;
  std::optional<std::string> ipAddress;
};

// What a printer's data access gave for its firmware version.
struct PrinterFirmwareData {
  enum class Result { kNoAddress, kNotDictionary, kNoValue, kValue };
  Result result = Result::kNoAddress;
  std::vector<std::uint8_t> reply;
};

class DeviceFacts {
 public:
  virtual ~DeviceFacts() = default;
  // The models the check looks for: printers, then scanners; absent when none was found.
  virtual std::optional<std::vector<std::string>> RegistrationModelList() = 0;
  virtual std::optional<std::vector<std::string>> PrinterModelList() = 0;
  virtual std::optional<std::string> RidWithModelName(std::string_view model) = 0;
  virtual std::optional<std::string> CmdWithModelName(std::string_view model) = 0;
  // The installed version of a TWAIN data source, and the scanners' names.
  virtual std::optional<std::string> ScannerVersionForTwainId(std::string_view) { return std::nullopt; }
  virtual std::vector<std::string> ScannerNameList() { return {}; }
  // The registered print queues and their model names.
  virtual std::map<std::string, std::string> RegistrationPrinterInfo() { return {}; }
  // The firmware side: whether the printer I/O access exists, a printer's firmware version data, the single-function
  // scanners, a scanner's own firmware version and that of a network scanner's interface. A device is asked with the
  // request's cancel flag: raised, it ends a scanner's inquiry at once, and a printer's or an interface's before the
  // next of its exchanges.
  virtual bool IsExistIo() { return false; }
  virtual PrinterFirmwareData PrinterFirmwareVersionData(std::string_view, std::string_view,
                                                         const std::atomic<bool>* /*cancel*/) {
    return {};
  }
  virtual std::vector<FirmwareScanner> FirmwareScanners() { return {}; }
  virtual std::optional<std::string> ScannerDirectFirmwareVersion(const FirmwareScanner&,
                                                                  const std::atomic<bool>* /*cancel*/) {
    return std::nullopt;
  }
  virtual std::optional<std::string> NetworkInterfaceFirmwareVersion(const std::string&,
                                                                     const std::atomic<bool>* /*cancel*/) {
    return std::nullopt;
  }
  // The connected printers by serial, read afresh by LoadPrinterInformation, for the research invitation.
  virtual void LoadPrinterInformation() {}
  virtual std::vector<std::string> PrinterSerialList() { return {}; }
  virtual std::optional<std::string> PrinterModelNameWithSerial(const std::string&) { return std::nullopt; }
  virtual std::optional<std::string> PrinterSerialWithSerial(const std::string& serial) { return serial; }
  // The network printers found without a queue: serial -> model.
  virtual std::map<std::string, std::string> NetworkPrinterSerialModels() { return {}; }
  // The connected printer's entry: its "InfoAddress" and research data block "AppletD4Data" among its keys.
  virtual std::optional<platform::PropertyList> PrinterInfoWithSerial(const std::string&) { return std::nullopt; }
  // The driver's PPD "FileVersion" of a model.
  virtual std::optional<std::string> PrinterDriverFileVersion(std::string_view, bool) { return std::nullopt; }
};

// The query keys and values of a redirect-service address, in their order.
using RedirectQuery = std::vector<std::pair<std::string, std::string>>;

class InformationFacts {
 public:
  virtual ~InformationFacts() = default;
  virtual std::optional<std::string> CountryCode() = 0;
  virtual std::optional<std::string> LanguageCode() = 0;
  virtual std::optional<std::string> CentralizationLanguageCode() = 0;
  virtual bool IsAmericanTimeZone() = 0;
  // The redirect service's address that carries these values; absent when the service makes none.
  virtual std::optional<std::string> GoOlvexUrl(const RedirectQuery&) { return std::nullopt; }
};

// Not owned; set before the first check.
void SetDeviceFacts(DeviceFacts* facts);
DeviceFacts* Devices();
void SetInformationFacts(InformationFacts* facts);
InformationFacts* Information();
// The language code that ends the list addresses: the centralization language, or the plain one in FetchKit's build.
std::optional<std::string> ListLanguageCode();

bool IsRestrictedAreaForQuestionnaire(std::string_view localeCountry);

// What the redirect service is asked for a model and its serial: the research programme's page, and the online
// registration's (none for an empty model name). A key whose value is empty is left out; the serial goes only
// when it is longer than four characters.
RedirectQuery AppletRedirectQuery(InformationFacts& information, std::string_view model, std::string_view serial);
std::optional<RedirectQuery> NerovaRedirectQuery(InformationFacts& information, std::string_view model,
                                                 std::string_view serial);
// Their addresses through the information service; the registration's asks for the first page level.
std::optional<std::string> AppletGoOlvexUrl(std::string_view model, std::string_view serial);
std::optional<std::string> NerovaGoOlvexUrl(std::string_view model, std::string_view serial);

}  // namespace update
