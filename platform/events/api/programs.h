// The programs that this user runs: listing, finding and launching them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/fsspec.h"

namespace platform {

struct AppleEvent;

constexpr OSErr kProcessNotFound = -600;
constexpr OSErr kLaunchFailed = -10810;

// Names one run of one program.
enum class ProcessSerialNumber : std::uint64_t {};

struct RunningProgram {
  ProcessSerialNumber serial{};
  OSType signature = 0;
};

// The applications that were started by LaunchApplication or have called ListenForEvents, and still run.
std::vector<RunningProgram> RunningPrograms();
std::optional<RunningProgram> FindRunningProgram(OSType signature);

// The paths of application bundles below the installation's Applications and Library folders. The highest version
// ("CFBundleShortVersionString") comes first, so that an older copy is never the one found; among equal versions
// the most recently changed. A copy that another user may have laid or may change (one of theirs, or one in a folder
// that others may write) is left out: it is not the caller's to start.
std::vector<std::string> FindApplications(OSType signature);
std::optional<std::string> FindApplicationByIdentifier(std::string_view identifier);

// How a program asks to be started: hidden (its windows stay unshown until it is activated), and without coming to
// the front. The started program reads them with ThisLaunchOptions.
struct LaunchOptions {
  bool hide = false;
  bool dontSwitch = false;
  bool operator==(const LaunchOptions&) const = default;
};

// Starts the application bundle at `bundle`, unless one with its signature runs already. When this returns, the
// program is listed and can be sent events, and `launchEvent` is waiting for it. -43 when it is no application.
OSErr LaunchApplication(const FileRef& bundle, const AppleEvent* launchEvent = nullptr, LaunchOptions options = {});

// The options that this program was started with by LaunchApplication; none for any other start.
LaunchOptions ThisLaunchOptions();

// An application of this user that runs now, however it was started.
struct RunningApplication {
  int processId = 0;
  std::string path;        // the application bundle
  std::string identifier;  // its CFBundleIdentifier, empty when it has none
};
std::vector<RunningApplication> RunningApplications();

// Notifications that OpenWatched posts on the main run loop, the sender null. Their user info holds
// "NSApplicationPath" (the bundle, or the program file), "NSApplicationBundleIdentifier" (empty for no bundle) and
// "NSApplicationProcessIdentifier".
inline constexpr std::string_view kApplicationDidLaunchNotification = "OlvexApplicationDidLaunch";
inline constexpr std::string_view kApplicationDidTerminateNotification = "OlvexApplicationDidTerminate";

// Starts an application bundle, or a program file, as a child of this program with the arguments, posts the launch
// notification and, when the child ends, however it ends, the termination notification. Gives the child's id.
// kFileNotFound when there is nothing to start.
Result<int> OpenApplicationWatched(const std::string& application, const std::vector<std::string>& arguments = {});

// The application bundle below Applications and Library whose Info.plist lists the document's extension (exactly,
// without the dot) under CFBundleDocumentTypes / CFBundleTypeExtensions; empty when there is none.
std::string ApplicationForDocument(const std::string& document);

// Opens the document with that application, as OpenApplicationWatched does, the document's path its one argument.
// kApplicationNotFound when no application takes it.
constexpr OSErr kApplicationNotFound = -10814;
Result<int> OpenDocumentWatched(const std::string& document);

// Hands a URL to the desktop's opener. No shell sees it. -50 for a text without a scheme.
OSErr OpenUrl(std::string_view url);

}  // namespace platform
