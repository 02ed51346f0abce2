// The build of the engine that a program carries. UpdateCenter and UpdateAgent run the updater's; FetchKit runs a
// smaller one for printers only. Each bundle links its own copy of the engine, so the profile chosen in one never
// reaches another: a program sets it once, before its first request, and never again.
#pragma once

#include <string>
#include <string_view>

namespace update {

struct EngineProfile {
  // Each list request reads its own address from the setting file ("ModelListURLPathKey", "SoftwareListURLPathKey",
  // "RCXFileURLPathKey", "FirmwareInformationURLPathKey"), in place of the one server prefix of the updater.
  bool perKindListUrls = false;
  // The list addresses end with the plain language code, not the centralization language.
  bool plainLanguageCode = false;
  // The model list also reads the scanner driver list and the further software lists it names.
  bool driverInformation = true;
  // Scanners have their firmware read beside the printers.
  bool scannerFirmware = true;
  // A package that fails its check pauses the install for the user's answer; without it the install ends (20).
  bool installPause = true;
  // Replies may be kept in the response cache when the setting file asks for it.
  bool responseCache = true;
  // The updater's own entry ("UpdateCenter2") is its self-update; without it the own install is the host
  // program's, matched by its bundle name.
  bool selfUpdateKey = true;
  // The table takes only entries with all five keys, with no exception for manuals or the updater, and no log line.
  bool fiveKeyTableFilter = false;
  // FetchKit's install dispatch: its file types (an application copies only when it is the maker's), "SilentInstall"
  // set after each download, no post-install script, no manuals, no driver versions.
  bool fetchKitInstall = false;
  // The regional rule of the OCR application outside Asia: removed only when its model list is exactly one named
  // scanner model; the updater removes it when nothing but named models is left.
  bool singleModelOcrRule = false;
  // The software information checks that the updater adds: its ignore settings, the default state of the check box
  // and the hardware compatibility.
  bool extendedCandidateChecks = true;
  // An RCX list or firmware information request whose address cannot be made (no language code) ends without an
  // error and without a result; the updater reports it as no network.
  bool silentFirmwareListWithoutAddress = false;
  // The test keys of the setting file (dummy printers and scanners, launch options) are heeded.
  bool debugPlist = true;
  // The list queries of the updater's build, after the server prefix; the language code follows.
  std::string_view modelListQuery = "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=";
  std::string_view rcxFileListQuery = "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=64&LG2=";
  std::string_view firmwareInformationQuery = "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=63&LG2=";
};

// The updater's build, the default.
EngineProfile UpdaterProfile();
// FetchKit's build.
EngineProfile FetchKitProfile();

const EngineProfile& Profile();
void SetProfile(const EngineProfile& profile);

// The key that names the host's own entry under a profile without the self-update key: the host program's
// bundle name. Empty when it has none.
void SetOwnSoftwareKey(std::string key);
std::string OwnSoftwareKey();

}  // namespace update
