// Administrator rights for installing: one helper program, started through pkexec at the first privileged step and
// kept, with the rights the person granted, until ReleaseAuthorization. It does only the fixed steps below, in its
// own code (no shell, no outside tools), on absolute paths without "." or "..", through no link.
//
// Paths that a step writes lie below the target root ("/", or $OLVEX_HOME/root while OLVEX_HOME is set); a path
// beginning with "/Applications" or "/Library" means that folder of the installation. Paths that a step only reads
// (a package, an archive, a script, what a move or copy takes) are taken as they stand. Without root rights (a test)
// owner changes are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::admin {

// Results of a step.
inline constexpr int kOk = 0;
inline constexpr int kDenied = -60005;           // not authorised
inline constexpr int kCanceled = -60006;         // the person dismissed the request
inline constexpr int kNoAuthorization = -60008;  // the helper could not be started, or ended
inline constexpr int kStepFailed = 1;            // the step was done and failed
inline constexpr int kBadPath = 2;               // a path is not absolute and plain, passes through a link, or lies
                                                 // outside what the step may write
inline constexpr int kBadRequest = 3;            // an unknown step, or an argument it cannot use

inline bool IsRefusal(int result) { return result == kDenied || result == kCanceled; }

// A package's own resources, below this folder of it, are for the installer that shows the package (its panes, say):
// they are never installed.
inline constexpr std::string_view kPackageResources = ".resources";

struct Step {
  enum class Kind : std::uint8_t {
    kPackageInstall = 1,       // path: a .pkg, a tar of paths below the root, unpacked there (its signature and
                               // its resources left out)
    kMove = 2,                 // path into the folder `target`; an item already there of that name is replaced only
                               // once the new one is beside it, so a failed move keeps the old
    kRemove = 3,               // path, with what it holds; nothing there is no error
    kRemoveHiddenFiles = 4,    // below path, every item whose name begins with "."
    kStandardPermissions = 5,  // path 0755, then below it u+rw,go+r and go-w
    kPermissions = 6,          // argument: an octal or symbolic mode ("ug+wr,o+r,o-w"), on path and all below it
    kOwner = 7,                // argument: "user:group" ("root:admin" is root:root), on path and all below it
    kCreateFolder = 8,         // path and missing parents; the new ones 0775 and root:admin
    kCopySubfolders = 9,       // each item atop path whose name does not begin with "." into the folder `target`,
                               // merged with what is there, modes, times and links kept
    kRunScript = 10,           // path, run with no arguments in the root, OLVEX_TARGET_ROOT set to it
    kExpandTar = 11,           // path: a tar, or a gzip-compressed tar, unpacked into the root, modes kept
  };
  Kind kind = Kind::kRemove;
  std::string path;
  std::string target;
  std::string argument;
};

// Runs one step, one at a time across threads. The first step after a release asks for the rights: pkexec, or the
// program that OLVEX_ELEVATE names (tests), starts the helper; their exit status 126 is kCanceled, 127 kDenied,
// and anything else before the helper answers kNoAuthorization.
int Run(const Step& step);

// Ends the helper; the next step asks again.
void ReleaseAuthorization();

// Where the steps write: "/", or $OLVEX_HOME/root (made when missing).
std::string TargetRoot();

}  // namespace platform::admin
