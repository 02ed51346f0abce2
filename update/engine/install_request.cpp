// Installs one downloaded software: finds the installable item, has it verified, installs it by type and mode
// with administrator rights, runs its script, and asks whether it is still a candidate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

RequestError InstallError(int code, std::string reason) {
  return RequestError{std::string(domain::kInstallSoftware), code, std::move(reason)};
}

// An item that fails its signature check: nothing of it is run, opened or copied.
constexpr int kVerificationRefused = 20;

int Privileged(PrivilegedStep step) { return SecurityManager::Shared().Run(step); }

// A bound on the files of a signed folder that are compared with a script.
constexpr std::size_t kMaxScriptSearch = 10'000;

// A folder that the server names is written only inside the installation's folders, and never inside an
// application; the helper refuses any other as well.
std::optional<RequestError> OutsideTheInstallation(const std::string& folder) {
  if (Services() && Services()->IsInstallationFolder(folder)) return std::nullopt;
  WriteLog("*** The install folder [" + folder +
           "] lies outside the installation's folders, or inside an application: nothing is copied there.");
  return InstallError(install::kOutsideInstallation, "the install folder lies outside the installation's folders");
}

// A bound on the items of a firmware updater's old folder that are looked through for applications.
constexpr std::size_t kMaxFirmwareFolderWalk = 10'000;

std::string IdentifierOf(const std::string& bundle) {
  const auto info = BundleInfo(bundle);
  return info ? TextOf(*info, "CFBundleIdentifier").value_or("") : "";
}

// A firmware updater's old folder goes whole before the new one is laid: only when each application in it is one
// that the new updater brings again (by identifier), so that a model's folder that a server names cannot take away
// other programs; and only when it holds an updater at all (or nothing), so that it cannot take away a folder of the
// installation that holds none, as the colour profiles, the components or the manuals do.
std::optional<RequestError> HoldsOtherApplications(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<std::string> brought;
  for (const std::string& file : files) {
    if (const std::string identifier = IdentifierOf(file); !identifier.empty()) brought.push_back(identifier);
  }
  namespace fs = std::filesystem;
  std::error_code error;
  std::size_t walked = 0;
  bool other = false;  // also when the folder is too large to judge
  bool applications = false;
  for (fs::recursive_directory_iterator it(folder, error); !error && !other && it != fs::end(it); it.increment(error)) {
    other = ++walked > kMaxFirmwareFolderWalk;
    if (other || it->is_symlink() || !it->is_directory() || Extension(it->path().string()) != "app") continue;
    it.disable_recursion_pending();
    applications = true;
    const std::string identifier = IdentifierOf(it->path().string());
    other = identifier.empty() || std::ranges::find(brought, identifier) == brought.end();
  }
  if (!error && !other && (applications || walked == 0)) return std::nullopt;
  if (!error && !other) {
    WriteLog("*** [" + folder + "] holds no firmware updater: nothing is removed.");
    return InstallError(16, "the firmware updater's folder holds no updater");
  }
  WriteLog("*** [" + folder + "] holds applications that this firmware updater does not bring: nothing is removed.");
  return InstallError(16, "the firmware updater's folder holds other applications");
}

// An updater whose signed description is another model's: this check's refusal, and the helper's.
RequestError ForAnotherModelError(const std::string& name) {
  WriteLog("*** [" + name + "] the firmware description in the signed updater is not the one it was offered by: " +
           "it is for another model, or for other firmware, and is not installed.");
  return InstallError(11, "the signed updater is for another model");
}

