#include "update/engine/api/settings.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/http/api/http.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

#ifndef OLVEX_UPDATE_SERVER_HOST
#define OLVEX_UPDATE_SERVER_HOST "updates.olvex.example"
#endif

namespace update {
namespace {

constexpr std::string_view kServerPath = "/dsc/du/01/DriverUpdateInfo?";
// The updater's settings and preferences: some keys.
constexpr std::uint64_t kSettingsMostBytes = 1 << 20;

std::mutex logMutex;
std::function<void(std::string_view)>& LogObserver() {
  static std::function<void(std::string_view)> observer;
  return observer;
}

std::optional<PropertyList> ReadTrustedSettingFile() {
  const std::string path = MachinePath(kSettingFile);
  // The file lies in a folder that every user may write: only a file that no one else could have put or changed
  // there steers the updater, and it is opened once and checked as opened, so that nobody can swap it in between.
  return ReadTrustedDictionaryFile(path);
}

std::vector<std::string> WithoutDuplicates(const std::vector<std::string>& values) {
  std::vector<std::string> unique;
  for (const std::string& value : values) {
    if (std::find(unique.begin(), unique.end(), value) == unique.end()) unique.push_back(value);
  }
  return unique;
}

std::vector<std::string> WithoutListed(const std::vector<std::string>& values, const std::vector<std::string>& gone) {
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    if (std::find(gone.begin(), gone.end(), value) == gone.end()) kept.push_back(value);
  }
  return kept;
}

}  // namespace

std::string BuiltInServerBase() { return "https://" OLVEX_UPDATE_SERVER_HOST + std::string(kServerPath); }

std::optional<PropertyList> ParseDictionary(std::string_view bytes) {
  auto parsed = PropertyList::Parse(platform::AsBytes(bytes));
  if (!parsed || !parsed->As<PropertyList::Dictionary>()) return std::nullopt;
  return std::move(parsed.value);
}

std::optional<PropertyList> ReadTrustedDictionaryFile(const std::string& path, platform::Oversized damaged,
                                                      bool* inTheWay) {
  auto read = PropertyList::ReadTrusted(path, kSettingsMostBytes, damaged);
  const bool unreadable = read.error == platform::kDamagedFile || (read && !read->As<PropertyList::Dictionary>());
  if (read && unreadable && damaged == platform::Oversized::kSetAside) platform::SetAsideFile(path);
  if (inTheWay) {
    struct stat status {};
    *inTheWay = unreadable && lstat(path.c_str(), &status) == 0;
  }
  if (!read || unreadable) return std::nullopt;
  return std::move(read.value);
}

std::optional<PropertyList> ReadDictionaryFile(const std::string& path, std::uint64_t mostBytes,
                                               platform::Oversized oversized) {
  std::string contents;
  if (!ReadWholeFile(path, contents, mostBytes, oversized)) return std::nullopt;
  std::optional<PropertyList> dictionary = ParseDictionary(contents);
  if (!dictionary && oversized == platform::Oversized::kSetAside) platform::SetAsideFile(path);
  return dictionary;
}

void SetLogObserver(std::function<void(std::string_view)> observer) {
  const std::lock_guard lock(logMutex);
  LogObserver() = std::move(observer);
}

void WriteLog(std::string_view line) { SettingModeManager::Shared().WriteLog(line); }

SettingModeManager& SettingModeManager::Shared() {
  static SettingModeManager manager;
  return manager;
}

SettingModeManager::SettingModeManager() {
  if (auto info = ReadTrustedSettingFile()) {
    info_ = std::move(*info);
    loaded_ = true;
  }
  writeLog_ = BoolOf(info_, "LogModeKey");
  useCache_ = BoolOf(info_, "UseCache");
}

std::string SettingModeManager::ServerBaseUrl() const {
  if (const std::string* base = FindText(info_, "ServerURLPathKey")) return *base;
  return BuiltInServerBase();
}

// FetchKit's build takes each list address from a setting of its own; the updater's puts one prefix before them.
std::string SettingModeManager::ListUrl(std::string_view key, std::string_view query) const {
  if (Profile().perKindListUrls) {
    if (const std::string* url = FindText(info_, key)) return *url;
    return BuiltInServerBase() + std::string(query);
  }
  return ServerBaseUrl() + std::string(query);
}

