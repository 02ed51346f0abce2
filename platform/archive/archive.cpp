#include "platform/archive/api/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace platform::archive {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::string_view kImagePrefix = "olvex-image-";

// The reader, and the file that it reads, which the reader does not close itself.
struct ReadDeleter {
  int file = -1;
  void operator()(::archive* handle) const {
    archive_read_free(handle);
    if (file >= 0) ::close(file);
  }
};
struct WriteDeleter {
  void operator()(::archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Reader = std::unique_ptr<::archive, ReadDeleter>;
using Writer = std::unique_ptr<::archive, WriteDeleter>;

Reader OpenForReading(const std::string& path) {
  Reader reader(archive_read_new());
  if (!reader) return reader;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  archive_read_support_format_iso9660(reader.get());
  // Opened only when it is a regular file: a pipe or a device in its place would keep the reader waiting for ever,
  // or give it no end.
  struct stat status {};
  const Result<int> opened = OpenItem(AT_FDCWD, path, O_RDONLY, ItemKind::kFile, status);
  reader.get_deleter().file = opened ? *opened : -1;
  const int file = reader.get_deleter().file;
  if (file < 0 || archive_read_open_fd(reader.get(), file, kBlock) != ARCHIVE_OK) {
    reader.reset();
  }
  return reader;
}

// Below a folder that is known to hold no link.
std::string Prefixed(const std::string& folder, std::string_view member) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  return path.append(member);
}

// The most that unpacking this archive may write, before the caller's own bound.
std::int64_t ExpansionBound(const std::string& archive) {
  struct stat status {};
  const std::int64_t size = ::stat(archive.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
  const std::int64_t byRatio =
      size > kMaxExpansionBytes / kMaxExpansionRatio ? kMaxExpansionBytes : size * kMaxExpansionRatio;
  return std::min(kMaxExpansionBytes, std::max(kSmallExpansionBytes, byRatio));
}

// What a member that is written declares it holds; -1 when it does not say.
std::int64_t DeclaredSize(archive_entry* entry) {
  if (!archive_entry_size_is_set(entry)) return -1;
  return std::max<std::int64_t>(0, archive_entry_size(entry));
}

// Whether what the writer failed at was a full disk or quota: a folder or file that cannot be made for want of room
// fails so as well as a write.
bool IsFull(::archive* writer) {
  const int error = archive_errno(writer);
  return error == ENOSPC || error == EDQUOT;
}

// One member's bytes into its file, held to its declared size and to what is left of the whole bound. Holes count
// as written: a sparse member takes its full size once it is read as a file.
OSErr CopyData(::archive* from, ::archive* to, std::int64_t declared, std::int64_t left, std::int64_t& used) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  std::int64_t end = 0;
  while (true) {
    const int status = archive_read_data_block(from, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return kDamagedFile;
    if (offset < 0) return kDamagedFile;
    end = std::max<std::int64_t>(end, offset + static_cast<std::int64_t>(size));
    if ((declared >= 0 && end > declared) || end > left) return kExpansionTooLarge;
    if (archive_write_data_block(to, block, size, offset) != ARCHIVE_OK) return IsFull(to) ? kDiskFull : kIoError;
  }
  used += end;
  return kNoErr;
}

// Only files, folders and symbolic links are laid. A device, a pipe or a socket has no business in a download, and a
// hard link would give a second name to whatever its target names, which is checked less than a member's own name.
bool IsLaidType(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return false;
  const auto type = archive_entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR || type == AE_IFLNK;
}

// Whether a link, laid as `member`, leads only to what lies below the folder. Its own folder is a real one (nothing is
// written through a link), so climbing at the start stays inside when it climbs no higher than that folder lies
// deep. Below, each name is a real item or a link held to the same rule, so the place stays inside, but a ".." after
// a name could climb out from where a link led: one link to "." would make "link/link/../.." leave the folder.
bool LinkStaysInside(std::string_view member, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  if (member.ends_with('/')) member.remove_suffix(1);
  std::int64_t depth = std::ranges::count(member, '/');
  bool descended = false;
  for (std::size_t start = 0; start <= target.size();) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      descended = true;
    } else if (descended || --depth < 0) {
      return false;
    }
  }
  return true;
}

std::string MemberName(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  std::string name = raw != nullptr ? raw : "";
  if (name.starts_with("./")) name.erase(0, 2);
  return name;
}

