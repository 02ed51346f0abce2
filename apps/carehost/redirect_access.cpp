/*
 * Describes the printer and the computer in a query and fetches the address that the redirect
 * service names for it. DefaultModel fills in what the computer knows; the caller must still set
 * the access key, or GoOlvexURL gives nothing. ServerAccess then posts the finished query and
 * returns the "location" header.
 */
#include "apps/carehost/redirect_access.h"

#include <chrono>

#include "apps/carehost/utility.h"
#include "platform/core/api/system.h"
#include "platform/core/api/url_text.h"
#include "platform/http/api/http.h"
#include "plugins/care/shared/api/host_rules.h"

namespace carehost {

namespace {

// No more than this many leading characters of the serial go into the query.
constexpr std::size_t kSerialCharacters = 4;

// A value of the query: its blanks become "_" as the service expects, and what remains is encoded, so that a "&",
// "#" or "=" in a device's ID stays within its own parameter.
std::string Value(std::string text) {
  for (char& c : text) c = c == ' ' ? '_' : c;
  return platform::QueryValue(text);
}

// -1 marks a part that cannot be read, since 0 is a valid part of a version.
std::int32_t Part(platform::OSType selector) {
  const auto part = platform::Gestalt(selector);
  return part ? *part : -1;
}

}  // namespace

// Below 0x1040 the packed number is read by its hex digits: 0x1096 gives "10.9.6". One digit per
// part cannot express 10.15, so later systems are asked for three separate numbers. If something
// cannot be read, the prefix alone is returned.
std::string TmoRDServerAccessDataModel::OSVString() {
  constexpr std::string_view kPrefix = "MACINTEL_";
  const auto packed = platform::Gestalt('sysv');
  if (!packed) return std::string(kPrefix);
  if (*packed < 0x1040) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(*packed));
    const std::string hex(digits);
    // With fewer than four digits the cuts below would give a broken version or throw.
    if (hex.size() < 4) return std::string(kPrefix);
    return std::string(kPrefix) + hex.substr(0, 2) + "." + hex.substr(2, 1) + "." + hex.substr(3, 1);
  }
  const std::int32_t major = Part('sys1'), minor = Part('sys2'), third = Part('sys3');
  if (major < 0 || minor < 0 || third < 0) return std::string(kPrefix);
  return std::string(kPrefix) + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(third);
}

std::optional<TmoRDServerAccessDataModel> TmoRDServerAccessDataModel::DefaultModel(const std::string& deviceID) {
  if (deviceID.empty()) return std::nullopt;
  TmoRDServerAccessDataModel model;
  model.SetDeviceID(deviceID);
  model.SetRegione(TmoUtility::Regione());
  model.SetLanguage(TmoUtility::Language().value_or(""));
  model.SetWSI(TmoUtility::Wsi());
  model.SetCpuMode(TmoUtility::CpuMode());
  model.SetOSVersion(TmoUtility::OsVersion().value_or(""));
  return model;
}

void TmoRDServerAccessDataModel::SetDeviceID(const std::string& deviceID) {
  if (deviceID.empty()) return;
  // An ID made up of the maker's words alone can become empty here; GoOlvexURL then gives no
  // query.
  deviceID_ = care::RemoveMakerWords(deviceID, care::kMakerWordsUpperFirst);
}

std::optional<std::string> TmoRDServerAccessDataModel::GoOlvexURL(const std::string& base) const {
  // osv_ is not checked because it cannot be empty: it starts with at least the prefix, and its
  // setter ignores empty values.
  if (base.empty() || deviceID_.empty() || regione_.empty() || language_.empty() || accessKey_.empty() ||
      wsi_.empty() || cpuMode_.empty() || osVersion_.empty()) {
    return std::nullopt;
  }
  std::string query = base;
  // The base is not encoded as the values are, because its "?" and "/" must keep their meaning.
  for (char& c : query) c = c == ' ' ? '_' : c;
  query += "LGMN=" + Value(language_) + "&CN2=" + Value(regione_) + "&";
  // Mode 0 sends the key as CTI, any other mode as CTC.
  query += (accessMode_ == 0 ? "CTI=" : "CTC=") + Value(accessKey_) + "&";
  query += "PRN=" + Value(deviceID_) + "&";
  if (serialID_ && !serialID_->empty()) query += "PSI4=" + Value(serialID_->substr(0, kSerialCharacters)) + "&";
  query += "OSC=" + Value(cpuMode_) + "&WSI=" + Value(wsi_) + "&OSV=" + Value(osv_) + "&MOV=" + Value(osVersion_);
  return query;
}

std::optional<std::string> TmoGoOlvexAccess::ServerAccess(const std::string& url) {
  // Refuses a second request on this object while the first is still waiting.
  if (url.empty() || busy_) return std::nullopt;
  busy_ = true;
  platform::http::Options options;
  // The answer is the redirection itself: its "location" is read and nothing is sent there.
  options.anyStatus = true;
  options.timeout = std::chrono::seconds(kTimeLimitSeconds);
  const auto result = platform::http::Post(url, "", "application/x-www-form-urlencoded", options);
  busy_ = false;
  if (!result.Ok()) return std::nullopt;
  const auto location = result.response.headers.find("location");
  if (location == result.response.headers.end() || location->second.empty()) return std::nullopt;
  return location->second;
}

}  // namespace carehost
