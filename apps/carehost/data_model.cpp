#include "apps/carehost/data_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "apps/carehost/preferences.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "plugins/care/research/api/file_utility.h"
#include "plugins/care/shared/api/debug_file.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace carehost {

namespace {

constexpr std::string_view kMarkerName = "com.olvex.DownloaderPlugin.launch";
constexpr std::string_view kDeviceIDHandOff = "/tmp/com.olvex.tumelo.deviceID";
constexpr std::uint64_t kHandOffLimit = 1024;

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string PluginNameWithCode(int code) {
  switch (code) {
    case care::kRegisterPluginCode: return "RegisterPlugin.plugin";
    case care::kDownloaderPluginCode: return "DownloaderPlugin.plugin";
    case care::kSurveyPluginCode: return "SurveyPlugin.plugin";
    default: return "";
  }
}

std::string LaunchMarkerPath() {
  const std::string folder = platform::FolderPath(platform::Folder::kRuntime);
  return folder.empty() ? "" : folder + "/" + std::string(kMarkerName);
}

bool WriteLaunchMarker() {
  const std::string path = LaunchMarkerPath();
  if (path.empty()) return false;
  care::RemoveFile(path);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  return close(file) == 0;
}

bool TakeLaunchMarker() {
  const std::string path = LaunchMarkerPath();
  if (path.empty()) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  const bool own = S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
  care::RemoveFile(path);
  return own;
}

std::optional<std::string> TakeDeviceIDHandOff() {
  const std::string path = platform::SystemPath(kDeviceIDHandOff);
  // Any user may put a file at that name in /tmp: only one of root or of this user that nobody else may write names
  // the printer.
  const auto bytes = platform::ReadTrustedFile(path, kHandOffLimit);
  care::RemoveFile(path);
  if (!bytes) return std::nullopt;
  return std::string(platform::AsText(*bytes));
}

TmoApplicationDataModel::TmoApplicationDataModel(const std::vector<std::string>& arguments,
                                                 std::string (*title)(int code))
    : title_(title) {
  internetAlertMode_ = ReadInternetAlertMode();
  AnalyseNavigationParam(std::nullopt);
  if (!arguments.empty()) LoadArguments(arguments);
}

std::int32_t TmoApplicationDataModel::ReadInternetAlertMode() {
  const auto debug = care::ReadDebugFile();
  const auto* entries = debug ? debug->As<platform::PropertyList::Dictionary>() : nullptr;
  if (!entries || entries->empty()) return 3;
  const platform::PropertyList* mode = debug->Find(care::kDebugKeyNetAlertMode);
  if (!mode) return 3;
  std::int64_t value = 0;
  if (const std::int64_t* number = mode->As<std::int64_t>())
    value = *number;
  else if (const double* real = mode->As<double>())
    value = static_cast<std::int64_t>(*real);
  else if (const bool* flag = mode->As<bool>())
    value = *flag ? 1 : 0;
  return value >= 1 && value <= 3 ? static_cast<std::int32_t>(value) : 2;
}

std::optional<std::string> TmoApplicationDataModel::TrimmingString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string_view trimmed(text);
  if (trimmed.starts_with('"')) trimmed.remove_prefix(1);
  if (trimmed.ends_with('"')) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

void TmoApplicationDataModel::GetDeviceID(const std::string& text) {
  const auto trimmed = TrimmingString(text);
  if (!trimmed || trimmed->empty()) return;
  deviceID_ = *trimmed;
  TmoPreferenceDataModel::AppendDeviceID(*trimmed);
}

void TmoApplicationDataModel::LoadArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.starts_with("-D:")) {
      GetDeviceID(argument.substr(3));
    } else if (argument.starts_with("-S:")) {
      SetSerialID(argument.substr(3));
    } else if (argument.starts_with("-S2:")) {
      if (argument.size() > 4) usbID_ = argument.substr(4);
    } else if (argument.starts_with("-NAV:")) {
      AnalyseNavigationParam(argument.substr(5));
    }
  }
  if (TakeLaunchMarker()) AnalyseNavigationParam(std::string("AGNT"));
  if (const auto handOff = TakeDeviceIDHandOff(); handOff && !handOff->empty()) GetDeviceID(*handOff);
}

void TmoApplicationDataModel::AnalyseNavigationParam(const std::optional<std::string>& words) {
  std::vector<std::string> list;
  if (words) {
    for (std::size_t at = 0; at <= words->size();) {
      const std::size_t comma = std::min(words->find(',', at), words->size());
      // A word may come quoted from an installer's command line: the quotes at its ends go as well.
      std::string piece = Trim(std::string_view(*words).substr(at, comma - at));
      if (const auto unquoted = TrimmingString(piece)) piece = Trim(*unquoted);
      if (!piece.empty()) list.push_back(piece);
      at = comma + 1;
    }
  }
  if (list.empty()) list.push_back("AUTO");
  const auto has = [&](std::string_view word) { return std::find(list.begin(), list.end(), word) != list.end(); };

  std::vector<int> codes;
  if (has("AUTO")) {
    codes = {care::kDownloaderPluginCode, care::kSurveyPluginCode, care::kRegisterPluginCode};
  } else if (has("SCAN")) {
    workMode_ = WorkMode::kRegistrationOnly;
    codes = {care::kRegisterPluginCode};
  } else if (has("AGNT")) {
    workMode_ = WorkMode::kLaunchAgent;
    codes = TmoPreferenceDataModel::LaunchPluginList().value_or(std::vector<int>());
    TmoPreferenceDataModel::RemoveLaunchPluginList();
  } else {
    for (const std::string& word : list) {
      if (word == "OREG") codes.push_back(care::kRegisterPluginCode);
      if (word == "RLCH") codes.push_back(care::kDownloaderPluginCode);
      if (word == "APLT") codes.push_back(care::kSurveyPluginCode);
    }
  }
  SetWorkModeList(codes);
}

void TmoApplicationDataModel::SetWorkModeList(const std::vector<int>& codes) {
  if (codes.empty()) return;
  workModeList_ = codes;
  pluginInformation_.clear();
  for (const int code : codes) {
    pluginInformation_[code] = {PluginState::kWaiting, title_ ? title_(code) : std::string()};
  }
}

void TmoApplicationDataModel::CheckWorkModeList(bool olderThan10411) {
  if (!olderThan10411) return;
  std::vector<int> kept = workModeList_;
  std::erase(kept, care::kDownloaderPluginCode);
  if (!kept.empty()) SetWorkModeList(kept);
}

TmoPluginInformationDataModel* TmoApplicationDataModel::PluginInformation(int code) {
  const auto found = pluginInformation_.find(code);
  return found == pluginInformation_.end() ? nullptr : &found->second;
}

void TmoApplicationDataModel::SetNextPluginState() {
  for (const int code : workModeList_) {
    TmoPluginInformationDataModel* entry = PluginInformation(code);
    if (entry && entry->state == PluginState::kWaiting) {
      entry->state = PluginState::kRunning;
      return;
    }
  }
}

}  // namespace carehost
