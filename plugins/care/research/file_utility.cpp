#include "plugins/care/research/api/file_utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace care
