#include "platform/signature/api/signature.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/archive/api/archive.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/job_folder.h"
#include "platform/core/api/property_list.h"

namespace platform::signature {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "olvex-manifest 1\n";
constexpr std::string_view kKeysFile = "Application Support/Olvex/UpdateSigningKeys.plist";
constexpr std::string_view kKeysKey = "AuthorizedKeys";
constexpr std::size_t kBlock = 64 * 1024;
// The most of a manifest or a signature member that is read into memory: a line for each of the most members that
// an archive may hold, each at most a long path.
constexpr std::size_t kMaxManifestBytes = std::size_t{32} << 20;

bool Initialised() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The manifest's hashes come from libcrypto, whose SHA-256 uses the processor's own instructions where it has them:
// a large package is hashed several times faster than libsodium's portable code can.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) failed_ = true;
  }
  void Add(std::span<const std::uint8_t> bytes) {
    if (!failed_ && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) failed_ = true;
  }
  void Add(std::string_view text) { Add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  // Empty when the hash could not be made, which no manifest line matches.
  std::string Hex() {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (failed_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1 || length != crypto_hash_sha256_BYTES) {
      return "";
    }
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, length);
    return hex;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
  bool failed_ = false;
};

std::string Line(char kind, std::uint32_t mode, std::int64_t size, const std::string& hash, std::string_view path) {
  char head[64];
  std::snprintf(head, sizeof head, "%c %04o %lld ", kind, mode & 07777, static_cast<long long>(size));
  return std::string(head) + hash + " " + std::string(path) + "\n";
}

// A name that the manifest can hold on one line, and that unpacking would accept.
bool Listable(std::string_view path) {
  return archive::IsSafeMemberName(path) && path.find('\n') == std::string_view::npos &&
         path.find('\r') == std::string_view::npos;
}

std::string Manifest(std::vector<std::string> lines) {
  // Sorted by path, which is the text after the fourth blank.
  const auto pathOf = [](const std::string& line) {
    std::size_t at = 0;
    for (int blank = 0; blank < 4; ++blank) at = line.find(' ', at) + 1;
    return std::string_view(line).substr(at);
  };
  std::ranges::sort(lines, [&](const std::string& a, const std::string& b) { return pathOf(a) < pathOf(b); });
  std::string manifest(kHeader);
  for (const std::string& line : lines) manifest += line;
  return manifest;
}

// A regular file's hash; anything else that took its name meanwhile (a pipe would keep the reader waiting) has none.
std::optional<std::string> HashOfFile(const std::string& path) {
  struct stat status {};
  const Result<int> opened = OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, ItemKind::kFile, status);
  if (!opened) return std::nullopt;
  const int file = *opened;
  Sha256 hash;
  std::vector<std::uint8_t> buffer(kBlock);
  ssize_t got = 0;
  while ((got = ::read(file, buffer.data(), buffer.size())) > 0) hash.Add({buffer.data(), static_cast<size_t>(got)});
  ::close(file);
  if (got < 0) return std::nullopt;
  return hash.Hex();
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> FromBase64(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::array<std::uint8_t, N> bytes{};
  size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != N) {
    return std::nullopt;
  }
  return bytes;
}

std::string SignatureText(std::string_view manifest, const SecretKey& key) {
  std::uint8_t signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size(),
                       key.data());
  return Base64(signature) + "\n";
}

Verification Fail(Verdict verdict, std::string reason) { return {verdict, std::move(reason)}; }

Verification Compare(const std::string& manifest, const std::string& signatureText, const std::string& actual,
                     std::span<const PublicKey> keys) {
  const auto signature = FromBase64<crypto_sign_BYTES>(signatureText);
  if (!signature) return Fail(Verdict::kBadSignature, "Its signature is damaged.");
  const bool signedByTrusted = std::ranges::any_of(keys, [&](const PublicKey& key) {
    return crypto_sign_verify_detached(signature->data(), reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                       manifest.size(), key.data()) == 0;
  });
  if (!signedByTrusted) return Fail(Verdict::kBadSignature, "It is not signed by a trusted maker, or was changed.");
  if (actual.empty()) return Fail(Verdict::kUnreadable, "It holds something that cannot be checked.");
  if (actual != manifest) return Fail(Verdict::kAltered, "Its files are not the ones that were signed.");
  return {Verdict::kPassed, ""};
}

