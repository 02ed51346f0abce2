// The research programme's wire data that the framework exports for client code: the binary registration body,
// and the line reply of the registration server.
//
// Registration body, big-endian, text fields ASCII and padded with NUL:
//   0  "0100" header version      4  "0100" agent version     8  device ID (32)     40  serial ID (18)
//   58 country ID (2)             60 OS code (1)              61 reserved, zero (11)
//   72 length N of the questionnaire (U32)                    76 the questionnaire, UTF-8 (N)
// Reply: "OK", or a failure with its error code and the updater's address on the next two lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/core/api/bytes.h"

namespace servicekit {

class AppletSendDataModelBase {
 public:
  virtual ~AppletSendDataModelBase() = default;
  void SetDeviceID(const std::string& value) { deviceID_ = value; }
  void SetSerialID(const std::string& value) { serialID_ = value; }
  void SetCountryID(const std::string& value) { countryID_ = value; }
  const std::string& DeviceID() const { return deviceID_; }
  const std::string& SerialID() const { return serialID_; }
  const std::string& CountryID() const { return countryID_; }
  // The 61 header bytes; absent for an empty field, a field that is not ASCII, or a system outside the OS table.
  std::optional<platform::Bytes> HeaderDefaultData() const;
  // The OS code of the header by the system's minor version: 4 to 8; none for others, this system's 9 among them.
  static std::optional<std::uint8_t> OsCode(int minorVersion);
  // This system's minor version.
  static int OsMinorVersion();

 private:
  std::string deviceID_, serialID_, countryID_;
};

class AppletServerSendRegistrationDataModel : public AppletSendDataModelBase {
 public:
  void SetQuestionnaire(const std::string& text) { questionnaire_ = text; }
  const std::string& Questionnaire() const { return questionnaire_; }
  // The whole body; absent without a header or with an empty questionnaire.
  std::optional<platform::Bytes> ServerSendData() const;
  // The body for a header made for `minorVersion`, so that each version of the table can be tried.
  std::optional<platform::Bytes> ServerSendData(int minorVersion) const;

 private:
  std::string questionnaire_;
};

// Reply states.
inline constexpr std::uint32_t kReplyNotSet = 9;
inline constexpr std::uint32_t kReplyUnreadable = 8;

class KuriloServerReceiveDataModel {
 public:
  KuriloServerReceiveDataModel() = default;
  explicit KuriloServerReceiveDataModel(std::span<const std::uint8_t> reply) { SetServerRespondData(reply); }
  virtual ~KuriloServerReceiveDataModel() = default;
  // Keeps a copy and reads it at once.
  void SetServerRespondData(std::span<const std::uint8_t> reply);
  const platform::Bytes& ServerRespondData() const { return data_; }
  // 9 before any reply, 0 for "OK", 1 to 7 by the hundreds of a failure's code, 8 otherwise.
  std::uint32_t ServerRespondState() const { return state_; }
  const std::string& UpdaterURLString() const { return updaterURL_; }

 private:
  platform::Bytes data_;
  std::uint32_t state_ = kReplyNotSet;
  std::string updaterURL_;
};

class AppletServerReceiveDataModel : public KuriloServerReceiveDataModel {
 public:
  using KuriloServerReceiveDataModel::KuriloServerReceiveDataModel;
};

}  // namespace servicekit
