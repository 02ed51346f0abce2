// The research server's status reply, as the research plug-in, the installer services and the updater read it:
// lines of text that say whether the programme recruits for the printer, how many take part, where the research
// installer lies, and the invitation's title and banner. It is parsed from its bytes alone, so stored bytes give the
// same model again.
//
//   line 1  "NG" for an error reply, anything else for a normal one
//   line 2  error: the error code;  normal: "3" when recruiting
//   line 3  participants so far
//   line 4  maximum participants
//   line 5  the installer archive's address, a whole one (scheme and "://"); blanks are sent as "%20"
//   line 6  "title;banner": the banner is an http(s) address or the first line of a text
//   line 7+ further lines of a text banner
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace care {

// The class of an error reply's code: 1 to 8 for 100 to 899 by hundreds, 0 for 0 or no number, 9 for the rest.
std::uint32_t SRDM_AnalyseErrorCode(const std::string& line);

// An error reply of this class is answered again after a pause.
inline constexpr std::uint32_t kServerBusyState = 3;

class APLIServerRespondDataModel {
 public:
  APLIServerRespondDataModel() = default;
  explicit APLIServerRespondDataModel(std::span<const std::uint8_t> reply);  // stores the bytes and parses them
  static APLIServerRespondDataModel DefaultModel(std::span<const std::uint8_t> reply) {
    return APLIServerRespondDataModel(reply);
  }

  // Empty bytes are ignored.
  void SetServerRespondData(std::span<const std::uint8_t> reply);
  const std::vector<std::uint8_t>& ServerRespondData() const { return _serverRespond_Data; }
  // Parses the kept bytes from a clean state; true for a recruiting reply read to its end. A banner line without a
  // banner stops the reading with false, though the reply still recruits: callers go by the flags, not this.
  bool AnalyseData();

  bool IsAppletRecruitment() const { return _isAppletRecruitment; }
  bool NeedDeviceIDToTheTitle() const { return _needDeviceIDtoTheTitle; }
  bool IsBannerURL() const { return _isBannerURL; }
  bool ReachedTheMaximumNumber() const { return _reachedTheMaximumNumber; }
  std::uint32_t ServerRespondState() const { return _serverRespondState; }
  // With "%@" where the device ID goes.
  const std::string& TitleString() const { return _titleString; }
  const std::vector<std::string>& BannerText() const { return _bannerText_MutableArray; }
  const std::string& BannerURLString() const { return _bannerURL_String; }
  std::optional<std::string> BannerURL() const;
  const std::optional<std::string>& DownloadURL() const { return _downloadURL; }
  std::int64_t RecruitmentedNumber() const { return _recruitmentedNumber; }
  std::int64_t MaximumRecruitmentNumber() const { return _maximumRecruitmentedNumber; }

 private:
  void Clear();
  // False when the reading stops at the banner line; a line of one field also ends the recruiting.
  bool AnalyseBannerData(const std::string& line);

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
  std::uint32_t _serverRespondState = 0;
};

// True when the text makes an address: only characters that an address may hold, and "%" only before two hex
// digits.
bool IsAddressText(const std::string& text);

}  // namespace care
