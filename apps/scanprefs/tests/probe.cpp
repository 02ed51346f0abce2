// Prints what the settings utility stored, for the window test:
//   scanprefs_probe list MODEL       the user's address list, one "name|address|mac|automatic" a line
//   scanprefs_probe timer MODEL      the network time-out of the user's settings
//   scanprefs_probe address MODEL    the first address of the user's settings
//   scanprefs_probe window           the scanner that the window showed last
#include <cstdio>
#include <string>

#include "apps/scanprefs/window_state.h"
#include "platform/core/api/folders.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"

namespace {

FSSpec InSettings(const std::string& path) {
  return *platform::FSSpecFromPosixPath(platform::FolderPath(platform::Folder::kPreferences) + "/" + kVendorFolderName +
                                        "/" + kSettingsFolderName + "/" + path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "window") {
    UtilityRes state{};
    if (!OlGetResUtilityInfo(InSettings("Olvex Setting Utility Prefs"), &state)) return 1;
    std::printf("%s\n", state.modelName.String().c_str());
    return 0;
  }
  if (argc < 3) return 2;
  const FSSpec file = InSettings(std::string(argv[2]) + "/" + kSettingsFileName);
  if (command == "list") {
    for (std::uint16_t i = 0; i < kMaxAddressEntries; ++i) {
      OlAddressPrefs entry{};
      if (!OlGetResIndexedCUAddress(&file, &entry, i)) continue;
      std::printf("%s|%s|%s|%d\n", entry.name.String().c_str(), entry.address.String().c_str(),
                  entry.macAddress.String().c_str(), entry.automatic);
    }
    return 0;
  }
  if (command == "address") {
    OlSettingPrefs settings{};
    if (!OlGetResSettingInfo(&file, &settings, true)) return 1;
    std::printf("%s\n", settings.addresses[0].String().c_str());
    return 0;
  }
  if (command == "timer") {
    OlSettingPrefs settings{};
    if (!OlGetResSettingInfo(&file, &settings, true)) return 1;
    std::printf("%d\n", settings.networkTimer);
    return 0;
  }
  return 2;
}