// A member of a kind that is laid, and a link only where it leads inside the folder.
bool IsLaidMember(archive_entry* entry, std::string_view name, const ExtractOptions& options) {
  if (!IsLaidType(entry)) return false;
  if (archive_entry_filetype(entry) != AE_IFLNK || options.linksMayLeave) return true;
  const char* target = archive_entry_symlink(entry);
  return target != nullptr && LinkStaysInside(name, target);
}

// Reads the members' headers alone, before anything is written: what they declare must fit the bound and the disk.
OSErr Survey(const std::string& archive, const fs::path& target, const ExtractOptions& options, std::int64_t bound) {
  Reader reader = OpenForReading(archive);
  if (!reader) return kDamagedFile;
  std::int64_t declared = 0;
  std::int64_t members = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return kDamagedFile;
    if (++members > kMaxMembers) return kExpansionTooLarge;
    const std::string name = MemberName(entry);
    const bool skipped = options.skip && options.skip(name);
    if (!skipped && name != "." && name != "" && (!IsSafeMemberName(name) || !IsLaidMember(entry, name, options)))
      return kBadName;
    if (!skipped && archive_entry_filetype(entry) == AE_IFREG) {
      declared += std::max<std::int64_t>(0, DeclaredSize(entry));
      if (declared > bound) return kExpansionTooLarge;
    }
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return kDamagedFile;
  }
  if (const std::optional<DiskRoom> room = RoomOnDisk(target.string())) {
    if (static_cast<std::uint64_t>(declared) > room->bytes) return kDiskFull;
    if (static_cast<std::uint64_t>(members) > room->files) return kDiskFull;
  }
  return kNoErr;
}

}  // namespace

bool IsSafeMemberName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  if (name.ends_with('/')) name.remove_suffix(1);
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

Result<std::vector<std::string>> List(const std::string& archive) {
  Reader reader = OpenForReading(archive);
  if (!reader) return {.error = kDamagedFile};
  std::vector<std::string> names;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return {.error = kDamagedFile};
    if (static_cast<std::int64_t>(names.size()) >= kMaxMembers) return {.error = kExpansionTooLarge};
    const char* name = archive_entry_pathname(entry);
    names.emplace_back(name != nullptr ? name : "");
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) return {.error = kDamagedFile};
  }
  return {names};
}

OSErr VisitMembers(const std::string& archive,
                   const std::function<bool(const MemberInfo&, const ChunkReader&)>& visit) {
  Reader reader = OpenForReading(archive);
  if (!reader) return kDamagedFile;
  archive_entry* entry = nullptr;
  std::int64_t members = 0;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return kNoErr;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return kDamagedFile;
    if (++members > kMaxMembers) return kExpansionTooLarge;
    MemberInfo info;
    const char* name = archive_entry_pathname(entry);
    info.name = name != nullptr ? name : "";
    if (info.name.starts_with("./")) info.name.erase(0, 2);
    info.mode = archive_entry_perm(entry);
    info.size = archive_entry_size(entry);
    if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
      info.type = MemberInfo::Type::kHardLink;
      info.linkTarget = hardlink;
    } else {
      switch (archive_entry_filetype(entry)) {
        case AE_IFREG: info.type = MemberInfo::Type::kFile; break;
        case AE_IFDIR: info.type = MemberInfo::Type::kFolder; break;
        case AE_IFLNK:
          info.type = MemberInfo::Type::kLink;
          info.linkTarget = archive_entry_symlink(entry) != nullptr ? archive_entry_symlink(entry) : "";
          break;
        default: info.type = MemberInfo::Type::kOther; break;
      }
    }
    bool damaged = false;
    const std::int64_t declared = DeclaredSize(entry);
    const ChunkReader read = [&](const std::function<void(std::span<const std::uint8_t>)>& chunk) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      std::int64_t end = 0;
      const auto refuse = [&] {
        damaged = true;
        return false;
      };
      while (true) {
        const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
        // A sparse member's holes are laid as zeros but never read here: its pieces would not be what is laid, and
        // what the verifier hashed would not be the file. Every piece must follow the one before, up to the size.
        if (got == ARCHIVE_EOF) return declared < 0 || end == declared ? true : refuse();
        // A member that runs past what it declared is not what its header says it is.
        if (got != ARCHIVE_OK || offset != end) return refuse();
        end += static_cast<std::int64_t>(size);
        if (declared >= 0 && end > declared) return refuse();
        chunk({static_cast<const std::uint8_t*>(block), size});
      }
    };
    if (!visit(info, read)) return kNoErr;
    if (damaged) return kDamagedFile;
  }
}

