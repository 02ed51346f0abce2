#include "tests/support/api/files.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <iterator>
#include <vector>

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

bool GrantByAccessList(const fs::path& item, std::uint32_t id, unsigned rights, bool group) {
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return false;
  // The kernel's form of an access list: a version, then entries of a tag, rights and an id, all little-endian.
  std::vector<unsigned char> list;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  const auto entry = [&](std::uint16_t tag, unsigned granted, std::uint32_t id) {
    put(tag, 2);
    put(granted & 7, 2);
    put(id, 4);
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const unsigned mode = status.st_mode;
  put(2, 4);
  entry(0x01, mode >> 6, kNoId);             // the owner
  if (!group) entry(0x02, rights, id);       // the user named
  entry(0x04, mode >> 3, kNoId);             // the item's group
  if (group) entry(0x08, rights, id);        // the group named
  entry(0x10, (mode >> 3) | rights, kNoId);  // the widest that a named entry or the group may have
  entry(0x20, mode, kNoId);                  // everyone else
  return ::setxattr(item.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

void RemoveAccessList(const fs::path& item) { ::removexattr(item.c_str(), "system.posix_acl_access"); }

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
