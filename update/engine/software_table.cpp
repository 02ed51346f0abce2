/*
 * Holds the update list in memory: a property dictionary for each software name, an ordered list
 * of names, install flags, and the printer models tied to each name. AddName takes a name only if
 * its dictionary is already there, so SetSoftwareInfoMap or another source of entries has to run
 * before the calls that add names. Switching a flag on can make a name an owner, which switches on
 * and locks the listed software it depends on. Methods lock one shared mutex and call each other
 * while holding it, so that mutex must let the same thread lock it again. DictionaryRepresentation
 * and LoadFromDictionary carry the whole state out and back in.
 */
#include "update/engine/api/software_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "update/engine/api/facts.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// DictionaryRepresentation and LoadFromDictionary pick these keys by position, so a changed order
// would file one collection under another's key. The texts are part of the stored form: a renamed
// key would leave data saved earlier unread.
constexpr const char* kCollectionKeys[] = {
    "mutableDictionary_SoftwareInfo",  "mutableArray_UniqueSoftwareName",
    "mutableDictionary_InstallOption", "mutableArray_EssentialOwnerUniqueSoftwareName",
    "mutableDictionary_ModelNameMap",  "mutableArray_SupportModelList"};

bool Listed(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

void AppendOnce(std::vector<std::string>& list, const std::string& name) {
  if (!Listed(list, name)) list.push_back(name);
}

}  // namespace

// Brings a model name to the form the model lists are compared in. "P100 (Copy 1)" is cut at the
// parenthesis to "P100 ", and the trim then takes off the space the cut left behind.
std::string ConvertModelName(std::string_view name) {
  std::string text = RemoveFirst(name, "OLVEX");
  text = RemoveFirst(text, "Olvex");
  if (const std::size_t paren = text.find('('); paren != std::string::npos) text.resize(paren);
  return Trim(text);
}

SoftwareTable& SoftwareTable::Shared() {
  static SoftwareTable table;
  return table;
}

void SoftwareTable::ResetForTests() {
  const std::lock_guard lock(mutex_);
  info_.clear();
  // Back to unset rather than to an empty list: UniqueSoftwareNameList lets callers tell the two
  // apart.
  names_.reset();
  installOption_.clear();
  owners_.clear();
  modelMap_.clear();
  supportModels_.clear();
}

std::map<std::string, PropertyList> SoftwareTable::SoftwareInfo() const {
  const std::lock_guard lock(mutex_);
  return {info_.begin(), info_.end()};
}

std::optional<PropertyList> SoftwareTable::Entry(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  return found == info_.end() ? std::nullopt : std::optional(found->second);
}

bool SoftwareTable::HasEntry(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  return info_.find(name) != info_.end();
}

// No value means that no list exists; an empty list means that there was one and its names were
// removed.
std::optional<std::vector<std::string>> SoftwareTable::UniqueSoftwareNameList() const {
  const std::lock_guard lock(mutex_);
  return names_;
}

// A position holds only until the list is next sorted, reordered or shortened, as each call takes
// the lock anew.
std::optional<std::string> SoftwareTable::UniqueSoftwareNameAtIndex(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  if (!names_ || index >= names_->size()) return std::nullopt;
  return (*names_)[index];
}

std::vector<std::string> SoftwareTable::SupportModelList() const {
  const std::lock_guard lock(mutex_);
  return supportModels_;
}

std::vector<std::string> SoftwareTable::SupportModelList(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = modelMap_.find(name);
  return found == modelMap_.end() ? std::vector<std::string>{} : found->second;
}

// Goes through the ordered list and not through the flags, so the result keeps the list's order
// and leaves out a flagged name that is not listed.
std::vector<std::string> SoftwareTable::DownloadUniqueSoftwareNameList() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (names_) {
    for (const std::string& name : *names_) {
      if (IsInstallOptionFlag(name)) names.push_back(name);
    }
  }
  return names;
}

// Narrows the download list to the names for which DownloadFilePath gives a path, in the same
// order.
std::vector<std::string> SoftwareTable::InstallUniqueSoftwareNameList() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const std::string& name : DownloadUniqueSoftwareNameList()) {
    if (DownloadFilePath(name)) names.push_back(name);
  }
  return names;
}

// A missing entry and a missing key both give no value; callers that must tell them apart ask
// HasEntry.
std::optional<std::string> SoftwareTable::TextValue(std::string_view name, std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  return found == info_.end() ? std::nullopt : TextOf(found->second, key);
}