bool SettingModeManager::IsAccessDummyServer() const {
  if (!Profile().perKindListUrls) return ServerBaseUrl() != BuiltInServerBase();
  const EngineProfile& profile = Profile();
  return ModelListUrl() != BuiltInServerBase() + std::string(profile.modelListQuery) ||
         SoftwareListUrl("") != BuiltInServerBase() + "PR=SW&CTI=61&LG2=" ||
         RcxFileListUrl() != BuiltInServerBase() + std::string(profile.rcxFileListQuery) ||
         FirmwareInformationUrl() != BuiltInServerBase() + std::string(profile.firmwareInformationQuery);
}

std::string SettingModeManager::ModelListUrl() const {
  return ListUrl("ModelListURLPathKey", Profile().modelListQuery);
}
std::string SettingModeManager::SoftwareListUrl(std::string_view cti) const {
  return ListUrl("SoftwareListURLPathKey", "PR=SW&CTI=" + std::string(cti.empty() ? "61" : cti) + "&LG2=");
}
std::string SettingModeManager::RcxFileListUrl() const {
  return ListUrl("RCXFileURLPathKey", Profile().rcxFileListQuery);
}
std::string SettingModeManager::FirmwareInformationUrl() const {
  return ListUrl("FirmwareInformationURLPathKey", Profile().firmwareInformationQuery);
}
std::string SettingModeManager::PrinterDriverUrl() const { return ServerBaseUrl() + "PR=INK&PR=AIO&PR=LFP&CTI=4&LG2="; }
std::string SettingModeManager::LaserPrinterDriverUrl() const { return ServerBaseUrl() + "PR=LA&CTI=4&LG2="; }
std::string SettingModeManager::PostScriptPrinterDriverForLpUrl() const {
  return ServerBaseUrl() + "PR=LA&CTI=45&LG2=";
}
std::string SettingModeManager::ScannerListUrl(int type) const {
  const char* kind = type == 0 ? "AIO" : type == 1 ? "SC" : "LA";
  return ServerBaseUrl() + "PR=" + kind + "&CTI=15&LG2=";
}
std::string SettingModeManager::PsDriverUrl() const { return ServerBaseUrl() + "PR=INK&PR=AIO&PR=LFP&CTI=45&LG2="; }
std::string SettingModeManager::ElinkUrl() const { return ServerBaseUrl() + "PR=INK&PR=AIO&PR=LFP&PR=SC&CTI=81&LG2="; }

std::optional<std::string> SettingModeManager::OxuInfoFilePath() const { return TextOf(info_, "OxuInfoFilePathKey"); }

std::optional<std::string> SettingModeManager::AppletServerUrl() const {
  auto url = TextOf(info_, "AppletServerURLPathKey");
  return url && !url->empty() ? url : std::nullopt;
}

std::optional<std::string> SettingModeManager::AlternateCmdString() const {
  return TextOf(info_, "AlternateCMDString");
}

std::vector<std::string> SettingModeManager::SetDebugPrinterModels(const std::vector<std::string>& models) const {
  const std::vector<std::string> listed = TextsOf(info_, "PrinterListKey");
  return listed.empty() ? models : WithoutDuplicates(listed);
}

std::optional<std::vector<std::string>> SettingModeManager::DebugScannerModels() const {
  std::vector<std::string> listed = TextsOf(info_, "ScannerListKey");
  return listed.empty() ? std::nullopt : std::optional(std::move(listed));
}

std::vector<std::string> SettingModeManager::RemoveDebugPrinterModels(const std::vector<std::string>& models) const {
  const std::vector<std::string> gone = TextsOf(info_, "RemovePrinterListKey");
  return gone.empty() ? models : WithoutListed(models, gone);
}

std::vector<std::string> SettingModeManager::RemoveDebugScannerModels(const std::vector<std::string>& models) const {
  if (!Profile().debugPlist) return models;
  const std::vector<std::string> gone = TextsOf(info_, "RemoveScannerListKey");
  return gone.empty() ? models : WithoutListed(models, gone);
}

