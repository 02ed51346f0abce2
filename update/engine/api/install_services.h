// What installing needs of the platform: the signature verifier, the administrator helper, archives and disk
// images, and opening a document or application and waiting for it. The program wires the platform's; tests
// wire their own.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace update {

// Results of a privileged step.
inline constexpr int kAuthorizationOk = 0;
inline constexpr int kAuthorizationDenied = -60005;
inline constexpr int kAuthorizationCanceled = -60006;
inline constexpr int kAuthorizationMissing = -60008;
// A path of the step would lead where the helper never writes: for a package or a tar, a member that it would lay
// through a link, into a folder that others may change, or outside what it may write. Nothing laid.
inline constexpr int kPrivilegedBadPath = 2;
// The helper's own unpacking would write past its bounds.
inline constexpr int kPrivilegedTooLarge = 5;
// A disk of the helper's (the installation's, or that of its staging folder) has no room for what the step copies,
// unpacks or lays: nothing changed.
inline constexpr int kPrivilegedNoRoom = 6;
// What the step brings would put an older version of an installed application in its place: the helper laid nothing.
inline constexpr int kPrivilegedOlder = 7;
// Another helper held the installation for longer than this one waits for it: nothing done.
inline constexpr int kPrivilegedBusy = 8;
// The helper could make no staging folder of its own to check what it installs in: nothing done.
inline constexpr int kPrivilegedNoStaging = 9;
// A firmware updater's image whose descriptions name other machines than the updater whose folder it replaces, or
// that carries none: the helper laid nothing.
inline constexpr int kPrivilegedOtherModel = 10;
inline bool IsRefusal(int result) { return result == kAuthorizationDenied || result == kAuthorizationCanceled; }

// How the installer ended with a package that it was given: its exit status.
inline constexpr int kInstallerInstalled = 0;
inline constexpr int kInstallerFailed = 1;
inline constexpr int kInstallerCancelled = 2;  // the person declined, or gave no password
inline constexpr int kInstallerOlder = 3;      // the package is older than the installed version: nothing was laid
inline constexpr int kInstallerBusy = 4;       // another installation held the helper too long: nothing was laid
inline constexpr int kInstallerNoStaging = 5;  // the helper had no folder to check the package in: nothing was laid
inline constexpr int kInstallerNoRoom = 6;     // a disk of the helper's had no room for the package: nothing was laid

struct PrivilegedStep {
  enum Kind {
    kPackageInstall,  // path
    kMove,            // path (a signed folder), target (folder), argument (one item atop the source, or none)
    kRemove,          // path
    kRemoveHiddenFiles,
    kStandardPermissions,
    kPermissions,     // path, argument (mode)
    kOwner,           // path, argument (owner)
    kCreateFolder,    // path
    kCopySubfolders,  // path (source), target
    kRunScript,       // path (a signed folder or package), argument (the script's place in it)
    kExpandTar,       // path, argument "xzpf" or "xpf"
    kReplaceFolder,   // path (a signed folder), target (the folder its items replace whole), argument (their names,
                      // separated by "/")
  };
  Kind kind;
  std::string path;
  std::string target;
  std::string argument;
};

struct Verification {
  bool passed = false;
  std::string reason;  // why it did not pass, for the warning
};

// What an unpacking gives.
inline constexpr int kUnpacked = 0;
inline constexpr int kUnpackTooLarge = 1;  // it would write more than one unpacking may, or holds too many members
inline constexpr int kUnpackNoRoom = 2;    // the disk has no room for it
inline constexpr int kUnpackFailed = 3;    // damaged, or it cannot be read
inline constexpr int kUnpackRefused = 4;   // it holds a member that would land outside its folder: refused whole

