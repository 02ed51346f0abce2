#include "companions/scan/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace output_folder {
namespace {

int held = -1;
std::string reached;  // "/proc/self/fd/N/": the held folder, by a path that the kernel resolves to it alone
std::string named;    // the folder as the user named it, with its '/', or "" for the working folder

}  // namespace

std::string Hold(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename();
  const std::string folder = file.substr(0, file.size() - name.size());
  if (name.empty()) return file;
  // The process's own descriptors, as a path: where /proc is not mounted, the job reaches its files by their names.
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return file;
  std::string path = "/proc/self/fd/" + std::to_string(descriptor) + "/";
  struct stat through {
  }, direct{};
  if (stat(path.c_str(), &through) != 0 || fstat(descriptor, &direct) != 0 || through.st_ino != direct.st_ino ||
      through.st_dev != direct.st_dev) {
    close(descriptor);
    return file;
  }
  if (held >= 0) close(held);
  held = descriptor;
  reached = std::move(path);
  named = folder;
  return reached + name;
}

std::string Shown(std::string text) {
  if (reached.empty()) return text;
  for (std::size_t at = 0; (at = text.find(reached, at)) != std::string::npos; at += named.size())
    text.replace(at, reached.size(), named);
  // The folder itself, without the '/' that a name in it follows.
  const std::string bare = reached.substr(0, reached.size() - 1);
  const std::string folder = named.empty() ? "." : named.substr(0, named.size() - 1);
  for (std::size_t at = 0; (at = text.find(bare, at)) != std::string::npos;) {
    const std::size_t end = at + bare.size();
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, bare.size(), folder);
    at += folder.size();
  }
  return text;
}

}  // namespace output_folder
