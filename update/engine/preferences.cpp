#include "update/engine/api/preferences.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>

#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrinterList = "TargetPrinterListKey";
constexpr std::string_view kAddress = "PrinterAddressKey";
constexpr std::string_view kSerial = "PrinterSerialKey";
constexpr std::string_view kModel = "PrinterModelNameKey";
constexpr std::string_view kStopService = "StopService";
constexpr std::string_view kServerUrl = "AppendServerURL";
constexpr std::string_view kUserId = "AppletUserUniqueID";
constexpr std::string_view kUpdaterInfo = "UpdaterInfo";
constexpr std::string_view kFirstUpdateDate = "FirstUpdateDate";
constexpr std::string_view kDoNotUpdate = "DoNotupdate";
constexpr std::string_view kPendingRegistration = "PendingUserRegistration";
constexpr std::int64_t kUnixTimeOf2001 = 978307200;

const platform::Bytes* AddressOf(const PropertyList& entry) {
  const PropertyList* address = entry.Find(kAddress);
  return address ? address->As<platform::Bytes>() : nullptr;
}

bool EntryIs(const PropertyList& entry, std::span<const std::uint8_t> address, std::string_view serial) {
  const platform::Bytes* own = AddressOf(entry);
  const std::string* ownSerial = FindText(entry, kSerial);
  return own && ownSerial && *ownSerial == serial && IsEqualToData(*own, address);
}

std::string NewUuid() {
  std::random_device source;
  std::uint8_t bytes[16];
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(source());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// What lies at a path itself, a link not followed: the shared folder and its file lie where other users may write.
bool Is(const std::string& path, mode_t type) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

PropertyList InkEntry(const PropertyList& ink, std::optional<PropertyList> code, std::string_view codeKey) {
  PropertyList entry{PropertyList::Dictionary{}};
  if (code) entry.Set(codeKey, std::move(*code));
  const std::pair<std::string_view, std::string_view> keys[] = {
      {"InkInfoRemain", "ink_remain"}, {"InkInfoStatus", "status_code"}, {"InkInfoColorCode", "ink_name_code"}};
  for (const auto& [to, from] : keys) {
    if (const PropertyList* value = ink.Find(from)) entry.Set(to, *value);
  }
  return entry;
}

const PropertyList::Array* Inks(const PropertyList& information) {
  const PropertyList* inks = information.Find("ink_information");
  return inks ? inks->As<PropertyList::Array>() : nullptr;
}

}  // namespace

bool IsEqualToData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> other) {
  return !data.empty() && data.size() == other.size() && std::equal(data.begin(), data.end(), other.begin());
}

std::optional<std::size_t> RangeOfData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern,
                                       bool frontSearch) {
  if (pattern.empty() || pattern.size() > data.size()) return std::nullopt;
  const auto found = frontSearch ? std::search(data.begin(), data.end(), pattern.begin(), pattern.end())
                                 : std::find_end(data.begin(), data.end(), pattern.begin(), pattern.end());
  if (found == data.end()) return std::nullopt;
  return static_cast<std::size_t>(found - data.begin());
}

OlvexPreferenceBase OlvexPreferenceBase::Copy() const {
  OlvexPreferenceBase copy;
  copy._preferencePath_String = _preferencePath_String;
  copy._preference_MutableDictionary = _preference_MutableDictionary;
  return copy;
}

void OlvexPreferenceBase::SetPreference(const std::optional<PropertyList>& preference) {
  _preference_MutableDictionary =
      preference && preference->As<PropertyList::Dictionary>() ? *preference : PropertyList{PropertyList::Dictionary{}};
}

PropertyList& OlvexPreferenceBase::Content() {
  if (!_preference_MutableDictionary) _preference_MutableDictionary = PropertyList{PropertyList::Dictionary{}};
  return *_preference_MutableDictionary;
}