std::vector<std::string> SoftwareTable::EssentialApplicationNameList(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  return found == info_.end() ? std::vector<std::string>{} : TextsOf(found->second, "EssentialApplicationNameList");
}

int SoftwareTable::InstallMode(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  // A missing entry and a missing value both count as mode 0.
  return found == info_.end() ? 0 : static_cast<int>(IntegerOf(found->second, "SilentInstall").value_or(0));
}

bool SoftwareTable::IsShowInstallFolder(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  return found != info_.end() && BoolOf(found->second, "ShowInstallFolder");
}

bool SoftwareTable::IsInstallOnlyUpdate(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  return found != info_.end() && BoolOf(found->second, "InstallUpdateOnly");
}

std::optional<std::string> SoftwareTable::InformationUrl(std::string_view name) const {
  auto url = TextValue(name, "informationURL");
  // The fallback applies to this one name and only when its own entry has no address; other names
  // without one give no value.
  if (!url && name == "UpdateCenter2") url = TextValue("UpdateCenter", "informationURL");
  return url ? std::optional(SpaceEscapedUrl(*url)) : std::nullopt;
}

std::optional<std::string> SoftwareTable::DownloadUrl(std::string_view name) const {
  auto url = TextValue(name, "downloadURL");
  return url ? std::optional(SpaceEscapedUrl(*url)) : std::nullopt;
}

// Takes the entry's own DisplayName first, then the application's file name without its extension,
// and otherwise starts from an empty text. A firmware updater also gets its model: "Updater" with
// model "P100" becomes "Updater (P100)".
std::string SoftwareTable::DisplayName(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  std::string shown;
  if (auto display = TextValue(name, "DisplayName")) {
    shown = *display;
  } else if (auto application = SoftwareName(name)) {
    shown = WithoutExtension(*application);
  }
  if (IsFirmwareUpdater(name)) {
    if (auto model = Mdl(name); model && !model->empty()) shown += " (" + *model + ")";
  }
  return shown;
}

std::optional<std::string> SoftwareTable::InstalledSoftwarePath(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  auto folder = InstallFolderPath(name);
  auto application = SoftwareName(name);
  // Both parts are needed, since a folder alone would name the wrong thing. The path is only put
  // together here, with no look at whether anything lies there.
  if (!folder || !application) return std::nullopt;
  return JoinPath(*folder, *application);
}

bool SoftwareTable::IsFirmwareUpdater(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  // The key's presence decides, whatever its value is.
  return found != info_.end() && Has(found->second, "rcxDataModel");
}

bool SoftwareTable::IsNeedToShowLicenseAgreement() const {
  const std::lock_guard lock(mutex_);
  for (const std::string& name : DownloadUniqueSoftwareNameList()) {
    const auto found = info_.find(name);
    // One name to be downloaded is enough to ask for the agreement, and a name without an entry
    // counts as needing it. With nothing to download the answer is false.
    if (found == info_.end() || !BoolOf(found->second, "DoNotShowFkLicenseAgreement")) return true;
  }
  return false;
}

std::int32_t SoftwareTable::NecessaryDownloadSoftwareSize(const std::vector<std::string>& names) const {
  // A sum beyond 32 bits would wrap round to a size that seems to fit: it stays at the largest instead.
  constexpr double kLargest = 2147483647.0;
  double total = 0;
  for (const std::string& name : names) {
    // "nan" reads as no number, which the bounds below would carry through to the sum and turn into any size at
    // all: it counts as nothing, as a size that does not read as a number does.
    const double read = RealValue(Size(name).value_or("0"));
    const double megabytes = std::isnan(read) ? 0.0 : read;
    // The fraction goes before the doubling: a size read as 12.7 adds 24, not 25, and 0.9 adds
    // nothing. The lower bound keeps a negative size from making room for the others.
    total += 2 * std::trunc(std::min(std::max(megabytes, 0.0), kLargest));
  }
  return static_cast<std::int32_t>(std::min(total, kLargest));
}

bool SoftwareTable::IsInstallOptionFlag(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = installOption_.find(name);
  // A name that never had a flag set counts as off.
  return found != installOption_.end() && found->second;
}

