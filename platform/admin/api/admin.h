// Administrator rights for installing: one helper program, started through pkexec at the first privileged step and
// kept, with the rights the person granted, until ReleaseAuthorization. It does only the fixed steps below, in its
// own code (no shell, no outside tools), on absolute paths without "." or "..", through no link.
//
// The helper trusts nothing that its caller can change. What a step installs, moves, copies or runs it first copies,
// with the caller's own rights to read, into a staging folder that only it can write, and checks that copy against
// the installation's keys; it acts only on such copies. Every other path that a step writes lies in the
// installation's Applications or Library folder ("/Applications" and "/Library" name them); only a package's own
// members are laid below the target root ("/", or $OLVEX_HOME/root while OLVEX_HOME is set). It never makes a
// set-id file or a file that others may write, and changes modes and owners only of what it laid down itself.
// Without root rights (a test) owner changes are skipped.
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
inline constexpr int kUnverified = 4;            // what the step takes carries no trusted signature, is not what was
                                                 // signed, or cannot be read with the caller's rights
inline constexpr int kTooLarge = 5;              // what the step unpacks would write past its bounds, or the
                                                 // installation is past those of the look for other copies of what
                                                 // it brings: nothing laid
inline constexpr int kNoRoom = 6;                // a disk has no room for what the step copies, unpacks or lays,
                                                 // or for the helper's own lock, folders and notes: nothing changed
inline constexpr int kOlder = 7;                 // what the step brings would put an older version of an application
                                                 // (or one whose version cannot be read) in place of, or beside, an
                                                 // installed one: nothing laid
inline constexpr int kBusy = 8;                  // another helper changed the installation for longer than a step
                                                 // waits for it: nothing done
inline constexpr int kNoStaging = 9;             // the helper can make no staging folder of its own to copy into
inline constexpr int kOtherModel = 10;           // a firmware updater's image whose descriptions name other machines
                                                 // than the updater whose folder it replaces, or that carries none it
                                                 // can read: nothing laid

inline bool IsRefusal(int result) { return result == kDenied || result == kCanceled; }

// A package's own resources, below this folder of it, are for the installer that shows the package (its panes, say):
// they are never installed.
inline constexpr std::string_view kPackageResources = ".resources";

struct Step {
  enum class Kind : std::uint8_t {
    kPackageInstall = 1,       // path: a signed .pkg or .mpkg, a tar of paths below the root, laid there (its
                               // signature and its resources left out); an application in it replaces the one at its
                               // place whole
    kMove = 2,                 // path: a signed folder, into the folder `target`; with an argument, only that item
                               // atop it. An application lands under the name that its Info.plist gives and replaces
                               // only an application of the same identifier; a whole folder that is none replaces
                               // nothing. The caller's item stays.
    kRemove = 3,               // path: removes nothing on its own (kBadPath; nothing there is no error). What goes,
                               // goes as the older copy that a signed item replaces (kMove, kReplaceFolder)
    kRemoveHiddenFiles = 4,    // below path, every item whose name begins with "." that this helper laid down
    kStandardPermissions = 5,  // path 0755, then below it u+rw,go+r and go-w: what this helper laid down
    kPermissions = 6,          // argument: an octal or symbolic mode ("ug+wr,o+r,o-w"), on path and all below it
                               // that this helper laid down; set-id bits and others' writing are never given
    kOwner = 7,                // argument: "root:admin" (root:root), on what this helper laid down at and below path
    kCreateFolder = 8,         // path and missing parents; the new ones 0775 and root:admin
    kCopySubfolders = 9,       // path: a signed folder; each item atop it whose name does not begin with "." into the
                               // folder `target`, merged with what is there, modes and links kept
    kRunScript = 10,           // path: a signed folder or package; argument: the script's relative path in it, run
                               // with no arguments in the root, OLVEX_TARGET_ROOT set to it
    kExpandTar = 11,           // path: a signed tar, or gzip-compressed tar, laid below the root, modes kept
    kReplaceFolder = 12,       // path: a signed folder; target: a folder that its items (those that the argument
                               // names, separated by "/"; without one, all but the hidden ones) replace whole: a
                               // firmware updater's folder. The old folder must be an older copy: each application
                               // in it is one of an identifier that the new items bring, it holds one, and such a
                               // step put it there; or it holds nothing. And the items' descriptions (".efu") must
                               // name the machines that the descriptions in it name (kOtherModel). No other step lays
                               // anything in a folder that holds one
  };
  Kind kind = Kind::kRemove;
  std::string path;
  std::string target;
  std::string argument;
};

// Each step is whole or not at all: what it lays is laid complete beside its place and put there by one rename, so
// that a failure, a full disk or a kill leaves what was there as it was. One helper at a time changes the
// installation.
//
// Runs one step, one at a time across threads. The first step after a release asks for the rights: pkexec, or the
// program that OLVEX_ELEVATE names (tests), starts the helper; their exit status 126 is kCanceled, 127 kDenied,
// and anything else before the helper answers kNoAuthorization.
int Run(const Step& step);

// Ends the helper; the next step asks again.
void ReleaseAuthorization();

// Where the steps write: "/", or $OLVEX_HOME/root (made, with its Applications and Library folders, when missing:
// the helper starts on no other root that does not already hold them).
std::string TargetRoot();

// Where an installed path lies, the one mapping of the helper and of those that look for what it installed. With
// the target root "/", "/Applications" and "/Library", and what lies below them, are the installation's folders, and
// anything else is itself. With a target root of its own (a test), everything lies below that root, the two folders
// as well, so that a test never writes the installation that other programs run from.
std::string InstalledPath(std::string_view path);
std::string InstalledPathBelow(const std::string& root, std::string_view path);

// Whether a path names a folder of the installation that items may be put into: absolute, plain, below its
// Applications or Library folder, and no application nor in one. The only places, besides a package's own members,
// where the helper writes; an application is replaced only whole.
bool IsInstallationPath(std::string_view path);

}  // namespace platform::admin