bool OlvexPreferenceBase::LoadPreference() {
  if (_preferencePath_String.empty()) return false;
  std::optional<PropertyList> read;
  bool fromOldPath = false;
  // A link in the file's place is not read: what it leads to would be written back for everyone to read.
  // Both lie in folders that every user may write: only a file of root or of this user that nobody else may write
  // is believed.
  // One of this user's that cannot be read is set aside, rather than replaced by the next save.
  if (Is(_preferencePath_String, S_IFREG)) {
    bool inTheWay = false;
    read = ReadTrustedDictionaryFile(_preferencePath_String, platform::Oversized::kSetAside, &inTheWay);
    // One that could be neither read nor set aside is left as it is: nothing is loaded to be saved over it.
    if (inTheWay) {
      _preference_MutableDictionary.reset();
      return false;
    }
  }
  if (!read && !_oldPreferencePath_String.empty() && PathExists(_oldPreferencePath_String)) {
    read = ReadTrustedDictionaryFile(_oldPreferencePath_String);
    fromOldPath = true;
  }
  if (read && EntryCount(*read) > 0) {
    _preference_MutableDictionary = std::move(*read);
    // The earlier location goes only once its content is safe at the current one.
    if (fromOldPath && WritePreference()) RemoveItemAtPath(fs::path(_oldPreferencePath_String).parent_path().string());
  } else {
    _preference_MutableDictionary = PropertyList{PropertyList::Dictionary{}};
  }
  return true;
}

bool OlvexPreferenceBase::WritePreference() {
  if (_preferencePath_String.empty() || !_preference_MutableDictionary) return false;
  // Text that XML cannot carry would make a file that no reader takes back: the old one stays.
  if (!_preference_MutableDictionary->IsWritableAsXml()) return false;
  const std::string folder = fs::path(_preferencePath_String).parent_path().string();
  // A link in the folder's place is not written through.
  if (PathExists(folder) ? !Is(folder, S_IFDIR) : !CreateFolderAtPath(folder)) return false;
  // Programs of other users may read it; only its owner may change what they believe.
  return SaveFileAtomically(_preferencePath_String, _preference_MutableDictionary->ToXml(), 0644);
}

std::optional<PropertyList::Array> OlvexPreferenceBase::AllPrinterInformationDictionaryList() const {
  if (!_preference_MutableDictionary || EntryCount(*_preference_MutableDictionary) == 0) return std::nullopt;
  const PropertyList* list = _preference_MutableDictionary->Find(kPrinterList);
  const auto* array = list ? list->As<PropertyList::Array>() : nullptr;
  return array ? *array : PropertyList::Array{};
}

std::vector<std::string> OlvexPreferenceBase::AllSerialList() const {
  std::vector<std::string> serials;
  for (const PropertyList& entry : AllPrinterInformationDictionaryList().value_or(PropertyList::Array{})) {
    if (const std::string* serial = FindText(entry, kSerial); serial && !serial->empty()) serials.push_back(*serial);
  }
  return serials;
}

PropertyList::Array OlvexPreferenceBase::PrinterDictionaryArrayWithSerial(std::string_view serial) const {
  PropertyList::Array entries;
  for (const PropertyList& entry : AllPrinterInformationDictionaryList().value_or(PropertyList::Array{})) {
    if (const std::string* own = FindText(entry, kSerial); own && *own == serial) entries.push_back(entry);
  }
  return entries;
}

bool OlvexPreferenceBase::AlreadyContain(std::span<const std::uint8_t> address, std::string_view serial) const {
  const PropertyList::Array entries = PrinterDictionaryArrayWithSerial(serial);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const PropertyList& entry) { return EntryIs(entry, address, serial); });
}

std::optional<std::string> OlvexPreferenceBase::ServerURL() const {
  return _preference_MutableDictionary ? TextOf(*_preference_MutableDictionary, kServerUrl) : std::nullopt;
}

std::optional<PropertyList> OlvexPreferenceBase::PrinterInforamtion(std::span<const std::uint8_t> address,
                                                                    std::string_view serial) {
  if (address.empty() || serial.empty() || !LoadPreference()) return std::nullopt;
  for (const PropertyList& entry : AllPrinterInformationDictionaryList().value_or(PropertyList::Array{})) {
    if (EntryIs(entry, address, serial)) return entry;
  }
  return std::nullopt;
}

bool OlvexPreferenceBase::AddPrinterData(std::span<const std::uint8_t> address, std::string_view serial,
                                         std::string_view model) {
  if (!LoadPreference()) return false;
  if (!AlreadyContain(address, serial)) {
    // The entry ends at the first missing value, as the other programs write it.
    PropertyList entry{PropertyList::Dictionary{}};
    if (!address.empty()) {
      entry.Set(kAddress, PropertyList{platform::Bytes(address.begin(), address.end())});
      if (!serial.empty()) {
        entry.Set(kSerial, Text(std::string(serial)));
        if (!model.empty()) entry.Set(kModel, Text(std::string(model)));
      }
    }
    PropertyList::Array list = AllPrinterInformationDictionaryList().value_or(PropertyList::Array{});
    list.push_back(std::move(entry));
    Content().Set(kPrinterList, PropertyList{std::move(list)});
  }
  return WritePreference();
}