// Tells whether the user may change a name's flag; the caller holds the lock. The answer is no
// when an owner lists this entry's application as essential and the models agree. If an owner
// lists "Tool.app" and is tied to "P100", a "Tool.app" entry for "P100 (2)" is locked and one for
// "P200" is free. An entry that names no model is locked whatever the owner's models are.
bool SoftwareTable::FlagChangeableLocked(const std::string& name) const {
  const auto entry = info_.find(name);
  const std::string application = entry == info_.end() ? "" : TextOf(entry->second, "ApplicationName").value_or("");
  const std::optional<std::string> model = entry == info_.end() ? std::nullopt : TextOf(entry->second, "mdlModelName");
  for (const std::string& owner : owners_) {
    const auto ownerEntry = info_.find(owner);
    // RemoveLocked and RemoveAllSoftwareInformation take entries away but leave owners_ alone, so
    // an owner may have no entry; it then locks nothing.
    if (ownerEntry == info_.end()) continue;
    if (!Listed(TextsOf(ownerEntry->second, "EssentialApplicationNameList"), application)) continue;
    const auto models = modelMap_.find(owner);
    if (!model || (models != modelMap_.end() && Listed(models->second, ConvertModelName(*model)))) return false;
  }
  return true;
}

bool SoftwareTable::IsEnabledInstallOptionFlag(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  return FlagChangeableLocked(std::string(name));
}

bool SoftwareTable::IsEnableCell(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = info_.find(name);
  // An unknown name counts as enabled; only an entry that says so disables its cell.
  return found == info_.end() || !BoolOf(found->second, "DisableState");
}

// Adds to the table: an entry replaces the whole of an earlier one with the same name, and names
// missing from the new map stay as they are.
void SoftwareTable::SetSoftwareInfoMap(const PropertyList& map) {
  const std::lock_guard lock(mutex_);
  const auto* entries = Entries(map);
  if (!entries) return;
  for (const auto& [name, entry] : *entries) {
    const bool complete = Has(entry, "uniqueSoftwareName") && Has(entry, "version") && Has(entry, "downloadURL") &&
                          Has(entry, "size") && Has(entry, "informationURL");
    // With this profile setting the five keys are required of every entry, and one that falls
    // short is dropped without a log line. Otherwise two name patterns are let in even when
    // incomplete, and the rest are logged.
    if (Profile().fiveKeyTableFilter) {
      if (complete) info_[name] = entry;
    } else if (complete || MatchesPattern("MANUAL?", name) || MatchesPattern("UpdateCenter2", name)) {
      info_[name] = entry;
    } else {
      WriteLog("!!! [" + name + "] has not enough key.");
    }
  }
}

// The caller holds the lock. A name without an entry is passed over, and one listed already
// returns before the flag is touched, so adding it again does not undo a choice to switch it off.
void SoftwareTable::AddName(const std::string& name) {
  if (info_.find(name) == info_.end()) return;
  if (names_ && Listed(*names_, name)) return;
  // The list comes into being with the first accepted name, so it stays unset if none is accepted.
  if (!names_) names_.emplace();
  names_->push_back(name);
  SetInstallOptionFlag(true, name);
}

void SoftwareTable::AddSoftwareUpdaterNameList(const std::vector<std::string>& names) {
  const std::lock_guard lock(mutex_);
  for (const std::string& name : names) AddName(name);
}

// Builds the name list from the printers registered on this machine, taking from the given
// dictionary the software for each model. Entries must be loaded first, or AddName turns the names
// away.
void SoftwareTable::SetSoftwareNameListWithModelList(const PropertyList& models) {
  const std::lock_guard lock(mutex_);
  DeviceFacts* devices = Devices();
  // Without a device source, or without a list from it, the loop has nothing to do, but the file
  // below is still written.
  const auto registered = devices ? devices->RegistrationModelList() : std::nullopt;
  for (const std::string& model : registered.value_or(std::vector<std::string>{})) {
    std::string used = model;
    if (!models.Find(used)) {
      // The registered name is tried as it stands first, because the dictionary may hold exactly
      // that. Only then is "P100 (2)" looked up as "P100"; a model found under neither form is
      // skipped.
      used = ConvertModelName(model);
      if (!models.Find(used)) continue;
    }
    const std::vector<std::string> software = TextsOf(*models.Find(used), "softwareList");
    for (const std::string& name : software) AddName(name);
    for (const std::string& name : software) AppendOnce(modelMap_[name], ConvertModelName(used));
    supportModels_.push_back(used);
  }
  SettingModeManager::Shared().WriteInfoToFile(TextArray(supportModels_), "SupportModelList.plist");
}

