// Values that the setup scripts ask to have put into property-list preference files, and the lists of name and value
// pairs of the copy actions.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "install/actions/shared_file.h"
#include "install/script/api/file_set.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/user_defaults.h"

namespace install::actions {
namespace {

enum class Kind { kUnknown, kNumber, kString };

// Other users' programs may read what is written, but only its owner may change what they believe, and in a folder
// that every user may write nobody may replace another's file.
constexpr unsigned kSharedFileMode = 0644;
constexpr std::uint32_t kSharedFolderMode = 01777;
// A dictionary of the installer's choices and records: some kilobytes.
constexpr std::size_t kDictionaryMostBytes = 1 << 20;

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Kind GetKeyClass(const std::string& type) {
  if (SameCaseless(type, "NUMBER")) return Kind::kNumber;
  if (SameCaseless(type, "STRING")) return Kind::kString;
  return Kind::kUnknown;
}

std::vector<std::string> Components(const std::string& key) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  if (!key.empty() && key.front() == '/') {
    parts.emplace_back("/");
    from = 1;
  }
  while (from < key.size()) {
    const std::size_t slash = std::min(key.find('/', from), key.size());
    if (slash > from) parts.push_back(key.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

std::optional<PropertyList> Element(const std::string& text, Kind kind) {
  if (kind == Kind::kString) return PropertyList(text);
  if (kind == Kind::kNumber) {
    return PropertyList(static_cast<std::int64_t>(static_cast<std::int32_t>(script::CInfWalkList::hatol(text))));
  }
  return std::nullopt;
}

std::optional<PropertyList> GetAddArrayValue(const std::string& text, Kind kind, const PropertyList* current,
                                             bool overwrite) {
  std::optional<PropertyList> element = Element(text, kind);
  if (!element) return std::nullopt;
  PropertyList::Array array;
  if (current) {
    if (const auto* existing = current->As<PropertyList::Array>()) {
      array = *existing;
    } else if (!overwrite) {
      return std::nullopt;
    }
  }
  array.push_back(std::move(*element));
  return PropertyList(std::move(array));
}

std::optional<PropertyList> GetAddDictionaryValue(const std::vector<std::string>& components, const std::string& text,
                                                  Kind kind, const PropertyList* current, bool overwrite) {
  if (components.size() < 2) return std::nullopt;
  std::optional<PropertyList> element = Element(text, kind);
  if (!element) return std::nullopt;
  PropertyList dictionary;
  if (current) {
    if (current->As<PropertyList::Dictionary>()) {
      if (!overwrite && current->Find(components[1])) return std::nullopt;
      dictionary = *current;
    } else if (!overwrite) {
      return std::nullopt;
    }
  }
  dictionary.Set(components[1], std::move(*element));
  return dictionary;
}

// The group that a shared preference file gets: the administrators' for one of them, else the user's own.
gid_t OwnerGroup() {
  if (CProcessUtil::IsLoginUserAdmin()) {
    if (const struct group* admin = ::getgrnam("sudo")) return admin->gr_gid;
  }
  return ::getgid();
}

// The file's dictionary; nothing when it is missing, unreadable, or not ours to believe.
std::optional<PropertyList> ReadDictionary(const std::string& path) {
  // What is checked is the file that was opened, and that is the one read.
  const std::optional<std::string> bytes = ReadTrustedFile(path, kDictionaryMostBytes);
  if (!bytes) return std::nullopt;
  platform::Result<PropertyList> list =
      PropertyList::Parse(platform::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (list.error != platform::kNoErr || !list.value.As<PropertyList::Dictionary>()) return std::nullopt;
  return std::move(list.value);
}

// Writes the dictionary whole, with its mode and owner set before it takes the file's name.
bool WriteDictionary(const std::string& path, const PropertyList& dictionary) {
  // Text that XML cannot carry would make a file that no reader takes back.
  if (!dictionary.IsWritableAsXml()) return false;
  std::string folder = path.substr(0, path.rfind('/'));
  if (!folder.empty()) CFileUtil::CreateFolderForPath(folder, kSharedFolderMode, nullptr);
  return ReplaceFile(path, dictionary.ToXml(), kSharedFileMode, OwnerGroup());
}

// The values of one file are gathered and the file written once, in the order the files were first named: a kill or
// a full disk leaves it with all of them or as it was, never with the first few alone. `afresh` begins each file
// empty, whatever it holds. Gives the files written.
std::vector<std::string> SetValues(const std::vector<PrefFileInfo>& records, bool overwrite, bool afresh) {
  struct Pending {
    std::string path;
    std::optional<PropertyList> dictionary;  // none: the file is not ours to write
    bool changed = false;
  };
  std::vector<Pending> files;
  for (const PrefFileInfo& record : records) {
    const Kind kind = GetKeyClass(record.Type);
    const std::vector<std::string> components = Components(record.Key);
    if (kind == Kind::kUnknown || components.empty() || record.Path.empty()) continue;
    auto file = std::find_if(files.begin(), files.end(), [&](const Pending& each) { return each.path == record.Path; });
    if (file == files.end()) {
      file = files.insert(files.end(), Pending{record.Path, PropertyList()});
      struct stat info {};
      if (::lstat(record.Path.c_str(), &info) == 0) {
        // A folder is never written, and neither a link nor another user's file is written through or replaced.
        if (S_ISDIR(info.st_mode) || IsForeignOrLink(record.Path)) {
          file->dictionary.reset();
        } else if (!afresh && !OthersMayChange(info)) {
          // A file of ours that others could have written (as older versions left it) or that has another name
          // holds nothing to believe: it counts as none, and the new one takes its place.
          // One that cannot be read is never written over: overwriting, it is set aside first, and it stays where
          // it is, unwritten, when it cannot be.
          std::optional<PropertyList> existing = ReadDictionary(record.Path);
          if (existing) {
            file->dictionary = std::move(*existing);
          } else if (!overwrite || platform::SetAsideFile(platform::FileRef(record.Path)) != platform::kNoErr) {
            file->dictionary.reset();
          }
        }
      }
    }
    if (!file->dictionary) continue;
    PropertyList& dictionary = *file->dictionary;
    const PropertyList* current = dictionary.Find(components[0]);
    std::optional<PropertyList> value;
    if (components.size() >= 2 && components[1] == "0") {
      value = GetAddArrayValue(record.Value, kind, current, overwrite);
    } else if (components.size() >= 2) {
      value = GetAddDictionaryValue(components, record.Value, kind, current, overwrite);
    } else if (!current || overwrite) {
      value = Element(record.Value, kind);
    }
    if (!value) continue;
    dictionary.Set(components[0], std::move(*value));
    file->changed = true;
  }
  std::vector<std::string> written;
  for (const Pending& file : files) {
    if (file.changed && WriteDictionary(file.path, *file.dictionary)) written.push_back(file.path);
  }
  return written;
}

// Files only: never a folder, and neither a link nor another user's file.
void RemovePrefFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || IsForeignOrLink(path)) return;
  ::unlink(path.c_str());
}

}  // namespace

CPreferencesUtil::CPreferencesUtil() = default;

void CPreferencesUtil::PreferencesSetValue(const std::vector<PrefFileInfo>& records, bool overwrite) {
  SetValues(records, overwrite, false);
}

void CPreferencesUtil::DeletePrefFile(const std::vector<PrefFileInfo>& records) {
  for (const PrefFileInfo& record : records) RemovePrefFile(record.Path);
}

void CPreferencesUtil::ReplacePrefFile(const std::vector<PrefFileInfo>& records) {
  const std::vector<std::string> written = SetValues(records, true, true);
  // What DeletePrefFile would have removed and no value has taken the place of: a file named without a value it can
  // hold, or one that could not be written (a full disk), which would otherwise be read as this step's.
  for (const PrefFileInfo& record : records) {
    if (std::find(written.begin(), written.end(), record.Path) == written.end()) RemovePrefFile(record.Path);
  }
}

namespace {

// The pair list under the record's key: nothing when the file has none; false when the key holds something else.
bool PairList(const PropertyList& dictionary, const std::string& key, PropertyList::Array& list) {
  const PropertyList* value = dictionary.Find(key);
  if (!value) return true;
  const auto* array = value->As<PropertyList::Array>();
  if (!array) return false;
  list = *array;
  return true;
}

const std::string* PairName(const PropertyList& pair) {
  const auto* elements = pair.As<PropertyList::Array>();
  if (!elements || elements->empty()) return nullptr;
  return (*elements)[0].As<std::string>();
}

}  // namespace

bool CPreferencesUtil::PreferencesGetValueForCopyAct(const PrefFileInfo& record, std::string& value) {
  const std::optional<PropertyList> dictionary = ReadDictionary(record.Path);
  PropertyList::Array list;
  if (!dictionary || !PairList(*dictionary, record.Key, list)) return false;
  for (const PropertyList& pair : list) {
    const std::string* name = PairName(pair);
    if (!name || !SameCaseless(*name, record.Value)) continue;
    const auto& elements = *pair.As<PropertyList::Array>();
    const std::string* text = elements.size() > 1 ? elements[1].As<std::string>() : nullptr;
    if (!text) return false;
    value = *text;
    return true;
  }
  return false;
}

bool CPreferencesUtil::PreferencesSetValueForCopyAct(const PrefFileInfo& record, const std::string& value) {
  if (IsForeignOrLink(record.Path)) return false;
  PropertyList dictionary = ReadDictionary(record.Path).value_or(PropertyList());
  PropertyList::Array list;
  if (!PairList(dictionary, record.Key, list)) return false;
  const PropertyList pair(PropertyList::Array{PropertyList(record.Value), PropertyList(value)});
  const auto found = std::find_if(list.begin(), list.end(), [&](const PropertyList& entry) {
    const std::string* name = PairName(entry);
    return name && SameCaseless(*name, record.Value);
  });
  if (found != list.end()) {
    *found = pair;
  } else {
    list.push_back(pair);
  }
  dictionary.Set(record.Key, PropertyList(std::move(list)));
  return ReplaceFile(record.Path, dictionary.ToXml(), kSharedFileMode, OwnerGroup());
}

bool CPreferencesUtil::PreferencesDeleteValueForCopyAct(const PrefFileInfo& record) {
  if (IsForeignOrLink(record.Path)) return false;
  std::optional<PropertyList> dictionary = ReadDictionary(record.Path);
  PropertyList::Array list;
  if (!dictionary || !PairList(*dictionary, record.Key, list)) return false;
  const std::size_t before = list.size();
  std::erase_if(list, [&](const PropertyList& entry) {
    const std::string* name = PairName(entry);
    return name && *name == record.Value;
  });
  if (list.size() == before) return false;
  dictionary->Set(record.Key, PropertyList(std::move(list)));
  if (IsNeedDeletePreferencesFileForCopyAct(*dictionary)) return ::unlink(record.Path.c_str()) == 0;
  return ReplaceFile(record.Path, dictionary->ToXml(), kSharedFileMode, OwnerGroup());
}

bool CPreferencesUtil::IsNeedDeletePreferencesFileForCopyAct(const PropertyList& dictionary) {
  const auto* entries = dictionary.As<PropertyList::Dictionary>();
  if (!entries) return false;
  return std::all_of(entries->begin(), entries->end(), [](const auto& entry) {
    const auto* list = entry.second.template As<PropertyList::Array>();
    return list && list->empty();
  });
}

namespace {

// The domain's file; empty for an identifier that is no plain file name or a folder value that names no domain.
std::string DomainPath(const std::string& applicationId, PreferencesFolderT folder) {
  if (applicationId.empty() || applicationId.find('/') != std::string::npos || applicationId == "." ||
      applicationId == "..") {
    return {};
  }
  if (folder == kPrefCurrentUserAnyHost) return platform::UserDefaults(applicationId).Path();
  if (folder != kPrefAnyUserCurrentHost) return {};
  const std::string library = platform::FolderPath(platform::Folder::kLibrary);
  return library.empty() ? std::string() : library + "/Preferences/" + applicationId + ".plist";
}

}  // namespace

std::optional<PropertyList> CPreferencesUtil::PreferencesCopyValue(const std::string& key,
                                                                   const std::string& applicationId,
                                                                   PreferencesFolderT folder) {
  const std::string path = DomainPath(applicationId, folder);
  if (path.empty()) return std::nullopt;
  const std::optional<PropertyList> domain = ReadDictionary(path);
  const PropertyList* value = domain ? domain->Find(key) : nullptr;
  return value ? std::optional(*value) : std::nullopt;
}

bool CPreferencesUtil::PreferencesSetValue(const std::string& key, const std::optional<PropertyList>& value,
                                           const std::string& applicationId, PreferencesFolderT folder) {
  const std::string path = DomainPath(applicationId, folder);
  if (path.empty() || key.empty() || IsForeignOrLink(path)) return false;
  PropertyList domain = ReadDictionary(path).value_or(PropertyList());
  if (value) {
    domain.Set(key, *value);
  } else if (const auto* entries = domain.As<PropertyList::Dictionary>()) {
    PropertyList::Dictionary kept;
    for (const auto& entry : *entries) {
      if (entry.first != key) kept.push_back(entry);
    }
    domain = PropertyList(std::move(kept));
  }
  return WriteDictionary(path, domain);
}

bool CPreferencesUtil::PreferencesSynchronize(const std::string& applicationId, PreferencesFolderT folder) {
  return !DomainPath(applicationId, folder).empty();
}

bool CPreferencesUtil::PreferencesSetValue(const PrefFileInfo& record, PrefTypeID container, PrefTypeID valueType,
                                           const PropertyList* current, const std::string& applicationId,
                                           PreferencesFolderT folder) {
  const std::vector<std::string> components = Components(record.Key);
  const Kind kind = valueType == PrefTypeID::kNumber ? Kind::kNumber : Kind::kString;
  std::optional<PropertyList> stored;
  if (!components.empty()) {
    switch (container) {
      case PrefTypeID::kArray: {
        const auto* existing = current ? current->As<PropertyList::Array>() : nullptr;
        PropertyList::Array array = existing ? *existing : PropertyList::Array();
        array.push_back(*Element(record.Value, kind));
        stored = PropertyList(std::move(array));
        break;
      }
      case PrefTypeID::kDictionary: {
        if (components.size() < 2) break;
        PropertyList dictionary =
            current && current->As<PropertyList::Dictionary>() ? *current : PropertyList(PropertyList::Dictionary());
        if (!dictionary.Find(components[1])) dictionary.Set(components[1], *Element(record.Value, kind));
        stored = std::move(dictionary);
        break;
      }
      case PrefTypeID::kString: stored = Element(record.Value, Kind::kString); break;
      case PrefTypeID::kNumber: stored = Element(record.Value, Kind::kNumber); break;
      default: break;
    }
  }
  const bool set = stored && PreferencesSetValue(components.front(), stored, applicationId, folder);
  PreferencesSynchronize(applicationId, folder);
  return set;
}

PrefTypeID CPreferencesUtil::GetTypeID(const PropertyList& value) {
  if (value.As<PropertyList::Dictionary>()) return PrefTypeID::kDictionary;
  if (value.As<PropertyList::Array>()) return PrefTypeID::kArray;
  if (value.As<std::int64_t>() || value.As<double>()) return PrefTypeID::kNumber;
  if (value.As<bool>()) return PrefTypeID::kBoolean;
  if (value.As<PropertyList::Date>()) return PrefTypeID::kDate;
  if (value.As<platform::Bytes>()) return PrefTypeID::kData;
  return PrefTypeID::kString;
}

}  // namespace install::actions
