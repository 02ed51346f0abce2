// Open resource files. They form one chain, in the order in which they were opened. A lookup starts at the current
// file and goes on to the older ones. Which file is current is kept per thread; at first it is the newest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resource_map.h"

namespace platform {

using ResFileRef = std::int16_t;
inline constexpr ResFileRef kNoResFile = -1;

// An empty resource file. kDuplicateName when the file exists, damaged or not.
OSErr CreateResFile(const FileRef& file, OSType creator, OSType fileType);
// The same, for a file that other users read: it has the access mode before it takes its name.
OSErr CreateResFile(const FileRef& file, OSType creator, OSType fileType, unsigned mode);
// The same for a file that steers other users' programs and counts as none unless ReadTrustedFile believes it: what
// stands in its place and is not to be believed, a link, a pipe or a file that others could have written, is
// replaced by the empty file, never written through. kDuplicateName only for a file that is believed and can be
// read within `mostBytes`; one that cannot is set aside as SetAsideFile does it, and started afresh.
OSErr CreateTrustedResFile(const FileRef& file, OSType creator, OSType fileType, unsigned mode,
                           std::uint64_t mostBytes);

// Reads the file, once, and makes it current. On failure (kFileNotFound, kDamagedFile, ...) the value is kNoResFile.
// A file larger than `mostBytes` is damaged, as ReadFile takes it; every later save reads it again within the same
// bound. A settings file is a few kilobytes; a bundle's resources a few hundred.
Result<ResFileRef> OpenResFile(const FileRef& file, std::uint64_t mostBytes, Oversized oversized = Oversized::kRefuse);
// The same for a file that steers other users' programs: it is read only as ReadTrustedFile believes it, and is
// otherwise kPermissionDenied; one larger than `mostBytes` is kDamagedFile.
Result<ResFileRef> OpenTrustedResFile(const FileRef& file, std::uint64_t mostBytes);

// There is nothing left to write at this point. If the file was current, the next older one becomes so.
void CloseResFile(ResFileRef file);

ResFileRef CurResFile();

// A file that is not open, such as kNoResFile, changes nothing.
void UseResFile(ResFileRef file);

// The file that this thread has made current, or kNoResFile while it has chosen none and so follows the newest.
ResFileRef ChosenResFile();
// Puts back what ChosenResFile() gave, no choice included.
void RestoreResFile(ResFileRef chosen);

// Puts back the file that was current, after making `file` current meanwhile. Guards nest. A thread that had chosen
// no file is left choosing none, and goes on following the newest.
class ResFileGuard {
 public:
  explicit ResFileGuard(ResFileRef file = kNoResFile) { UseResFile(file); }
  ResFileGuard(const ResFileGuard&) = delete;
  ResFileGuard& operator=(const ResFileGuard&) = delete;
  ~ResFileGuard() { RestoreResFile(saved_); }

 private:
  ResFileRef saved_ = ChosenResFile();
};

// A copy of a resource's data, or kResourceNotFound: from the chain, or from one file only.
Result<Bytes> GetResource(OSType type, std::int16_t id);
Result<Bytes> ReadResource(ResFileRef file, OSType type, std::int16_t id);

// All resources of a type in one file, in the order in which they were added.
std::vector<Resource> ReadResources(ResFileRef file, OSType type);

// Each saves the file at once, keeping what other processes have written since it was opened.
OSErr WriteResource(ResFileRef file, Resource resource);
OSErr RemoveResource(ResFileRef file, OSType type, std::int16_t id);
// Puts `resources`, all of `type`, in place of every resource of that type, in one save: a failure leaves the file as
// it was.
OSErr ReplaceResources(ResFileRef file, OSType type, std::vector<Resource> resources);

// String `index`, counted from 1, of a 'STR#' list, or kResourceNotFound: from the chain, or from one file only.
Result<std::string> GetIndString(std::int16_t listId, int index);
Result<std::string> ReadIndString(ResFileRef file, std::int16_t listId, int index);

// The whole list, from the chain.
Result<std::vector<std::string>> GetStringList(std::int16_t listId);

// Converts a record in place between its stored, big-endian form and the host's. `native` tells which it is now.
using Flipper = OSStatus (*)(OSType domain, OSType type, std::int16_t id, void* data, std::size_t length, bool native,
                             void* refCon);
inline constexpr OSType kResourceDomain = 'rsrc';

// From now on every resource of the type passes through `flipper` when it is read or written; null ends that. A
// flipper whose bundle has been unloaded counts as removed.
void InstallFlipper(OSType type, Flipper flipper, void* refCon = nullptr);
Flipper GetFlipper(OSType type);

}  // namespace platform
