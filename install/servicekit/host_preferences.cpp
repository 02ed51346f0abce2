#include "install/servicekit/host_preferences.h"

#include <filesystem>

#include "install/servicekit/view_support.h"
#include "platform/core/api/files.h"
#include "plugins/care/research/api/file_utility.h"
#include "update/engine/api/paths.h"

namespace servicekit {
namespace {

// The host's preferences: some records of its printers.
constexpr std::uint64_t kPreferencesMostBytes = 1 << 20;

namespace fs = std::filesystem;
using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

constexpr char kAppletList[] = "kRlxAppletDeviceIDListArray";
constexpr char kAppletDeviceID[] = "kRlxAppletDeviceIDListArrayDeviceIDKey";
constexpr char kAppletSerial[] = "kRlxAppletDeviceIDListArraySerialKey";
constexpr char kAppletPrinterInfo[] = "kRlxAppletDeviceIDListArrayPrinterInfoKey";
constexpr char kAppletDoNotShow[] = "kRlxAppletDoNotShowThisMessageAgain";
constexpr char kAppletAccessTime[] = "kRlxAppletInternetAccessTime";
constexpr char kAppletFirstAccess[] = "kRlxAppletFirstAccessDate";
constexpr char kPortalDeviceID[] = "kRlxPreferenceDeviceIDKey";
constexpr char kPortalDoNotShow[] = "kRlxDoNotShowThisMessageAgain";
constexpr char kPortalAccessTime[] = "kRlxMXPInternetAccessTime";
constexpr char kPortalFirstAccess[] = "kRlxMXPFirstAccessDate";
constexpr char kInstallerList[] = "kRlxInstallerDeviceIDListKey";
constexpr int kNoApplet = 1;
constexpr int kNoPortal = 2;

// Only a file of root or of this user that nobody else may write is believed: the folder is open to every user. Any
// other (a link, another user's file, one that others may write) counts as an empty one, which a save replaces where
// this user may; a damaged file of this user's gives nothing.
std::optional<PropertyList> ReadDictionary(const std::string& path) {
  auto read = PropertyList::ReadTrusted(path, kPreferencesMostBytes);
  if (read.error == platform::kPermissionDenied) return PropertyList();
  if (!read || !read->As<Dictionary>()) return std::nullopt;
  return std::move(read.value);
}

void Remove(PropertyList& dictionary, std::string_view key) {
  if (auto* entries = const_cast<Dictionary*>(dictionary.As<Dictionary>())) {
    std::erase_if(*entries, [&](const auto& entry) { return entry.first == key; });
  }
}

// The research entry as it is written: it ends at the first value that is absent.
PropertyList AppletEntry(const std::string& modelName, const std::optional<std::string>& serial,
                         const std::optional<PropertyList>& printerInfo) {
  PropertyList entry;
  entry.Set(kAppletDeviceID, PropertyList(modelName));
  if (serial && !serial->empty()) {
    entry.Set(kAppletSerial, PropertyList(*serial));
    if (printerInfo) entry.Set(kAppletPrinterInfo, *printerInfo);
  }
  return entry;
}

Array ArrayOf(const PropertyList& dictionary, std::string_view key) {
  const auto* array = dictionary.Find<Array>(key);
  return array ? *array : Array{};
}

}  // namespace

GdsTumeloPreferenceController::GdsTumeloPreferenceController() {
  const std::string current = update::MachinePath(kHostPreferenceFile);
  const std::string older = update::MachinePath(kOlderHostPreferenceFile);
  std::error_code error;
  if (fs::exists(fs::symlink_status(current, error))) {
    // An unreadable file gives no contents, so that it is never overwritten.
    dictionary_preferenceInformation = ReadDictionary(current);
    return;
  }
  if (fs::exists(older, error)) {
    dictionary_preferenceInformation = ReadDictionary(older);
    if (dictionary_preferenceInformation && Write() && fs::exists(current, error)) {
      fs::remove_all(fs::path(older).parent_path(), error);
    }
    return;
  }
  dictionary_preferenceInformation = PropertyList();
}

bool GdsTumeloPreferenceController::CheckOWSInstalled() {
  std::error_code error;
  return fs::exists(InstalledItemPath(kHostApplication), error);
}

bool GdsTumeloPreferenceController::Write() {
  // Text that XML cannot carry would make a file that no reader takes back: the old one stays.
  if (!dictionary_preferenceInformation || !dictionary_preferenceInformation->IsWritableAsXml()) return false;
  const std::string path = update::MachinePath(kHostPreferenceFile);
  // A folder that every user may write into, never a link put in its place; the file gets its mode before it has
  // its name, and a link at the name is replaced rather than followed.
  if (platform::EnsureSharedFolder(fs::path(path).parent_path().string()) != platform::kNoErr) return false;
  return care::SaveFileAtomically(path, dictionary_preferenceInformation->ToXml(), 0644);
}

bool GdsTumeloPreferenceController::SavePreference(int condition, const std::string& modelName,
                                                   const std::optional<std::string>& serial,
                                                   const std::optional<PropertyList>& printerInfo) {
  if (!dictionary_preferenceInformation) return false;
  PropertyList& file = *dictionary_preferenceInformation;
  const PropertyList now(platform::CurrentDate());
  auto sameDevice = [&](const PropertyList& entry) {
    const std::string* id = entry.Find<std::string>(kAppletDeviceID);
    return id && *id == modelName;
  };

  Array applets = ArrayOf(file, kAppletList);
  if (condition & kNoApplet) {
    if (auto found = std::find_if(applets.begin(), applets.end(), sameDevice); found != applets.end()) {
      applets.erase(found);
      file.Set(kAppletList, PropertyList(applets));
    }
    if (file.Find(kAppletFirstAccess)) file.Set(kAppletAccessTime, now);
    file.Set(kAppletDoNotShow, PropertyList(true));
  } else if (std::none_of(applets.begin(), applets.end(), sameDevice)) {
    applets.push_back(AppletEntry(modelName, serial, printerInfo));
    file.Set(kAppletList, PropertyList(applets));
    file.Set(kAppletDoNotShow, PropertyList(false));
    file.Set(kAppletAccessTime, now);
    file.Set(kAppletFirstAccess, now);
  }

  if (condition & kNoPortal) {
    if (file.Find(kPortalFirstAccess)) file.Set(kPortalAccessTime, now);
    Remove(file, kPortalDeviceID);
    file.Set(kPortalDoNotShow, PropertyList(true));
  } else {
    file.Set(kPortalDeviceID, PropertyList(modelName));
    file.Set(kPortalDoNotShow, PropertyList(false));
    file.Set(kPortalAccessTime, now);
    file.Set(kPortalFirstAccess, now);
  }

  Array installers = ArrayOf(file, kInstallerList);
  const PropertyList id(modelName);
  const auto listed = std::find(installers.begin(), installers.end(), id);
  if ((condition & (kNoApplet | kNoPortal)) == (kNoApplet | kNoPortal)) {
    if (listed != installers.end()) {
      installers.erase(listed);
      file.Set(kInstallerList, PropertyList(installers));
    }
  } else if (listed == installers.end()) {
    installers.push_back(id);
    file.Set(kInstallerList, PropertyList(installers));
  }
  return Write();
}

bool GdsTumeloPreferenceController::CheckPreference(int condition, const std::string& modelName,
                                                    const std::optional<std::string>& serial,
                                                    const std::optional<PropertyList>& printerInfo) const {
  if (!dictionary_preferenceInformation) return false;
  const PropertyList& file = *dictionary_preferenceInformation;
  bool applet = false;
  if (!(condition & kNoApplet) && serial && !serial->empty()) {
    const Array applets = ArrayOf(file, kAppletList);
    applet = std::find(applets.begin(), applets.end(), AppletEntry(modelName, serial, printerInfo)) != applets.end();
  }
  const std::string* portal = file.Find<std::string>(kPortalDeviceID);
  const bool mxp = !(condition & kNoPortal) && portal && *portal == modelName;
  return applet || mxp;
}

}  // namespace servicekit
