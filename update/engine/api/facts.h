// What the update engine asks of the local devices and of the information service. The device side
// (update/devices) and the application provide these; tests provide their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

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
  // The driver's PPD "FileVersion" of a model.
  virtual std::optional<std::string> PrinterDriverFileVersion(std::string_view, bool) { return std::nullopt; }
};

class InformationFacts {
 public:
  virtual ~InformationFacts() = default;
  virtual std::optional<std::string> CountryCode() = 0;
  virtual std::optional<std::string> LanguageCode() = 0;
  virtual std::optional<std::string> CentralizationLanguageCode() = 0;
  virtual bool IsAmericanTimeZone() = 0;
};

// Not owned; set before the first check.
void SetDeviceFacts(DeviceFacts* facts);
DeviceFacts* Devices();
void SetInformationFacts(InformationFacts* facts);
InformationFacts* Information();

bool IsRestrictedAreaForQuestionnaire(std::string_view localeCountry);

}  // namespace update
