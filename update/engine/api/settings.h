// The updater's machine-wide setting file: the server it asks, diagnostic logs, the response cache, and the test
// switches (dummy printers and scanners, ignore switches, launch options).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

inline constexpr std::string_view kSettingFile = "/Users/Shared/com.olvex.Smart_Fetchwise.plist";
inline constexpr std::string_view kLogFolder = "/Users/Shared/Fetchwise_Log";
inline constexpr std::string_view kCacheFolder = "/Library/Caches/Olvex/Fch/";

// The built-in address of the update-information server; its host is a setting of the build.
std::string BuiltInServerBase();

// Reads the setting file once. A file that another user could have written or swapped is not read at all.
class SettingModeManager {
 public:
  static SettingModeManager& Shared();

  std::string ServerBaseUrl() const;
  bool IsAccessDummyServer() const;
  std::string ModelListUrl() const;
  std::string SoftwareListUrl(std::string_view cti) const;
  std::string RcxFileListUrl() const;
  std::string FirmwareInformationUrl() const;
  std::string PrinterDriverUrl() const;
  std::string LaserPrinterDriverUrl() const;
  std::string PostScriptPrinterDriverForLpUrl() const;
  std::string ScannerListUrl(int type) const;
  std::string PsDriverUrl() const;
  std::string ElinkUrl() const;

  std::optional<std::string> OxuInfoFilePath() const;
  std::optional<std::string> AppletServerUrl() const;
  std::optional<std::string> AlternateCmdString() const;
  std::vector<std::string> SetDebugPrinterModels(const std::vector<std::string>& models) const;
  std::optional<std::vector<std::string>> DebugScannerModels() const;
  std::vector<std::string> RemoveDebugPrinterModels(const std::vector<std::string>& models) const;
  std::vector<std::string> RemoveDebugScannerModels(const std::vector<std::string>& models) const;
  std::optional<std::string> FirmwareVersionForDebugPrinterQueue(std::string_view queue) const;

  bool IsWriteLog() const;
  bool IsUseCache() const;
  void ResetLogFolder() const;
  void WriteLog(std::string_view line) const;
  // Snapshots of dictionaries, arrays and texts into the log folder, in log mode only.
  void WriteInfoToFile(const PropertyList& object, std::string_view name) const;

  const PropertyList* ModeInfo() const { return loaded_ ? &info_ : nullptr; }

  // The file is read once a process; a test that writes another reads it again, test keys included, before anything
  // else runs.
  void ReloadForTests();

 private:
  SettingModeManager();
  std::string ListUrl(std::string_view key, std::string_view query) const;
  PropertyList info_;
  bool loaded_ = false;
  bool writeLog_ = false;
  bool useCache_ = false;
};

// Shorthand for the log of the setting manager.
void WriteLog(std::string_view line);
// Tests see the log lines, whatever the log mode, through this.
void SetLogObserver(std::function<void(std::string_view)> observer);

// The test keys of the same file; absent while the file is.
class DebugPlistManager {
 public:
  static const DebugPlistManager* Shared();

  const PropertyList* ObjectForKey(std::string_view key) const { return dictionary_.Find(key); }
  bool BoolValueForKey(std::string_view key) const;
  bool ContainsLaunchOption(std::string_view option) const;
  bool IsDummyPrinterExist() const { return ObjectForKey("DummyPrinters") != nullptr; }
  bool IsDummyScannerExist() const { return ObjectForKey("DummyScanners") != nullptr; }
  bool IsIgnoreQueuedPrinters() const { return BoolValueForKey("IgnoreQueuedPrinters"); }
  bool IsIgnoreFoundPrinters() const { return BoolValueForKey("IgnoreFoundPrinters"); }
  bool IsIgnoreFoundScanners() const { return BoolValueForKey("IgnoreFoundScanners"); }
  bool IsAppletInvitation() const { return BoolValueForKey("AppletInvitation"); }
  // Where the research application is fetched from instead of the research server's address.
  std::optional<std::string> AppletDownloadURLString() const;

  std::vector<std::string> ObjectsFromDummyPrinters(std::string_view key) const;
  std::vector<std::string> ObjectsFromDummyScanners(std::string_view key) const;
  std::optional<std::string> CorrespondingPrinterObject(std::string_view value, std::string_view key,
                                                        std::string_view matchingKey) const;
  std::vector<std::string> DeviceIdsFromQueuedPrinters() const;
  bool IsQueuedForDeviceId(std::string_view deviceId) const;

 private:
  explicit DebugPlistManager(PropertyList dictionary) : dictionary_(std::move(dictionary)) {}
  PropertyList dictionary_;
};

// Server replies kept on disk by the query of their address; an entry older than 12 hours is fetched again.
class CacheManager {
 public:
  static CacheManager& Shared();
  std::string CachePath(std::string_view name) const;
  bool IsCacheExist(std::string_view name) const;
  bool IsNeedCacheUpdate(std::string_view name) const;
  std::optional<std::string> DataFromCache(std::string_view name) const;
  void CacheData(const std::optional<std::string>& data, std::string_view name) const;
  // The same for an array, kept as a property list.
  std::optional<PropertyList> DataArrayFromCache(std::string_view name) const;
  void CacheDataArray(const PropertyList& array, std::string_view name) const;
  void DeleteAllCache() const;

 private:
  CacheManager();
  std::string folder_;
};

// True when the age in whole seconds, divided by 43,200, is above zero; an age below zero is fresh.
bool IsStaleAge(long long seconds);

// Reads a property-list file; absent when it cannot be read or is no dictionary.
// A property list of at most `mostBytes`; see platform::ReadFile. With platform::Oversized::kSetAside, for a file that
// is written back, one that is read but is no dictionary is set aside too, so that the next save replaces nothing.
std::optional<PropertyList> ReadDictionaryFile(const std::string& path, std::uint64_t mostBytes,
                                               platform::Oversized oversized = platform::Oversized::kRefuse);
// For a file in a folder that other users may write: read only as a file of root or of this user that nobody else
// may write, opened once and checked as opened. `damaged` as above, for a file of this user's. `inTheWay`, when given,
// tells whether a file that is damaged or no dictionary still stands at the path, not set aside: nothing is to be
// saved over it.
std::optional<PropertyList> ReadTrustedDictionaryFile(const std::string& path,
                                                      platform::Oversized damaged = platform::Oversized::kRefuse,
                                                      bool* inTheWay = nullptr);
std::optional<PropertyList> ParseDictionary(std::string_view bytes);

}  // namespace update