// The server's name of the model picks the updater's folder, and its description made the updater a candidate; the
// image is signed, the description and the name are not. So the updater is taken only when the description that its
// signed ".efu" holds is the one that the connected device's firmware was judged by: one signed for another model
// names other machines or another firmware, and would land in this model's folder. An image that carries more than
// one description is taken only when each is that one: which of them its updater uses is not for us to guess, and the
// order in which a folder lists them decides nothing.
std::optional<RequestError> ForAnotherModel(const std::string& name, const std::vector<std::string>& files) {
  const auto entry = SoftwareTable::Shared().Entry(name);
  const PropertyList* offered = entry ? entry->Find("rcxDataModel") : nullptr;
  const std::optional<RCXDataModel> judged =
      offered ? std::optional(RCXDataModel::InitWithDictionary(*offered)) : std::nullopt;
  bool carried = false;
  bool same = true;
  for (const std::string& file : files) {
    if (Extension(file) != "efu" || IsFolder(file)) continue;
    carried = true;
    const std::optional<RCXDataModel> description = ReadFirmwareDescriptionFile(file);
    same = same && judged && description && description->Information() == judged->Information();
  }
  if (carried && same) return std::nullopt;
  return ForAnotherModelError(name);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The install's errors of a package and of a tar that the helper did not lay.
constexpr int kPackageFailed = 13;
constexpr int kTarFailed = 15;

// A refused password is no error: the step ends and the version check tells later.
std::optional<RequestError> Outcome(int result, int code, const std::string& what) {
  if (result == kAuthorizationOk || IsRefusal(result)) return std::nullopt;
  // What the helper unpacks itself (a package, a tar) is bounded as the updater's own unpacking is, and told alike.
  if (result == kPrivilegedTooLarge)
    return InstallError(unpack::kTooLarge, what + ": the archive unpacks past its bounds");
  // But its disks are not the temporary folder's: a full one is told as the installation's or the helper's own.
  if (result == kPrivilegedNoRoom) {
    WriteLog("*** " + what + ": the disk of the installation or of the administrator helper's folder has no room " +
             "for it, so nothing was changed.");
    return InstallError(install::kNoRoom, what + ": the helper's disk has no room for it");
  }
  if (result == kPrivilegedOlder) {
    WriteLog("*** " + what + ": it is an older version than the one installed, and was refused.");
    return InstallError(install::kOlderRefused, what + ": an older version than the installed one was refused");
  }
  if (result == kPrivilegedNoStaging) {
    WriteLog("*** " + what + ": the administrator helper could make no folder of its own to check it in, so nothing " +
             "was installed.");
    return InstallError(install::kNoStaging, what + ": the administrator helper has no staging folder");
  }
  if (result == kPrivilegedBusy) {
    WriteLog("*** " + what + ": another installation held the administrator helper for longer than it waits, so " +
             "nothing was installed.");
    return InstallError(install::kBusy, what + ": another installation is running");
  }
  // A package or a tar that the helper refuses for where its members would be laid is refused for what it holds, as
  // the updater's own unpacking refuses an archive: trying again cannot help.
  if (result == kPrivilegedBadPath && (code == kPackageFailed || code == kTarFailed)) {
    WriteLog("*** " + what + ": the administrator helper refused it, as it holds an item that would be laid where it " +
             "never lays anything, so nothing was installed.");
    return InstallError(unpack::kRefused, what + ": the archive was refused for where its items would be laid");
  }
  return InstallError(code, what + " failed (" + std::to_string(result) + ")");
}

// An archive that would unpack past its bounds, that the disk has no room for, or that is refused for a member that
// would land outside its folder, is told as such: not as one that holds nothing, nor as a failure that trying again
// may mend.
std::optional<RequestError> UnpackRefusal(int failure) {
  if (failure == kUnpackTooLarge) return InstallError(unpack::kTooLarge, "the archive unpacks past its bounds");
  if (failure == kUnpackNoRoom) return InstallError(unpack::kNoRoom, "the disk has no room to unpack the archive");
  if (failure == kUnpackRefused) {
    return InstallError(unpack::kRefused,
                        "the archive was refused: it holds a member that would land outside the folder that it is "
                        "unpacked into");
  }
  return std::nullopt;
}

struct Found {
  std::string path;
  std::optional<RequestError> error;
};

// From the download to the item that installs, through archives and disk images.
Found FindInstallable(const std::string& download, int mode) {
  std::string current = download;
  for (int depth = 0; depth < 8; ++depth) {
    switch (InstallFileTypeWithPath(current)) {
      case kPackage:
      case kTar:
      case kInstallerEngineApp:
      case kApplication: return {current, std::nullopt};
      case kZip: {
        int failure = kUnpacked;
        const auto unpacked =
            mode == 3 ? UnZipFileWithPath(current, std::nullopt, &failure) : UnZipFileWithPath(current, &failure);
        if (auto refused = UnpackRefusal(failure)) return {"", refused};
        if (failure != kUnpacked) return {"", InstallError(9, "the archive is damaged or cannot be read")};
        if (!unpacked) return {"", InstallError(9, "the archive holds nothing to install")};
        if (mode == 3) return {*unpacked, std::nullopt};
        current = *unpacked;
        break;
      }
      case kDiskImage: {
        int failure = kUnpacked;
        const auto installer = MountDiskImage(current, &failure);
        if (auto refused = UnpackRefusal(failure)) return {"", refused};
        if (!installer) return {"", InstallError(11, "the disk image holds nothing to install")};
        current = *installer;
        break;
      }
      default: return {"", InstallError(5, "the file type cannot be installed")};
    }
  }
  return {"", InstallError(5, "the download nests too deep")};
}

// The helper moves the new copy in beside an old one and only then replaces it, so that a failed move keeps the
// application that was there.
std::optional<RequestError> CopyApplication(const std::string& application, const std::string& folder) {
  if (auto outside = OutsideTheInstallation(folder)) return outside;
  // An application lands under the name that its signed Info.plist gives, as the helper lays it, and takes the
  // place only of the same application.
  std::string name = LastComponent(application);
  const auto info = BundleInfo(application);
  if (info) {
    if (const auto given = TextOf(*info, "CFBundleName"); given && !given->empty()) name = *given + ".app";
  }
  if (!IsSafeComponent(name)) return InstallError(16, "unsafe application name");
  const std::string destination = JoinPath(folder, name);
  if (const auto installed = BundleInfo(ResolveInstalledPath(destination))) {
    const auto identifier = info ? TextOf(*info, "CFBundleIdentifier") : std::nullopt;
    if (!identifier || TextOf(*installed, "CFBundleIdentifier") != identifier) {
      WriteLog("*** [" + destination + "] is another application: it is not replaced.");
      return InstallError(16, "another application of that name is installed there");
    }
  }
  int result = kAuthorizationOk;
  if (!PathExists(ResolveInstalledPath(folder))) {
    result = Privileged({.kind = PrivilegedStep::kCreateFolder, .path = folder});
    if (result != kAuthorizationOk) return Outcome(result, 16, "making the folder");
  }
  result = Privileged({.kind = PrivilegedStep::kMove, .path = application, .target = folder});
  if (result != kAuthorizationOk) return Outcome(result, 16, "moving the application in");
  if (!PathExists(ResolveInstalledPath(destination))) return std::nullopt;
  return Outcome(Privileged({.kind = PrivilegedStep::kStandardPermissions, .path = destination}), 16,
                 "setting permissions");
}

std::optional<RequestError> CopyManuals(const std::string& source, const std::string& folder) {
  if (auto outside = OutsideTheInstallation(folder)) return outside;
  int result = kAuthorizationOk;
  // The manuals' folder is made when it is not there yet, as a copy into it would.
  if (!PathExists(ResolveInstalledPath(folder))) {
    result = Privileged({.kind = PrivilegedStep::kCreateFolder, .path = folder});
    if (result != kAuthorizationOk) return Outcome(result, 16, "making the manuals' folder");
  }
  result = Privileged({.kind = PrivilegedStep::kCopySubfolders, .path = source, .target = folder});
  if (result == kAuthorizationOk && PathExists(ResolveInstalledPath(folder))) {
    result = Privileged({.kind = PrivilegedStep::kStandardPermissions, .path = folder});
    if (result == kAuthorizationOk) {
      result = Privileged({.kind = PrivilegedStep::kOwner, .path = folder, .argument = "root:admin"});
    }
    if (result == kAuthorizationOk && PathExists(ResolveInstalledPath(folder))) {
      result = Privileged({.kind = PrivilegedStep::kRemoveHiddenFiles, .path = folder});
    }
  }
  return Outcome(result, 16, "copying the manuals");
}

std::optional<RequestError> ExpandTar(const std::string& archive) {
  if (archive.empty() || !PathExists(archive) || !Services() || !Services()->ListArchive(archive)) {
    return InstallError(14, "the tar archive cannot be read");
  }
  return Outcome(ExpansionTarFile(archive), 15, "expanding the tar archive");
}

std::optional<RequestError> OpenAndWait(const std::string& path) {
  if (!Services() || !Services()->Open(path, true)) return InstallError(12, "the installer could not be opened");
  return std::nullopt;
}

// A package opened in the installer, which says how it ended: one that it did not install, or that the helper
// refused as older than the installed version, is no success. One that the person declined there is as a refused
// password: no error, and the version check tells later.
std::optional<RequestError> InstallWithInstaller(const std::string& package) {
  const std::optional<int> status = Services() ? Services()->OpenAndWait(package) : std::nullopt;
  if (!status) return InstallError(12, "the installer could not be opened");
  switch (*status) {
    case kInstallerInstalled:
    case kInstallerCancelled: return std::nullopt;
    case kInstallerOlder:
      WriteLog("*** [" + package + "] is an older version than the one installed, and was refused.");
      return InstallError(install::kOlderRefused, "the installer refused an older version than the installed one");
    case kInstallerBusy:
      WriteLog("*** [" + package + "] was not installed: another installation is running.");
      return InstallError(install::kBusy, "the installer found another installation running");
    case kInstallerNoStaging:
      WriteLog("*** [" + package + "] was not installed: the administrator helper has no staging folder.");
      return InstallError(install::kNoStaging, "the installer's helper has no staging folder");
    case kInstallerNoRoom:
      WriteLog("*** [" + package + "] was not installed: the disk of the installation or of the administrator " +
               "helper's folder has no room for it.");
      return InstallError(install::kNoRoom, "the installer's helper found no room on its disk");
    default: return InstallError(13, "the installer did not install the package (" + std::to_string(*status) + ")");
  }
}

// Where the signed item holds the script with exactly its bytes: a file of a folder, or a member of a package.
std::optional<std::string> CoveredScript(const std::string& item, const std::string& script) {
  namespace fs = std::filesystem;
  if (item.empty() || !PathExists(item)) return std::nullopt;
  if (!IsFolder(item)) return Services() ? Services()->MemberWithBytes(item, script) : std::nullopt;
  std::error_code error;
  std::size_t seen = 0;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    if (++seen > kMaxScriptSearch) {
      WriteLog("*** The search for the post-install script stopped after " + std::to_string(kMaxScriptSearch) +
               " items of [" + item + "].");
      break;
    }
    const std::string relative = it->path().lexically_relative(item).string();
    if (relative == ".signature") it.disable_recursion_pending();
    if (it->is_symlink() || !it->is_regular_file() || it->file_size(error) != script.size()) continue;
    std::string contents;
    if (ReadWholeFile(it->path().string(), contents, script.size()) && contents == script) return relative;
  }
  return std::nullopt;
}