OSErr Extract(const std::string& archive, const std::string& folder, const ExtractOptions& options) {
  std::error_code error;
  // The folder's own path is resolved once, so that the check for links below looks only at what the archive makes.
  const fs::path target = fs::canonical(folder, error);
  if (error || !fs::is_directory(target)) return kFolderNotFound;
  std::int64_t bound = ExpansionBound(archive);
  if (options.maxBytes > 0) bound = std::min(bound, options.maxBytes);
  if (const OSErr surveyed = Survey(archive, target, options, bound); surveyed != kNoErr) return surveyed;
  Reader reader = OpenForReading(archive);
  if (!reader) return kDamagedFile;
  Writer writer(archive_write_disk_new());
  int flags =
      ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
  if (options.keepOwners) flags |= ARCHIVE_EXTRACT_OWNER;
  archive_write_disk_set_options(writer.get(), flags);
  archive_write_disk_set_standard_lookup(writer.get());

  archive_entry* entry = nullptr;
  std::int64_t used = 0;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return kDamagedFile;
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    // ISO 9660 lists its root as ".", which is the folder itself.
    if (name == "." || name == "./") continue;
    const std::string_view member = std::string_view(name).starts_with("./") ? std::string_view(name).substr(2) : name;
    if (options.skip && options.skip(member)) continue;
    if (!IsSafeMemberName(member) || !IsLaidMember(entry, member, options)) return kBadName;
    archive_entry_set_pathname(entry, Prefixed(target, member).c_str());
    if (!options.keepOwners) {
      // Without owners, no set-id bit: a member could otherwise hand its rights to whoever unpacks it.
      archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    }
    const int written = archive_write_header(writer.get(), entry);
    if (written == ARCHIVE_FAILED || written == ARCHIVE_FATAL) {
      // What remains refused, but for a full disk, is a member written through a link, which the flags catch.
      return IsFull(writer.get()) ? kDiskFull : kBadName;
    }
    // A member that declares no size (a zip's streamed entry) is still held to what is left of the bound.
    const std::int64_t declared = DeclaredSize(entry);
    if (archive_entry_filetype(entry) == AE_IFREG && declared != 0) {
      const OSErr copied = CopyData(reader.get(), writer.get(), declared, bound - used, used);
      if (copied != kNoErr) return copied;
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return IsFull(writer.get()) ? kDiskFull : kIoError;
  }
  if (archive_write_close(writer.get()) == ARCHIVE_OK) return kNoErr;
  return IsFull(writer.get()) ? kDiskFull : kIoError;
}

