#include "update/engine/api/usage_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The research programs' folder, "/var/tmp/olcurepa/Application", part by part.
constexpr std::string_view kSharedVarTemporary = "/var/tmp";
constexpr const char* kResearchParts[] = {"olcurepa", "Application"};
// Anybody may fill the shared folder: the quit writes into this many of its folders at most.
constexpr std::size_t kMostResearchFolders = 1000;
// A program's usage record: a few keys, in base 64.
constexpr std::uint64_t kUsageRecordMostBytes = 1 << 20;

// A research program's folder below the shared one, opened once and through no link, when nobody but root or this
// user could change what lies in it. Anybody may make folders there: one of another user's, or one that others may
// write without the sticky bit, would let them turn the file elsewhere, and its name may be swapped for a link at
// any time, so the file goes into the folder that was opened and checked, never by its name.
platform::Descriptor OpenResearchFolder(int research, const std::string& name) {
  platform::Descriptor folder(::openat(research, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder || ::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return {};
  const bool othersWrite = (info.st_mode & S_IWOTH) != 0 ||
                           ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0 && info.st_gid != ::getegid());
  if (othersWrite && (info.st_mode & S_ISVTX) == 0) return {};
  return folder;
}

// The whole file, in the opened folder: a fresh one that has its mode before it takes its name.
bool SaveInFolder(int folder, const std::string& name, std::string_view contents, mode_t mode) {
  return platform::SaveFileIn(folder, name, platform::AsBytes(contents), mode) == platform::kNoErr;
}

int Sextet(char c) {
  const char* at = std::find(kAlphabet, kAlphabet + 64, c);
  return at == kAlphabet + 64 ? -1 : static_cast<int>(at - kAlphabet);
}

std::string BundleIdentifier() {
  const platform::BundlePtr bundle = ApplicationBundle();
  return bundle ? bundle->Identifier() : "";
}

std::optional<std::string> RunningVersion() {
  const platform::BundlePtr bundle = ApplicationBundle();
  return bundle ? BundleShortVersion(bundle->Path()) : std::nullopt;
}

}  // namespace

std::size_t EncodeBase64Length(std::size_t count) {
  const std::uint64_t length = (8 * static_cast<std::uint64_t>(count) + 5) / 6 / 4 * 4 + 5;
  return length >= 4294967295u ? 0 : static_cast<std::size_t>(length);
}

std::size_t EncodeBase64(const std::uint8_t* bytes, std::size_t count, char* buffer) {
  if (!buffer) return 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < count; i += 3) {
    const std::uint32_t a = bytes[i], b = i + 1 < count ? bytes[i + 1] : 0, c = i + 2 < count ? bytes[i + 2] : 0;
    const std::uint32_t triple = a << 16 | b << 8 | c;
    buffer[out++] = kAlphabet[triple >> 18 & 63];
    buffer[out++] = kAlphabet[triple >> 12 & 63];
    buffer[out++] = i + 1 < count ? kAlphabet[triple >> 6 & 63] : '=';
    buffer[out++] = i + 2 < count ? kAlphabet[triple & 63] : '=';
  }
  buffer[out] = '\0';
  return out;
}

std::size_t DecodeBase64Length(std::size_t length) {
  const std::uint64_t bytes = (6 * static_cast<std::uint64_t>(length) + 7) / 8 + 1;
  return bytes > 4294967295u ? 0 : static_cast<std::size_t>(bytes);
}

std::size_t DecodeBase64(const char* text, std::size_t length, std::uint8_t* buffer) {
  if (!buffer) return 0;
  std::size_t out = 0;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < length && text[i] != '='; ++i) {
    const int value = Sextet(text[i]);
    if (value < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      buffer[out++] = static_cast<std::uint8_t>(bits >> 16);
      buffer[out++] = static_cast<std::uint8_t>(bits >> 8);
      buffer[out++] = static_cast<std::uint8_t>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    buffer[out++] = static_cast<std::uint8_t>(bits >> 10);
    buffer[out++] = static_cast<std::uint8_t>(bits >> 2);
  } else if (count == 2) {
    buffer[out++] = static_cast<std::uint8_t>(bits >> 4);
  }
  buffer[out] = 0;
  return out;
}

std::string EncodeBase64Text(std::string_view bytes) {
  std::string text(EncodeBase64Length(bytes.size()), '\0');
  text.resize(EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text.data()));
  return text;
}