class InstallServices {
 public:
  virtual ~InstallServices() = default;
  // A check that cannot be made is a failure.
  virtual Verification Verify(const std::string& path) = 0;
  // The verifier's own warning; 1000 means do not install.
  virtual int ShowAuthenticAlert(const std::string& path, const std::string& reason) = 0;
  virtual int RunPrivileged(const PrivilegedStep& step) = 0;
  virtual void ReleaseAuthorization() = 0;
  // Unpacks below `folder` with the secure flags; one of the kUnpack results below.
  virtual int ExtractArchive(const std::string& archive, const std::string& folder) = 0;
  virtual bool ListArchive(const std::string& archive) = 0;
  // A disk image is mounted into a new private folder and ejected by removing it.
  virtual std::optional<std::string> MountImage(const std::string& image) = 0;
  // As MountImage, and when it gives nothing, `failure` tells why (one of the kUnpack results).
  virtual std::optional<std::string> MountImageWithFailure(const std::string& image, int& failure) {
    auto mountPoint = MountImage(image);
    failure = mountPoint ? kUnpacked : kUnpackFailed;
    return mountPoint;
  }
  virtual void EjectImage(const std::string& mountPoint) = 0;
  // Opens the item with its application (a package with the installer), waiting for its end when asked.
  // False when it could not be opened.
  virtual bool Open(const std::string& path, bool wait) = 0;
  // Opens the item as Open does and waits for its end: the exit status of its program, nothing when it could not be
  // opened.
  virtual std::optional<int> OpenAndWait(const std::string& path) {
    return Open(path, true) ? std::optional(kInstallerInstalled) : std::nullopt;
  }
  virtual bool OpenFolder(const std::string& path) { return Open(path, false); }
  // Where an installed path lies here: below the target root, or in the installation for "/Applications" and
  // "/Library".
  virtual std::string WherePathLies(const std::string& path) { return path; }
  // Whether a folder that the server names is one that an install may write: in the installation's Applications
  // or Library folder.
  virtual bool IsInstallationFolder(const std::string& path) { return !path.empty() && path.front() == '/'; }
  // The member of a signed package or tar whose bytes are exactly these, as it is named there; none when no
  // member is.
  virtual std::optional<std::string> MemberWithBytes(const std::string& /*archive*/, const std::string& /*bytes*/) {
    return std::nullopt;
  }
  // Settings of the build: the installer engine's identifier.
  virtual std::string InstallerEngineIdentifier() { return "com.olvex.InstallerEngine"; }
};

// Not owned.
void SetInstallServices(InstallServices* services);
InstallServices* Services();

// One administrator authorization for the whole run, one privileged step at a time.
class SecurityManager {
 public:
  static SecurityManager& Shared();
  int Run(const PrivilegedStep& step);
  void ReleaseAuthorization();

 private:
  std::mutex lock_;
};

// Where an installed path lies, through the services when there are any.
std::string ResolveInstalledPath(const std::string& path);

// What an installable path is, by its extension (case as written).
enum InstallFileType {
  kNotInstallable = 0,
  kPackage = 1,
  kTar = 2,
  kInstallerEngineApp = 3,
  kZip = 4,
  kDiskImage = 5,
  kApplication = 6
};
int InstallFileTypeWithPath(const std::string& path);

// The install file manager.
// `failure`, when given, receives how the unpacking of the image went (kUnpacked and the rest).
std::optional<std::string> MountDiskImage(const std::string& image, int* failure = nullptr);
// The updater's files, in a copy of the whole image (".NAME.contents" beside it, signature and all) made once the
// unpacked image as a whole has passed its check; `refused` tells why when it did not.
std::optional<std::vector<std::string>> MountDiskImageForFirmwareUpdater(const std::string& image,
                                                                         std::optional<Verification>& refused,
                                                                         int* failure = nullptr);
// `failure`, when given, receives how the unpacking went (kUnpacked and the rest).
std::optional<std::string> UnZipFileWithPath(const std::string& archive, int* failure = nullptr);
std::optional<std::string> UnZipFileWithPath(const std::string& archive, const std::optional<std::string>& extension,
                                             int* failure = nullptr);
int ExpansionTarFile(const std::string& archive);

}  // namespace update
