#include "plugins/care/install/api/plugin_preferences.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "plugins/care/research/api/file_utility.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace care {
namespace {

namespace fs = std::filesystem;
using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

// Readable by every user's plug-ins, writable by its owner only: it holds the addresses that the plug-ins use.
constexpr unsigned kSharedFileMode = 0644;
// The plug-in's preferences: some keys.
constexpr std::uint64_t kPreferencesMostBytes = 1 << 20;

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The file as it stands, an empty dictionary when there is none, nothing when it cannot be read. The folder is open
// to every user: only a file of root or of this user that nobody else may write is believed, and any other (a link,
// another user's file, one that others may write) counts as none, to be replaced where this user may.
std::optional<PropertyList> ReadOrEmpty(const std::string& path) {
  if (!Exists(path)) return PropertyList();
  auto read = PropertyList::ReadTrusted(path, kPreferencesMostBytes);
  if (read.error == platform::kPermissionDenied) return PropertyList();
  if (!read || !read->As<Dictionary>()) return std::nullopt;
  return std::move(read.value);
}

std::optional<PropertyList> ReadDictionary(const std::string& path) {
  auto read = PropertyList::ReadTrusted(path, kPreferencesMostBytes);
  if (!read || !read->As<Dictionary>()) return std::nullopt;
  return std::move(read.value);
}

// Into a folder that every user shares, which is made when missing (with the folders above it, which an installation
// need not hold yet) and never followed through a link; the file has its mode before it has its name.
bool WriteShared(const std::string& path, const PropertyList& contents) {
  // Text that XML cannot carry would make a file that no reader takes back: the old one stays.
  if (!contents.IsWritableAsXml()) return false;
  const fs::path folder = fs::path(path).parent_path();
  std::error_code failure;
  fs::create_directories(folder.parent_path(), failure);
  if (failure || platform::EnsureSharedFolder(folder.string()) != platform::kNoErr) return false;
  return SaveFileAtomically(path, contents.ToXml(), kSharedFileMode);
}

// The files are those that the host reads and writes, where the host has them.
bool BoolInFile(std::string_view file, std::string_view key) {
  const std::optional<PropertyList> contents = ReadDictionary(MachinePath(file));
  const bool* value = contents ? contents->Find<bool>(key) : nullptr;
  return value && *value;
}

// Writes one key into a shared file straight away; an unreadable file is left as it is.
bool SetInFile(std::string_view file, std::string_view key, PropertyList value) {
  const std::string path = MachinePath(file);
  std::optional<PropertyList> contents = ReadOrEmpty(path);
  if (!contents) return false;
  contents->Set(key, std::move(value));
  return WriteShared(path, *contents);
}

}  // namespace

CarePreferenceFile::CarePreferenceFile() {
  // Only a missing file starts empty; an unreadable one leaves nothing to write back.
  if (!Load()) preferenceInformation_ = PropertyList();
}

bool CarePreferenceFile::Load() {
  preferenceInformation_.reset();
  const std::string path = MachinePath(kHostPreferencePath);
  if (!Exists(path)) return false;
  preferenceInformation_ = ReadOrEmpty(path);
  return true;
}

bool CarePreferenceFile::Save() {
  return preferenceInformation_ && WriteShared(MachinePath(kHostPreferencePath), *preferenceInformation_);
}

bool CarePreferenceFile::Bool(std::string_view key) const {
  const bool* value = preferenceInformation_ ? preferenceInformation_->Find<bool>(key) : nullptr;
  return value && *value;
}

std::optional<std::string> CarePreferenceFile::String(std::string_view key) const {
  const std::string* value = preferenceInformation_ ? preferenceInformation_->Find<std::string>(key) : nullptr;
  return value ? std::optional(*value) : std::nullopt;
}

void CarePreferenceFile::Set(std::string_view key, PropertyList value) {
  if (preferenceInformation_) preferenceInformation_->Set(key, std::move(value));
}

void CarePreferenceFile::Remove(std::string_view key) {
  const Dictionary* entries = preferenceInformation_ ? preferenceInformation_->As<Dictionary>() : nullptr;
  if (!entries) return;
  Dictionary kept = *entries;
  std::erase_if(kept, [&](const auto& entry) { return entry.first == key; });
  *preferenceInformation_ = PropertyList(std::move(kept));
}

void CarePreferenceFile::StampAccess(std::string_view last, std::string_view first) {
  if (!preferenceInformation_) return;
  const PropertyList now(platform::CurrentDate());
  if (!preferenceInformation_->Find(first)) Set(first, now);
  Set(last, now);
}