// Adds to the models already tied to the name, without repeating any. They are kept as given,
// while FlagChangeableLocked looks for the ConvertModelName form, so callers should pass that
// form.
void SoftwareTable::SetModelNameList(const std::vector<std::string>& models, std::string_view name) {
  const std::lock_guard lock(mutex_);
  auto& list = modelMap_[std::string(name)];
  for (const std::string& model : models) AppendOnce(list, model);
}

void SoftwareTable::AddSoftwareInfoValue(const PropertyList& value, std::string_view key, std::string_view name) {
  if (key.empty() || name.empty()) return;
  const std::lock_guard lock(mutex_);
  // Creates the entry if there is none, but does not put the name in the ordered list.
  info_[std::string(name)].Set(key, value);
  // The flag may have been switched on before this list arrived, when RegisterEssential found
  // nothing to register. Calling it again here catches up.
  if (key == "EssentialApplicationNameList" && IsInstallOptionFlag(name)) RegisterEssential(std::string(name));
}

void SoftwareTable::SetEntry(std::string_view name, const PropertyList& entry) {
  const std::lock_guard lock(mutex_);
  info_[std::string(name)] = entry;
}

// Makes a name an owner if its entry lists essential applications, then switches on each listed
// name that this locks. The caller holds the lock.
void SoftwareTable::RegisterEssential(const std::string& name) {
  if (Listed(owners_, name) || EssentialApplicationNameList(name).empty()) return;
  // Must come before the loop: SetInstallOptionFlag calls back into this method, and the check for
  // a known owner is what ends the chain when two names depend on each other.
  owners_.push_back(name);
  if (!names_) return;
  const std::vector<std::string> names = *names_;
  for (const std::string& other : names) {
    if (!FlagChangeableLocked(other)) SetInstallOptionFlag(true, other);
  }
}

void SoftwareTable::SetInstallOptionFlag(bool flag, std::string_view name) {
  if (name.empty()) return;
  const std::lock_guard lock(mutex_);
  installOption_[std::string(name)] = flag;
  if (flag) {
    RegisterEssential(std::string(name));
  } else {
    // The software this owner switched on keeps its flag; it merely becomes changeable again,
    // unless another owner still needs it.
    std::erase(owners_, std::string(name));
  }
}

// Takes the name off the list and drops its entry; flags, owners and model lists stay. The caller
// holds the lock.
void SoftwareTable::RemoveLocked(std::string_view name, bool notify) {
  if (names_) std::erase(*names_, std::string(name));
  if (const auto found = info_.find(name); found != info_.end()) info_.erase(found);
  if (notify) {
    // The lambda captures nothing, so it does not matter that the name's text may be gone by the
    // time it runs.
    PostToMain([] { NotificationCenter::Default().Post({.name = std::string(kSoftwareListDidChange)}); });
  }
}

void SoftwareTable::RemoveSoftwareInformation(std::string_view name) {
  const std::lock_guard lock(mutex_);
  RemoveLocked(name, true);
}

// The entry stays, so AddName can list the name again later, and no notification is posted.
void SoftwareTable::RemoveOnlySoftwareInformation(std::string_view name) {
  const std::lock_guard lock(mutex_);
  if (names_) std::erase(*names_, std::string(name));
}

void SoftwareTable::RemoveInsufficientSoftwareInformation(std::string_view name) {
  const std::lock_guard lock(mutex_);
  RemoveLocked(name, true);
  // Turns an emptied list back into an unset one, which RemoveSoftwareInformation does not do.
  if (names_ && names_->empty()) names_.reset();
}

// Install flags, owners and model lists outlive this; a name that is loaded and added again gets
// its flag switched on by AddName.
void SoftwareTable::RemoveAllSoftwareInformation() {
  const std::lock_guard lock(mutex_);
  names_.reset();
  info_.clear();
}

void SoftwareTable::SortSoftwareNameList(int type, bool ascending) {
  const std::lock_guard lock(mutex_);
  if (!names_ || type < 0 || type > 3) return;
  std::vector<std::string> sorted = *names_;
  // Gives a negative, zero or positive result so that one comparison serves both directions. Flags
  // compare as 0 and 1, so ascending order puts the names that are off first; display names
  // compare without regard to case, and a missing size counts as 0.
  const auto compare = [&](const std::string& a, const std::string& b) -> int {
    switch (static_cast<SortType>(type)) {
      case SortType::kInstallFlag: return static_cast<int>(IsInstallOptionFlag(a)) - IsInstallOptionFlag(b);
      case SortType::kName: {
        const std::string x = Upper(DisplayName(a)), y = Upper(DisplayName(b));
        return x < y ? -1 : x > y ? 1 : 0;
      }
      case SortType::kVersion: return CompareVersions(Version(a).value_or(""), Version(b).value_or(""));
      case SortType::kSize: {
        const double x = RealValue(Size(a).value_or("0")), y = RealValue(Size(b).value_or("0"));
        return x < y ? -1 : x > y ? 1 : 0;
      }
    }
    return 0;
  };
  // Turning the sign test round, rather than reversing a sorted list, leaves equal names in their
  // earlier order in both directions.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    const int c = compare(a, b);
    return ascending ? c < 0 : c > 0;
  });
  if (sorted.size() == names_->size()) names_ = std::move(sorted);
}

