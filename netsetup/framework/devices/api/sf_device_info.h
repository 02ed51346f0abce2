// Reads single attributes of the device-information file that the start options may name: an XML file whose first
// element named exactly "DInfo" carries the device's properties as its attributes. The attributes of the last file
// that had the asked key are kept, so that further keys of that file need no second read.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class COVSFDeviceInfo {
 public:
  static constexpr std::int32_t kFound = 0;
  static constexpr std::int32_t kCannotOpen = -1;
  static constexpr std::int32_t kMissingArgument = -3;
  static constexpr std::int32_t kNoSuchProperty = -5;

  COVSFDeviceInfo() = default;
  COVSFDeviceInfo(const COVSFDeviceInfo&) = delete;
  COVSFDeviceInfo& operator=(const COVSFDeviceInfo&) = delete;
  virtual ~COVSFDeviceInfo() = default;

  // Fills `value` with the attribute `key` of the file's DInfo element. Never throws.
  virtual std::int32_t GetDeviceProperty(const char* path, const char* key, std::string& value);

 private:
  // The attributes of the first DInfo element, by qualified name; kCannotOpen when the file cannot be opened.
  static std::int32_t readDeviceElement(const char* path, std::map<std::string, std::string>& attributes);

  std::string m_strFilePath;
  std::map<std::string, std::string> m_deviceMap;
};
