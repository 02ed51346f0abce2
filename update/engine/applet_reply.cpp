#include "update/engine/api/applet_reply.h"

#include <cstdlib>

#include "update/engine/api/text.h"

namespace update {
namespace {

// A lenient integer reading: leading blanks, a sign, digits; what is no number is 0.
std::int64_t IntegerValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A download address must at least look like one: a scheme, "://" and a host, and no control characters.
bool IsAddress(const std::string& text) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string::npos || scheme == 0 || scheme + 3 >= text.size()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Our platform version is 10.9.0: the OS code's table is read with its minor part.
constexpr int kOsMinorVersion = 9;

}  // namespace

std::optional<std::string> DefaultOSInformation(int minorVersion) {
  switch (minorVersion) {
    case 4: return "0x41";
    case 5: return "0x51";
    case 6: return "0x61";
    case 7: return "0x71";
    case 8: return "0x81";
    case 9: return "0x91";
    case 10: return "0xa0";
    case 11: return "0xa1";
    default: return std::nullopt;
  }
}

AppletServerAccessDataModel AppletServerAccessDataModel::DefaultModel(const std::string& deviceId,
                                                                      const std::string& baseUrl) {
  AppletServerAccessDataModel model;
  model.SetOsInfo(DefaultOSInformation(kOsMinorVersion).value_or(""));
  model.SetDeviceID(deviceId);
  model.SetBaseURL(baseUrl);
  return model;
}

std::optional<std::string> AppletServerAccessDataModel::AppletServerURLString() const {
  if (_baseURL_String.empty()) return std::nullopt;
  std::string text = _baseURL_String + (_baseURL_String.ends_with("/") ? "status?" : "/status?");
  text += "dev_id=" + _deviceID_String + "&con_id=" + _contryCode_String + "&os_info=" + _osInfo_String;
  return ReplaceAll(text, " ", "_");
}

std::uint64_t ErrorClassOfCode(std::int64_t code) {
  if (code == 0) return 0;
  if (code >= 100 && code <= 899) return static_cast<std::uint64_t>(code / 100);
  return 9;
}

AppletServerRespondDataModel AppletServerRespondDataModel::DefaultModel(std::span<const std::uint8_t> reply) {
  AppletServerRespondDataModel model;
  if (!reply.empty()) model._serverRespond_Data.assign(reply.begin(), reply.end());
  model.AnalyseData();
  return model;
}

void AppletServerRespondDataModel::Clear() {
  _isAppletRecruitment = _needDeviceIDtoTheTitle = _isBannerURL = _reachedTheMaximumNumber = false;
  _bannerURL_String.clear();
  _bannerText_MutableArray.clear();
  _titleString.clear();
  _downloadURL.reset();
  _recruitmentedNumber = _maximumRecruitmentedNumber = 0;
  _serverRespondState = 0;
}

bool AppletServerRespondDataModel::AnalyseData() {
  Clear();
  const std::string text(_serverRespond_Data.begin(), _serverRespond_Data.end());
  if (text.empty() || !IsValidUtf8(text)) return false;
  const std::vector<std::string> lines = Split(ReplaceAll(text, "\r\n", "\n"), "\n");
  if (lines.size() <= 3) {
    // Too short for the numbers: an "NG" reply still tells its error class.
    if (lines.size() >= 2 && lines[0] == "NG") _serverRespondState = ErrorClassOfCode(IntegerValue(lines[1]));
    _isAppletRecruitment = false;
    return false;
  }
  bool error = false;
  bool result = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    switch (index) {
      case 0: error = line == "NG"; break;
      case 1:
        if (error) {
          _serverRespondState = ErrorClassOfCode(IntegerValue(line));
          _isAppletRecruitment = false;
          return false;
        }
        _isAppletRecruitment = line == "3";
        if (!_isAppletRecruitment) {
          _reachedTheMaximumNumber = false;
          return false;
        }
        break;
      case 2: _recruitmentedNumber = IntegerValue(line); break;
      case 3:
        _maximumRecruitmentedNumber = IntegerValue(line);
        if (_recruitmentedNumber < _maximumRecruitmentedNumber) {
          _isAppletRecruitment = true;
        } else {
          _isAppletRecruitment = false;
          _reachedTheMaximumNumber = true;
          return false;
        }
        break;
      case 4: {
        const std::string address = ReplaceAll(line, " ", "%20");
        if (line.empty() || !IsAddress(address)) {
          _isAppletRecruitment = false;
          return false;
        }
        _downloadURL = address;
        break;
      }
      case 5: {
        const std::vector<std::string> parts = Split(line, ";");
        if (parts.size() < 2) {
          _isAppletRecruitment = false;
          return false;
        }
        if (!parts[0].empty()) {
          _needDeviceIDtoTheTitle = Contains(parts[0], "%s");
          _titleString = ReplaceAll(parts[0], "%s", "%@");
        }
        if (parts[1].empty()) return false;
        _isBannerURL = parts[1].starts_with("http://") || parts[1].starts_with("https://");
        if (_isBannerURL) {
          _bannerURL_String = parts[1];
        } else {
          _bannerText_MutableArray.push_back(parts[1]);
        }
        result = true;
        break;
      }
      default:
        if (!_isBannerURL) _bannerText_MutableArray.push_back(line);
        break;
    }
  }
  // A reply that ends after its numbers still recruits, without an address or a banner.
  return result || (lines.size() == 4 && _isAppletRecruitment);
}

}  // namespace update