// What a path of a signed item is to its signature. The signature folder atop the item holds the manifest and the
// signature and nothing else: whatever more lies there no manifest covers, and would be laid with the item unchecked.
// A folder's ".signature/" below the top (a bundle inside an application) is content like any other, which the
// item's manifest lists.
enum class SignaturePart { kNone, kFolder, kManifest, kSignature, kStray };

SignaturePart PartOf(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path == kFolder) return SignaturePart::kFolder;
  if (!path.starts_with(kFolder) || path[kFolder.size()] != '/') return SignaturePart::kNone;
  if (path == kManifestMember) return SignaturePart::kManifest;
  if (path == kSignatureMember) return SignaturePart::kSignature;
  return SignaturePart::kStray;
}

// Whether what lies at a part of the signature is what a signer puts there: the folder a folder, the two files
// regular files, no link, nothing that others may write and no set-id bit, since none of it is in the manifest.
bool FitsItsPart(SignaturePart part, mode_t mode) {
  if ((mode & (S_IWOTH | S_ISUID | S_ISGID)) != 0) return false;
  switch (part) {
    case SignaturePart::kFolder: return S_ISDIR(mode);
    case SignaturePart::kManifest:
    case SignaturePart::kSignature: return S_ISREG(mode);
    default: return false;
  }
}

constexpr std::string_view kStrayReason =
    "Its signature folder holds more than its signature, or not as it was signed.";

// Reads a file of the signature folder, opened once, through no link, without waiting on a pipe.
std::optional<std::string> ReadPart(int folder, std::string_view name, SignaturePart part, bool& fits) {
  struct stat status {};
  const Result<int> opened = OpenItem(folder, std::string(name), O_RDONLY | O_NOFOLLOW,
                                      part == SignaturePart::kFolder ? ItemKind::kFolder : ItemKind::kFile, status);
  const Descriptor file(opened ? *opened : -1);
  if (!file) {
    fits = opened.error == kFileNotFound;
    return std::nullopt;
  }
  if (!FitsItsPart(part, status.st_mode)) {
    fits = false;
    return std::nullopt;
  }
  std::string text;
  std::vector<char> buffer(kBlock);
  while (true) {
    const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > kMaxManifestBytes) return std::nullopt;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool IsSignedArchiveName(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return extension == ".pkg" || extension == ".mpkg" || extension == ".tar" || extension == ".tgz";
}

Verification VerifyFolder(const std::string& folder, std::span<const PublicKey> keys) {
  const std::string signatures = (fs::path(folder) / kFolder).string();
  const Descriptor at(::open(signatures.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!at) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(Verdict::kUnsigned, "It carries no signature.");
    if (errno != ELOOP) return Fail(Verdict::kUnreadable, "Its signature cannot be read.");
  }
  if (!at || ::fstat(at.Get(), &status) != 0 || !FitsItsPart(SignaturePart::kFolder, status.st_mode))
    return Fail(Verdict::kAltered, std::string(kStrayReason));
  // Every name in it is looked at, not only the two that are read.
  DIR* listing = ::fdopendir(::dup(at.Get()));
  if (listing == nullptr) return Fail(Verdict::kUnreadable, "Its signature cannot be read.");
  bool stray = false;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const SignaturePart part = PartOf(std::string(kFolder) + "/" + std::string(name));
    stray = stray || (part != SignaturePart::kManifest && part != SignaturePart::kSignature);
  }
  ::closedir(listing);
  if (stray) return Fail(Verdict::kAltered, std::string(kStrayReason));
  bool fits = true;
  const auto manifest = ReadPart(at.Get(), kManifestMember.substr(kFolder.size() + 1), SignaturePart::kManifest, fits);
  const auto signature =
      ReadPart(at.Get(), kSignatureMember.substr(kFolder.size() + 1), SignaturePart::kSignature, fits);
  if (!fits) return Fail(Verdict::kAltered, std::string(kStrayReason));
  if (!manifest || !signature) return Fail(Verdict::kUnsigned, "It carries no signature.");
  return Compare(*manifest, *signature, ManifestOfFolder(folder), keys);
}

