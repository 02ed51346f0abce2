// Install items: their records from the setup-script lines, the front end's list items and the connection's
// dictionaries, and the temporary files written around their launch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "install/actions/api/install_act.h"
#include "install/actions/api/util.h"
#include "install/actions/shared_file.h"
#include "install/script/api/inf_walk.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/programs.h"
#include "update/devices/api/print_system.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

// List items carry their fields this many places after those of exec lines.
constexpr std::size_t kListItemShift = 9;
// Fields of a list item.
constexpr std::size_t kMonitorField = 12, kFlagsField = 13, kTempFileField = 14, kStateField = 15,
                      kMonitorStateField = 16, kPanelField = 17, kPreferenceField = 20, kTempPreferenceField = 21;
constexpr char kPackageInstaller[] = "/usr/sbin/installer";
// Others may read what is handed to them; only its owner may change it, and nobody another's file in the folder.
constexpr std::uint32_t kSharedFolderMode = 01777;
constexpr unsigned kSharedFileMode = 0644;

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Field n of a text, with reserved strings expanded or raw; the plain reader when there is no file set.
std::optional<std::string> Field(const ActBasicInfo& basic, std::string_view line, std::size_t n, bool expand) {
  std::string out;
  if (basic.infwalkList) {
    if (!basic.infwalkList->ParseField(line, n, out, expand, false) || out.empty()) return std::nullopt;
    return out;
  }
  std::u16string value;
  if (!script::CInfWalk::ParseField(script::Utf16(line), n, value)) return std::nullopt;
  return script::Utf8(value);
}

std::optional<std::uint32_t> Number(const ActBasicInfo& basic, std::string_view line, std::size_t n) {
  const std::optional<std::string> text = Field(basic, line, n, true);
  if (!text) return std::nullopt;
  return static_cast<std::uint32_t>(script::CInfWalkList::hatol(*text));
}

std::size_t SubFieldCount(std::string_view list) { return script::CInfWalk::GetFieldCount(script::Utf16(list)); }

