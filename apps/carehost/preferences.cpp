#include "apps/carehost/preferences.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "apps/carehost/utility.h"
#include "platform/core/api/folders.h"
#include "plugins/care/research/api/file_utility.h"
#include "plugins/care/shared/api/host_rules.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace carehost {

namespace {

using Dictionary = PropertyList::Dictionary;
using Array = PropertyList::Array;
using Date = PropertyList::Date;

// The portal's state: a few keys.
constexpr std::uint64_t kPortalStateMostBytes = 1 << 20;

// The file's dictionary; nothing when it cannot be read as one or holds no keys. It lies in a folder that every user
// may write, so it is believed only as a file of root or of this user that nobody else may write.
// One of this user's that cannot be read is set aside, so that the next save replaces nothing.
// `inTheWay`, when given, tells of such a file that could not be set aside: nothing is to be stored over it.
std::optional<PropertyList> Load(const std::string& path, bool* inTheWay = nullptr) {
  auto read = PropertyList::ReadTrusted(platform::FileRef(path), kPortalStateMostBytes, platform::Oversized::kSetAside);
  if (read && !read->As<Dictionary>()) platform::SetAsideFile(platform::FileRef(path));
  if (inTheWay) {
    struct stat info {};
    *inTheWay =
        (read.error == platform::kDamagedFile || (read && !read->As<Dictionary>())) && lstat(path.c_str(), &info) == 0;
  }
  if (!read) return std::nullopt;
  const Dictionary* entries = read->As<Dictionary>();
  if (!entries || entries->empty()) return std::nullopt;
  return std::move(*read);
}

std::optional<PropertyList> LoadHostFile() { return Load(TmoPreferenceDataModel::Path()); }
void Store(const PropertyList& dictionary) {
  TmoPreferenceDataModel::SavePreference(dictionary, TmoPreferenceDataModel::Path());
}

PropertyList Without(const PropertyList& dictionary, std::string_view key) {
  Dictionary kept;
  if (const Dictionary* entries = dictionary.As<Dictionary>()) {
    for (const auto& entry : *entries) {
      if (entry.first != key) kept.push_back(entry);
    }
  }
  return PropertyList(std::move(kept));
}

bool Flag(const PropertyList& dictionary, std::string_view key) {
  const bool* value = dictionary.Find<bool>(key);
  return value && *value;
}

std::optional<std::vector<std::string>> Strings(const PropertyList& dictionary, std::string_view key) {
  const Array* list = dictionary.Find<Array>(key);
  if (!list) return std::nullopt;
  std::vector<std::string> strings;
  for (const PropertyList& entry : *list) {
    if (const std::string* text = entry.As<std::string>()) strings.push_back(*text);
  }
  return strings;
}

PropertyList StringArray(const std::vector<std::string>& strings) {
  Array list;
  for (const std::string& text : strings) list.emplace_back(text);
  return PropertyList(std::move(list));
}

// A key of the file set to a value, in a new dictionary when the file has none.
void StoreEntry(std::string_view key, PropertyList value) {
  bool inTheWay = false;
  PropertyList dictionary = Load(TmoPreferenceDataModel::Path(), &inTheWay).value_or(PropertyList());
  if (inTheWay) return;
  dictionary.Set(key, std::move(value));
  Store(dictionary);
}

void Write(const PropertyList& dictionary, const std::string& path) {
  // Text that XML cannot carry would make a file that no reader takes back: the old one stays.
  if (!dictionary.IsWritableAsXml()) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) TmoUtility::CreateFolderAtPath(folder);
  // Any user may make the folder in "/var/tmp", and a link in its place would lead the file anywhere: only a
  // folder itself is written into.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  // Other users' installer services and hosts may read it, none may change it: it holds the addresses that the
  // plug-ins download from. Its mode is set before it takes the path.
  care::SaveFileAtomically(path, dictionary.ToXml(), 0644);
}

// Written even when nothing is left: a key that stayed behind would be taken up again by the next run.
void RemoveEntry(std::string_view key) {
  const auto dictionary = LoadHostFile();
  if (dictionary && dictionary->Find(key)) Write(Without(*dictionary, key), TmoPreferenceDataModel::Path());
}

// The 7- and 60-day wait of one service, with its two dates.
bool WaitIsOver(const PropertyList& dictionary, std::string_view firstKey, std::string_view accessKey) {
  return care::WaitIsOver(dictionary.Find<Date>(firstKey), dictionary.Find<Date>(accessKey), platform::CurrentDate());
}