Verification VerifyArchive(const std::string& path, std::span<const PublicKey> keys) {
  std::string manifest, signature;
  std::vector<std::string> lines;
  bool unlistable = false;
  bool oversized = false;
  std::size_t index = 0;
  bool unsigned_ = false;
  bool stray = false;
  const OSErr read =
      archive::VisitMembers(path, [&](const archive::MemberInfo& member, const archive::ChunkReader& data) {
        const std::size_t position = index++;
        const auto collect = [&](std::string& into) {
          if (member.size > static_cast<std::int64_t>(kMaxManifestBytes)) {
            oversized = true;
            return false;
          }
          bool fits = true;
          const bool whole = data([&](std::span<const std::uint8_t> chunk) {
            fits = fits && into.size() + chunk.size() <= kMaxManifestBytes;
            if (fits) into.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          });
          if (!fits) oversized = true;
          return whole && fits;
        };
        const SignaturePart part = PartOf(member.name);
        if (position == 0 || position == 1) {
          const SignaturePart expected = position == 0 ? SignaturePart::kManifest : SignaturePart::kSignature;
          if (part != expected || member.type != archive::MemberInfo::Type::kFile) {
            unsigned_ = true;
            return false;
          }
          if (!FitsItsPart(part, S_IFREG | member.mode)) {
            stray = true;
            return false;
          }
          return collect(position == 0 ? manifest : signature);
        }
        // Past the first two, the signature's own folder at most, which unpacking makes anyway.
        if (part != SignaturePart::kNone) {
          if (part == SignaturePart::kFolder && member.type == archive::MemberInfo::Type::kFolder &&
              FitsItsPart(part, S_IFDIR | member.mode)) {
            return true;
          }
          stray = true;
          return false;
        }
        std::string name = member.name;
        if (name.ends_with('/')) name.pop_back();
        if (!Listable(name)) {
          unlistable = true;
          return false;
        }
        switch (member.type) {
          case archive::MemberInfo::Type::kFile: {
            Sha256 hash;
            std::int64_t size = 0;
            if (!data([&](std::span<const std::uint8_t> chunk) {
                  hash.Add(chunk);
                  size += static_cast<std::int64_t>(chunk.size());
                })) {
              unlistable = true;
              return false;
            }
            lines.push_back(Line('f', member.mode, size, hash.Hex(), name));
            return true;
          }
          case archive::MemberInfo::Type::kFolder: lines.push_back(Line('d', member.mode, 0, "-", name)); return true;
          case archive::MemberInfo::Type::kLink: {
            Sha256 hash;
            hash.Add(member.linkTarget);
            lines.push_back(Line('l', 0777, static_cast<std::int64_t>(member.linkTarget.size()), hash.Hex(), name));
            return true;
          }
          default: unlistable = true; return false;
        }
      });
  if (read != kNoErr) return Fail(Verdict::kUnreadable, "It cannot be read.");
  if (oversized) return Fail(Verdict::kUnreadable, "Its signature is larger than any signature can be.");
  if (stray) return Fail(Verdict::kAltered, std::string(kStrayReason));
  if (unsigned_ || index < 2) return Fail(Verdict::kUnsigned, "It carries no signature.");
  return Compare(manifest, signature, unlistable ? std::string() : Manifest(std::move(lines)), keys);
}

}  // namespace

std::optional<PublicKey> DecodeKey(std::string_view base64) {
  if (!Initialised()) return std::nullopt;
  return FromBase64<32>(base64);
}

std::string EncodeKey(const PublicKey& key) { return Initialised() ? Base64(key) : std::string(); }