bool IsBundleFolder(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path) / "Contents/Info.plist", error);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The bytes of a temporary file's text in its encoding. UTF-16 files are little-endian and begin with their mark.
std::string Encoded(const TempFileInfo& file) {
  if (file.Kind != 2) return file.Content;
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : script::Utf16(file.Content)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

void NCInstallUtil::setInternalUseValue(InstallInfo& info) {
  if (SameCaseless(info.ExecFilePath, kInkTankUtility)) info.InternalUseFlag |= kInkTankUtilityItem;
}

bool NCInstallUtil::getInstallInfo(const std::string& line, InstallInfo& info, const BoxAreaItemInfo* item,
                                   const std::string* parent, const ActBasicInfo& basic, InstallInfoT type) {
  script::CInfWalkList* list = basic.infwalkList;
  if (list) list->SaveRestorePosition(true, nullptr);
  const bool execLine = type == kExecLine;
  const std::size_t shift = execLine ? kListItemShift : 0;
  auto field = [&](std::size_t listField) { return listField - shift; };

  // What to start, and who the item is.
  if (execLine) {
    info.ExecFilePath = Field(basic, line, 2, true).value_or("");
    if (!CFileUtil::IsSpecialInstaller(info.ExecFilePath)) CFileUtil::RelativePathToAbsolutePath(info.ExecFilePath);
    info.OSFlag = Number(basic, line, 1).value_or(kNotGiven);
  } else if (item) {
    info.ExecFilePath = item->programPath;
    info.NameGiven = item->flag;
    if (item->flag) {
      info.ItemName = item->name;
    } else if (parent) {
      info.NameGiven = true;
      info.ItemName = *parent;
    } else {
      info.ItemName.clear();
    }
    info.Capacity = item->capacity;
    info.Time = item->time;
  }
  setInternalUseValue(info);
  if (SameCaseless(info.ExecFilePath, kPrinterSetting)) {
    std::string path;
    if (CFileUtil::GetPrinterSettingPath(path, basic.systemInfo.lRealSystemVersion) != 0) info.ExecFilePath = path;
  } else if (SameCaseless(info.ExecFilePath, kInkTankUtility) && list) {
    std::string path;
    if (getInkTankUtilityPath(path, *list)) info.ExecFilePath = path;
  }
  const bool exists = !info.ExecFilePath.empty() && CFileUtil::GetPathType(&info.ExecFilePath) != 0;
  const std::string opener = exists ? platform::ApplicationForDocument(info.ExecFilePath) : std::string();
  info.RealExecFilePath = opener.empty() ? info.ExecFilePath : opener;

  // Programs whose running counts as the item's.
  if (const std::optional<std::string> monitors = Field(basic, line, field(kMonitorField), true)) {
    const std::size_t count = std::max<std::size_t>(1, SubFieldCount(*monitors));
    for (std::size_t n = 1; n <= count; ++n) {
      std::optional<std::string> path = Field(basic, *monitors, n, false);
      if (!path) continue;
      CFileUtil::RelativePathToAbsolutePath(*path);
      info.MonitorFilePath.push_back(*path);
    }
  }
  info.TempPanelSection = Field(basic, line, field(kPanelField), true).value_or("");

  // Parameters.
  info.ExecControlFlag = Number(basic, line, field(kFlagsField)).value_or(0);
  const bool restartsOnFolder = (info.ExecControlFlag & kRestartOnFolder) != 0;
  if (CFileUtil::GetPathType(&info.ExecFilePath) == 2 && !IsBundleFolder(info.ExecFilePath) && !restartsOnFolder) {
    info.ExecControlFlag |= kNotWatched;
  }
  if (execLine && !SameCaseless(info.RealExecFilePath, info.ExecFilePath) && !restartsOnFolder) {
    info.ExecControlFlag |= kNotWatched;
  }
  getTempFileInfo(line, info.TemporaryFile, basic, static_cast<std::int32_t>(shift));
  info.CommandLine.clear();
  info.ExecutedStateFlag = kNotGiven;
  if (const std::optional<std::string> state = Field(basic, line, field(kStateField), true)) {
    if (!execLine) {
      info.CommandLine = item ? item->commandLine : std::string();
    } else if (std::optional<std::string> command = Field(basic, *state, 3, false)) {
      script::CInfWalkList::ChangeSingleQuoToDoubleQuo(*command);
      info.CommandLine = *command;
    }
    info.ExecutedStateFlag = Number(basic, *state, 2).value_or(kNotGiven);
  }
  info.MonitoraStateFlag = Number(basic, line, field(kMonitorStateField)).value_or(kNotGiven);
  if (const std::optional<std::string> preferences = Field(basic, line, field(kPreferenceField), false)) {
    getPrefFileInfo(*preferences, info.PreferenceFile, basic);
  }
  reconfigureInstallInfo(info, basic.systemInfo);
  if (list) list->SaveRestorePosition(false, nullptr);
  return exists;
}

void NCInstallUtil::reconfigureInstallInfo(InstallInfo& info, const script::SystemInfo& system) {
  if ((info.ExecControlFlag & kRestartOnFolder) && CFileUtil::GetPathType(&info.ExecFilePath) == 2) {
    info.CommandLine += " /SD:\"" + info.ExecFilePath + "\"";
    if (system.lRealSystemVersion >= 0x1080 && !system.parSystemLangList.empty()) {
      info.CommandLine += " /LCDL:\"" + Joined(system.parSystemLangList, ",") + "\"";
    }
    const platform::BundlePtr own = platform::MainBundle();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    info.ExecFilePath = own ? own->Path() : n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    info.RealExecFilePath = info.ExecFilePath;
    return;
  }
  if (info.ExecControlFlag & kInstallerPackage) {
    // Made as one text, as the installer's own command line reads, and split again when it is started.
    info.CommandLine = "-pkg \"" + info.ExecFilePath + "\" -target / " + info.CommandLine;
    info.ExecFilePath = info.RealExecFilePath = kPackageInstaller;
    if (!(info.ExecControlFlag & kByCommandLineAsLoginUser)) info.ExecControlFlag |= kByCommandLine;
  }
}

bool NCInstallUtil::getInstallInfoforLaunchFromDictionary(const PropertyList& item, InstallInfo& info) {
  if (!item.As<PropertyList::Dictionary>()) return false;
  auto text = [&](std::string_view key) {
    const std::string* value = item.Find<std::string>(key);
    return value ? *value : std::string();
  };
  info.ExecFilePath = text("ExecFilePath");
  info.RealExecFilePath = text("RealExecFilePath");
  info.CommandLine = text("CommandLine");
  info.ExecControlFlag = CCommonUtil::GetUnsignedLongValueFromNSDictionary(&item, "ExecControlFlag");
  info.InternalUseFlag = CCommonUtil::GetUnsignedLongValueFromNSDictionary(&item, "InternalUseFlag");
  return true;
}

bool NCInstallUtil::getTempFileInfo(const std::string& line, std::vector<TempFileInfo>& files,
                                    const ActBasicInfo& basic, std::int32_t decrementField) {
  files.clear();
  const auto shift = static_cast<std::size_t>(decrementField);
  const std::optional<std::string> list = Field(basic, line, kTempFileField - shift, false);
  if (!list) return false;
  const std::size_t count = SubFieldCount(*list);
  for (std::size_t k = 0; 3 * k < count; ++k) {
    TempFileInfo file;
    const std::string encoding = Field(basic, *list, 3 * k + 1, false).value_or("");
    file.Kind = SameCaseless(encoding, "UTF8") ? 1 : SameCaseless(encoding, "UTF16") ? 2 : 0;
    file.Path = Field(basic, *list, 3 * k + 2, true).value_or("");
    file.Content = Field(basic, *list, 3 * k + 3, true).value_or("");
    if (SameCaseless(file.Content, "%PREF_FILE%")) {
      if (const std::optional<std::string> prefs = Field(basic, line, kTempPreferenceField - shift, false)) {
        file.Path.clear();
        file.Content.clear();
        getPrefFileInfo(*prefs, file.PrefFiles, basic);
      }
    }
    files.push_back(std::move(file));
  }
  return false;
}

bool NCInstallUtil::getPrefFileInfo(const std::string& list, std::vector<PrefFileInfo>& files,
                                    const ActBasicInfo& basic) {
  files.clear();
  const std::size_t count = SubFieldCount(list);
  for (std::size_t k = 0; 4 * k < count; ++k) {
    files.push_back(PrefFileInfo{
        Field(basic, list, 4 * k + 1, false).value_or(""), Field(basic, list, 4 * k + 2, false).value_or(""),
        Field(basic, list, 4 * k + 3, false).value_or(""), Field(basic, list, 4 * k + 4, false).value_or("")});
  }
  return !files.empty();
}

void NCInstallUtil::createTempFile(std::vector<TempFileInfo>& files) {
  for (TempFileInfo& file : files) {
    if (isTempFileInfoForPrefFile(file)) {
      // Written anew, not deleted first: one that the user made private stays so.
      CPreferencesUtil().ReplacePrefFile(file.PrefFiles);
      continue;
    }
    const std::string parent = fs::path(file.Path).parent_path().string();
    if (!parent.empty() && ::mkdir(parent.c_str(), 0777) == 0) {
      CFileUtil::ChangePermission(parent, kSharedFolderMode, true, false, 0, 0, kOwnerKeep, nullptr);
    }
    struct stat info {};
    const bool standing = ::lstat(file.Path.c_str(), &info) == 0;
    // Another user's file, or a link, may stand in a shared folder to have us write elsewhere: leave it alone.
    if (standing && (S_ISDIR(info.st_mode) || IsForeignOrLink(file.Path))) continue;
    // The file takes its name only once it is whole. One that cannot be written (a full disk) leaves no file at all:
    // not half of it, nor an earlier run's, which whoever reads it would take for this one's.
    if (!ReplaceFile(file.Path, Encoded(file), kSharedFileMode) && standing) ::unlink(file.Path.c_str());
  }
}

void NCInstallUtil::deleteTempFile(const std::vector<TempFileInfo>& files) {
  for (const TempFileInfo& file : files) {
    if (isTempFileInfoForPrefFile(file)) {
      CPreferencesUtil().DeletePrefFile(file.PrefFiles);
      continue;
    }
    struct stat info {};
    if (::lstat(file.Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || IsForeignOrLink(file.Path)) continue;
    ::unlink(file.Path.c_str());
  }
}

std::optional<PrinterObject> NCInstallUtil::getTargetPrinter(script::CInfWalkList& list) {
  list.SaveRestorePosition(true, nullptr);
  const std::optional<std::string> model = list.GetEntryValue("MDL", nullptr, nullptr, true, false);
  list.SaveRestorePosition(false, nullptr);
  if (!model) return std::nullopt;
  for (const update::devices::QueuePpd& queue : update::devices::ReadQueues()) {
    const PrinterObject printer(queue.queue);
    const std::optional<std::string> id = getDeviceID(&printer);
    if (id && SameCaseless(*id, *model)) return printer;
  }
  return std::nullopt;
}

std::optional<std::string> NCInstallUtil::getDeviceID(const PrinterObject* printer) {
  if (!printer) return std::nullopt;
  const std::optional<update::devices::QueuePpd> ppd = update::devices::ReadQueue(printer->Queue());
  if (!ppd || !ppd->product || !ppd->manufacturer) return std::nullopt;
  std::string product = *ppd->product;
  if (!product.empty() && product.front() == '(') product.erase(0, 1);
  if (!product.empty() && product.back() == ')') product.pop_back();
  const std::string lead = *ppd->manufacturer + " ";
  if (product.compare(0, lead.size(), lead) == 0) product.erase(0, lead.size());
  return product;
}

bool NCInstallUtil::getInkTankUtilityPath(std::string& path, script::CInfWalkList& list) {
  const std::optional<PrinterObject> printer = getTargetPrinter(list);
  if (!printer) return false;
  const std::optional<update::devices::QueuePpd> ppd = update::devices::ReadQueue(printer->Queue());
  if (!ppd || !ppd->utilityPath) return false;
  path = *ppd->utilityPath;
  return true;
}

}  // namespace install::actions