// The script of the information file runs as administrator only where the signature of what was installed covers
// its very bytes: the helper runs its own checked copy of that file. A script that no signature covers is skipped.
void RunPostScript(const std::string& name, const std::string& signedItem) {
  SoftwareTable& table = SoftwareTable::Shared();
  const auto script = table.PostScript(name);
  if (!script || script->empty()) return;
  const auto member = CoveredScript(signedItem, *script);
  if (!member) {
    WriteLog("*** [" + name + "] post-install script skipped: no signature of what was installed covers it.");
    return;
  }
  Privileged({.kind = PrivilegedStep::kRunScript, .path = signedItem, .argument = *member});
}

// A check that fails or cannot be made installs nothing; the warning tells why.
bool PassesVerification(InstallSoftwareRequest& request, const std::string& path, std::string& failure) {
  InstallServices* chosen = Services();
  const Verification result =
      chosen ? chosen->Verify(path) : Verification{false, "the signature verifier is not available"};
  if (result.passed) return true;
  failure = result.reason.empty() ? "the signature could not be checked" : result.reason;
  WriteLog("*** [" + request.UniqueSoftwareName().value_or("") + "] failed its signature check: " + failure);
  return false;
}

// A refused item's failure, for a request that has no worker to pause for.
void RefusedUnheard(InstallSoftwareRequest& request) {
  request.SetRequestError(
      InstallError(kVerificationRefused, "the item failed its signature check: " + request.VerificationFailure()));
}

}  // namespace

