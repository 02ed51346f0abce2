// The research programme's status query and its reply: whether a printer's model and serial are being recruited,
// with the research application's download address and the invitation's title and banner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace update {

// The OS code of the query for an OS minor version; absent outside the known versions.
std::optional<std::string> DefaultOSInformation(int minorVersion);

class AppletServerAccessDataModel {
 public:
  // The OS code of this system, the device id when not empty, and the research server's address.
  static AppletServerAccessDataModel DefaultModel(const std::string& deviceId, const std::string& baseUrl);
  void SetOsInfo(const std::string& value) { Assign(_osInfo_String, value); }
  void SetCountryCode(const std::string& value) { Assign(_contryCode_String, value); }
  void SetDeviceID(const std::string& value) { Assign(_deviceID_String, value); }
  void SetBaseURL(const std::string& value) { Assign(_baseURL_String, value); }
  // BASE/status?dev_id=..&con_id=..&os_info=.. with every space as "_"; absent without a base address.
  std::optional<std::string> AppletServerURLString() const;

 private:
  static void Assign(std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  }
  std::string _osInfo_String;
  std::string _contryCode_String;
  std::string _deviceID_String;
  std::string _baseURL_String;
};

class AppletServerRespondDataModel {
 public:
  static AppletServerRespondDataModel DefaultModel(std::span<const std::uint8_t> reply);
  // Parses the stored reply; true for a complete recruiting reply. Callers read IsAppletRecruitment.
  bool AnalyseData();

  bool IsAppletRecruitment() const { return _isAppletRecruitment; }
  bool NeedDeviceIDToTheTitle() const { return _needDeviceIDtoTheTitle; }
  bool IsBannerURL() const { return _isBannerURL; }
  bool ReachedTheMaximumNumber() const { return _reachedTheMaximumNumber; }
  const std::string& BannerURLString() const { return _bannerURL_String; }
  const std::vector<std::string>& BannerText() const { return _bannerText_MutableArray; }
  const std::string& TitleString() const { return _titleString; }
  const std::optional<std::string>& DownloadURL() const { return _downloadURL; }
  std::int64_t RecruitmentedNumber() const { return _recruitmentedNumber; }
  std::int64_t MaximumRecruitmentNumber() const { return _maximumRecruitmentedNumber; }
  // The hundreds of an "NG" reply's code, 1 to 8; 9 for any other code but 0.
  std::uint64_t ServerRespondState() const { return _serverRespondState; }

 private:
  void Clear();
  std::vector<std::uint8_t> _serverRespond_Data;
  bool _isAppletRecruitment = false;
  bool _needDeviceIDtoTheTitle = false;
  bool _isBannerURL = false;
  bool _reachedTheMaximumNumber = false;
  std::string _bannerURL_String;
  std::vector<std::string> _bannerText_MutableArray;
  std::string _titleString;
  std::optional<std::string> _downloadURL;
  std::int64_t _recruitmentedNumber = 0;
  std::int64_t _maximumRecruitmentedNumber = 0;
  std::uint64_t _serverRespondState = 0;
};

std::uint64_t ErrorClassOfCode(std::int64_t code);

}  // namespace update