bool OfferTimeIsOver(std::string_view doNotShowKey, std::string_view firstKey) {
  const auto dictionary = LoadHostFile();
  if (!dictionary || Flag(*dictionary, doNotShowKey)) return false;
  return care::OfferTimeIsOver(dictionary->Find<Date>(firstKey), platform::CurrentDate());
}

void SetInstallState() {
  const std::string path = care::MachinePath(care::kPortalStatePath);
  // The folder is open to every user: a state that anyone else could have written starts afresh, rather than being
  // carried into the file that the plug-ins believe.
  bool inTheWay = false;
  PropertyList state = Load(path, &inTheWay).value_or(PropertyList());
  if (inTheWay) return;
  state.Set(care::kInstallStateKey, PropertyList(true));
  TmoPreferenceDataModel::SavePreference(state, path);
}

}  // namespace

std::string TmoPreferenceDataModel::Path() { return care::MachinePath(care::kHostPreferencePath); }

void TmoPreferenceDataModel::SavePreference(const PropertyList& dictionary, const std::string& path) {
  const Dictionary* entries = dictionary.As<Dictionary>();
  if (!entries || entries->empty() || path.empty()) return;
  Write(dictionary, path);
}

void TmoPreferenceDataModel::CreateNewPreferenceFile() {
  const std::string path = Path();
  std::error_code error;
  if (std::filesystem::exists(path, error)) return;
  const std::string older = care::MachinePath(care::kOlderHostPreferencePath);
  if (!std::filesystem::exists(older, error)) return;
  auto read = PropertyList::ReadTrusted(platform::FileRef(older), kPortalStateMostBytes);
  if (!read || !read->As<Dictionary>()) return;
  SavePreference(*read, path);
  if (std::filesystem::exists(path, error)) {
    TmoUtility::RemoveFileAtPath(care::MachinePath(care::kOlderHostPreferenceFolder));
  }
}

bool TmoPreferenceDataModel::IsTimeToLacunch() {
  const auto dictionary = LoadHostFile();
  if (!dictionary || Flag(*dictionary, care::kDoNotShowAgainKey)) return false;
  if (!WaitIsOver(*dictionary, care::kFirstAccessDateKey, care::kInternetAccessTimeKey)) return false;
  SetInstallState();
  return true;
}

bool TmoPreferenceDataModel::IsMXPRemaindStop() {
  return OfferTimeIsOver(care::kDoNotShowAgainKey, care::kFirstAccessDateKey);
}

bool TmoPreferenceDataModel::AppletIsTimeToLaunch() {
  const auto dictionary = LoadHostFile();
  if (!dictionary || Flag(*dictionary, care::kAppletDoNotShowAgainKey)) return false;
  return WaitIsOver(*dictionary, care::kAppletFirstAccessDateKey, care::kAppletInternetAccessTimeKey);
}

bool TmoPreferenceDataModel::IsAppletRecruitmentStop() {
  return OfferTimeIsOver(care::kAppletDoNotShowAgainKey, care::kAppletFirstAccessDateKey);
}

std::string TmoPreferenceDataModel::DeviceID(PrinterQueueSource* queues) {
  const auto dictionary = LoadHostFile();
  const std::string* stored = dictionary ? dictionary->Find<std::string>(care::kDeviceIDKey) : nullptr;
  if (stored && !stored->empty()) return *stored;
  if (!queues) return "";
  const std::vector<std::string> names = queues->InkjetQueueNames();
  if (names.empty()) return "";
  const std::vector<std::string> printers = queues->DeviceIDs(names);
  const std::vector<std::string> installed = InstallerArgumentDeviceIDList().value_or(std::vector<std::string>());
  if (!printers.empty()) {
    for (auto id = installed.rbegin(); id != installed.rend(); ++id) {
      if (std::find(printers.begin(), printers.end(), *id) != printers.end()) return *id;
    }
  }
  std::string queue = queues->DefaultQueue(names);
  if (queue.empty()) queue = names.front();
  return queues->DeviceID(queue);
}

std::optional<PropertyList::Array> TmoPreferenceDataModel::OlcurepaPrinterList() {
  auto file = Load(care::MachinePath(care::kResearchPreferencePath));
  if (!file) file = Load(care::MachinePath(care::kOlderResearchPreferencePath));
  const Array* list = file ? file->Find<Array>(care::kTargetPrinterListKey) : nullptr;
  return list ? std::optional(*list) : std::nullopt;
}