void InstallSoftwareRequest::Execute() {
  SendStart();
  const std::string name = UniqueSoftwareName().value_or("");
  if (DriverInfoManager::Shared().IsDriverUpdateHeaderContent(name)) {
    WriteLog("Install [" + name + "] is Ignore item...");
  } else if (SoftwareTable::Shared().IsFirmwareUpdater(name)) {
    InstallFirmwareUpdater();
  } else if (Profile().fetchKitInstall) {
    InstallSoftwareForFetchKit();
  } else {
    InstallSoftware();
  }
  SendEnd();
}

void InstallSoftwareRequest::InstallSoftware() {
  SoftwareTable& table = SoftwareTable::Shared();
  const std::string name = UniqueSoftwareName().value_or("");
  authenticAlertFlag_ = 0;
  WriteLog("Install Software [" + name + "] start...");
  const std::string download = table.DownloadFilePath(name).value_or("");
  const int mode = table.InstallMode(name);
  const Found found = FindInstallable(download, mode);
  if (found.error) {
    SetRequestError(found.error);
    return;
  }
  verifiedPath_ = found.path;
  if (!PassesVerification(*this, found.path, verificationFailure_)) {
    SendPause();
    authenticAlertFlag_ = 1;
  }
  std::optional<RequestError> error;
  if (authenticAlertFlag_ != 1) {
    const int type = InstallFileTypeWithPath(found.path);
    const std::string folder = table.InstallFolderPath(name).value_or("");
    if (type == kTar) {
      error = ExpandTar(found.path);
    } else if (type == kPackage && mode == 0) {
      error = InstallWithInstaller(found.path);
    } else if (type == kPackage && mode == 1) {
      error = Outcome(Privileged({.kind = PrivilegedStep::kPackageInstall, .path = found.path}), 13,
                      "installing the package");
    } else if (type == kInstallerEngineApp) {
      error = OpenAndWait(found.path);
    } else if (type == kApplication && mode == 2 && !folder.empty()) {
      error = CopyApplication(found.path, folder);
    } else if ((type == kNotInstallable || type == kZip || type == kDiskImage) && mode == 3 && !folder.empty()) {
      error = CopyManuals(found.path, folder);
    } else {
      error = InstallError(5, "the file type and install mode do not fit");
    }
  }
  // The script is looked for in what was checked, so it runs before that goes.
  if (authenticAlertFlag_ != 1 && !error) RunPostScript(name, found.path);
  if (found.path != download && PathExists(found.path) && !RemoveTree(found.path) && !error) {
    error = RequestError{std::string(domain::kFileManager), 4, "the unpacked installer could not be removed"};
  }
  if (authenticAlertFlag_ == 1) {
    // With a worker, the pause's observer warned the user and the refusal ends the item as a declined one. Run in
    // place (the research application's install) nobody heard the pause: the refusal is the request's failure, so
    // that its caller never takes the item for installed.
    if (!CurrentWorker()) RefusedUnheard(*this);
    return;
  }
  if (error) {
    WriteLog("*** Request Error: Install Software [" + name + "] [" + std::to_string(error->code) + "]");
    SetRequestError(error);
    return;
  }
  DriverInfoManager& drivers = DriverInfoManager::Shared();
  const bool stillNewer = drivers.IsDriverUpdateContent(name) ? drivers.CheckDriverVersionWithSoftwareInfo(name)
                                                              : table.CheckSoftwareVersion(name);
  if (!stillNewer) table.RemoveSoftwareInformation(name);
}

