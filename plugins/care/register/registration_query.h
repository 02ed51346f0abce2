// The query that sends a printer's owner to the maker's product-registration page through the redirect service.
// Values go into the query as they are, blanks written "_": the service reads them so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace registerplugin {

inline constexpr std::string_view kRegistrationCTI = "17";
inline constexpr std::string_view kDefaultOSC = "MP";
inline constexpr std::string_view kDefaultWSI = "1";

class OlgSeverAccessDataModel {
 public:
  // With the system's version digits, the client kind and the client flag.
  static OlgSeverAccessDataModel DefaultModel();

  // Each keeps a non-empty value and ignores an empty one.
  void SetLanguage(std::string_view value) { Keep(language_, value); }
  void SetRegione(std::string_view value) { Keep(regione_, value); }
  void SetCti(std::string_view value) { Keep(cti_, value); }
  void SetOsc(std::string_view value) { Keep(osc_, value); }
  void SetWsi(std::string_view value) { Keep(wsi_, value); }
  void SetSerial(std::string_view value) { Keep(serial_, value); }
  void SetOSVersion(std::string_view value) { Keep(osVersion_, value); }
  // The maker's words are taken out; what is left is kept when it is not empty.
  void SetDeviceID(std::string_view value);
  void SetURLMode(std::int32_t mode) { urlMode_ = mode; }

  const std::string& Language() const { return language_; }
  const std::string& Regione() const { return regione_; }
  const std::string& Cti() const { return cti_; }
  const std::string& DeviceID() const { return deviceID_; }
  const std::string& Serial() const { return serial_; }
  const std::string& OSVersion() const { return osVersion_; }
  std::int32_t URLMode() const { return urlMode_; }

  // The query below `base` (the service's "…/redirect.aspx"), for mode 1; nothing for another mode or no base.
  // Sets the redirect kind to the registration page's.
  std::optional<std::string> AccessURLString(std::string_view base);
  // The same query as a log may show it: the serial masked to its last four characters and its first four hidden.
  std::optional<std::string> LoggedAccessURLString(std::string_view base);

 private:
  static void Keep(std::string& field, std::string_view value) {
    if (!value.empty()) field = value;
  }
  std::optional<std::string> Query(std::string_view base, bool maskSerial);

  std::string language_;
  std::string regione_;
  std::string cti_;
  std::string deviceID_;
  std::string osc_;
  std::string wsi_;
  std::string serial_;
  std::string osVersion_;
  std::int32_t urlMode_ = 0;
};

// "MACPPC_" and the system's dotted version: from 'sysv' below 0x1040 as its hex digits, else 'sys1'.'sys2'.'sys3'.
std::string OSVString();
// 'sys1', 'sys2' and 'sys3' written one after the other ("1090").
std::string DefaultOSVersion();

}  // namespace registerplugin