std::string DecodeBase64Text(std::string_view text) {
  std::string bytes(DecodeBase64Length(text.size()) + 1, '\0');
  bytes.resize(DecodeBase64(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(bytes.data())));
  return bytes;
}

bool EncodeDictionaryToFile(const PropertyList& dictionary, const std::string& path) {
  if (path.empty() || !Entries(dictionary)) return false;
  return SaveFileAtomically(path, EncodeBase64Text(dictionary.ToXml()), 0644);
}

std::optional<PropertyList> DecodeDictionaryFromFile(const std::string& path) {
  // The file lies in a folder that every user may write.
  if (path.empty()) return std::nullopt;
  const auto bytes = platform::ReadTrustedFile(path, kUsageRecordMostBytes);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::string text(platform::AsText(*bytes));
  std::erase(text, '\n');
  return ParseDictionary(DecodeBase64Text(text));
}

UsageLog& UsageLog::Shared() {
  static UsageLog log;
  return log;
}

UsageLog::UsageLog() { Load(); }

void UsageLog::ReloadForTests() {
  const std::lock_guard lock(mutex_);
  installPaths_.clear();
  Load();
}

std::string UsageLog::OwnFilePath() const {
  const std::string identifier = BundleIdentifier();
  if (!IsSafeComponent(identifier)) return "";
  return MachinePath("/var/tmp/" + identifier + "/" + identifier + ".plist");
}

void UsageLog::Load() {
  const std::lock_guard lock(mutex_);
  counters_ = DecodeDictionaryFromFile(OwnFilePath()).value_or(PropertyList());
  if (const auto version = RunningVersion()) {
    if (!Has(counters_, "FirstTimeVersion")) counters_.Set("FirstTimeVersion", Text(*version));
    if (const auto stored = TextOf(counters_, "FkVersion"); stored && CompareVersions(*stored, *version) < 0) {
      CountUp("FkUpdateCount", 1);
    }
    counters_.Set("FkVersion", Text(*version));
  }
  const PropertyList* counts = counters_.Find("ApplicationDLCount");
  counters_.Set("ApplicationDLCount", counts && Entries(*counts) ? *counts : PropertyList());
}

void UsageLog::CountUp(std::string_view key, std::uint32_t by) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t now =
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, IntegerOf(counters_, key).value_or(0)));
  counters_.Set(key, Number(static_cast<std::int64_t>(std::min<std::uint64_t>(now + by, 4294967295u))));
}

void UsageLog::CountupLaunchCount() { CountUp("LaunchCount", 1); }

void UsageLog::CountupIfLaunchedByAgent(bool byAgent) { CountUp("LaunchedByAgentCount", byAgent ? 1 : 0); }

void UsageLog::KeepSoftwareList() {
  SoftwareTable& table = SoftwareTable::Shared();
  std::map<std::string, std::vector<std::string>> paths;
  for (const std::string& name : table.UniqueSoftwareNameList().value_or(std::vector<std::string>{})) {
    if (table.IsFirmwareUpdater(name) || DriverInfoManager::Shared().IsDriverUpdateContent(name)) continue;
    const auto path = table.InstalledSoftwarePath(name);
    if (path && !path->empty()) paths[*path].push_back(name);
  }
  const std::lock_guard lock(mutex_);
  if (!paths.empty()) installPaths_ = std::move(paths);
}

void UsageLog::CountupDownloadSize(std::string_view size) {
  const double value = RealValue(size);
  if (size.empty() || value <= 0) return;
  const std::lock_guard lock(mutex_);
  const PropertyList* old = counters_.Find("AllSizeOfDownlaod");
  const double total = (old && old->As<double>() ? *old->As<double>() : 0.0) + value;
  counters_.Set("AllSizeOfDownlaod", Real(total));
  char line[64];
  std::snprintf(line, sizeof line, "AppletLog:Download Size[%lf]", total);
  WriteLog(line);
}

