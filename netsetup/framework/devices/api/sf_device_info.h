// Reads the device properties of a device-information file. Until the device lane builds the reader, no file has any
// property, so the framework runs as if it had been given none.
#pragma once

#include <cstdint>
#include <string>

class COVSFDeviceInfo {
 public:
  static constexpr std::int32_t kFound = 0;
  static constexpr std::int32_t kCannotOpen = -1;
  static constexpr std::int32_t kMissingArgument = -3;
  static constexpr std::int32_t kNoSuchProperty = -5;

  virtual ~COVSFDeviceInfo() = default;
  virtual std::int32_t GetDeviceProperty(const char* /*path*/, const char* /*key*/, std::string& /*value*/) {
    return kCannotOpen;
  }
};