bool APLIPreferenceDataModel::DoNotDisplayThisMessageAgainInFile() {
  return BoolInFile(kHostPreferencePath, kAppletDoNotShowAgainKey);
}

bool APLIPreferenceDataModel::SetDoNotDisplayThisMessageAgainInFile(bool value) {
  return SetInFile(kHostPreferencePath, kAppletDoNotShowAgainKey, PropertyList(value));
}

bool APLIPreferenceDataModel::DoNotDisplayThisMessageAgain() const { return Bool(kAppletDoNotShowAgainKey); }
void APLIPreferenceDataModel::SetDonotDisplayThisMessageAgain(bool value) {
  Set(kAppletDoNotShowAgainKey, PropertyList(value));
}
bool APLIPreferenceDataModel::IsLaunchedRemindMode() const { return Bool(kAppletWorkModeKey); }
void APLIPreferenceDataModel::SetLaunchRemindMode(bool value) { Set(kAppletWorkModeKey, PropertyList(value)); }
std::optional<std::string> APLIPreferenceDataModel::AppletBaseURL() const { return String(kAppletServerBaseURLKey); }
void APLIPreferenceDataModel::SetAppletBaseURL(const std::string& url) {
  if (!url.empty()) Set(kAppletServerBaseURLKey, PropertyList(url));
}
void APLIPreferenceDataModel::SetServerAccessDate() {
  StampAccess(kAppletInternetAccessTimeKey, kAppletFirstAccessDateKey);
}

void APLIPreferenceDataModel::SetLaunchAgentLaunchInfo(const PropertyList& info) {
  const Dictionary* entries = info.As<Dictionary>();
  if (entries && !entries->empty()) Set(kAppletLaunchAgentsLaunchInfoKey, info);
}

std::optional<PropertyList> APLIPreferenceDataModel::LaunchAgentsLaunchInfo() const {
  const PropertyList* info =
      preferenceInformation_ ? preferenceInformation_->Find(kAppletLaunchAgentsLaunchInfoKey) : nullptr;
  return info && info->As<Dictionary>() ? std::optional(*info) : std::nullopt;
}

void APLIPreferenceDataModel::RemoveLaunchAgentsLaunchInfo() { Remove(kAppletLaunchAgentsLaunchInfoKey); }

void APLIPreferenceDataModel::RemoveAppletTargetDeviceID(const std::string& deviceID) {
  const Array* list = preferenceInformation_ ? preferenceInformation_->Find<Array>(kAppletDeviceIDListKey) : nullptr;
  if (!list) return;
  Array kept = *list;
  std::erase_if(kept, [&](const PropertyList& entry) {
    const std::string* id = entry.Find<std::string>(kAppletDeviceIDListDeviceIDKey);
    return id && *id == deviceID;
  });
  Set(kAppletDeviceIDListKey, PropertyList(std::move(kept)));
}

bool RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile() {
  return BoolInFile(kHostPreferencePath, kDoNotShowAgainKey);
}

bool RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(bool value) {
  return SetInFile(kHostPreferencePath, kDoNotShowAgainKey, PropertyList(value));
}

bool RlxPreferenceDataModel::StopOluDl() { return SetInFile(kPortalStatePath, kInstallStateKey, PropertyList(true)); }

std::optional<std::string> RlxPreferenceDataModel::DeviceID() const { return String(kDeviceIDKey); }
void RlxPreferenceDataModel::SetDeviceID(const std::string& deviceID) {
  if (!deviceID.empty()) Set(kDeviceIDKey, PropertyList(deviceID));
}
bool RlxPreferenceDataModel::IsDoNotDisplayThisMessage() const { return Bool(kDoNotShowAgainKey); }
void RlxPreferenceDataModel::SetDonotDisplayThisMessageAgain(bool value) {
  Set(kDoNotShowAgainKey, PropertyList(value));
}
std::optional<std::string> RlxPreferenceDataModel::ServerURLString() const { return String(kServerURLKey); }
void RlxPreferenceDataModel::SetServerURLString(const std::string& url) {
  if (!url.empty()) Set(kServerURLKey, PropertyList(url));
}
void RlxPreferenceDataModel::RemoveServerURlString() { Remove(kServerURLKey); }
void RlxPreferenceDataModel::SetLastWatchTime() { StampAccess(kInternetAccessTimeKey, kFirstAccessDateKey); }
bool RlxPreferenceDataModel::IsWorkModeLaunchAgents() const { return Bool(kWorkModeKey); }
void RlxPreferenceDataModel::SetWorkMode(bool value) { Set(kWorkModeKey, PropertyList(value)); }

}  // namespace care
