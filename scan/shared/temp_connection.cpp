#include "scan/shared/api/temp_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace {

using platform::Descriptor;

constexpr char kAddressFile[] = "Temp Address Prefs";
constexpr char kLocalUseFile[] = "Temp Local Use Prefs";
// Read by the scanning programs of this user, whatever their rights.
constexpr unsigned kConnectionFileMode = 0644;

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

// Whether this user may take the file away again. A connection is for the next start only, which then removes it:
// one that this user could not remove (root's, in the shared folder that keeps each user's files to their owner) would
// steer every start that follows.
bool MayRemove(int folder, const struct stat& file) {
  struct stat status {};
  if (fstat(folder, &status) != 0 || faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t user = geteuid();
  return (status.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || status.st_uid == user;
}

Descriptor OpenForReading(const char* name, const char* file) {
  if (!IsUsable(name)) return {};
  const Descriptor folder = OpenFolder(name);
  if (!folder) return {};
  // A pipe planted under the file's name would hang the caller, and a device is not even opened.
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(folder.Get(), file, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFile, status);
  Descriptor in(opened ? *opened : -1);
  // Anyone may write into the folder: only a file of our own or of root, that nobody else may change and that has no
  // second name, says where this user's scanner is, and only while this user may remove it.
  if (!platform::IsTrustedDescriptor(in.Get()) || !MayRemove(folder.Get(), status)) return {};
  return in;
}

// Puts a new file in the old one's place. Truncating instead would reach whatever a planted link stands for.
bool Replace(const char* name, const char* file, std::string_view bytes) {
  if (!IsUsable(name)) return false;
  mkdir(FolderPath(name).c_str(), 0777);
  const Descriptor folder = OpenFolder(name);
  if (!folder) return false;
  fchmod(folder.Get(), 01777);  // Fails harmlessly in a folder that another user made.

  // The draft's name is not one that another user could have taken beforehand: the writer draws it afresh.
  return platform::SaveFileIn(folder.Get(), file, platform::AsBytes(bytes), kConnectionFileMode) == platform::kNoErr;
}

// True once no file of that name is left: without the folder there is none either.
bool Remove(const char* name, const char* file) {
  if (!IsUsable(name)) return false;
  const Descriptor folder = OpenFolder(name);
  if (!folder) return errno == ENOENT;
  return unlinkat(folder.Get(), file, 0) == 0 || errno == ENOENT;
}

}  // namespace

bool OlGetTempIPAddress(const char* name, char* buffer, std::int16_t length) {
  if (!buffer || length < 0) return false;
  const Descriptor in = OpenForReading(name, kAddressFile);
  if (!in) return false;
  if (length == 0) return true;
  // The file holds the text without its terminator, and the caller's buffer may hold anything: the text is ended
  // here, after what was read or, for a file that fills the buffer, on its last byte. An opened file answers true
  // whatever was read; an empty one, or one that cannot be read, gives an empty text.
  const ssize_t got = read(in.Get(), buffer, length);
  buffer[got > 0 ? std::min<ssize_t>(got, length - 1) : 0] = 0;
  return true;
}

bool OlSetTempIPAddress(const char* name, const char* buffer, std::int16_t length) {
  return buffer && length >= 0 && Replace(name, kAddressFile, std::string_view(buffer, length));
}

bool OlDeleteTempIPAddress(const char* name) { return Remove(name, kAddressFile); }

bool OlGetTempLocalUse(const char* name) { return static_cast<bool>(OpenForReading(name, kLocalUseFile)); }

bool OlSetTempLocalUse(const char* name) { return Replace(name, kLocalUseFile, ""); }

bool OlDeleteTempLocalUse(const char* name) { return Remove(name, kLocalUseFile); }
