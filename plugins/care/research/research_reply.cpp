#include "plugins/care/research/api/research_reply.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/core/api/pieces.h"

namespace care {
namespace {

// A number line is the value of its leading digits, after blanks and a sign; none make 0. Values beyond 64 bits
// are held at the bound.
std::int64_t LeadingInteger(const std::string& line) {
  std::size_t at = 0;
  while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    const int digit = line[at] - '0';
    value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
  }
  return negative ? -value : value;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to, bool* replaced = nullptr) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    if (replaced) *replaced = true;
  }
  return text;
}

// Every piece between separators, an empty last one after a final separator included.
std::vector<std::string> Split(const std::string& text, char separator) {
  const std::vector<std::string_view> views = platform::Pieces(text, separator);
  return {views.begin(), views.end()};
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The installer is fetched from this address, so it must be a whole one: a scheme, "://" and more.
bool IsDownloadAddress(const std::string& text) {
  const std::size_t scheme = text.find("://");
  return scheme != std::string::npos && scheme > 0 && scheme + 3 < text.size() && IsAddressText(text);
}

// Line numbers of the reply, counted from 1.
enum Line : std::size_t { kKind = 1, kState, kParticipants, kMaximum, kDownload, kBanner };
constexpr std::string_view kErrorReply = "NG";
constexpr std::string_view kRecruiting = "3";

}  // namespace

bool IsAddressText(const std::string& text) {
  if (text.empty()) return false;
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (std::isalnum(static_cast<unsigned char>(c)) || kAllowed.find(c) != std::string_view::npos) continue;
    if (c == '%' && at + 2 < text.size() && IsHex(text[at + 1]) && IsHex(text[at + 2])) continue;
    return false;
  }
  return true;
}

std::uint32_t SRDM_AnalyseErrorCode(const std::string& line) {
  const std::int64_t code = LeadingInteger(line);
  if (code == 0) return 0;
  if (code >= 100 && code <= 899) return static_cast<std::uint32_t>(code / 100);
  return 9;
}

APLIServerRespondDataModel::APLIServerRespondDataModel(std::span<const std::uint8_t> reply) {
  _serverRespond_Data.assign(reply.begin(), reply.end());
  AnalyseData();
}

void APLIServerRespondDataModel::SetServerRespondData(std::span<const std::uint8_t> reply) {
  if (!reply.empty()) _serverRespond_Data.assign(reply.begin(), reply.end());
}

std::optional<std::string> APLIServerRespondDataModel::BannerURL() const {
  if (_bannerURL_String.empty() || !IsAddressText(_bannerURL_String)) return std::nullopt;
  return _bannerURL_String;
}

void APLIServerRespondDataModel::Clear() {
  _isAppletRecruitment = _needDeviceIDtoTheTitle = _isBannerURL = _reachedTheMaximumNumber = false;
  _bannerURL_String.clear();
  _bannerText_MutableArray.clear();
  _titleString.clear();
  _downloadURL.reset();
  _recruitmentedNumber = _maximumRecruitmentedNumber = 0;
  _serverRespondState = 0;
}

bool APLIServerRespondDataModel::AnalyseBannerData(const std::string& line) {
  const std::vector<std::string> fields = Split(line, ';');
  if (fields.size() < 2) {
    _isAppletRecruitment = false;
    return false;
  }
  if (!fields[0].empty()) _titleString = ReplaceAll(fields[0], "%s", "%@", &_needDeviceIDtoTheTitle);
  const std::string& banner = fields[1];
  // A title without a banner: the reading stops, and the reply stays as its numbers left it.
  if (banner.empty()) return false;
  _isBannerURL = banner.starts_with("http://") || banner.starts_with("https://");
  if (_isBannerURL) {
    _bannerURL_String = banner;
  } else {
    _bannerText_MutableArray.push_back(banner);
  }
  return true;
}

bool APLIServerRespondDataModel::AnalyseData() {
  Clear();
  const std::string_view bytes(reinterpret_cast<const char*>(_serverRespond_Data.data()), _serverRespond_Data.size());
  // Bytes that are not UTF-8 decode to no text at all.
  if (bytes.empty() || !IsValidUtf8(bytes)) return false;
  const std::vector<std::string> lines = Split(ReplaceAll(std::string(bytes), "\r\n", "\n"), '\n');

  bool errorReply = false;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string& line = lines[number - 1];
    switch (number) {
      case kKind: errorReply = line == kErrorReply; break;
      case kState:
        if (errorReply) {
          _serverRespondState = SRDM_AnalyseErrorCode(line);
          _isAppletRecruitment = false;
          return false;
        }
        _isAppletRecruitment = line == kRecruiting;
        if (!_isAppletRecruitment) {
          _reachedTheMaximumNumber = false;
          return false;
        }
        break;
      case kParticipants: _recruitmentedNumber = LeadingInteger(line); break;
      case kMaximum:
        _maximumRecruitmentedNumber = LeadingInteger(line);
        _isAppletRecruitment = _recruitmentedNumber < _maximumRecruitmentedNumber;
        if (!_isAppletRecruitment) {
          _reachedTheMaximumNumber = true;
          return false;
        }
        break;
      case kDownload: {
        const std::string address = ReplaceAll(line, " ", "%20");
        if (!IsDownloadAddress(address)) {
          _isAppletRecruitment = false;
          return false;
        }
        _downloadURL = address;
        break;
      }
      case kBanner:
        if (!AnalyseBannerData(line)) return false;
        break;
      default:
        if (!_isBannerURL) _bannerText_MutableArray.push_back(line);
        break;
    }
  }
  // A reply that ends before its maximum says nothing of recruiting.
  if (lines.size() < kMaximum) _isAppletRecruitment = false;
  return _isAppletRecruitment;
}

}  // namespace care