std::optional<PropertyList::Array> TmoPreferenceDataModel::AppletInvitationDeviceIDList() {
  auto dictionary = LoadHostFile();
  const Array* stored = dictionary ? dictionary->Find<Array>(care::kAppletDeviceIDListKey) : nullptr;
  if (!stored || stored->empty()) return std::nullopt;
  Array invitations = *stored;
  bool removed = false;
  if (const auto taking = OlcurepaPrinterList(); taking && !taking->empty()) {
    for (std::size_t at = invitations.size(); at-- > 0;) {
      const std::string* device = invitations[at].Find<std::string>(care::kAppletDeviceIDListDeviceIDKey);
      if (!device || device->empty()) continue;
      const std::string* serial = invitations[at].Find<std::string>(care::kAppletDeviceIDListSerialKey);
      const bool known = std::any_of(taking->begin(), taking->end(), [&](const PropertyList& printer) {
        const std::string* model = printer.Find<std::string>(care::kPrinterModelNameKey);
        const std::string* theirs = printer.Find<std::string>(care::kPrinterSerialKey);
        return model && !model->empty() && *model == *device && (!serial || (theirs && *serial == *theirs));
      });
      if (known) {
        invitations.erase(invitations.begin() + static_cast<std::ptrdiff_t>(at));
        removed = true;
      }
    }
  }
  if (removed) {
    dictionary->Set(care::kAppletDeviceIDListKey, PropertyList(invitations));
    Store(*dictionary);
  }
  return invitations;
}

std::string TmoPreferenceDataModel::AppletDeviceID() {
  const auto invitations = AppletInvitationDeviceIDList();
  if (!invitations || invitations->empty()) return "";
  const PropertyList& last = invitations->back();
  SetAppletCommonInformation(last);
  const std::string* device = last.Find<std::string>(care::kAppletDeviceIDListDeviceIDKey);
  return device ? *device : "";
}

void TmoPreferenceDataModel::RemoveAppletInvitationDeviceIDList() {
  auto dictionary = LoadHostFile();
  const Array* list = dictionary ? dictionary->Find<Array>(care::kAppletDeviceIDListKey) : nullptr;
  if (!list || list->empty()) return;
  dictionary->Set(care::kAppletDeviceIDListKey, PropertyList(Array()));
  Store(*dictionary);
}

void TmoPreferenceDataModel::SetWorkMode(bool prepared) { StoreEntry(care::kWorkModeKey, PropertyList(prepared)); }
void TmoPreferenceDataModel::SetAppletWorkMode(bool prepared) {
  StoreEntry(care::kAppletWorkModeKey, PropertyList(prepared));
}

void TmoPreferenceDataModel::AppendDeviceID(const std::string& deviceID) {
  PropertyList dictionary = LoadHostFile().value_or(PropertyList());
  std::vector<std::string> list =
      Strings(dictionary, care::kInstallerDeviceIDListKey).value_or(std::vector<std::string>());
  std::erase(list, deviceID);
  list.push_back(deviceID);
  dictionary.Set(care::kInstallerDeviceIDListKey, StringArray(list));
  Store(dictionary);
}

std::optional<std::vector<std::string>> TmoPreferenceDataModel::InstallerArgumentDeviceIDList() {
  const auto dictionary = LoadHostFile();
  return dictionary ? Strings(*dictionary, care::kInstallerDeviceIDListKey) : std::nullopt;
}

void TmoPreferenceDataModel::RemoveInstallerDeviceIDList() {
  auto dictionary = LoadHostFile();
  const Array* list = dictionary ? dictionary->Find<Array>(care::kInstallerDeviceIDListKey) : nullptr;
  if (!list || list->empty()) return;
  dictionary->Set(care::kInstallerDeviceIDListKey, PropertyList(Array()));
  Store(*dictionary);
}

void TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList(const std::vector<int>& codes) {
  Array list;
  for (const int code : codes) list.emplace_back(std::int64_t{code});
  StoreEntry(care::kLaunchPluginListKey, PropertyList(std::move(list)));
}

std::optional<std::vector<int>> TmoPreferenceDataModel::LaunchPluginList() {
  const auto dictionary = LoadHostFile();
  const Array* list = dictionary ? dictionary->Find<Array>(care::kLaunchPluginListKey) : nullptr;
  if (!list) return std::nullopt;
  std::vector<int> codes;
  for (const PropertyList& entry : *list) {
    if (const std::int64_t* code = entry.As<std::int64_t>()) codes.push_back(static_cast<int>(*code));
  }
  return codes;
}

void TmoPreferenceDataModel::RemoveLaunchPluginList() { RemoveEntry(care::kLaunchPluginListKey); }

void TmoPreferenceDataModel::SetAppletCommonInformation(const PropertyList& information) {
  StoreEntry(care::kAppletCommonInformationKey, information);
}

void TmoPreferenceDataModel::RemoveAppletCommonInformation() { RemoveEntry(care::kAppletCommonInformationKey); }

}  // namespace carehost
