#include "platform/events/api/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/trusted_copy.h"
#include "platform/core/api/versions.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/application_order.h"
#include "platform/events/registry.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr OSType kApplicationType = 'APPL';
constexpr OSType kNoSignature = 0x3F3F3F3F;  // Four question marks.

BundlePtr OpenApplication(const FileRef& folder) {
  BundlePtr bundle = OpenBundle(folder);
  return bundle && bundle->PackageType() == kApplicationType ? bundle : BundlePtr();
}

// The walk of the installation's folders for applications stops here, saying so: a folder of millions of items
// would hold every look-up for minutes.
constexpr std::uint32_t kMostSearchedItems = 1'000'000;

bool BeforeInOrder(const FoundApplication& a, const FoundApplication& b) {
  if (const int order = CompareVersions(a.version, b.version); order != 0) return order > 0;
  if (a.changed != b.changed) return a.changed > b.changed;
  return a.path < b.path;
}

std::vector<std::string> FindApplicationsThat(const std::function<bool(const Bundle&)>& match) {
  std::vector<FoundApplication> found;
  std::uint32_t searched = 0;
  for (const Folder root : {Folder::kApplications, Folder::kLibrary}) {
    std::error_code error, unknownTime;
    for (fs::recursive_directory_iterator entry(FolderPath(root), fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::end(entry) && searched <= kMostSearchedItems; entry.increment(error)) {
      if (++searched > kMostSearchedItems) {
        std::fprintf(stderr, "olvex: the installation holds more than %u items; applications past them are not found\n",
                     kMostSearchedItems);
        break;
      }
      const BundlePtr bundle = entry->path().extension() == ".app" ? OpenApplication(entry->path()) : BundlePtr();
      if (!bundle || !match(*bundle)) continue;
      // A copy that another user may have laid, or may change, is not offered: the caller would start their program.
      if (!IsTrustedCopy(entry->path().string(), FolderPath(root))) continue;
      found.push_back({.version = bundle->InfoString("CFBundleShortVersionString"),
                       .changed = fs::last_write_time(bundle->ExecutablePath(), unknownTime),
                       .path = bundle->Path()});
    }
  }
  OrderApplications(found);
  std::vector<std::string> paths;
  for (FoundApplication& application : found) paths.push_back(std::move(application.path));
  return paths;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The launch options travel in the started program's environment, and go no further than that program.
constexpr char kLaunchOptionsVariable[] = "OLVEX_LAUNCH_OPTIONS";
constexpr std::string_view kHide = "hide";
constexpr std::string_view kDontSwitch = "dont-switch";

std::vector<std::string> ChildEnvironment(bool hasSocket, LaunchOptions options = {}) {
  const std::string setting = std::string(registry::kInheritedSocketVariable) + "=";
  const std::string launchSetting = std::string(kLaunchOptionsVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with(setting) && !variable.starts_with(launchSetting)) environment.emplace_back(*entry);
  }
  if (hasSocket) environment.push_back(setting + std::to_string(getpid()));
  if (options.hide || options.dontSwitch) {
    std::string value = launchSetting;
    if (options.hide) value.append(kHide).append(",");
    if (options.dontSwitch) value.append(kDontSwitch).append(",");
    value.pop_back();
    environment.push_back(std::move(value));
  }
  return environment;
}

// A program is known for one of ours by its program file and its environment, and the kernel puts both in place a
// moment after the spawn has returned: for an instant the new process still shows this one's program, then its own
// with no environment yet. Waits, a second at most, until it shows another program than this one's, or `program`
// itself, and an environment, so that whoever launched it finds it running at once. (A script shows its interpreter.)
// A program that has already ended is not waited for.
void AwaitProgram(pid_t child, const std::string& program) {
  std::error_code unresolved;
  const fs::path expected = fs::canonical(program, unresolved);
  const fs::path launcher = fs::read_symlink("/proc/self/exe", unresolved);
  const std::string folder = "/proc/" + std::to_string(child);
  for (int step = 0; step < 1000; ++step) {
    std::error_code gone;
    const fs::path shown = fs::read_symlink(folder + "/exe", gone);
    if (gone) return;
    if (shown != launcher || shown == expected) {
      const Descriptor environment(open((folder + "/environ").c_str(), O_RDONLY | O_CLOEXEC));
      char first = 0;
      if (!environment || read(environment.Get(), &first, 1) != 0) return;
    }
    siginfo_t ended{};
    if (waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child) return;
    usleep(1000);
  }
}

// Starts a program that is independent of this one: in its own session, with none of the host's files or signal
// settings but standard output and error.
OSErr Spawn(std::vector<std::string> arguments, const Descriptor& socket = Descriptor(), LaunchOptions options = {},
            pid_t* started = nullptr) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (socket) posix_spawn_file_actions_adddup2(&files, socket.Get(), registry::kInheritedSocket);
  posix_spawn_file_actions_addclosefrom_np(&files, registry::kInheritedSocket + (socket ? 1 : 0));
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);

  std::vector<std::string> environment = ChildEnvironment(static_cast<bool>(socket), options);
  pid_t child = 0;
  const int error = posix_spawnp(&child, arguments.front().c_str(), &files, &attributes, PointersTo(arguments).data(),
                                 PointersTo(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return error == ENOENT ? kFileNotFound : kLaunchFailed;
  if (started) {
    *started = child;
    if (!environment.empty()) AwaitProgram(child, arguments.front());
  }

  std::thread([child] {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return kNoErr;
}

// A letter, then letters, digits, '+', '-' or '.', then a colon. What begins so cannot be taken for an option.
bool HasScheme(std::string_view url) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto end = std::ranges::find_if_not(
      url, [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
  return end != url.end() && *end == ':' && isLetter(url.front());
}

}  // namespace

void OrderApplications(std::vector<FoundApplication>& found) { std::ranges::sort(found, BeforeInOrder); }

std::vector<std::string> FindApplications(OSType signature) {
  return FindApplicationsThat([&](const Bundle& bundle) { return bundle.Creator() == signature; });
}

std::optional<std::string> FindApplicationByIdentifier(std::string_view identifier) {
  const auto paths = FindApplicationsThat([&](const Bundle& bundle) { return bundle.Identifier() == identifier; });
  return paths.empty() ? std::nullopt : std::optional(paths.front());
}

OSErr LaunchApplication(const FileRef& bundle, const AppleEvent* launchEvent, LaunchOptions options) {
  const BundlePtr application = OpenApplication(bundle);
  if (!application) return kFileNotFound;
  const OSType signature = application->Creator();
  if (const auto running = signature != kNoSignature ? FindRunningProgram(signature) : std::nullopt) {
    return launchEvent ? SendAppleEvent(running->serial, *launchEvent) : kNoErr;
  }

  // The socket is made here and handed down, so nothing has to wait for the program to get going.
  const auto listing = registry::Add(signature);
  if (!listing) return listing.error;
  if (launchEvent) {
    if (const OSErr error = SendAppleEvent(listing->program.serial, *launchEvent); error != kNoErr) return error;
  }
  pid_t child = 0;
  const OSErr started = Spawn({application->ExecutablePath()}, listing->socket, options, &child);
  // Events may then be sent to the new process by its id before it has even begun to listen.
  if (started == kNoErr) registry::NoteProcess(child, listing->program);
  return started;
}

LaunchOptions ThisLaunchOptions() {
  static const LaunchOptions options = [] {
    LaunchOptions read;
    const char* value = std::getenv(kLaunchOptionsVariable);
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view word = rest.substr(0, comma);
      read.hide |= word == kHide;
      read.dontSwitch |= word == kDontSwitch;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return read;
  }();
  return options;
}

std::vector<RunningApplication> RunningApplications() {
  constexpr std::string_view kCodeFolder = "/Contents/Linux";
  std::vector<RunningApplication> running;
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error); !error && entry != fs::end(entry); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    struct stat owner {};
    if (stat(entry->path().c_str(), &owner) != 0 || owner.st_uid != geteuid()) continue;
    std::error_code unreadable;
    const fs::path program = fs::read_symlink(entry->path() / "exe", unreadable);
    if (unreadable) continue;
    const std::string folder = program.parent_path().string();
    if (!folder.ends_with(kCodeFolder)) continue;
    const BundlePtr bundle = OpenApplication(FileRef(folder.substr(0, folder.size() - kCodeFolder.size())));
    if (!bundle) continue;
    running.push_back({.processId = std::stoi(name), .path = bundle->Path(), .identifier = bundle->Identifier()});
  }
  return running;
}

OSErr OpenUrl(std::string_view url) {
  if (!HasScheme(url) || url.find('\0') != std::string_view::npos) return kBadParameter;
  return Spawn({"xdg-open", std::string(url)});
}

namespace {

PropertyList ApplicationInfo(const std::string& path, const std::string& identifier, int id) {
  return PropertyList(PropertyList::Dictionary{{"NSApplicationPath", PropertyList(path)},
                                               {"NSApplicationBundleIdentifier", PropertyList(identifier)},
                                               {"NSApplicationProcessIdentifier", PropertyList(std::int64_t{id})}});
}

bool ListsExtension(const Bundle& bundle, std::string_view extension) {
  const auto* types = bundle.Info().Find<PropertyList::Array>("CFBundleDocumentTypes");
  if (types == nullptr) return false;
  for (const PropertyList& type : *types) {
    const auto* extensions = type.Find<PropertyList::Array>("CFBundleTypeExtensions");
    if (extensions == nullptr) continue;
    for (const PropertyList& listed : *extensions) {
      if (const auto* text = listed.As<std::string>(); text != nullptr && *text == extension) return true;
    }
  }
  return false;
}

}  // namespace

Result<int> OpenApplicationWatched(const std::string& application, const std::vector<std::string>& arguments) {
  std::string program = application;
  std::string identifier;
  if (fs::is_directory(application)) {
    const BundlePtr bundle = OpenApplication(FileRef(application));
    if (!bundle) return {.error = kFileNotFound};
    program = bundle->ExecutablePath();
    identifier = bundle->Identifier();
  }
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto child = ChildProcess::Start(command);
  if (!child) return {.error = child.error};
  const int id = child->Id();
  NotificationCenter::Default().PostOnMainLoop(std::string(kApplicationDidLaunchNotification), nullptr,
                                               ApplicationInfo(application, identifier, id), false);
  // The child is ours, so its end is always seen, whatever it does.
  std::thread([child = std::move(*child), application, identifier, id]() mutable {
    child.Wait();
    NotificationCenter::Default().PostOnMainLoop(std::string(kApplicationDidTerminateNotification), nullptr,
                                                 ApplicationInfo(application, identifier, id), false);
  }).detach();
  return {id};
}

std::string ApplicationForDocument(const std::string& document) {
  const std::string extension = fs::path(document).extension().string();
  if (extension.size() < 2) return {};
  const auto found =
      FindApplicationsThat([&](const Bundle& bundle) { return ListsExtension(bundle, extension.substr(1)); });
  return found.empty() ? std::string() : found.front();
}

Result<int> OpenDocumentWatched(const std::string& document) {
  const std::string application = ApplicationForDocument(document);
  if (application.empty()) return {.error = kApplicationNotFound};
  return OpenApplicationWatched(application, {document});
}

}  // namespace platform
