// The one verifier of downloaded code. An item is signed by a manifest that lists each of its files, folders and
// links with its kind, mode, size and SHA-256, and an Ed25519 signature of that manifest by one of the keys that the
// installation trusts. A folder (an application, a folder of manuals) carries both in ".signature/" atop it; an
// installer package or a tar archive carries them as its first two members, ".signature/manifest" and
// ".signature/signature". The item passes only when what it holds is exactly what the manifest lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/types.h"

namespace platform::signature {

using PublicKey = std::array<std::uint8_t, 32>;
using SecretKey = std::array<std::uint8_t, 64>;

inline constexpr std::string_view kFolder = ".signature";
inline constexpr std::string_view kManifestMember = ".signature/manifest";
inline constexpr std::string_view kSignatureMember = ".signature/signature";

// Keys travel as base64 texts of their 32 bytes.
std::optional<PublicKey> DecodeKey(std::string_view base64);
std::string EncodeKey(const PublicKey& key);

// The keys that the installation trusts: the array "AuthorizedKeys" of base64 texts in
// /Library/Application Support/Olvex/UpdateSigningKeys.plist, which the build writes.
std::vector<PublicKey> InstalledKeys();
std::string InstalledKeysPath();

enum class Verdict {
  kPassed,
  kUnsigned,      // no manifest or no signature where they belong
  kBadSignature,  // signed, but by no trusted key, or the manifest was changed
  kAltered,       // a file differs from the manifest, is missing, or is not listed
  kUnreadable,    // the item or a file in it cannot be read, or it holds what no manifest can list
  kUnsupported,   // an item of a kind that carries no signature (a zip, a disk image, a plain file)
};

struct Verification {
  Verdict verdict = Verdict::kUnreadable;
  std::string reason;  // one English sentence that a warning can show
  bool Passed() const { return verdict == Verdict::kPassed; }
};

// Folders, and files whose name ends in ".pkg", ".mpkg", ".tar" or ".tgz". With no key, nothing passes.
Verification Verify(const std::string& item, std::span<const PublicKey> keys);

// The making side, for the build's signing tool and for tests.
struct KeyPair {
  PublicKey publicKey;
  SecretKey secretKey;
};
KeyPair GenerateKeyPair();
std::optional<SecretKey> DecodeSecretKey(std::string_view base64);
std::string EncodeSecretKey(const SecretKey& key);

// The manifest of a folder's contents, ".signature/" left out. Empty when it holds something that cannot be listed
// (a name with a line break, a device, a socket) or cannot be read.
std::string ManifestOfFolder(const std::string& folder);
// Writes ".signature/" into the folder. An older one is replaced whole, by one rename, and lends the new one its
// modes: a failure, a stop or a kill leaves it as it was. The new one is made beside the folder, in its parent; where
// this user may not write there, a folder without a signature gets its first one in place, and an older one stays
// (kPermissionDenied). What a killed signer left beside goes at the next signing there.
// With `stopped`, a stop before the rename gives kUserCanceled.
OSErr SignFolder(const std::string& folder, const SecretKey& key, bool (*stopped)() = nullptr);
// Writes a signed archive of the folder's contents: a tar, gzip-compressed for ".tgz", whatever the other extension.
// The folder is only read. A failure or a stop (kUserCanceled) leaves an older archive of that name as it was.
OSErr SignArchive(const std::string& archive, const std::string& folder, const SecretKey& key,
                  bool (*stopped)() = nullptr);

}  // namespace platform::signature
