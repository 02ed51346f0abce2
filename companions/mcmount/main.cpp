// The mount application that the wizard saves for a device's memory card: it hands the share named in its
// Resources/mount_info.strings to the desktop's opener, which mounts and shows it, asking for the guest password when
// the share wants one. It lives wherever the user saved it, so it needs nothing of the installation. Exits 0 when the
// opener took the share, 1 otherwise, with the reason on standard error.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "companions/mcmount/api/mount_share.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Far more than the few names of a share; a larger file is not ours.
constexpr std::size_t kLargestInformation = 64 * 1024;

int Fail(const char* reason) {
  std::fprintf(stderr, "OlvexNet MCMount: %s\n", reason);
  return 1;
}

std::optional<std::string> ReadInformation(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kLargestInformation + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.gcount() > static_cast<std::streamsize>(kLargestInformation)) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The opener, found in PATH, with the URL as its one argument; no shell sees it.
bool Open(const std::string& url) {
  char program[] = "xdg-open";
  std::string argument = url;
  char* arguments[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int OpenCard() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return Fail("cannot tell where this program lies.");
  const fs::path file = program.parent_path().parent_path() / "Resources" / "mount_info.strings";
  const auto text = ReadInformation(file);
  if (!text) return Fail("the memory card's information is missing. Save the mount application again.");
  const auto info = mcmount::ParseStringsFile(*text);
  if (!info) return Fail("the memory card's information cannot be read. Save the mount application again.");
  const auto value = [&](const char* key) {
    const auto found = info->find(key);
    return found != info->end() ? found->second : std::string();
  };
  const auto url =
      mcmount::ShareURL(value(mcmount::kWorkgroupKey), value(mcmount::kHostKey), value(mcmount::kShareKey), {});
  if (!url) return Fail("the memory card's information names no shared folder. Save the mount application again.");
  if (!Open(*url)) return Fail("the desktop could not open the memory card. Check that the device is switched on.");
  return 0;
}

}  // namespace

int main() { return OpenCard(); }
