#include "tests/support/api/files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/support/api/folders.h"

namespace test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& file, std::string_view bytes, fs::perms mode) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(file, mode);
}

unsigned ModeOf(const fs::path& item) {
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

fs::path FreshFolder(std::string_view name) {
  const fs::path folder = Home() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace test