void SoftwareTable::ChangeSoftwareListOrder() {
  const std::lock_guard lock(mutex_);
  if (!names_) return;
  // Each name found is moved to the very front, so the last one in this list ends up first: A,
  // PSDriverInfo, B, PrinterDriverInfo becomes PrinterDriverInfo, PSDriverInfo, A, B. The rotation
  // leaves the others in order.
  for (const char* front : {"PSDriverInfo", "PrinterDriverInfo"}) {
    const auto found = std::find(names_->begin(), names_->end(), front);
    if (found != names_->end()) std::rotate(names_->begin(), found, found + 1);
  }
}

// Empty collections are left out, so an empty name list and an unset one look the same here and
// both load as unset.
PropertyList SoftwareTable::DictionaryRepresentation() const {
  const std::lock_guard lock(mutex_);
  PropertyList form;
  if (!info_.empty()) {
    PropertyList::Dictionary entries(info_.begin(), info_.end());
    form.Set(kCollectionKeys[0], PropertyList(PropertyList::Value(std::move(entries))));
  }
  if (names_ && !names_->empty()) form.Set(kCollectionKeys[1], TextArray(*names_));
  if (!installOption_.empty()) {
    PropertyList::Dictionary flags;
    for (const auto& [name, flag] : installOption_) flags.emplace_back(name, Flag(flag));
    form.Set(kCollectionKeys[2], PropertyList(PropertyList::Value(std::move(flags))));
  }
  if (!owners_.empty()) form.Set(kCollectionKeys[3], TextArray(owners_));
  if (!modelMap_.empty()) {
    PropertyList::Dictionary map;
    for (const auto& [name, models] : modelMap_) map.emplace_back(name, TextArray(models));
    form.Set(kCollectionKeys[4], PropertyList(PropertyList::Value(std::move(map))));
  }
  if (!supportModels_.empty()) form.Set(kCollectionKeys[5], TextArray(supportModels_));
  return form;
}

// Adds the stored state to what the table holds. Names, owners and supported models are appended
// without a check for repeats, so the table should be empty beforehand; values of an unexpected
// type are skipped.
void SoftwareTable::LoadFromDictionary(const PropertyList* dictionary) {
  if (!dictionary || !Entries(*dictionary)) return;
  const std::lock_guard lock(mutex_);
  if (const auto* entries = dictionary->Find<PropertyList::Dictionary>(kCollectionKeys[0])) {
    for (const auto& [name, entry] : *entries) {
      if (Entries(entry)) info_[name] = entry;
    }
  }
  const std::vector<std::string> names = TextsOf(*dictionary, kCollectionKeys[1]);
  if (!names.empty()) {
    if (!names_) names_.emplace();
    names_->insert(names_->end(), names.begin(), names.end());
  }
  if (const auto* flags = dictionary->Find<PropertyList::Dictionary>(kCollectionKeys[2])) {
    for (const auto& [name, flag] : *flags) {
      // Written straight into the map: SetInstallOptionFlag would register owners and switch on
      // other names, whereas the owners are restored below from their own stored list.
      if (const auto* value = flag.As<bool>()) installOption_[name] = *value;
    }
  }
  for (const std::string& owner : TextsOf(*dictionary, kCollectionKeys[3])) owners_.push_back(owner);
  if (const auto* map = dictionary->Find<PropertyList::Dictionary>(kCollectionKeys[4])) {
    for (const auto& [name, models] : *map) {
      if (const auto* array = models.As<PropertyList::Array>()) {
        for (const PropertyList& model : *array) {
          if (const auto* text = model.As<std::string>()) AppendOnce(modelMap_[name], *text);
        }
      }
    }
  }
  for (const std::string& model : TextsOf(*dictionary, kCollectionKeys[5])) supportModels_.push_back(model);
}

}  // namespace update
