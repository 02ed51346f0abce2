#include "scan/shared/api/temp_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/folders.h"

namespace {

using platform::Descriptor;

constexpr char kAddressFile[] = "Temp Address Prefs";
constexpr char kLocalUseFile[] = "Temp Local Use Prefs";

// The longest path, in the form that all programs of the suite agree on, must fit 256 bytes with its terminator.
constexpr std::size_t kMaxNameLength = 256 - sizeof("/private/tmp//Temp Local Use Prefs");

bool IsUsable(const char* name) {
  if (!name) return false;
  const std::string_view text = name;
  return !text.empty() && text != "." && text != ".." && text.find('/') == text.npos && text.size() <= kMaxNameLength;
}

std::string FolderPath(const char* name) { return platform::SystemPath("/private/tmp") + "/" + name; }

// Everything goes through this descriptor, so nobody can swap the folder for a link halfway.
Descriptor OpenFolder(const char* name) {
  return Descriptor(open(FolderPath(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Descriptor OpenForReading(const char* name, const char* file) {
  if (!IsUsable(name)) return {};
  // Without O_NONBLOCK, a pipe planted under the file's name would hang the caller.
  Descriptor in(openat(OpenFolder(name).Get(), file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!in || fstat(in.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // Anyone may write into the folder: only a file of our own or of root, that nobody else may change, says where
  // this user's scanner is.
  const bool trusted =
      (status.st_uid == geteuid() || status.st_uid == 0) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!trusted) return {};
  return in;
}

// Puts a new file in the old one's place. Truncating instead would reach whatever a planted link stands for.
bool Replace(const char* name, const char* file, std::string_view bytes) {
  if (!IsUsable(name)) return false;
  mkdir(FolderPath(name).c_str(), 0777);
  const Descriptor folder = OpenFolder(name);
  if (!folder) return false;
  fchmod(folder.Get(), 01777);  // Fails harmlessly in a folder that another user made.

  const std::string draft = std::string(file) + "." + std::to_string(gettid());
  unlinkat(folder.Get(), draft.c_str(), 0);
  const Descriptor out(openat(folder.Get(), draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out) return false;
  const bool done = fchmod(out.Get(), 0644) == 0 && write(out.Get(), bytes.data(), bytes.size()) == std::ssize(bytes) &&
                    renameat(folder.Get(), draft.c_str(), folder.Get(), file) == 0;
  if (!done) unlinkat(folder.Get(), draft.c_str(), 0);
  return done;
}

bool Remove(const char* name, const char* file) {
  if (!IsUsable(name)) return false;
  unlinkat(OpenFolder(name).Get(), file, 0);
  return true;
}

}  // namespace

bool OlGetTempIPAddress(const char* name, char* buffer, std::int16_t length) {
  if (!buffer || length < 0) return false;
  const Descriptor in = OpenForReading(name, kAddressFile);
  if (!in) return false;
  if (length > 0 && read(in.Get(), buffer, length) == length && !std::memchr(buffer, 0, length)) buffer[length - 1] = 0;
  return true;
}

bool OlSetTempIPAddress(const char* name, const char* buffer, std::int16_t length) {
  return buffer && length >= 0 && Replace(name, kAddressFile, std::string_view(buffer, length));
}

bool OlDeleteTempIPAddress(const char* name) { return Remove(name, kAddressFile); }

bool OlGetTempLocalUse(const char* name) { return static_cast<bool>(OpenForReading(name, kLocalUseFile)); }

bool OlSetTempLocalUse(const char* name) { return Replace(name, kLocalUseFile, ""); }

bool OlDeleteTempLocalUse(const char* name) { return Remove(name, kLocalUseFile); }