std::optional<SecretKey> DecodeSecretKey(std::string_view base64) {
  if (!Initialised()) return std::nullopt;
  return FromBase64<64>(base64);
}

std::string EncodeSecretKey(const SecretKey& key) { return Initialised() ? Base64(key) : std::string(); }

std::string InstalledKeysPath() { return (fs::path(FolderPath(Folder::kLibrary)) / kKeysFile).string(); }

// The installation's list of the keys that may sign: a few lines.
constexpr std::uint64_t kKeysFileMostBytes = 1 << 20;

std::vector<PublicKey> InstalledKeys() {
  std::vector<PublicKey> keys;
  const auto list = PropertyList::Read(FileRef(InstalledKeysPath()), kKeysFileMostBytes);
  if (!list) return keys;
  if (const auto* texts = list->Find<PropertyList::Array>(kKeysKey)) {
    for (const PropertyList& text : *texts) {
      if (const auto* value = text.As<std::string>()) {
        if (const auto key = DecodeKey(*value)) keys.push_back(*key);
      }
    }
  }
  return keys;
}

KeyPair GenerateKeyPair() {
  KeyPair pair{};
  if (Initialised()) crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

std::string ManifestOfFolder(const std::string& folder) {
  if (!Initialised()) return {};
  std::vector<std::string> lines;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  for (; !error && it != fs::end(it); it.increment(error)) {
    const std::string path = it->path().lexically_relative(folder).string();
    if (PartOf(path) == SignaturePart::kFolder) {
      it.disable_recursion_pending();
      continue;
    }
    if (!Listable(path)) return {};
    struct stat status {};
    if (::lstat(it->path().c_str(), &status) != 0) return {};
    if (S_ISREG(status.st_mode)) {
      const auto hash = HashOfFile(it->path().string());
      if (!hash) return {};
      lines.push_back(Line('f', status.st_mode, status.st_size, *hash, path));
    } else if (S_ISDIR(status.st_mode)) {
      lines.push_back(Line('d', status.st_mode, 0, "-", path));
    } else if (S_ISLNK(status.st_mode)) {
      const std::string target = fs::read_symlink(it->path(), error).string();
      if (error) return {};
      Sha256 hash;
      hash.Add(target);
      lines.push_back(Line('l', 0777, static_cast<std::int64_t>(target.size()), hash.Hex(), path));
    } else {
      return {};
    }
  }
  if (error) return {};
  return Manifest(std::move(lines));
}

Verification Verify(const std::string& item, std::span<const PublicKey> keys) {
  if (!Initialised()) return Fail(Verdict::kUnreadable, "The signature cannot be checked on this system.");
  if (keys.empty()) return Fail(Verdict::kBadSignature, "No maker is trusted, so nothing can be checked.");
  struct stat status {};
  if (::lstat(item.c_str(), &status) != 0) return Fail(Verdict::kUnreadable, "It cannot be found.");
  if (S_ISDIR(status.st_mode)) return VerifyFolder(item, keys);
  if (S_ISREG(status.st_mode) && IsSignedArchiveName(item)) return VerifyArchive(item, keys);
  return Fail(Verdict::kUnsupported, "It is of a kind that carries no signature.");
}

namespace {

// What a new signature folder and its two files are given when there is none before them: what creating them gives,
// less what others could write, which no verifier believes.
constexpr mode_t kUnbelieved = S_IWOTH | S_ISUID | S_ISGID;

// The mode of what lies at `path`, when it is of that kind, less what no verifier believes.
std::optional<mode_t> ModeOf(const fs::path& path, mode_t kind) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != kind) return std::nullopt;
  return status.st_mode & 07777 & ~kUnbelieved;
}

// The drafts of a new signature lie beside the folder under this name, the signer's process id after it.
constexpr std::string_view kDraftPrefix = ".olvex-sign.";