void UsageLog::CountupDownloadedApplication(std::string_view name) {
  if (name.empty()) return;
  SoftwareTable& table = SoftwareTable::Shared();
  CountupDownloadSize(table.Size(name).value_or(""));
  std::vector<std::string> counted;
  if (table.IsFirmwareUpdater(name) || DriverInfoManager::Shared().IsDriverUpdateContent(name)) {
    counted.emplace_back(name);
  } else if (const auto path = table.InstalledSoftwarePath(name)) {
    const std::lock_guard lock(mutex_);
    if (const auto found = installPaths_.find(*path); found != installPaths_.end()) counted = found->second;
  }
  const std::lock_guard lock(mutex_);
  PropertyList counts = *counters_.Find("ApplicationDLCount");
  for (const std::string& each : counted) {
    const std::int64_t now = std::min<std::int64_t>(IntegerOf(counts, each).value_or(0) + 1, 4294967295);
    counts.Set(each, Number(now));
    WriteLog("AppletLog:[" + each + "] to [" + std::to_string(now) + "]");
  }
  counters_.Set("ApplicationDLCount", counts);
}

std::string UsageLog::SummaryLine() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> parts;
  for (const char* key : {"LaunchCount", "LaunchedByAgentCount", "FkVersion", "FirstTimeVersion", "FkUpdateCount"}) {
    const PropertyList* value = counters_.Find(key);
    if (!value) {
      parts.emplace_back("0");
    } else if (const auto* text = value->As<std::string>()) {
      parts.push_back(*text);
    } else {
      parts.push_back(std::to_string(IntegerOf(counters_, key).value_or(0)));
    }
  }
  if (const auto* counts = Entries(*counters_.Find("ApplicationDLCount")); counts && !counts->empty()) {
    std::vector<std::string> pairs;
    for (const auto& [name, count] : *counts) {
      pairs.push_back(name + "," + std::to_string(count.As<std::int64_t>() ? *count.As<std::int64_t>() : 0));
    }
    parts.push_back(Join(pairs, ","));
  }
  const PropertyList* size = counters_.Find("AllSizeOfDownlaod");
  char total[64];
  std::snprintf(total, sizeof total, "DLTotalSize,%.1lf", size && size->As<double>() ? *size->As<double>() : 0.0);
  parts.emplace_back(total);
  return Join(parts, ",");
}

PropertyList UsageLog::Counters() const {
  const std::lock_guard lock(mutex_);
  return counters_;
}

PropertyList UsageLog::AppletLogData() const {
  const std::lock_guard lock(mutex_);
  PropertyList data;
  const std::string line = SummaryLine();
  if (line.empty() || !Has(counters_, "LaunchCount")) return data;
  data.Set("LogData", Text(line));
  data.Set("Version", Text("1.0.0"));
  data.Set("LaunchCount", Number(IntegerOf(counters_, "LaunchCount").value_or(0)));
  data.Set("LaunchedByAgentCount", Number(IntegerOf(counters_, "LaunchedByAgentCount").value_or(0)));
  return data;
}

bool UsageLog::WriteLogData() const {
  const std::string path = OwnFilePath();
  if (path.empty()) return false;
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!PathExists(folder)) {
    if (mkdir(folder.c_str(), 0777) != 0) return false;
    chmod(folder.c_str(), 01777);  // Sticky: no user may remove or replace what another put there.
  }
  if (!IsOwnRealFolder(folder)) return false;
  const std::lock_guard lock(mutex_);
  return EncodeDictionaryToFile(counters_, path);
}

void UsageLog::WriteLogInformation() {
  const PropertyList data = AppletLogData();
  const std::string identifier = BundleIdentifier();
  if (EntryCount(data) > 0 && IsSafeComponent(identifier)) {
    // Below the shared folder, through no link: one in the place of either folder would lead the listing, and the
    // files, into any folder of this user's or root's.
    platform::Descriptor listed(::open(MachinePath(kSharedVarTemporary).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* part : kResearchParts) {
      if (!listed) break;
      listed = platform::Descriptor(::openat(listed.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    const std::string contents = EncodeBase64Text(data.ToXml());
    std::vector<std::string> names;
    if (DIR* listing = listed ? ::fdopendir(::dup(listed.Get())) : nullptr) {
      while (names.size() < kMostResearchFolders) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
      }
      ::closedir(listing);
    }
    for (const std::string& name : names) {
      if (const platform::Descriptor folder = OpenResearchFolder(listed.Get(), name)) {
        SaveInFolder(folder.Get(), identifier + ".xml", contents, 0644);
      }
    }
  }
  WriteLogData();
}

}  // namespace update