namespace {

OSErr Write(Kind kind, const std::string& archive, const std::string& folder, const std::vector<MemberBytes>& leading,
            const std::vector<std::string>& first, const std::function<bool(std::string_view member)>& skip,
            bool (*stopped)()) {
  std::error_code error;
  std::vector<std::string> members;
  for (fs::recursive_directory_iterator it(folder, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (skip && skip(name)) {
      it.disable_recursion_pending();
      continue;
    }
    if (std::ranges::find(first, name) == first.end()) members.push_back(name);
  }
  if (error) return kFolderNotFound;
  std::ranges::sort(members);
  members.insert(members.begin(), first.begin(), first.end());

  // Written beside the archive and given its name only once whole: a kill, a full disk or a member that cannot be
  // read leaves an older archive of that name as it was, and its mode with the new one.
  Result<Draft> draft = Draft::Begin(archive);
  if (!draft) return draft.error;
  // The writer goes first, with what it still holds, while the draft's descriptor is open.
  Writer writer(archive_write_new());
  switch (kind) {
    case Kind::kZip: archive_write_set_format_zip(writer.get()); break;
    case Kind::kTar: archive_write_set_format_pax_restricted(writer.get()); break;
    case Kind::kTarGz:
      archive_write_set_format_pax_restricted(writer.get());
      archive_write_add_filter_gzip(writer.get());
      break;
    case Kind::kDiskImage:
      archive_write_set_format_iso9660(writer.get());
      // Long names, and modes and links as they are.
      archive_write_set_format_option(writer.get(), "iso9660", "rockridge", "strict");
      archive_write_set_format_option(writer.get(), "iso9660", "joliet", "long");
      break;
  }
  if (archive_write_open_fd(writer.get(), draft->Descriptor()) != ARCHIVE_OK) return kIoError;
  std::vector<char> buffer(kBlock);
  const auto stop = [stopped] { return stopped != nullptr && stopped(); };
  for (const MemberBytes& member : leading) {
    if (stop()) return kUserCanceled;
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), member.mode & 07777);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.bytes.size()));
    archive_entry_set_mtime(entry.get(), ::time(nullptr), 0);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(writer.get(), member.bytes.data(), member.bytes.size()) !=
            static_cast<la_ssize_t>(member.bytes.size())) {
      return IsFull(writer.get()) ? kDiskFull : kIoError;
    }
  }
  for (const std::string& name : members) {
    if (stop()) return kUserCanceled;
    const std::string path = Prefixed(folder, name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return kFileNotFound;
    // A file is described as it was opened, not as it was looked at: one that another program saved anew meanwhile
    // is packed whole under its own size, and a pipe that took its name would hang the packing, so is not opened.
    Descriptor file;
    if (S_ISREG(status.st_mode)) {
      const Result<int> held = OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
      if (!held) return kIoError;
      file = Descriptor(*held);
    }
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &status);
    archive_entry_set_pathname(entry.get(), S_ISDIR(status.st_mode) ? (name + "/").c_str() : name.c_str());
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    if (S_ISLNK(status.st_mode)) {
      std::error_code linkError;
      archive_entry_set_symlink(entry.get(), fs::read_symlink(path, linkError).c_str());
      archive_entry_set_size(entry.get(), 0);
    } else if (!S_ISREG(status.st_mode)) {
      archive_entry_set_size(entry.get(), 0);
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
      return IsFull(writer.get()) ? kDiskFull : kIoError;
    if (file) {
      ssize_t got = 0;
      off_t packed = 0;
      while ((got = ::read(file.Get(), buffer.data(), buffer.size())) > 0) {
        if (archive_write_data(writer.get(), buffer.data(), static_cast<size_t>(got)) != got)
          return IsFull(writer.get()) ? kDiskFull : kIoError;
        packed += got;
        if (stop()) return kUserCanceled;
      }
      // A file cut short while it was read would leave the member padded out to the size in its header.
      if (got < 0 || packed != status.st_size) return kIoError;
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return IsFull(writer.get()) ? kDiskFull : kIoError;
  if (stop()) return kUserCanceled;
  // The flush of a large archive takes a while; a stop during it still leaves the older archive.
  return draft->Commit(stopped);
}

}  // namespace

OSErr Create(Kind kind, const std::string& archive, const std::string& folder, const std::vector<std::string>& first,
             bool (*stopped)()) {
  return Write(kind, archive, folder, {}, first, {}, stopped);
}

OSErr Create(Kind kind, const std::string& archive, const std::string& folder, const std::vector<MemberBytes>& leading,
             const std::function<bool(std::string_view member)>& skip, bool (*stopped)()) {
  return Write(kind, archive, folder, leading, {}, skip, stopped);
}

std::string MountDiskImage(const std::string& image, OSErr* failure) {
  OSErr ignored = kNoErr;
  OSErr& why = failure != nullptr ? *failure : ignored;
  why = kFolderNotFound;
  const std::string items = FolderPath(Folder::kTemporaryItems);
  if (items.empty()) return {};
  std::string mountPoint = Prefixed(items, std::string(kImagePrefix) + "XXXXXX");
  if (::mkdtemp(mountPoint.data()) == nullptr) return {};
  why = Extract(image, mountPoint);
  if (why != kNoErr) {
    std::error_code ignored;
    fs::remove_all(mountPoint, ignored);
    return {};
  }
  std::error_code error;
  const fs::path resolved = fs::canonical(mountPoint, error);
  return error ? mountPoint : resolved.string();
}

OSErr EjectDiskImage(const std::string& mountPoint) {
  const fs::path point(mountPoint);
  std::error_code error;
  const fs::path items = fs::canonical(FolderPath(Folder::kTemporaryItems), error);
  if (error || point.parent_path() != items || !point.filename().string().starts_with(kImagePrefix)) {
    return kBadParameter;
  }
  fs::remove_all(point, error);
  return error ? kIoError : kNoErr;
}

}  // namespace platform::archive