// FetchKit's dispatch: packages by install mode, tar files, the installer engine's applications and the maker's
// applications, each only after the verifier has passed it.
void InstallSoftwareRequest::InstallSoftwareForFetchKit() {
  SoftwareTable& table = SoftwareTable::Shared();
  const std::string name = UniqueSoftwareName().value_or("");
  WriteLog("Install Software [" + name + "] start...");
  const std::string download = table.DownloadFilePath(name).value_or("");
  const int mode = table.InstallMode(name);
  const Found found = FindInstallable(download, mode == 3 ? 0 : mode);
  std::optional<RequestError> error = found.error;
  if (!error) {
    verifiedPath_ = found.path;
    if (!PassesVerification(*this, found.path, verificationFailure_)) {
      error = InstallError(kVerificationRefused, "the package failed its signature check: " + verificationFailure_);
    }
  }
  if (!error) {
    const int type = InstallFileTypeWithPath(found.path);
    const std::string folder = table.InstallFolderPath(name).value_or("");
    if (type == kTar) {
      error = ExpandTar(found.path);
    } else if (type == kInstallerEngineApp) {
      error = OpenAndWait(found.path);
    } else if (type == kApplication && mode == 2 && !folder.empty()) {
      error = CopyApplication(found.path, folder);
    } else if (type == kPackage && mode == 0) {
      error = InstallWithInstaller(found.path);
    } else if (type == kPackage && mode == 1) {
      error = Outcome(Privileged({.kind = PrivilegedStep::kPackageInstall, .path = found.path}), 13,
                      "installing the package");
    } else {
      error = InstallError(5, "the file type and install mode do not fit");
    }
  }
  if (!found.path.empty() && found.path != download && PathExists(found.path)) RemoveTree(found.path);
  if (error) {
    WriteLog("*** Request Error: Install Software [" + name + "] [" + std::to_string(error->code) + "]");
    SetRequestError(error);
    return;
  }
  table.CheckSoftwareVersion(name);
}

