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
// The helper's own unpacking would write past its bounds, or the disk has no room for it.
inline constexpr int kPrivilegedTooLarge = 5;
inline constexpr int kPrivilegedNoRoom = 6;
inline bool IsRefusal(int result) { return result == kAuthorizationDenied || result == kAuthorizationCanceled; }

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
inline constexpr int kUnpackFailed = 3;    // damaged, or a member would land outside its folder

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