bool OlvexPreferenceBase::RemovePrinterData(std::span<const std::uint8_t> address, std::string_view serial) {
  if (!LoadPreference()) return false;
  if (AlreadyContain(address, serial)) {
    PropertyList::Array list = *AllPrinterInformationDictionaryList();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const PropertyList& entry) { return EntryIs(entry, address, serial); });
    if (found != list.end()) list.erase(found);
    Content().Set(kPrinterList, PropertyList{std::move(list)});
  }
  return WritePreference();
}

bool OlvexPreferenceBase::RemoveAllPrinterData() {
  if (!LoadPreference()) return false;
  Remove(Content(), kPrinterList);
  return WritePreference();
}

bool OlvexPreferenceBase::ReplacePrinterInformationDictionary(const PropertyList& entry) {
  if (EntryCount(entry) == 0) return false;
  if (!LoadPreference()) return false;
  PropertyList::Array list = AllPrinterInformationDictionaryList().value_or(PropertyList::Array{});
  const platform::Bytes* address = AddressOf(entry);
  const std::string* serial = FindText(entry, kSerial);
  if (address && serial) {
    std::erase_if(list, [&](const PropertyList& other) { return EntryIs(other, *address, *serial); });
  }
  list.push_back(entry);
  Content().Set(kPrinterList, PropertyList{std::move(list)});
  return WritePreference();
}

bool OlvexPreferenceBase::SetValue(std::string_view key, const std::optional<PropertyList>& value) {
  if (!LoadPreference()) return false;
  if (value) {
    Content().Set(key, *value);
  } else {
    Remove(Content(), key);
  }
  return WritePreference();
}

std::optional<PropertyList> OlvexPreferenceBase::LoadedValue(std::string_view key) {
  if (!LoadPreference()) return std::nullopt;
  const PropertyList* value = Content().Find(key);
  return value ? std::optional(*value) : std::nullopt;
}

bool OlvexPreferenceBase::SetStopService(bool stop) { return SetValue(kStopService, Flag(stop)); }
bool OlvexPreferenceBase::StopService() { return LoadPreference() && BoolOf(Content(), kStopService); }

bool OlvexPreferenceBase::SetServerURL(std::string_view url) {
  return SetValue(kServerUrl, url.empty() ? std::nullopt : std::optional(Text(std::string(url))));
}

std::optional<std::string> OlvexPreferenceBase::Uuid() {
  if (_preference_MutableDictionary) {
    if (auto present = TextOf(*_preference_MutableDictionary, kUserId)) return present;
  }
  const std::string identifier = NewUuid();
  if (!_preference_MutableDictionary) LoadPreference();
  Content().Set(kUserId, Text(identifier));
  WritePreference();
  return identifier;
}

std::optional<PropertyList> OlvexPreferenceBase::UpdaterInfo() { return LoadedValue(kUpdaterInfo); }
bool OlvexPreferenceBase::SetUpdaterInfo(const std::optional<PropertyList>& info) {
  return SetValue(kUpdaterInfo, info);
}

std::optional<PropertyList::Date> OlvexPreferenceBase::FirstUpdateDate() {
  const std::optional<PropertyList> value = LoadedValue(kFirstUpdateDate);
  const auto* date = value ? value->As<PropertyList::Date>() : nullptr;
  return date ? std::optional(*date) : std::nullopt;
}

bool OlvexPreferenceBase::SetFirstUpdateDate(const std::optional<PropertyList::Date>& date) {
  return SetValue(kFirstUpdateDate, date ? std::optional(PropertyList{*date}) : std::nullopt);
}

bool OlvexPreferenceBase::IsDoNotUpdate() { return LoadPreference() && BoolOf(Content(), kDoNotUpdate); }
bool OlvexPreferenceBase::SetIsDoNotUpdate(bool doNotUpdate) { return SetValue(kDoNotUpdate, Flag(doNotUpdate)); }

