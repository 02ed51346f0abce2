// The maker's redirect service: a query that describes the printer and the computer, and the address that the
// service names in its answer's "Location" for a content number (CTI). The host hands that address on and never
// follows it itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace carehost {

class TmoRDServerAccessDataModel {
 public:
  // Filled from the computer; absent for an empty device ID.
  static std::optional<TmoRDServerAccessDataModel> DefaultModel(const std::string& deviceID);

  // Empty values keep the old one. The device ID loses the maker's words.
  void SetDeviceID(const std::string& deviceID);
  void SetRegione(const std::string& value) { Keep(regione_, value); }
  void SetLanguage(const std::string& value) { Keep(language_, value); }
  void SetAccessCTIKeyOrCTCKey(const std::string& value) { Keep(accessKey_, value); }
  void SetWSI(const std::string& value) { Keep(wsi_, value); }
  void SetCpuMode(const std::string& value) { Keep(cpuMode_, value); }
  void SetOSVersion(const std::string& value) { Keep(osVersion_, value); }
  void SetSerialID(std::optional<std::string> serial) { serialID_ = std::move(serial); }
  void SetAccessModeNumber(std::int32_t mode) { accessMode_ = mode; }
  // "MACINTEL_10.9.0"; the packed system version, or the three parts from 0x1040 on.
  void SetOSVString(const std::string& value) { Keep(osv_, value); }

  const std::string& DeviceID() const { return deviceID_; }

  // The whole query after `base` (which ends in "?"); absent when a field it needs is empty.
  std::optional<std::string> GoOlvexURL(const std::string& base) const;

  static std::string OSVString();

 private:
  static void Keep(std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  }
  std::string deviceID_, regione_, language_;
  std::int32_t accessMode_ = 0;
  std::string accessKey_, wsi_, cpuMode_, osVersion_;
  std::optional<std::string> serialID_;
  std::string osv_ = OSVString();
};

// One POST to the query, which follows no redirection and takes "Location" whatever the status; absent on any
// failure, an answer without it, or after the limit.
class TmoGoOlvexAccess {
 public:
  static constexpr int kTimeLimitSeconds = 60;
  std::optional<std::string> ServerAccess(const std::string& url);

 private:
  bool busy_ = false;
};

}  // namespace carehost
