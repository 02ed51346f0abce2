#include "install/servicekit/research_data.h"

#include <cstdlib>
#include <vector>

namespace servicekit {
namespace {

constexpr std::string_view kHeaderVersion = "0100";
constexpr std::string_view kAgentVersion = "0100";
constexpr std::size_t kDeviceIDWidth = 32;
constexpr std::size_t kSerialIDWidth = 18;
constexpr std::size_t kCountryIDWidth = 2;
constexpr std::size_t kReservedWidth = 11;
// This system reports itself as 10.9.
constexpr int kOsMinorVersion = 9;

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

std::optional<platform::Bytes> Header(const AppletSendDataModelBase& model, int minorVersion) {
  const auto code = AppletSendDataModelBase::OsCode(minorVersion);
  if (!code) return std::nullopt;
  for (const std::string* field : {&model.DeviceID(), &model.SerialID(), &model.CountryID()}) {
    if (field->empty() || !IsAscii(*field)) return std::nullopt;
  }
  platform::ByteWriter out;
  out.Text(kHeaderVersion)
      .Text(kAgentVersion)
      .Text(model.DeviceID(), kDeviceIDWidth)
      .Text(model.SerialID(), kSerialIDWidth)
      .Text(model.CountryID(), kCountryIDWidth)
      .U8(*code);
  return out.Take();
}

}  // namespace

std::optional<std::uint8_t> AppletSendDataModelBase::OsCode(int minorVersion) {
  if (minorVersion < 4 || minorVersion > 8) return std::nullopt;
  return static_cast<std::uint8_t>(minorVersion << 4 | 1);
}

int AppletSendDataModelBase::OsMinorVersion() { return kOsMinorVersion; }

std::optional<platform::Bytes> AppletSendDataModelBase::HeaderDefaultData() const {
  return Header(*this, OsMinorVersion());
}

std::optional<platform::Bytes> AppletServerSendRegistrationDataModel::ServerSendData() const {
  return ServerSendData(OsMinorVersion());
}

std::optional<platform::Bytes> AppletServerSendRegistrationDataModel::ServerSendData(int minorVersion) const {
  const auto header = Header(*this, minorVersion);
  if (!header || questionnaire_.empty()) return std::nullopt;
  platform::ByteWriter out;
  out.Put(*header).Fill(kReservedWidth).U32(static_cast<std::uint32_t>(questionnaire_.size())).Text(questionnaire_);
  return out.Take();
}

void KuriloServerReceiveDataModel::SetServerRespondData(std::span<const std::uint8_t> reply) {
  data_.assign(reply.begin(), reply.end());
  updaterURL_.clear();
  state_ = kReplyUnreadable;
  if (data_.empty()) return;
  std::string text(data_.begin(), data_.end());
  // UTF-8, or else ASCII; other bytes make no text.
  if (!IsUtf8(text) && !IsAscii(text)) return;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == '\n') {
      std::string line = text.substr(start, at - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = at + 1;
    }
  }
  if (lines[0] == "OK") {
    state_ = 0;
    return;
  }
  if (lines.size() > 1) {
    const long long code = std::strtoll(lines[1].c_str(), nullptr, 10);
    if (code >= 100 && code <= 799) state_ = static_cast<std::uint32_t>(code / 100);
  }
  if (lines.size() > 2) updaterURL_ = lines[2];
}

}  // namespace servicekit
