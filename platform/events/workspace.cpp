#include "platform/events/api/workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/core/api/bundle.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/registry.h"

namespace platform {
namespace {

constexpr std::string_view kCodeFolder = "/Contents/Linux";
constexpr OSType kApplicationType = 'APPL';
// A process's stat line or environment, or the record of the front process: the kernel caps an environment well below.
constexpr std::uint64_t kSmallFileMostBytes = 8 << 20;

std::optional<pid_t> ProcessIdOf(std::string_view name) {
  pid_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  return error == std::errc() && end == name.data() + name.size() && id > 0 ? std::optional(id) : std::nullopt;
}

// A small file of /proc; empty when it cannot be read, as when its process ends while it is read.
std::string ReadSmallFile(const std::string& path) {
  const Result<Bytes> contents = ReadFile(FileRef(path), kSmallFileMostBytes);
  return std::string(contents->begin(), contents->end());
}

// The 22nd field of the process's stat line, counted after the name in parentheses, which may hold anything.
std::uint64_t StartTimeOf(pid_t id) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(id) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  std::uint64_t start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

// One variable of a process's environment as it was started; nullopt when it has none.
std::optional<std::string_view> VariableOf(std::string_view environment, std::string_view name) {
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    const std::string_view entry = environment.substr(at, end - at);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return std::nullopt;
}

// A program started hidden carries that in its launch options, which live in its environment.
bool StartedHidden(std::string_view environment) {
  std::string_view rest = VariableOf(environment, "OLVEX_LAUNCH_OPTIONS").value_or("");
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == "hide") return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// A process that keeps what it writes below another home than ours has its own runtime folder, so its own events,
// front process and programs: it belongs to another session of the suite, such as another test's. Without a home
// of their own, all of the user's processes are one session.
bool SameHome(std::string_view environment) {
  const char* ours = std::getenv("OLVEX_HOME");
  const std::optional<std::string_view> theirs = VariableOf(environment, "OLVEX_HOME");
  const bool oursSet = ours != nullptr && *ours != '\0';
  const bool theirsSet = theirs && !theirs->empty();
  return oursSet == theirsSet && (!oursSet || *theirs == ours);
}

// The executable of a process, read relative to /proc; empty when it cannot be read, as for other users' processes.
std::string ExecutableOf(int proc, pid_t id) {
  char link[32];
  std::snprintf(link, sizeof link, "%d/exe", static_cast<int>(id));
  char target[PATH_MAX];
  const ssize_t size = readlinkat(proc, link, target, sizeof target);
  return size > 0 && size < static_cast<ssize_t>(sizeof target) ? std::string(target, static_cast<std::size_t>(size))
                                                                : std::string();
}

// Only a process whose program lies in a bundle's code folder is looked at further, so each of the many others
// costs one read of a link.
std::optional<WorkspaceApplication> ApplicationOf(int proc, pid_t id) {
  const std::string program = ExecutableOf(proc, id);
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos || !std::string_view(program).substr(0, slash).ends_with(kCodeFolder)) {
    return std::nullopt;
  }
  char folder[16];
  std::snprintf(folder, sizeof folder, "%d", static_cast<int>(id));
  struct stat owner {};
  if (fstatat(proc, folder, &owner, 0) != 0 || owner.st_uid != geteuid()) return std::nullopt;
  const std::string environment = ReadSmallFile("/proc/" + std::to_string(id) + "/environ");
  if (!SameHome(environment)) return std::nullopt;
  const BundlePtr bundle = OpenBundle(FileRef(program.substr(0, slash - kCodeFolder.size())));
  if (!bundle || bundle->PackageType() != kApplicationType) return std::nullopt;
  const std::uint64_t start = StartTimeOf(id);
  return WorkspaceApplication{.processId = id,
                              .path = bundle->Path(),
                              .identifier = bundle->Identifier(),
                              .serial = (start << 32) | static_cast<std::uint32_t>(id),
                              .visible = !StartedHidden(environment)};
}

// Calls `visit` with the descriptor of /proc and each process's id.
template <class Visit>
void ForEachProcess(Visit visit) {
  DIR* folder = opendir("/proc");
  if (folder == nullptr) return;
  const int proc = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (const auto id = ProcessIdOf(entry->d_name)) visit(proc, *id);
  }
  closedir(folder);
}