std::optional<PropertyList> OlvexPreferenceBase::PendingUserRegistrationList() {
  return LoadedValue(kPendingRegistration);
}
bool OlvexPreferenceBase::SetPendinguserRegistrationList(const std::optional<PropertyList>& list) {
  return SetValue(kPendingRegistration, list);
}

bool OlvexPreferenceBase::CreateFolderAtPath(const std::string& path) {
  // Made outermost first, so that each new folder gets the mode whatever the umask.
  std::vector<fs::path> missing;
  for (fs::path folder = path; !folder.empty() && !PathExists(folder.string()); folder = folder.parent_path()) {
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    // Only a folder made here gets the mode: what someone else put in its place meanwhile may be a link.
    if (mkdir(folder->c_str(), 0777) == 0) {
      chmod(folder->c_str(), 01777);  // Sticky: nobody may replace another's file.
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return Is(path, S_IFDIR);
}

bool OlvexPreferenceBase::RemoveItemAtPath(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  return !error && !PathExists(path);
}

bool OlvexPreferenceBase::IsTimeSpend(double seconds, const std::optional<PropertyList::Date>& date) {
  if (!date) return false;
  const double now = static_cast<double>(std::time(nullptr) - kUnixTimeOf2001);
  return now - date->secondsSince2001 >= seconds;
}

PropertyList::Array OlvexPreferenceBase::InkInformationTCodeDictionary(const PropertyList& information) {
  PropertyList::Array result;
  if (const auto* inks = Inks(information)) {
    for (const PropertyList& ink : *inks) {
      const PropertyList* code = ink.Find("ink_type_code");
      result.push_back(InkEntry(ink, code ? std::optional(*code) : std::nullopt, "InkInfoTCode"));
    }
  }
  return result;
}

PropertyList::Array OlvexPreferenceBase::InkInformationIC1Dictionary(const PropertyList& information,
                                                                     const std::vector<platform::Bytes>& replies,
                                                                     bool isShutOff) {
  PropertyList::Array result;
  const auto* inks = Inks(information);
  if (!inks) return result;
  for (std::size_t i = 0; i < inks->size(); ++i) {
    std::optional<PropertyList> code;
    const platform::Bytes* reply = nullptr;
    if (isShutOff && !replies.empty()) {
      reply = &replies.back();
    } else if (!isShutOff && i < replies.size()) {
      reply = &replies[i];
    }
    if (reply) {
      if (auto bytes = IC1CodeFromIIReplay(*reply)) code = PropertyList{std::move(*bytes)};
    }
    result.push_back(InkEntry((*inks)[i], std::move(code), "InkInfoIC1Code"));
  }
  return result;
}

std::optional<platform::Bytes> OlvexPreferenceBase::IC1CodeFromIIReplay(std::span<const std::uint8_t> reply) {
  const std::string_view text = platform::AsText(reply);
  if (text == std::string_view("ii:NA;\f", 7) || text == std::string_view("ii:;\f", 5)) return std::nullopt;
  const std::size_t at = text.find("IC1:");
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t code = at + 4;
  // At least one byte must follow the four of the code.
  if (code + 4 >= reply.size()) return std::nullopt;
  return platform::Bytes(reply.begin() + static_cast<std::ptrdiff_t>(code),
                         reply.begin() + static_cast<std::ptrdiff_t>(code + 4));
}

std::optional<AppletPreferenceController> AppletPreferenceController::Init() {
  AppletPreferenceController controller;
  controller.SetPreferencePath(MachinePath(kAppletPreferencePath));
  controller.SetOldPreferencePath(MachinePath(kAppletOldPreferencePath));
  if (!controller.LoadPreference()) return std::nullopt;
  return controller;
}

bool AppletPreferenceController::IsAppletPreferenceExist() { return PathExists(MachinePath(kAppletPreferencePath)); }

bool AppletPreferenceController::CheckRegistForAppletPreference(std::string_view model, std::string_view serial) const {
  if (!Preference() || EntryCount(*Preference()) == 0 || model.empty() || serial.empty()) return false;
  for (const PropertyList& entry : AllPrinterInformationDictionaryList().value_or(PropertyList::Array{})) {
    const std::string* own = FindText(entry, kSerial);
    const std::string* ownModel = FindText(entry, kModel);
    if (own && ownModel && *own == serial && *ownModel == model) return true;
  }
  return false;
}

}  // namespace update
