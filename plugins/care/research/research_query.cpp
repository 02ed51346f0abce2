#include "plugins/care/research/api/research_query.h"

#include <array>
#include <string_view>

#include "platform/core/api/url_text.h"
#include "plugins/care/research/api/file_utility.h"
#include "plugins/care/research/api/research_reply.h"

namespace care {
namespace {

// This system reports itself as 10.9.
constexpr int kOsMinorVersion = 9;

std::string BlanksTo(std::string text, char replacement) {
  for (char& c : text) {
    if (c == ' ') c = replacement;
  }
  return text;
}

// A value of the query as one parameter: a device's ID is the printer's own text, so a "&", "#" or "=" in it must
// not make further parameters.
std::string QueryValue(const std::string& value) { return platform::QueryValue(BlanksTo(value, '_')); }

}  // namespace

std::optional<std::string> APLIAppletServerAccessDataModel::DefaultOSInformation(int minorVersion) {
  constexpr int kFirst = 4;
  static constexpr std::array<std::string_view, 8> kCodes = {"0x41", "0x51", "0x61", "0x71",
                                                             "0x81", "0x91", "0xa0", "0xa1"};
  if (minorVersion < kFirst || minorVersion >= kFirst + static_cast<int>(kCodes.size())) return std::nullopt;
  return std::string(kCodes[minorVersion - kFirst]);
}

int APLIAppletServerAccessDataModel::OsMinorVersion() { return kOsMinorVersion; }

APLIAppletServerAccessDataModel APLIAppletServerAccessDataModel::DefaultModel(const std::string& deviceID,
                                                                              const std::string& baseURL) {
  APLIAppletServerAccessDataModel model;
  // Outside the table the query carries an empty OS code.
  model.SetOSInfo(DefaultOSInformation(OsMinorVersion()).value_or(""));
  model.SetDeviceID(deviceID);
  model.SetBaseURL(baseURL);
  return model;
}

void APLIAppletServerAccessDataModel::SetDeviceID(const std::string& value) {
  if (value.empty()) return;
  const std::string rest = RemoveMakerWords(value, kMakerWordsUpperFirst);
  _deviceID_String.clear();
  if (!rest.empty()) _deviceID_String = rest;
}

std::optional<std::string> APLIAppletServerAccessDataModel::AppletServerURLString() const {
  if (_baseURL_String.empty()) return std::nullopt;
  std::string text = BlanksTo(_baseURL_String, '_');
  text += text.ends_with('/') ? "status?" : "/status?";
  text += "dev_id=" + QueryValue(_deviceID_String) + "&con_id=" + QueryValue(_contryCode_String) +
          "&os_info=" + QueryValue(_osInfo_String);
  return text;
}

std::optional<std::string> APLIAppletServerAccessDataModel::AppletServerURL() const {
  auto text = AppletServerURLString();
  if (!text || text->empty() || !IsAddressText(*text)) return std::nullopt;
  return text;
}

}  // namespace care
