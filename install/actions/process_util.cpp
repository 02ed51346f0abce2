#include "install/actions/api/process_util.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <algorithm>
#include <cctype>

#include "install/actions/api/util.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/file_type.h"
#include "platform/core/api/fsspec.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/workspace.h"

namespace install::actions {
namespace {

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string OwnProgramPath() {
  if (platform::BundlePtr bundle = platform::MainBundle()) return bundle->Path();
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

bool CProcessUtil::CompareAppPath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (SameCaseless(a, b)) return true;
  // A bundle is the same application as its executable.
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(a));
  if (!bundle) return false;
  const std::string executable = bundle->ExecutablePath();
  return !executable.empty() && SameCaseless(executable, b);
}

bool CProcessUtil::IsCurrentExecPath(const std::string& path) { return CompareAppPath(OwnProgramPath(), path); }

}  // namespace install::actions

// ---- rights, tools and processes ----

namespace install::actions {
namespace {

namespace fs = std::filesystem;

constexpr char kSudo[] = "/usr/bin/sudo";
constexpr char kOpen[] = "/usr/bin/open";
constexpr char kAdminGroup[] = "sudo";

std::string LoginUserName() {
  if (const struct passwd* user = ::getpwuid(::getuid())) return user->pw_name;
  return {};
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Erases every `word` that directly follows `lead`, together with `lead`; letters are compared without case.
void EraseJoined(std::string& text, std::string_view first, std::string_view second) {
  const std::string joined = std::string(first) + std::string(second);
  for (;;) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find(joined);
    if (at == std::string::npos) return;
    text.erase(at, joined.size());
  }
}

// Reads both pipes until the child closes them, so that a talkative tool never blocks on a full pipe.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// The exit statuses of the authorisation agent for a request that the person dismissed, or that was refused.
constexpr int kAgentDismissed = 126, kAgentRefused = 127;
constexpr auto kAgentPoll = std::chrono::milliseconds(50);

// A process's command name, as the kernel keeps it: the program's file name, cut to 15 bytes.
std::string CommandNameOf(const std::string& fileName) { return fileName.substr(0, 15); }

std::string CommandName(pid_t process) {
  std::ifstream in("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The text up to the first NUL, as the status readers hand tool output on.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

CProcessUtil::Arguments CProcessUtil::GetArgumentsWithoutPSN(const Arguments& arguments) {
  Arguments copy = arguments;
  if (copy.size() == 2 && copy[1].find(std::to_string(::getpid())) != std::string::npos) copy.erase(copy.begin() + 1);
  return copy;
}

bool CProcessUtil::IsRootUser() { return ::geteuid() == 0; }

bool CProcessUtil::IsLoginUserAdmin() {
  const std::string name = LoginUserName();
  const struct group* admin = ::getgrnam(kAdminGroup);
  if (name.empty() || !admin) return false;
  for (char** member = admin->gr_mem; member && *member; ++member) {
    if (name == *member) return true;
  }
  return false;
}

std::optional<CProcessUtil::Arguments> CProcessUtil::GetLoginUserArgument(const std::string& tool,
                                                                          const Arguments& arguments) {
  const std::string name = LoginUserName();
  if (name.empty()) return std::nullopt;
  Arguments result = {"-u", name, tool};
  result.insert(result.end(), arguments.begin(), arguments.end());
  return result;
}

std::int32_t CProcessUtil::OpenWithTerminal(const std::string& tool, const Arguments& arguments, std::string* errorText,
                                            bool launchOnly, std::string* outputText, bool asLoginUser) {
  if (tool.empty()) return 0;
  std::string launch;
  if (asLoginUser) {
    if (Exists(kSudo)) launch = kSudo;
  } else if (Exists(tool)) {
    launch = tool;
  }
  if (launch.empty()) return 0;
  Arguments argv = {launch};
  if (asLoginUser) {
    if (std::optional<Arguments> login = GetLoginUserArgument(tool, arguments)) {
      argv.insert(argv.end(), login->begin(), login->end());
    }
  } else {
    argv.insert(argv.end(), arguments.begin(), arguments.end());
  }
  platform::ChildProcess::Options options;
  options.workingFolder = fs::path(OwnProgramPath()).parent_path().string();
  if (launchOnly) {
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::Start(argv, options);
    if (child.error != platform::kNoErr) return 0;
    const std::optional<platform::ExitStatus> status = child.value.Wait(platform::Duration::zero());
    return status ? status->code : 0;
  }
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return 0;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return 0;
  }
  options.output = outPipe[1];
  options.error = errPipe[1];
  platform::Result<platform::ChildProcess> child = platform::ChildProcess::Start(argv, options);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  std::string out, err;
  if (child.error == platform::kNoErr) Drain(outPipe[0], errPipe[0], out, err);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  if (child.error != platform::kNoErr) return 0;
  const std::optional<platform::ExitStatus> status = child.value.Wait();
  if (errorText) *errorText = UpToNul(err);
  if (outputText) *outputText = UpToNul(out);
  return status ? status->code : 0;
}

bool CProcessUtil::LaunchRootUser(const std::string* tool, const Arguments& arguments, const Arguments* extra) {
  // The desktop's authorisation agent asks for an administrator's password and then becomes the tool; OLVEX_ELEVATE
  // names a stand-in.
  const char* elevate = std::getenv("OLVEX_ELEVATE");
  const std::string agent = elevate && *elevate ? elevate : "/usr/bin/pkexec";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string program = tool ? *tool : n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  if (program.empty()) return false;
  Arguments passed = GetArgumentsWithoutPSN(arguments);
  if (extra) passed.insert(passed.end(), extra->begin(), extra->end());
  Arguments argv = {agent, program};
  if (!passed.empty()) argv.insert(argv.end(), passed.begin() + 1, passed.end());
  platform::Result<platform::ChildProcess> child = platform::ChildProcess::Start(argv);
  if (child.error != platform::kNoErr) return false;
  // Started means the person said yes: the process then bears the tool's name instead of the agent's. An agent that
  // ends first was dismissed or refused, or the tool has run already.
  const std::string agentName = CommandNameOf(fs::path(agent).filename().string());
  for (;;) {
    if (const std::optional<platform::ExitStatus> status = child.value.Wait(kAgentPoll)) {
      return !(status->exited && (status->code == kAgentDismissed || status->code == kAgentRefused));
    }
    const std::string name = CommandName(child.value.Id());
    if (!name.empty() && name != agentName) return true;
  }
}

std::optional<std::vector<pid_t>> CProcessUtil::GetAllProcessID() {
  std::error_code error;
  std::vector<pid_t> ids;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    ids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  if (error) return std::nullopt;
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::vector<std::string>> CProcessUtil::GetAllProcessPath() {
  const std::optional<std::vector<pid_t>> ids = GetAllProcessID();
  if (!ids) return std::nullopt;
  std::vector<std::string> paths;
  for (const pid_t id : *ids) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
    if (!error) paths.push_back(program.string());
  }
  return paths;
}

bool CProcessUtil::IsExistProcessIncNoApp(const std::string& path) {
  const std::optional<std::vector<std::string>> paths = GetAllProcessPath();
  if (!paths) return false;
  // A name that stands for another program, as the system's package installer does, runs as that program; the
  // kernel names a process's program by its real path, links resolved.
  std::string real = CFileUtil::GetRealExecFile(&path).value_or(path);
  std::error_code error;
  if (const fs::path resolved = fs::canonical(real, error); !error) real = resolved.string();
  return std::any_of(paths->begin(), paths->end(),
                     [&](const std::string& p) { return CompareAppPath(path, p) || CompareAppPath(real, p); });
}

bool CProcessUtil::IsExecTerminal(const std::string& path) {
  // The file database judges the contents in process: no tool sees the name, so no name can pass for an option.
  const std::optional<std::string> described = platform::DescribeFileContents(path);
  if (!described) return false;
  std::string text = *described;
  EraseJoined(text, "/", "executable");
  EraseJoined(text, "executable", "/");
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.empty() || lower.find("executable") != std::string::npos;
}

}  // namespace install::actions

// ---- running applications and the front process ----

namespace install::actions {
namespace {

constexpr auto kFrontWait = std::chrono::seconds(5);
constexpr auto kFrontPoll = std::chrono::milliseconds(20);

std::optional<platform::WorkspaceApplication> Described(const platform::PropertyList& application) {
  const std::int32_t pid = CCommonUtil::GetLongValueFromNSDictionary(&application, "NSApplicationProcessIdentifier");
  if (pid <= 0) return std::nullopt;
  return platform::LaunchedApplication(static_cast<pid_t>(pid));
}

ProcessSerialNumber SerialOf(std::uint64_t serial) {
  return {static_cast<std::uint32_t>(serial >> 32), static_cast<std::uint32_t>(serial & 0xFFFFFFFF)};
}

}  // namespace

bool CProcessUtil::GetNSDictionaryToProcessSerialNumber(const platform::PropertyList& application,
                                                        ProcessSerialNumber& psn) {
  if (!application.Find("NSApplicationProcessSerialNumberHigh") ||
      !application.Find("NSApplicationProcessSerialNumberLow")) {
    return false;
  }
  psn.highLongOfPSN =
      CCommonUtil::GetUnsignedLongValueFromNSDictionary(&application, "NSApplicationProcessSerialNumberHigh");
  psn.lowLongOfPSN =
      CCommonUtil::GetUnsignedLongValueFromNSDictionary(&application, "NSApplicationProcessSerialNumberLow");
  return true;
}

bool CProcessUtil::IsProcessVisible(const platform::PropertyList& application) {
  const std::optional<platform::WorkspaceApplication> running = Described(application);
  return running && running->visible;
}

bool CProcessUtil::IsCurrentExecPSN(const ProcessSerialNumber& psn) {
  // The low word of a serial is the process id.
  return psn.lowLongOfPSN == static_cast<std::uint32_t>(::getpid());
}

bool CProcessUtil::IsMatchIdentifierToProcessSN(const ProcessSerialNumber& psn, const std::string& identifier) {
  const std::optional<platform::WorkspaceApplication> running =
      platform::LaunchedApplication(static_cast<pid_t>(psn.lowLongOfPSN));
  return running && SerialOf(running->serial) == psn && running->identifier == identifier;
}

bool CProcessUtil::GetProcessSNMatchIdentifierTo(ProcessSerialNumber& psn, const std::string& identifier) {
  for (const platform::WorkspaceApplication& running : platform::LaunchedApplications()) {
    if (running.identifier != identifier) continue;
    psn = SerialOf(running.serial);
    return true;
  }
  return false;
}

bool CProcessUtil::IsExistProcess(const std::string& path, bool bringToFront) {
  for (const platform::WorkspaceApplication& running : platform::LaunchedApplications()) {
    if (!CompareAppPath(running.path, path)) continue;
    if (bringToFront) SetFrontProcess(platform::ApplicationDescription(running), true, false);
    return true;
  }
  return false;
}

bool CProcessUtil::IsFrontCurrentProcess() { return platform::FrontProcess() == ::getpid(); }

std::int32_t CProcessUtil::SetFrontCurrentProcess() { return platform::ActivateProcess(::getpid()); }

bool CProcessUtil::SetFrontProcess(const platform::PropertyList& application, bool force, bool wait) {
  if (!force && !IsFrontCurrentProcess()) return false;
  const std::int32_t pid = CCommonUtil::GetLongValueFromNSDictionary(&application, "NSApplicationProcessIdentifier");
  if (pid <= 0 || platform::ActivateProcess(static_cast<pid_t>(pid)) != platform::kNoErr) return false;
  if (!wait) return true;
  const platform::Deadline deadline(kFrontWait);
  while (platform::FrontProcess() != pid) {
    if (deadline.Passed()) return false;
    platform::SleepFor(kFrontPoll);
  }
  return true;
}

}  // namespace install::actions