// What a signer that was killed left in `parent`: its drafts, folders of this user's whose signer has surely ended, as
// the lock that a running signer holds on its draft tells wherever it runs. A draft of a bundle that lies inside an
// application would otherwise stay there for good, and its application's check would refuse it.
void SweepDrafts(const fs::path& parent) {
  std::error_code error;
  for (fs::directory_iterator it(parent, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kDraftPrefix)) continue;
    struct stat status {};
    // An empty one goes whatever its lock says: it holds nothing, and one whose lock is not there yet is made anew.
    if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        ::rmdir(it->path().c_str()) == 0) {
      continue;
    }
    platform::RemoveEndedJobFolder(it->path().string());
  }
}

// The folder's parent, where its new signature is made.
fs::path ParentOf(const std::string& folder) {
  fs::path whole = fs::absolute(folder).lexically_normal();
  if (!whole.has_filename()) whole = whole.parent_path();  // "folder/"
  return whole.parent_path();
}

// A folder of its own beside `folder`, in its parent, which only this user may enter, held while it signs.
std::optional<platform::JobFolder> FolderBeside(const std::string& folder) {
  const fs::path parent = ParentOf(folder);
  SweepDrafts(parent);
  return platform::JobFolder::Make(
      (parent / (std::string(kDraftPrefix) + std::to_string(::getpid()) + ".XXXXXX")).string());
}

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// The access list of that name on `path`, not followed where it is a link: empty where it has none.
std::string ListOf(const fs::path& path, const char* which) {
  std::string list(64 * 1024, '\0');  // what the kernel keeps of one list at most
  const ssize_t size = ::lgetxattr(path.c_str(), which, list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

bool KeepsNoLists(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// Gives `item` the list of that name that `list` holds, or none where it is empty.
bool GiveList(const fs::path& item, const char* which, const std::string& list) {
  const int given =
      list.empty() ? ::removexattr(item.c_str(), which) : ::setxattr(item.c_str(), which, list.data(), list.size(), 0);
  return given == 0 || KeepsNoLists(errno);
}

// Gives `item`, which replaces `old`, the owner (where this user may give it), the group and the access lists of the
// one that it replaces. False where the group could not be given: the mode that follows then gives its group nothing.
bool KeepOwnersAndLists(const fs::path& old, const fs::path& item, bool& listsKept) {
  struct stat was {};
  if (::lstat(old.c_str(), &was) != 0) return true;
  if (::chown(item.c_str(), was.st_uid, was.st_gid) != 0) static_cast<void>(::chown(item.c_str(), -1, was.st_gid));
  listsKept = GiveList(item, kAccessList, ListOf(old, kAccessList)) &&
              (!S_ISDIR(was.st_mode) || GiveList(item, kDefaultList, ListOf(old, kDefaultList)));
  struct stat now {};
  return ::lstat(item.c_str(), &now) == 0 && now.st_gid == was.st_gid;
}

// The folder of drafts beside `folder` makes what is written in it as `folder` itself would: with the group that
// `folder` hands on, and after its default access list. False where this user may not give that group.
bool HandOnAs(const fs::path& folder, const fs::path& drafts) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  if (!GiveList(drafts, kDefaultList, ListOf(folder, kDefaultList))) return false;
  struct stat own {};
  if (::lstat(drafts.c_str(), &own) != 0) return false;
  // Where the folder's group cannot be given, the drafts hand on no other, and take this user's.
  const bool handsOn = (status.st_mode & S_ISGID) != 0;
  const bool given = handsOn && ::chown(drafts.c_str(), -1, status.st_gid) == 0 && ::chmod(drafts.c_str(), 02700) == 0;
  if (!given && (own.st_mode & S_ISGID) != 0 && ::chmod(drafts.c_str(), 0700) != 0) return false;
  return given || !handsOn;
}

OSErr WriteSignature(const fs::path& into, const std::string& manifest, const SecretKey& key, const fs::path& old,
                     bool groupHandedOn = true) {
  if (::mkdir(into.c_str(), 0777) != 0) return errno == ENOSPC || errno == EDQUOT ? kDiskFull : kIoError;
  const std::pair<const char*, std::string> files[] = {{"manifest", manifest},
                                                       {"signature", SignatureText(manifest, key)}};
  // What replaces an older signature keeps what the older one has; what is new has what its folder gives it, except
  // for the group's share where the folder's own group could not be given.
  const auto give = [&](const fs::path& item, const fs::path& older, mode_t kind) {
    bool listsKept = true;
    const bool grouped = ModeOf(older, kind) ? KeepOwnersAndLists(older, item, listsKept) : groupHandedOn;
    std::optional<mode_t> mode = ModeOf(older, kind);
    if (!mode) mode = ModeOf(item, kind);
    return listsKept && mode && ::chmod(item.c_str(), grouped ? *mode : *mode & ~070U) == 0;
  };
  for (const auto& [name, text] : files) {
    const fs::path file = into / name;
    if (const OSErr saved = SaveFile(file.string(), AsBytes(text)); saved != kNoErr) return saved;
    if (!give(file, old / name, S_IFREG)) return kIoError;
  }
  return give(into, old, S_IFDIR) ? kNoErr : kIoError;
}

}  // namespace

OSErr SignFolder(const std::string& folder, const SecretKey& key, bool (*stopped)()) {
  const std::string manifest = ManifestOfFolder(folder);
  if (manifest.empty()) return kBadName;
  if (stopped && stopped()) return kUserCanceled;
  const fs::path signatures = fs::path(folder) / kFolder;
  struct stat status {};
  const bool older = ::lstat(signatures.c_str(), &status) == 0;
  std::optional<platform::JobFolder> held = FolderBeside(folder);
  const std::optional<fs::path> aside = held ? std::optional<fs::path>(held->Path()) : std::nullopt;
  if (!aside) {
    const int failed = errno;
    if (failed == ENOSPC || failed == EDQUOT) return kDiskFull;
    // A parent that this user may not write into: a folder that carries no signature yet gets its first one where it
    // belongs, since until it is whole the folder is as unsigned as it was. An older one is never taken away there.
    const bool refused = failed == EACCES || failed == EPERM;
    if (older || !refused) return refused ? kPermissionDenied : kIoError;
    OSErr made = WriteSignature(signatures, manifest, key, signatures);
    if (made == kNoErr && stopped && stopped()) made = kUserCanceled;
    if (made != kNoErr) {
      std::error_code ignored;
      fs::remove_all(signatures, ignored);
    }
    return made;
  }
  const fs::path fresh = *aside / kFolder;
  const bool groupHandedOn = HandOnAs(folder, *aside);
  OSErr made = WriteSignature(fresh, manifest, key, signatures, groupHandedOn);
  if (made == kNoErr && stopped && stopped()) made = kUserCanceled;
  if (made == kNoErr) {
    // In the place of the older one at once, which then lies beside and goes with the rest.
    const bool stillOlder = ::lstat(signatures.c_str(), &status) == 0;
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, signatures.c_str(),
                    stillOlder ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
      made = kIoError;
    }
  }
  held->Remove();
  return made;
}

OSErr SignArchive(const std::string& archivePath, const std::string& folder, const SecretKey& key, bool (*stopped)()) {
  const std::string manifest = ManifestOfFolder(folder);
  if (manifest.empty()) return kBadName;
  if (stopped && stopped()) return kUserCanceled;
  // The signature is written into the archive alone, ahead of what it covers: the folder is only read, so that no
  // stop, kill or failure leaves it otherwise than it was. A signature folder of its own is none of its contents.
  const auto kind = fs::path(archivePath).extension() == ".tgz" ? archive::Kind::kTarGz : archive::Kind::kTar;
  const std::vector<archive::MemberBytes> signature{
      {.name = std::string(kManifestMember), .bytes = manifest},
      {.name = std::string(kSignatureMember), .bytes = SignatureText(manifest, key)}};
  return archive::Create(
      kind, archivePath, folder, signature,
      [](std::string_view member) { return PartOf(member) != SignaturePart::kNone; }, stopped);
}

}  // namespace platform::signature
