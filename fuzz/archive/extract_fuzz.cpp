// Unpacks the input as a download is unpacked, and lists it. Whatever it holds, nothing is laid outside the folder
// that it is unpacked into, and what is laid there is only files, folders and links, without a set-id bit.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/archive/api/archive.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::set<fs::path> Names(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Every item below the folder, links not followed; folders are opened up so that they can be removed afterwards.
// A link that is laid leads to what lies below the folder, however the links before it were laid.
void RequireInside(const fs::path& link, const fs::path& folder) {
  std::error_code error;
  const fs::path reached = fs::weakly_canonical(link.parent_path() / fs::read_symlink(link, error), error);
  if (error) return;  // a loop of links leads nowhere
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), reached.begin(), reached.end());
  Require(end == folder.end());
}

void RequireOnlyLaidTypes(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
    struct stat status {};
    Require(::lstat(it->path().c_str(), &status) == 0);
    Require(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode));
    Require((status.st_mode & (S_ISUID | S_ISGID)) == 0);
    if (S_ISDIR(status.st_mode)) ::chmod(it->path().c_str(), 0700);
    if (S_ISLNK(status.st_mode)) RequireInside(it->path(), folder);
  }
  Require(!error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path home = test::Home();
  const fs::path input = home / "input.tar", work = home / "work", into = work / "into";
  fs::remove_all(work);
  fs::create_directories(into);
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::set<fs::path> before = Names(home);

  (void)platform::archive::List(input.string());
  (void)platform::archive::VisitMembers(
      input.string(), [](const auto&, const auto& read) { return read([](std::span<const std::uint8_t>) {}); });
  (void)platform::archive::Extract(input.string(), into.string());

  Require(Names(home) == before);
  Require(Names(work) == std::set<fs::path>{"into"});
  RequireOnlyLaidTypes(fs::canonical(into));
  fs::remove_all(work);
  return 0;
}
