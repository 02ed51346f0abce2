// Archives on libarchive: zip, tar, gzip-compressed tar, and disk images, which are ISO 9660 files here. Unpacking
// never writes outside its folder: a member that is absolute, climbs with "..", or would be written through a link
// stops the whole unpacking. Nor does it fill the disk: before a byte is written, the sizes that the members declare
// are held against a bound and against the free space, and a member that writes past its declared size is stopped.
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

// The most that one unpacking writes, whatever the archive: several times the largest package that the suite installs.
inline constexpr std::int64_t kMaxExpansionBytes = std::int64_t{2} << 30;
// Nor more than this many times the archive's own size (a zip of a gigabyte of zeros is a megabyte)...
inline constexpr std::int64_t kMaxExpansionRatio = 20;
// ...unless it stays below this, as small archives of text may.
inline constexpr std::int64_t kSmallExpansionBytes = std::int64_t{64} << 20;
// The most members that an archive may hold, for unpacking and for listing.
inline constexpr std::int64_t kMaxMembers = 100000;

// The archive would write more than its bounds allow, holds too many members, or a member wrote past the size that it
// declared.
inline constexpr OSErr kExpansionTooLarge = -4960;

// The members' names, in the archive's order. kDamagedFile when it is no archive or cannot be read to its end,
// kExpansionTooLarge past kMaxMembers.
Result<std::vector<std::string>> List(const std::string& archive);

struct ExtractOptions {
  // Give the members their owners and groups (only the administrator helper can).
  bool keepOwners = false;
  // Members for which this answers true are left out (a signature's own files, say).
  std::function<bool(std::string_view member)> skip;
  // A lower bound than the archive's own for what the unpacking writes; 0 keeps that.
  std::int64_t maxBytes = 0;
  // Lays links that lead out of the folder too, for members that are paths below a root of the system's, whose links
  // may name its files. Nothing is written through a link all the same.
  bool linksMayLeave = false;
};

// Unpacks into `folder`, which must exist; files there of a member's name are replaced. Modes and times are kept,
// set-id bits only with owners. Only regular files, folders and symbolic links that lead no further than the folder
// (see `linksMayLeave`) are laid: a hard link, a device, a pipe, a socket, a link out or a name that is absolute or
// climbs gives kBadName before anything is written; so does a member written through a link, when it comes (nothing
// after it is written). kDamagedFile for an unreadable archive, kIoError when writing fails. kExpansionTooLarge when
// the members declare more than the bound (the least of kMaxExpansionBytes, the archive's size times kMaxExpansionRatio
// but at least kSmallExpansionBytes, and `maxBytes`), hold more than kMaxMembers, or one writes past its declared size;
// kDiskFull when they declare more than the folder's disk has free, or the disk fills. Nothing is written in the first
// two cases.
OSErr Extract(const std::string& archive, const std::string& folder, const ExtractOptions& options = {});

// Writes an archive of the folder's contents, member names relative to it, links stored as links. The members named
// in `first` come first, in that order; then the rest, sorted. With `stopped`, asked between members and between
// the blocks of each, a stop ends it with kUserCanceled, and an older archive of that name is left as it was.
OSErr Create(Kind kind, const std::string& archive, const std::string& folder,
             const std::vector<std::string>& first = {}, bool (*stopped)() = nullptr);

// A regular file of an archive that is written from memory, not from the folder.
struct MemberBytes {
  std::string name;
  std::string bytes;
  unsigned mode = 0644;
};
// The same, with `leading` written ahead of all the folder's members, and the folder's members for which `skip`
// answers true left out (a folder, and all that it holds, with them). The folder itself is only read.
OSErr Create(Kind kind, const std::string& archive, const std::string& folder, const std::vector<MemberBytes>& leading,
             const std::function<bool(std::string_view member)>& skip, bool (*stopped)() = nullptr);

// A disk image is "mounted" by unpacking it into a new folder private to the user, which is its mount point, and
// ejected by deleting that folder. Empty when the image cannot be read; `why`, when given, then tells why as
// Extract does (kExpansionTooLarge and kDiskFull among them), so that a bomb does not read as an empty image.
std::string MountDiskImage(const std::string& image, OSErr* why = nullptr);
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
// when they cannot be read, when they run past the member's declared size or fall short of it, or when they are not
// the bytes that are laid, as a sparse member's pieces with holes between them). Stops early, without an error, when
// `visit` answers false. kDamagedFile when the archive cannot be read, kExpansionTooLarge past kMaxMembers.
using ChunkReader = std::function<bool(const std::function<void(std::span<const std::uint8_t>)>& chunk)>;
OSErr VisitMembers(const std::string& archive, const std::function<bool(const MemberInfo&, const ChunkReader&)>& visit);

// Whether a member name may be unpacked: relative, no "..", no empty part but a final "/", no NUL.
bool IsSafeMemberName(std::string_view name);

}  // namespace platform::archive
