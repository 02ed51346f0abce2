// The workspace: this user's running applications and processes, notices of their launch and end, events to a
// process by its id, the front process, and documents opened with the desktop's default application.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/apple_event.h"

namespace platform {

// A running process whose program is an application bundle's, as the workspace lists it.
struct WorkspaceApplication {
  pid_t processId = 0;
  std::string path;        // the bundle
  std::string identifier;  // its CFBundleIdentifier; empty when it has none
  // Names this run of the process: its start time in the kernel's ticks, then its id. The high word is the start
  // time's, the low word the id.
  std::uint64_t serial = 0;
  bool visible = true;  // false for a program that was started hidden
};

// This user's running applications, the earliest started first. Those of a process with another OLVEX_HOME than
// this one are another session's and are left out.
std::vector<WorkspaceApplication> LaunchedApplications();
std::optional<WorkspaceApplication> LaunchedApplication(pid_t processId);

// An application as a dictionary: "NSApplicationPath", "NSApplicationBundleIdentifier",
// "NSApplicationProcessIdentifier", "NSApplicationProcessSerialNumberHigh" and "NSApplicationProcessSerialNumberLow".
PropertyList ApplicationDescription(const WorkspaceApplication& application);

// Every process that can be seen, of any user, and the executables of those whose executable can be read.
std::vector<pid_t> AllProcessIds();
std::vector<std::string> AllProcessExecutables();

// Posted on the default notification centre, the sender null, with an application description as user info.
inline constexpr std::string_view kWorkspaceDidLaunchApplicationNotification =
    "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr std::string_view kWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";

// Calls back once on the creating thread's loop when the process ends, at once when it has already gone. The rules of
// FileWatch apply.
class ProcessEndWatch {
 public:
  ProcessEndWatch(pid_t processId, std::function<void()> onEnd);
  ~ProcessEndWatch();
  ProcessEndWatch(const ProcessEndWatch&) = delete;
  ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// While it lives, posts the launch and end notices of this user's applications from the creating thread's loop: the
// list is looked at every `interval`, and each listed application's end is seen the moment it comes. Watch adds any
// process, which gets an end notice too.
class WorkspaceNotices {
 public:
  explicit WorkspaceNotices(Duration interval = std::chrono::milliseconds(500));
  ~WorkspaceNotices();
  WorkspaceNotices(const WorkspaceNotices&) = delete;
  WorkspaceNotices& operator=(const WorkspaceNotices&) = delete;

  void Watch(pid_t processId);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Sends an event to the process, which must listen for events; kProcessNotFound otherwise.
OSErr SendAppleEventToProcess(pid_t processId, const AppleEvent& event, AppleEvent* reply = nullptr,
                              Duration timeout = kDefaultReplyTimeout);

// The front process is the one whose window was last brought forward. ActivateProcess asks the process to bring
// its window to the front, with the event below that the window system layer answers; NoteFrontProcess records
// this process as the front one.
constexpr OSType kMiscellaneousEventClass = 'misc';
constexpr OSType kActivateApplicationEvent = 'actv';
OSErr ActivateProcess(pid_t processId);
void NoteFrontProcess();
pid_t FrontProcess();  // 0 when none is known

// The desktop's default application for a document, by its content type, and opening the document with it.
struct DefaultApplication {
  std::string id;    // the desktop entry, such as "org.example.Viewer.desktop"
  std::string name;  // what the desktop calls it
  std::string executable;
};
std::optional<DefaultApplication> DefaultApplicationFor(const std::string& document);
// kApplicationNotFound when no application takes it, kLaunchFailed when it did not start.
OSErr OpenWithDefaultApplication(const std::string& document);
// The same with the default application of another content type, such as "text/plain" for the desktop's text editor.
OSErr OpenWithDefaultApplication(const std::string& document, const std::string& contentType);

}  // namespace platform
