#include "tests/support/api/opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "tests/support/api/files.h"

namespace test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWritten = ".seen";

// Each call writes beside its file and renames it, so that the file is whole once it has its name.
constexpr std::string_view kScript =
    "#!/bin/sh\n"
    "part=$(mktemp \"${0%/*}/call-XXXXXX\") && printf '%s' \"$1\" >\"$part\" && mv \"$part\" \"$part.seen\"\n";

// A file of /proc/ID, read with the system's calls: the process may end while it is read, which a stream reports
// with an exception. Empty when it has ended.
std::string ProcessFile(const std::string& id, const char* name) {
  const int file = ::open(("/proc/" + id + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(file);
  return text;
}

// The arguments of process `id`, one string each; empty when it has ended.
std::vector<std::string> ArgumentsOf(const std::string& id) {
  std::vector<std::string> arguments;
  const std::string line = ProcessFile(id, "cmdline");
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find('\0', start), line.size());
    arguments.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

struct Status {
  char state = 'X';
  pid_t parent = 0;
};

// The state letter and the parent of process `id`; gone ('X') when it cannot be read.
Status StatusOf(const std::string& id) {
  const std::string line = ProcessFile(id, "stat");
  // The name in brackets may hold anything; the fields after the last bracket are plain.
  const std::size_t bracket = line.rfind(')');
  if (bracket == std::string::npos || bracket + 4 >= line.size()) return {};
  return {.state = line[bracket + 2], .parent = static_cast<pid_t>(std::atoi(line.c_str() + bracket + 4))};
}

}  // namespace

FakeOpener::FakeOpener(std::string_view folder)
    : folder_(FreshFolder(folder)),
      script_(folder_ / "xdg-open"),
      path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
  WriteFile(script_, kScript, fs::perms::owner_all);
  setenv("PATH", (folder_.string() + ":" + path_).c_str(), 1);
}

FakeOpener::~FakeOpener() { setenv("PATH", path_.c_str(), 1); }

std::vector<std::string> FakeOpener::Opened() const {
  std::vector<std::string> opened;
  std::error_code error;
  for (fs::directory_iterator entry(folder_, error); !error && entry != fs::end(entry); entry.increment(error)) {
    if (entry->path().extension() == kWritten) opened.push_back(ReadFile(entry->path()));
  }
  std::ranges::sort(opened);
  return opened;
}

bool FakeOpener::Running() const {
  // The kernel runs the script as the shell's argument, by the path that the search found: this one. A child of ours
  // that the spawn has just returned for may not show its arguments yet, for a moment at the end of its exec.
  const pid_t self = getpid();
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error); !error && entry != fs::end(entry); entry.increment(error)) {
    const std::string id = entry->path().filename().string();
    if (id == std::to_string(self) || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) continue;
    const auto ended = [&id] {
      const char state = StatusOf(id).state;
      return state == 'Z' || state == 'X';
    };
    if (ended()) continue;
    const std::vector<std::string> arguments = ArgumentsOf(id);
    if (std::ranges::find(arguments, script_.string()) != arguments.end()) return true;
    // Empty also once it has ended, in the moment since its state was read.
    if (arguments.empty() && StatusOf(id).parent == self && !ended()) return true;
  }
  return false;
}

}  // namespace test
