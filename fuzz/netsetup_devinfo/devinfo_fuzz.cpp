// Writes the input as a device-information file and reads the framework's start keys from it, twice, so that the
// kept attributes are used as well. Nothing may leave the reader, and a key it answers must be in the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "netsetup/framework/devices/api/sf_device_info.h"
#include "tests/support/api/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = test::Home() / "devinfo-fuzz.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  COVSFDeviceInfo info;
  for (int round = 0; round < 2; ++round) {
    for (const char* key : {"ovs_sf", "ovs_dm", "mn", "ht", "mac", "x:mn"}) {
      std::string value;
      const std::int32_t result = info.GetDeviceProperty(file.c_str(), key, value);
      if (result != COVSFDeviceInfo::kFound && result != COVSFDeviceInfo::kNoSuchProperty) std::abort();
      if (result == COVSFDeviceInfo::kFound && bytes.find(key) == std::string_view::npos) std::abort();
    }
  }
  return 0;
}
