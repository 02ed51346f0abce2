// Archives on libarchive: zip, tar, gzip-compressed tar, and disk images, which are ISO 9660 files here. Unpacking
// never writes outside its folder: a member that is absolute, climbs with "..", or would be written through a link
// stops the whole unpacking.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/types.h"

namespace platform::archive {

enum class Kind { kZip, kTar, kTarGz, kDiskImage };

// The members' names, in the archive's order. kDamagedFile when it is no archive or cannot be read to its end.
Result<std::vector<std::string>> List(const std::string& archive);

struct ExtractOptions {
  // Give the members their owners and groups (only the administrator helper can).
  bool keepOwners = false;
  // Members for which this answers true are left out (a signature's own files, say).
  std::function<bool(std::string_view member)> skip;
};

// Unpacks into `folder`, which must exist; files there of a member's name are replaced. Modes and times are kept,
// set-id bits only with owners. kBadName for a member that may not be written (nothing after it is), kDamagedFile
// for an unreadable archive, kIoError when writing fails.
OSErr Extract(const std::string& archive, const std::string& folder, const ExtractOptions& options = {});

// Writes an archive of the folder's contents, member names relative to it, links stored as links. The members named
// in `first` come first, in that order; then the rest, sorted.
OSErr Create(Kind kind, const std::string& archive, const std::string& folder,
             const std::vector<std::string>& first = {});

// A disk image is "mounted" by unpacking it into a new folder private to the user, which is its mount point, and
// ejected by deleting that folder. Empty when the image cannot be read.
std::string MountDiskImage(const std::string& image);
// Refuses (kBadParameter) a folder that MountDiskImage did not make.
OSErr EjectDiskImage(const std::string& mountPoint);

// One member as the archive describes it, for readers that look inside without unpacking.
struct MemberInfo {
  enum class Type { kFile, kFolder, kLink, kHardLink, kOther };
  std::string name;  // as written, a leading "./" removed
  Type type = Type::kOther;
  std::uint32_t mode = 0;  // permission bits, set-id ones included
  std::int64_t size = 0;
  std::string linkTarget;  // of a link or hard link
};

// Calls `visit` for each member in order, with a function that hands it the member's bytes piece by piece (false
// when they cannot be read). Stops early, without an error, when `visit` answers false. kDamagedFile when the
// archive cannot be read.
using ChunkReader = std::function<bool(const std::function<void(std::span<const std::uint8_t>)>& chunk)>;
OSErr VisitMembers(const std::string& archive, const std::function<bool(const MemberInfo&, const ChunkReader&)>& visit);

// Whether a member name may be unpacked: relative, no "..", no empty part but a final "/", no NUL.
bool IsSafeMemberName(std::string_view name);

}  // namespace platform::archive
