#include "plugins/care/research/api/file_utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace care {

std::string CutStringFromString(std::string_view text, std::string_view cut) {
  if (cut.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(cut, at);
    if (found == std::string_view::npos) {
      result.append(text.substr(at));
      return result;
    }
    result.append(text.substr(at, found - at));
    at = found + cut.size();
  }
}

std::string RemoveMakerWords(std::string_view text, std::span<const std::string_view> words) {
  std::string result(text);
  for (const std::string_view word : words) result = CutStringFromString(result, word);
  return result;
}

bool RemoveFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool SaveFileAtomically(const std::string& path, std::string_view contents, unsigned mode) {
  std::string folderPath = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // A final slash would follow a link in the folder's place.
  while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();
  if (name.empty()) return false;
  const int folder = path.find('/') == std::string::npos ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                         : open(folderPath.empty() ? "/" : folderPath.c_str(),
                                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  std::random_device random;
  const std::string temporary = name + ".tmp" + std::to_string(random());
  const int file = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) {
    close(folder);
    return false;
  }
  bool ok = true;
  for (std::size_t written = 0; ok && written < contents.size();) {
    const ssize_t n = write(file, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // The mode is the file's before it has its name, so no one sees it at the path with another.
  ok = ok && fsync(file) == 0 && fchmod(file, mode) == 0;
  ok = close(file) == 0 && ok;
  ok = ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!ok) unlinkat(folder, temporary.c_str(), 0);
  close(folder);
  return ok;
}

}  // namespace care
