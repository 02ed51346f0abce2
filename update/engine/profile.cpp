#include "update/engine/api/profile.h"

#include <mutex>

namespace update {
namespace {

std::mutex profileMutex;

EngineProfile& Current() {
  static EngineProfile profile = UpdaterProfile();
  return profile;
}

std::string& OwnKey() {
  static std::string key;
  return key;
}

}  // namespace

EngineProfile UpdaterProfile() { return EngineProfile{}; }

EngineProfile FetchKitProfile() {
  return EngineProfile{.perKindListUrls = true,
                       .plainLanguageCode = true,
                       .driverInformation = false,
                       .scannerFirmware = false,
                       .installPause = false,
                       .responseCache = false,
                       .selfUpdateKey = false,
                       .fiveKeyTableFilter = true,
                       .fetchKitInstall = true,
                       .singleModelOcrRule = true,
                       .extendedCandidateChecks = false,
                       .silentFirmwareListWithoutAddress = true,
                       .debugPlist = false,
                       .modelListQuery = "PR=INK&PR=AIO&PR=SC&CTI=60&LG2=",
                       .rcxFileListQuery = "PR=INK&PR=AIO&CTI=64&LG2=",
                       .firmwareInformationQuery = "PR=INK&PR=AIO&CTI=63&LG2="};
}

// The profile is set once before the worker runs; reads afterwards need no lock.
const EngineProfile& Profile() { return Current(); }

void SetProfile(const EngineProfile& profile) {
  const std::lock_guard lock(profileMutex);
  Current() = profile;
}

void SetOwnSoftwareKey(std::string key) {
  const std::lock_guard lock(profileMutex);
  OwnKey() = std::move(key);
}

std::string OwnSoftwareKey() {
  const std::lock_guard lock(profileMutex);
  return OwnKey();
}

}  // namespace update
