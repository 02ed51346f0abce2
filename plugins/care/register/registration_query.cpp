#include "plugins/care/register/registration_query.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/api/system.h"
#include "platform/core/api/url_text.h"
#include "plugins/care/shared/api/host_rules.h"

namespace registerplugin {
namespace {

std::int32_t GestaltOr0(platform::OSType selector) {
  const auto answer = platform::Gestalt(selector);
  return answer ? answer.value : 0;
}

// The version as the first systems that had no 'sys1' wrote it: 0x1039 reads "10.3.9".
std::string DottedFromHex(std::int32_t sysv) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(sysv));
  const std::string text(digits);
  if (text.size() < 4) return text;
  return text.substr(0, 2) + "." + text.substr(2, 1) + "." + text.substr(3, 1);
}

}  // namespace

std::string OSVString() {
  const std::int32_t sysv = GestaltOr0('sysv');
  if (sysv < 0x1040) return "MACPPC_" + DottedFromHex(sysv);
  return "MACPPC_" + std::to_string(GestaltOr0('sys1')) + "." + std::to_string(GestaltOr0('sys2')) + "." +
         std::to_string(GestaltOr0('sys3'));
}

std::string DefaultOSVersion() {
  return std::to_string(GestaltOr0('sys1')) + std::to_string(GestaltOr0('sys2')) + std::to_string(GestaltOr0('sys3'));
}

OlgSeverAccessDataModel OlgSeverAccessDataModel::DefaultModel() {
  OlgSeverAccessDataModel model;
  model.SetOSVersion(DefaultOSVersion());
  model.SetOsc(kDefaultOSC);
  model.SetWsi(kDefaultWSI);
  return model;
}

void OlgSeverAccessDataModel::SetDeviceID(std::string_view value) {
  if (value.empty()) return;
  deviceID_ = care::RemoveMakerWords(value, care::kMakerWordsUpperFirst);
}

std::optional<std::string> OlgSeverAccessDataModel::AccessURLString(std::string_view base) {
  return Query(base, false);
}

std::optional<std::string> OlgSeverAccessDataModel::LoggedAccessURLString(std::string_view base) {
  return Query(base, true);
}

std::optional<std::string> OlgSeverAccessDataModel::Query(std::string_view base, bool maskSerial) {
  if (urlMode_ != 1 || base.empty()) return std::nullopt;
  cti_ = kRegistrationCTI;
  std::string query = std::string(base) + "?";
  std::replace(query.begin(), query.end(), ' ', '_');
  // Blanks become "_" as the service expects; the rest of a value is encoded, so that a "&", "#" or "=" in a
  // device's ID or serial stays within its own parameter.
  const auto value = [](std::string_view text) {
    std::string blanked(text);
    std::replace(blanked.begin(), blanked.end(), ' ', '_');
    return platform::QueryValue(blanked);
  };
  const auto add = [&](std::string_view key, std::string_view text) {
    query.append(key).append("=").append(text).append("&");
  };
  std::string serial = value(serial_);
  std::string psi4 = value(std::string_view(serial_).substr(0, 4));
  if (maskSerial) {
    serial = care::MaskedSerial(serial);
    psi4 = std::string(std::min<std::size_t>(serial_.size(), 4), '*');
  }
  add("LGMN", value(language_));
  add("CN2", value(regione_));
  add("CTI", value(cti_));
  add("PRN", value(deviceID_));
  add("OSC", value(osc_));
  add("WSI", value(wsi_));
  if (!serial_.empty()) add("SID", serial);
  add("LVL", "1");
  if (!serial_.empty()) add("PSI4", psi4);
  add("OSV", value(OSVString()));
  query.append("MOV=").append(value(osVersion_));
  return query;
}

}  // namespace registerplugin