void InstallSoftwareRequest::InstallFirmwareUpdater() {
  SoftwareTable& table = SoftwareTable::Shared();
  const std::string name = UniqueSoftwareName().value_or("");
  const std::string download = table.DownloadFilePath(name).value_or("");
  std::optional<RequestError> error;
  std::optional<std::vector<std::string>> files;
  std::optional<Verification> refused;
  int unpacked = kUnpacked;
  if (InstallFileTypeWithPath(download) != kDiskImage) {
    error = InstallError(5, "a firmware updater comes as a disk image");
  } else if (files = MountDiskImageForFirmwareUpdater(download, refused, &unpacked); refused) {
    // Nothing of the image was copied.
    verifiedPath_ = download;
    verificationFailure_ = refused->reason;
    WriteLog("*** [" + name + "] failed its signature check: " + verificationFailure_);
    if (!Profile().installPause) {
      WriteLog("*** Request Error: Install Firmware Updater [" + name + "] [" + std::to_string(kVerificationRefused) +
               "]");
      SetRequestError(InstallError(kVerificationRefused, "the updater failed its signature check"));
      return;
    }
    SendPause();
    if (!CurrentWorker()) RefusedUnheard(*this);
    return;
  } else if (!files) {
    error = UnpackRefusal(unpacked).value_or(InstallError(11, "the disk image holds no updater"));
  }
  std::string model = table.Mdl(name).value_or("");
  std::string base = name.ends_with("- FW") ? name.substr(0, name.size() - 4) : name;
  if (base.ends_with("_NWFW") && !Profile().fetchKitInstall) model += "_NWFW";
  const auto folder = table.InstallFolderPath(name);
  std::optional<std::string> destination;
  if (!table.Mdl(name) || !IsSafeComponent(model) || !folder) {
    destination.reset();
  } else {
    destination = JoinPath(*folder, model);
  }
  WriteLog("Install Firmware Updater [" + name + "] start...");
  WriteLog("[" + name + "]:Install Path is [" + destination.value_or("(null)") + "]");
  if (!files) table.RemoveSoftwareInformation(name);
  // The copy of the image that the files lie in, which the helper checks again.
  const std::string image = files ? FolderOf(files->front()) : std::string();
  if (files && destination) {
    if (table.InstallMode(name) != 2) {
      error = InstallError(5, "a firmware updater is copied (mode 2)");
    } else if (auto outside = OutsideTheInstallation(*destination)) {
      error = outside;
    } else if (auto another = ForAnotherModel(name, *files)) {
      error = another;
    } else if (auto others = IsFolder(ResolveInstalledPath(*destination))
                                 ? HoldsOtherApplications(ResolveInstalledPath(*destination), *files)
                                 : std::nullopt) {
      error = others;
    } else {
      int result = kAuthorizationOk;
      if (!IsFolder(ResolveInstalledPath(*destination))) {
        result = Privileged({.kind = PrivilegedStep::kCreateFolder, .path = *destination});
      }
      if (result == kAuthorizationOk) {
        // The model's old folder goes and the updater's files take its place in one step of the helper's, which
        // lays them complete beside it and exchanges the two, so that a failure or a kill keeps the old updater.
        std::string names;
        for (const std::string& file : *files) names += (names.empty() ? "" : "/") + LastComponent(file);
        result = Privileged(
            {.kind = PrivilegedStep::kReplaceFolder, .path = image, .target = *destination, .argument = names});
        if (result == kAuthorizationOk) {
          result =
              Privileged({.kind = PrivilegedStep::kPermissions, .path = *destination, .argument = "ug+wr,o+r,o-w"});
        }
        if (result == kAuthorizationOk) {
          result = Privileged({.kind = PrivilegedStep::kOwner, .path = *destination, .argument = "root:admin"});
        }
      }
      // The helper binds the image to the model too, by what the folder's old updater was laid for.
      error = result == kPrivilegedOtherModel ? ForAnotherModelError(name)
                                              : Outcome(result, 16, "copying the firmware updater");
      if (!error && table.IsShowInstallFolder(name) && Services()) Services()->OpenFolder(*destination);
    }
  }
  if (error) {
    WriteLog("*** Request Error: Install Firmware Updater [" + name + "] [" + std::to_string(error->code) + "]");
    SetRequestError(error);
    if (!image.empty()) RemoveTree(image);
    return;
  }
  if (Profile().fetchKitInstall) {
    if (!image.empty()) RemoveTree(image);
    return;  // no script, and the entry stays
  }
  const bool wasFolder = destination && IsFolder(ResolveInstalledPath(*destination));
  RunPostScript(name, image);
  if (!image.empty()) RemoveTree(image);
  if (wasFolder) table.RemoveSoftwareInformation(name);
}

