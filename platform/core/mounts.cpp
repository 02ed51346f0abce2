// The mount table, from the kernel's own list: reading it never waits for a file system that is slow to answer.
#include <sstream>

#include "platform/core/api/files.h"

namespace platform {
namespace {

// The mount table of a machine with many containers runs to a few hundred kilobytes; one past this is not read.
constexpr std::uint64_t kMountTableMostBytes = 16 << 20;

// The kernel writes space, tab, newline and backslash in a path as a backslash and three octal digits.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size();
    if (octal && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
        field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

std::vector<MountedVolume> ParseMountInfo(std::string_view mountInfo) {
  // "36 35 98:0 /root /mount/point options [optional fields...] - type source super-options"
  std::vector<MountedVolume> volumes;
  std::istringstream lines{std::string(mountInfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint, options, word;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint >> options)) continue;
    bool separated = false;
    while (fields >> word) {
      if (word == "-") {
        separated = true;
        break;
      }
    }
    std::string type, source;
    if (!separated || !(fields >> type >> source)) continue;
    volumes.push_back({Unescaped(type), Unescaped(source), Unescaped(mountPoint)});
  }
  return volumes;
}

std::vector<MountedVolume> MountedVolumes() {
  // A file of the proc file system tells no size: it is read to its end, or to the bound.
  const Result<Bytes> table = ReadFile(FileRef("/proc/self/mountinfo"), kMountTableMostBytes);
  if (!table) return {};
  return ParseMountInfo(std::string_view(reinterpret_cast<const char*>(table->data()), table->size()));
}

}  // namespace platform