std::optional<std::string> SettingModeManager::FirmwareVersionForDebugPrinterQueue(std::string_view queue) const {
  std::optional<std::string> version;
  if (const auto* printers = info_.Find<PropertyList::Array>("RegisteredPrinters")) {
    for (const PropertyList& printer : *printers) {
      const std::string* name = FindText(printer, "QueueName");
      const std::string* firmware = FindText(printer, "FirmwareVersion");
      if (name && firmware && *name == queue) version = *firmware;
    }
  }
  return version;
}

bool SettingModeManager::IsWriteLog() const { return writeLog_; }
bool SettingModeManager::IsUseCache() const { return useCache_ && Profile().responseCache; }

void SettingModeManager::ResetLogFolder() const {
  const std::string folder = MachinePath(kLogFolder);
  if (writeLog_ && IsFolder(folder)) RemoveTree(folder);
}

void SettingModeManager::WriteLog(std::string_view line) const {
  {
    const std::lock_guard lock(logMutex);
    if (LogObserver()) LogObserver()(line);
  }
  if (!writeLog_) return;
  syslog(LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
}

void SettingModeManager::WriteInfoToFile(const PropertyList& object, std::string_view name) const {
  if (!writeLog_ || !IsSafeComponent(name)) return;
  const bool writable = object.As<PropertyList::Dictionary>() || object.As<PropertyList::Array>() ||
                        object.As<std::string>() || object.As<platform::Bytes>();
  if (!writable) return;
  const std::string folder = MachinePath(kLogFolder);
  if (!PathExists(folder)) {
    if (mkdir(folder.c_str(), 0777) != 0) return;
    chmod(folder.c_str(), 01777);  // Sticky: no user may remove or replace what another put there.
  }
  // The folder lies where every user may write: a link or another user's folder in its place is not written to.
  if (!IsOwnRealFolder(folder)) return;
  std::string contents;
  if (const auto* text = object.As<std::string>()) {
    contents = *text;
  } else if (const auto* bytes = object.As<platform::Bytes>()) {
    contents.assign(bytes->begin(), bytes->end());
  } else {
    contents = object.ToXml();
  }
  SaveFileAtomically(JoinPath(folder, name), contents, 0644);
}

namespace {

std::mutex debugMutex;
// Kept for the process once a trusted file has been read.
std::unique_ptr<const DebugPlistManager> debugShared;

}  // namespace

const DebugPlistManager* DebugPlistManager::Shared() {
  if (!Profile().debugPlist) return nullptr;
  const std::lock_guard lock(debugMutex);
  if (!debugShared) {
    if (auto dictionary = ReadTrustedSettingFile()) debugShared.reset(new DebugPlistManager(std::move(*dictionary)));
  }
  return debugShared.get();
}

void SettingModeManager::ReloadForTests() {
  *this = SettingModeManager();
  const std::lock_guard lock(debugMutex);
  debugShared.reset();
}

bool DebugPlistManager::BoolValueForKey(std::string_view key) const { return BoolOf(dictionary_, key); }

std::optional<std::string> DebugPlistManager::AppletDownloadURLString() const {
  return TextOf(dictionary_, "AppletDownloadURL");
}

bool DebugPlistManager::ContainsLaunchOption(std::string_view option) const {
  const std::vector<std::string> options = TextsOf(dictionary_, "LaunchOptions");
  return std::find(options.begin(), options.end(), option) != options.end();
}

static std::vector<std::string> ValuesOf(const PropertyList* list, std::string_view key) {
  std::vector<std::string> values;
  if (const auto* array = list ? list->As<PropertyList::Array>() : nullptr) {
    for (const PropertyList& item : *array) {
      if (const std::string* value = FindText(item, key)) values.push_back(*value);
    }
  }
  return values;
}

std::vector<std::string> DebugPlistManager::ObjectsFromDummyPrinters(std::string_view key) const {
  return ValuesOf(ObjectForKey("DummyPrinters"), key);
}

std::vector<std::string> DebugPlistManager::ObjectsFromDummyScanners(std::string_view key) const {
  return ValuesOf(ObjectForKey("DummyScanners"), key);
}

std::optional<std::string> DebugPlistManager::CorrespondingPrinterObject(std::string_view value, std::string_view key,
                                                                         std::string_view matchingKey) const {
  if (const auto* array =
          ObjectForKey("DummyPrinters") ? ObjectForKey("DummyPrinters")->As<PropertyList::Array>() : nullptr) {
    for (const PropertyList& printer : *array) {
      const std::string* own = FindText(printer, key);
      const PropertyList* other = printer.Find(matchingKey);
      if (!own || !other || *own != value) continue;
      if (const auto* text = other->As<std::string>()) return *text;
      if (const auto* flag = other->As<bool>()) return *flag ? "1" : "0";
    }
  }
  return std::nullopt;
}

std::vector<std::string> DebugPlistManager::DeviceIdsFromQueuedPrinters() const {
  std::vector<std::string> ids;
  if (const auto* array =
          ObjectForKey("DummyPrinters") ? ObjectForKey("DummyPrinters")->As<PropertyList::Array>() : nullptr) {
    for (const PropertyList& printer : *array) {
      const std::string* id = FindText(printer, "DeviceID");
      if (id && BoolOf(printer, "Queued")) ids.push_back(*id);
    }
  }
  return ids;
}

bool DebugPlistManager::IsQueuedForDeviceId(std::string_view deviceId) const {
  return CorrespondingPrinterObject(deviceId, "DeviceID", "Queued").value_or("0") == "1";
}

bool IsStaleAge(long long seconds) { return seconds / 43200 > 0; }

CacheManager& CacheManager::Shared() {
  static CacheManager manager;
  return manager;
}

CacheManager::CacheManager() : folder_(MachinePath(kCacheFolder)) { CreateFolders(folder_, 0755); }

std::string CacheManager::CachePath(std::string_view name) const { return JoinPath(folder_, name); }

// The cache lies in the installation, which other users may be able to write: a reply that anyone else could have
// written there counts as not cached, and the server is asked again.
bool CacheManager::IsCacheExist(std::string_view name) const {
  return IsSafeComponent(name) && IsTrustedFile(CachePath(name));
}

bool CacheManager::IsNeedCacheUpdate(std::string_view name) const {
  struct stat info {};
  if (stat(CachePath(name).c_str(), &info) != 0) return true;
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return IsStaleAge(static_cast<long long>(now - info.st_mtime));
}

// A cached list is a reply kept: no larger than a reply may be.
constexpr std::uint64_t kCacheMostBytes = platform::http::kMaxReplyBytes;

std::optional<std::string> CacheManager::DataFromCache(std::string_view name) const {
  if (!IsSafeComponent(name)) return std::nullopt;
  const platform::FileRef file(CachePath(name));
  const platform::Result<platform::Bytes> read = platform::ReadTrustedFile(file, kCacheMostBytes);
  // One past the bound is set aside when it is this user's own, so that the next reply is kept afresh; one of root's
  // is left where it is, and each read refuses it again.
  if (read.error == platform::kDamagedFile) platform::SetAsideFile(file);
  if (!read) return std::nullopt;
  return std::string(platform::AsText(*read));
}

void CacheManager::CacheData(const std::optional<std::string>& data, std::string_view name) const {
  if (!data || !IsSafeComponent(name) || !SaveFileAtomically(CachePath(name), *data, 0644)) {
    WriteLog("ERROR: Fail to create cache");
  }
}

std::optional<PropertyList> CacheManager::DataArrayFromCache(std::string_view name) const {
  const auto data = DataFromCache(name);
  if (!data) return std::nullopt;
  auto parsed = PropertyList::Parse(platform::AsBytes(*data));
  if (!parsed || !parsed->As<PropertyList::Array>()) return std::nullopt;
  return std::move(parsed.value);
}

void CacheManager::CacheDataArray(const PropertyList& array, std::string_view name) const {
  CacheData(array.As<PropertyList::Array>() ? std::optional(array.ToXml()) : std::nullopt, name);
}

void CacheManager::DeleteAllCache() const {
  RemoveTree(folder_);
  CreateFolders(folder_, 0755);
}

}  // namespace update