void InstallSoftwareRequest::Cancel() { SetRequestError(InstallError(1, "cancelled")); }

void InstallOwnSoftwareRequest::Execute() {
  SendStart();
  const std::string name = UniqueSoftwareName().value_or("");
  const std::string download = SoftwareTable::Shared().DownloadFilePath(name).value_or("");
  std::string current = download;
  std::optional<RequestError> error;
  for (int depth = 0; depth < 8 && !error; ++depth) {
    const int type = InstallFileTypeWithPath(current);
    if (type == kPackage || type == kTar || type == kInstallerEngineApp) break;
    int failure = kUnpacked;
    if (type == kZip) {
      const auto unpacked = UnZipFileWithPath(current, &failure);
      if (auto refused = UnpackRefusal(failure))
        error = refused;
      else if (failure != kUnpacked)
        error = InstallError(9, "the archive is damaged or cannot be read");
      else if (!unpacked)
        error = InstallError(9, "the archive holds nothing to install");
      else
        current = *unpacked;
    } else if (type == kDiskImage) {
      const auto installer = MountDiskImage(current, &failure);
      if (auto refused = UnpackRefusal(failure))
        error = refused;
      else if (!installer)
        error = InstallError(11, "the disk image holds nothing to install");
      else
        current = *installer;
    } else {
      error = InstallError(5, "the file type cannot be installed");
    }
  }
  if (!error) {
    const int type = InstallFileTypeWithPath(current);
    InstallServices* chosen = Services();
    // The updater's own installer is opened only after the verifier has passed it.
    const Verification verified = chosen ? chosen->Verify(current) : Verification{false, "no verifier"};
    if (type != kPackage && type != kInstallerEngineApp) {
      error = InstallError(5, "the updater's installer is no package");
    } else if (!verified.passed) {
      WriteLog("*** [" + name + "] failed its signature check: " + verified.reason);
      error = InstallError(Profile().installPause ? 12 : kVerificationRefused,
                           "the installer failed its signature check: " + verified.reason);
    } else if (!chosen->Open(current, false)) {
      error = InstallError(12, "the installer could not be opened");
    }
  }
  SetRequestError(error);
  SendEnd();
}

void LaunchApplicationRequest::Execute() {
  SendStart();
  InstallServices* chosen = Services();
  if (!chosen || !chosen->Open(path_, true)) {
    SetRequestError(RequestError{std::string(domain::kLaunchApplication), 19, "the application could not be opened"});
  }
  SendEnd();
}

}  // namespace update
