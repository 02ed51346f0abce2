#include "platform/admin/helper/replaced.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/admin/helper/staging.h"
#include "platform/core/api/descriptor.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

struct Note {
  ino_t inode = 0;
  std::string born;  // when the folder was made, "SECONDS.NANOSECONDS"; empty in a note without it
  std::string folder;
};

// When the item at `path` was made, as the notes hold it: with its inode, it tells the folder that a step put there
// from one made later that took the number of a folder gone meanwhile. Empty where the file system does not tell.
std::optional<std::string> BornOf(const std::string& path, ino_t& inode) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_TYPE, &status) != 0 ||
      !S_ISDIR(status.stx_mode)) {
    return std::nullopt;
  }
  inode = static_cast<ino_t>(status.stx_ino);
  if ((status.stx_mask & STATX_BTIME) == 0) return std::string();
  return std::to_string(status.stx_btime.tv_sec) + "." + std::to_string(status.stx_btime.tv_nsec);
}

// The notes, each line the inode, the time the folder was made and the path; a line that is not one, or notes past
// their bound, count as none.
std::vector<Note> ReadNotes(const std::string& base) {
  const Descriptor file = OpenOwnFile((fs::path(base) / kReplacedFile).string(), O_RDONLY);
  if (!file) return {};
  std::string text;
  char chunk[1 << 14];
  while (text.size() <= kMaxReplacedBytes) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (text.size() > kMaxReplacedBytes) return {};
  std::vector<Note> notes;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    // "INODE BORN PATH", or "INODE PATH" as the first notes were written.
    const std::size_t space = line.find(' ');
    unsigned long long inode = 0;
    if (space == std::string_view::npos) continue;
    std::string_view rest = line.substr(space + 1);
    std::string_view born;
    if (!rest.starts_with('/')) {
      const std::size_t next = rest.find(' ');
      if (next == std::string_view::npos) continue;
      born = rest.substr(0, next);
      rest = rest.substr(next + 1);
      if (born.empty() || born.find_first_not_of("0123456789.-") != std::string_view::npos) continue;
    }
    if (!rest.starts_with('/')) continue;
    const auto [parsed, error] = std::from_chars(line.data(), line.data() + space, inode);
    if (error != std::errc() || parsed != line.data() + space) continue;
    notes.push_back({static_cast<ino_t>(inode), std::string(born), std::string(rest)});
  }
  return notes;
}

// Whether the noted folder still stands where it was put; a note of the first form, without the time, is known by its
// inode alone, and is written again with the time.
bool Stands(Note& note) {
  ino_t inode = 0;
  const std::optional<std::string> born = BornOf(note.folder, inode);
  if (!born || inode != note.inode || (!note.born.empty() && *born != note.born)) return false;
  note.born = *born;
  return true;
}

std::string Line(ino_t inode, const std::string& born, const std::string& folder) {
  return std::to_string(inode) + " " + (born.empty() ? "" : born + " ") + folder + "\n";
}

}  // namespace

bool WasReplaced(const std::string& base, const std::string& folder) {
  for (Note& note : ReadNotes(base)) {
    if (note.folder == folder && Stands(note)) return true;
  }
  return false;
}

bool NoteReplaced(const std::string& base, const std::string& folder, const std::string& laid) {
  // One line a folder: a path that broke the line could forge the note of another.
  if (folder.find('\n') != std::string::npos || !folder.starts_with('/')) {
    errno = EINVAL;
    return false;
  }
  ino_t inode = 0;
  const std::optional<std::string> born = BornOf(laid, inode);
  if (!born) return false;
  std::string text;
  for (Note& note : ReadNotes(base)) {
    if (Stands(note)) text += Line(note.inode, note.born, note.folder);
  }
  text += Line(inode, *born, folder);
  // Written whole beside the notes, then put in their place.
  const std::string written = (fs::path(base) / (std::string(kReplacedFile) + ".new")).string();
  // Always a new file: whatever a kill left at its name is no draft to write into (a pipe there would never open).
  if (::unlink(written.c_str()) != 0 && errno != ENOENT) return false;
  const Descriptor file(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return false;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(file.Get(), text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int failed = put < 0 ? errno : ENOSPC;
      ::unlink(written.c_str());
      errno = failed;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(file.Get()) != 0 || ::rename(written.c_str(), (fs::path(base) / kReplacedFile).c_str()) != 0) {
    const int failed = errno;
    ::unlink(written.c_str());
    errno = failed;
    return false;
  }
  return true;
}

}  // namespace platform::admin
