// The install file manager and the one shared administrator authorization.
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "update/engine/api/environment.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

std::atomic<InstallServices*> services{nullptr};

// A copy that follows no link inside the item.
bool CopyItem(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                            std::filesystem::copy_options::overwrite_existing,
                        error);
  return !error && PathExists(to);
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> SearchInstaller(const std::string& mountPoint, const std::string& copyFolder) {
  const auto names = DirectoryContentsAtPath(mountPoint);
  if (!names) return std::nullopt;
  for (const std::string& name : *names) {
    if (name.starts_with(".")) continue;
    const std::string item = JoinPath(mountPoint, name);
    if (InstallFileTypeWithPath(item) == kNotInstallable) continue;
    const std::string copy = JoinPath(copyFolder, name);
    if (CopyItem(item, copy)) {
      Services()->EjectImage(mountPoint);
      return copy;
    }
    return item;  // the image stays mounted
  }
  return std::nullopt;
}

}  // namespace

void SetInstallServices(InstallServices* chosen) { services = chosen; }
InstallServices* Services() { return services; }

SecurityManager& SecurityManager::Shared() {
  static SecurityManager manager;
  return manager;
}

int SecurityManager::Run(const PrivilegedStep& step) {
  const std::lock_guard lock(lock_);
  InstallServices* chosen = Services();
  return chosen ? chosen->RunPrivileged(step) : kAuthorizationMissing;
}

void SecurityManager::ReleaseAuthorization() {
  const std::lock_guard lock(lock_);
  if (InstallServices* chosen = Services()) chosen->ReleaseAuthorization();
}

std::string ResolveInstalledPath(const std::string& path) {
  InstallServices* chosen = Services();
  return chosen ? chosen->WherePathLies(path) : MachinePath(path);
}

int InstallFileTypeWithPath(const std::string& path) {
  const std::string extension = Extension(path);
  if (extension == "pkg" || extension == "mpkg") return kPackage;
  if (extension == "tar" || extension == "tgz") return kTar;
  if (extension == "zip") return kZip;
  if (extension == "dmg") return kDiskImage;
  if (extension == "app") {
    const auto info = BundleInfo(path);
    const std::string engine = Services() ? Services()->InstallerEngineIdentifier() : "";
    if (info && ((TextOf(*info, "CFBundleIdentifier") == engine && !engine.empty()) ||
                 TextOf(*info, "CFBundleSignature") == "VISX")) {
      return kInstallerEngineApp;
    }
    // FetchKit's build copies only the maker's own applications.
    if (Profile().fetchKitInstall &&
        !(info && TextOf(*info, "CFBundleIdentifier").value_or("").starts_with("com.olvex"))) {
      return kNotInstallable;
    }
    return kApplication;
  }
  return kNotInstallable;
}

std::optional<std::string> MountDiskImage(const std::string& image, int* failure) {
  InstallServices* chosen = Services();
  if (!chosen) return std::nullopt;
  int ignored = kUnpacked;
  const auto mountPoint = chosen->MountImageWithFailure(image, failure != nullptr ? *failure : ignored);
  if (!mountPoint || !PathExists(*mountPoint)) return std::nullopt;
  return SearchInstaller(*mountPoint, ParentFolder(image));
}

std::optional<std::vector<std::string>> MountDiskImageForFirmwareUpdater(const std::string& image,
                                                                         std::optional<Verification>& refused,
                                                                         int* failure) {
  refused.reset();
  InstallServices* chosen = Services();
  if (!chosen) return std::nullopt;
  int ignored = kUnpacked;
  const auto mountPoint = chosen->MountImageWithFailure(image, failure != nullptr ? *failure : ignored);
  if (!mountPoint || !PathExists(*mountPoint)) return std::nullopt;
  // The updater and its firmware file are signed together at the image's root: the whole unpacked image is checked
  // before anything of it is copied, and an image that fails copies nothing.
  Verification verified = chosen->Verify(*mountPoint);
  if (!verified.passed) {
    if (verified.reason.empty()) verified.reason = "the signature could not be checked";
    refused = verified;
    chosen->EjectImage(*mountPoint);
    return std::nullopt;
  }
  // The image is copied whole, its signature with it, into one folder beside the download: the administrator
  // helper checks that folder again itself before it takes any file of it.
  const std::string copyFolder = JoinPath(ParentFolder(image), "." + LastComponent(image) + ".contents");
  // Whatever lay there before is not what was checked: it is replaced.
  if ((PathExists(copyFolder) && !RemoveTree(copyFolder)) || !CopyItem(*mountPoint, copyFolder)) {
    chosen->EjectImage(*mountPoint);
    RemoveTree(copyFolder);
    return std::nullopt;
  }
  chosen->EjectImage(*mountPoint);
  std::vector<std::string> copies;
  for (const std::string& name : DirectoryContentsAtPath(copyFolder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(".") || name.starts_with("Desktop")) continue;
    copies.push_back(JoinPath(copyFolder, name));
  }
  if (copies.empty()) RemoveTree(copyFolder);
  return copies.empty() ? std::nullopt : std::optional(copies);
}

std::optional<std::string> UnZipFileWithPath(const std::string& archive, int* failure) {
  const std::string folder = ParentFolder(archive);
  const auto before = DirectoryContentsAtPath(folder);
  if (!before || !Services()) return std::nullopt;
  const int error = Services()->ExtractArchive(archive, folder);
  if (failure) *failure = error;
  for (const std::string& name : DirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
    if (std::find(before->begin(), before->end(), name) != before->end()) continue;
    const std::string item = JoinPath(folder, name);
    // An unpacking that failed partway (a damaged archive, a full disk) left only the members before the failure:
    // none of it is installed, and none of it stays beside the download.
    if (error != kUnpacked) {
      RemoveTree(item);
      continue;
    }
    if (name.starts_with(".")) continue;
    if (InstallFileTypeWithPath(item) != kNotInstallable) return item;
  }
  return std::nullopt;
}

std::optional<std::string> UnZipFileWithPath(const std::string& archive, const std::optional<std::string>& extension,
                                             int* failure) {
  const std::string folder = ParentFolder(archive);
  if (!Services()) return std::nullopt;
  const int error = Services()->ExtractArchive(archive, folder);
  if (failure) *failure = error;
  // What a failed unpacking left is only a part of the archive.
  if (error != kUnpacked) return std::nullopt;
  for (const std::string& name : DirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(".")) continue;
    const std::string item = JoinPath(folder, name);
    if (extension ? Extension(name) == *extension : IsFolder(item)) return item;
  }
  return std::nullopt;
}

int ExpansionTarFile(const std::string& archive) {
  return SecurityManager::Shared().Run({.kind = PrivilegedStep::kExpandTar,
                                        .path = archive,
                                        .target = "/",
                                        .argument = Extension(archive) == "tgz" ? "xzpf" : "xpf"});
}

}  // namespace update