Descriptor OpenProcessDescriptor(pid_t id) {
#ifdef SYS_pidfd_open
  return Descriptor(static_cast<int>(syscall(SYS_pidfd_open, id, 0)));
#else
  errno = ENOSYS;
  return Descriptor();
#endif
}

std::string FrontRecordPath() { return FolderPath(Folder::kRuntime) + "/front-process"; }

}  // namespace

std::vector<WorkspaceApplication> LaunchedApplications() {
  std::vector<WorkspaceApplication> running;
  ForEachProcess([&](int proc, pid_t id) {
    if (auto application = ApplicationOf(proc, id)) running.push_back(std::move(*application));
  });
  std::ranges::sort(running, {}, [](const WorkspaceApplication& a) { return std::pair(a.serial >> 32, a.processId); });
  return running;
}

std::optional<WorkspaceApplication> LaunchedApplication(pid_t processId) {
  const Descriptor proc(open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return proc ? ApplicationOf(proc.Get(), processId) : std::nullopt;
}

PropertyList ApplicationDescription(const WorkspaceApplication& application) {
  return PropertyList(PropertyList::Dictionary{
      {"NSApplicationPath", PropertyList(application.path)},
      {"NSApplicationBundleIdentifier", PropertyList(application.identifier)},
      {"NSApplicationProcessIdentifier", PropertyList(std::int64_t{application.processId})},
      {"NSApplicationProcessSerialNumberHigh", PropertyList(std::int64_t(application.serial >> 32))},
      {"NSApplicationProcessSerialNumberLow", PropertyList(std::int64_t(application.serial & 0xFFFFFFFF))}});
}

std::vector<pid_t> AllProcessIds() {
  std::vector<pid_t> ids;
  ForEachProcess([&](int, pid_t id) { ids.push_back(id); });
  return ids;
}

std::vector<std::string> AllProcessExecutables() {
  std::vector<std::string> paths;
  ForEachProcess([&](int proc, pid_t id) {
    if (std::string program = ExecutableOf(proc, id); !program.empty()) paths.push_back(std::move(program));
  });
  return paths;
}

struct ProcessEndWatch::State {
  std::function<void()> onEnd;
  Descriptor process;
  std::optional<FileWatch> watch;
  std::optional<Timer> poll;  // without process descriptors, or for the one that had gone already
};

ProcessEndWatch::ProcessEndWatch(pid_t processId, std::function<void()> onEnd) : state_(std::make_unique<State>()) {
  state_->onEnd = std::move(onEnd);
  state_->process = OpenProcessDescriptor(processId);
  const auto fire = [state = state_.get()] {
    const std::function<void()> onEnd = std::move(state->onEnd);
    state->watch.reset();
    state->poll.reset();
    if (onEnd) onEnd();  // may destroy the watch: nothing of it is touched afterwards
  };
  if (state_->process) {
    state_->watch.emplace(state_->process.Get(), fire);
  } else if (errno == ESRCH || processId <= 0) {
    state_->poll.emplace(Duration::zero(), Duration::zero(), fire);
  } else {
    state_->poll.emplace(std::chrono::milliseconds(100), std::chrono::milliseconds(100), [processId, fire] {
      if (kill(processId, 0) != 0 && errno == ESRCH) fire();
    });
  }
}

ProcessEndWatch::~ProcessEndWatch() = default;

struct WorkspaceNotices::State {
  struct Known {
    WorkspaceApplication application;
    std::unique_ptr<ProcessEndWatch> end;
  };
  std::map<std::uint64_t, Known> known;  // by serial
  std::map<pid_t, std::unique_ptr<ProcessEndWatch>> watched;
  std::optional<Timer> timer;
  // What is posted to the loop for later looks through this whether the notices still live.
  std::shared_ptr<char> living = std::make_shared<char>();

  void Look(bool announce) {
    for (WorkspaceApplication& application : LaunchedApplications()) {
      if (known.contains(application.serial)) continue;
      const std::uint64_t serial = application.serial;
      const PropertyList description = ApplicationDescription(application);
      auto end = std::make_unique<ProcessEndWatch>(application.processId, [this, serial] { Ended(serial); });
      known.emplace(serial, Known{std::move(application), std::move(end)});
      if (announce) {
        NotificationCenter::Default().Post(kWorkspaceDidLaunchApplicationNotification, nullptr, description);
      }
    }
  }

  void Ended(std::uint64_t serial) {
    const auto found = known.find(serial);
    if (found == known.end()) return;
    const PropertyList description = ApplicationDescription(found->second.application);
    known.erase(found);
    NotificationCenter::Default().Post(kWorkspaceDidTerminateApplicationNotification, nullptr, description);
  }
};

WorkspaceNotices::WorkspaceNotices(Duration interval) : state_(std::make_unique<State>()) {
  state_->Look(false);
  state_->timer.emplace(interval, interval, [state = state_.get()] { state->Look(true); });
}

WorkspaceNotices::~WorkspaceNotices() = default;

void WorkspaceNotices::Watch(pid_t processId) {
  if (state_->watched.contains(processId)) return;
  // The application itself when it is one, so that its notice describes it; an id alone otherwise.
  const auto application = LaunchedApplication(processId);
  const PropertyList description =
      application ? ApplicationDescription(*application)
                  : PropertyList(PropertyList::Dictionary{
                        {"NSApplicationProcessIdentifier", PropertyList(std::int64_t{processId})}});
  State* const state = state_.get();
  state_->watched.emplace(
      processId, std::make_unique<ProcessEndWatch>(processId, [state, processId, description] {
        // An application already known is told of by its own watch.
        const bool told = std::ranges::any_of(
            state->known, [&](const auto& entry) { return entry.second.application.processId == processId; });
        // Out of the watch's own callback; not at all once the notices have gone.
        RunLoop::Current()->Post([state, living = std::weak_ptr<char>(state->living), processId] {
          if (!living.expired()) state->watched.erase(processId);
        });
        if (!told) {
          NotificationCenter::Default().Post(kWorkspaceDidTerminateApplicationNotification, nullptr, description);
        }
      }));
}

OSErr SendAppleEventToProcess(pid_t processId, const AppleEvent& event, AppleEvent* reply, Duration timeout) {
  const auto program = registry::ProgramOfProcess(processId);
  if (!program) return kProcessNotFound;
  return SendAppleEvent(program->serial, event, reply, timeout);
}

OSErr ActivateProcess(pid_t processId) {
  if (processId == getpid()) {
    NoteFrontProcess();
    return kNoErr;
  }
  return SendAppleEventToProcess(
      processId, AppleEvent{.eventClass = kMiscellaneousEventClass, .eventId = kActivateApplicationEvent});
}

void NoteFrontProcess() { SaveFile(FileRef(FrontRecordPath()), AsBytes(std::to_string(getpid()))); }

pid_t FrontProcess() {
  const std::string text = ReadSmallFile(FrontRecordPath());
  const auto id = ProcessIdOf(text);
  return id && kill(*id, 0) == 0 ? *id : 0;
}

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

GPtr<GAppInfo> DefaultAppInfoFor(const std::string& document) {
  GPtr<GFile> file(g_file_new_for_path(document.c_str()));
  GPtr<GFileInfo> info(
      g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) return nullptr;
  return GPtr<GAppInfo>(g_app_info_get_default_for_type(type, FALSE));
}

OSErr Open(GAppInfo* application, const std::string& document) {
  if (!application) return kApplicationNotFound;
  GPtr<GFile> file(g_file_new_for_path(document.c_str()));
  GList files{.data = file.get(), .next = nullptr, .prev = nullptr};
  GError* error = nullptr;
  const bool launched = g_app_info_launch(application, &files, nullptr, &error);
  if (error) g_error_free(error);
  return launched ? kNoErr : kLaunchFailed;
}

}  // namespace

std::optional<DefaultApplication> DefaultApplicationFor(const std::string& document) {
  const GPtr<GAppInfo> application = DefaultAppInfoFor(document);
  if (!application) return std::nullopt;
  const auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
  return DefaultApplication{.id = text(g_app_info_get_id(application.get())),
                            .name = text(g_app_info_get_name(application.get())),
                            .executable = text(g_app_info_get_executable(application.get()))};
}

OSErr OpenWithDefaultApplication(const std::string& document) {
  return Open(DefaultAppInfoFor(document).get(), document);
}

OSErr OpenWithDefaultApplication(const std::string& document, const std::string& contentType) {
  return Open(GPtr<GAppInfo>(g_app_info_get_default_for_type(contentType.c_str(), FALSE)).get(), document);
}

}  // namespace platform
