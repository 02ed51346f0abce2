// The status query that asks the research server whether its programme recruits participants for a printer: the
// research plug-in's, the installer services' and the updater's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace care {

class APLIAppletServerAccessDataModel {
 public:
  // The OS code for a minor version of the system: "0x41" to "0x91", "0xa0" and "0xa1" for 4 to 11; absent for any
  // other.
  static std::optional<std::string> DefaultOSInformation(int minorVersion);
  // The minor version that this system reports.
  static int OsMinorVersion();

  // A query with this system's OS code, the device ID and the server's base address.
  static APLIAppletServerAccessDataModel DefaultModel(const std::string& deviceID, const std::string& baseURL);

  // Empty values are ignored, and the old one kept.
  void SetOSInfo(const std::string& value) { Assign(_osInfo_String, value); }
  void SetCountryCode(const std::string& value) { Assign(_contryCode_String, value); }
  void SetBaseURL(const std::string& value) { Assign(_baseURL_String, value); }
  // The maker's name is taken out of the ID; an ID of nothing else leaves none.
  void SetDeviceID(const std::string& value);
  // The ID as it stands: the updater sends a printer's whole model name. Empty is ignored.
  void SetDeviceIDAsGiven(const std::string& value) { Assign(_deviceID_String, value); }

  const std::string& OsInfo() const { return _osInfo_String; }
  const std::string& CountryCode() const { return _contryCode_String; }
  const std::string& DeviceID() const { return _deviceID_String; }

  // BASE/status?dev_id=..&con_id=..&os_info=.. with every blank made "_"; absent without a base address.
  std::optional<std::string> AppletServerURLString() const;
  // The same text as an address; absent when there is none.
  std::optional<std::string> AppletServerURL() const;

 private:
  static void Assign(std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  }
  std::string _osInfo_String;
  std::string _contryCode_String;
  std::string _deviceID_String;
  std::string _baseURL_String;
};

}  // namespace care
