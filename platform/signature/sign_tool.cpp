// olvex-sign: makes keys, signs folders and archives, and checks them, for the build and for tests.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/core/api/draft.h"
#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/user_cancel.h"
#include "platform/signature/api/signature.h"

namespace {

using namespace platform::signature;

// A key file: a line of base64.
constexpr std::uint64_t kKeyFileMostBytes = 64 << 10;

// A failed read gives an empty string, not an error of its own. The callers need no second check,
// since decoding demands an exact byte count and so turns it down as a key that cannot be decoded.
std::string ReadText(const std::string& path) {
  const platform::Result<platform::Bytes> read = platform::ReadFile(platform::FileRef(path), kKeyFileMostBytes);
  return read ? std::string(platform::AsText(*read)) : std::string();
}

// The newline that generate puts after the key does no harm, as decoding strips trailing blanks
// and line ends. What remains must decode to exactly 64 bytes, which is 88 characters of base64.
std::optional<SecretKey> LoadSecret(const std::string& path) {
  const auto key = DecodeSecretKey(ReadText(path));
  if (!key) std::cerr << "olvex-sign: " << path << " holds no secret key\n";
  return key;
}

// The exit status of a signing that a stop ended, as a shell tells a program that Ctrl-C ended.
constexpr int kStoppedStatus = 130;

// A secret key is private before it takes its name, never made so afterwards.
constexpr unsigned kSecretKeyMode = 0600;

// Returns an exit status, not an error code: main hands it straight to the shell, and 0 means
// written.
int Save(const std::string& path, const std::string& text, bool secret) {
  const platform::OSErr saved = secret ? platform::SaveFile(path, platform::AsBytes(text), kSecretKeyMode)
                                       : platform::SaveFile(path, platform::AsBytes(text));
  if (saved != platform::kNoErr) {
    std::cerr << "olvex-sign: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

// Why an item could not be signed, in words; the number stays for a failure that has none here.
std::string Reason(platform::OSErr error) {
  switch (error) {
    case platform::kDiskFull: return "the disk is full";
    case platform::kPermissionDenied: return "permission denied";
    case platform::kVolumeLocked: return "the disk is read-only";
    case platform::kFileNotFound:
    case platform::kFolderNotFound: return "a folder on its way does not exist";
    case platform::kNotAFile: return "something other than a regular file stands at its name";
    // Both signers give this whenever ManifestOfFolder comes back empty, so it also stands for a
    // folder that is missing or a file in it that could not be opened.
    case platform::kBadName: return "it holds an item that cannot be signed, or a name too long for its folder";
    case platform::kIoError: return "a file could not be read or written";
    default: return "error " + std::to_string(error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Signs folders and archives for the updater, and checks them.");
  // Exactly one subcommand must be given. The branches below rely on it: what is neither generate,
  // folder, archive nor verify can only be keys-plist.
  app.require_subcommand(1);

  // The options write into these during the parse. Subcommands share them, as item does for
  // FOLDER, ARCHIVE and ITEM, which cannot clash because one subcommand runs at a time.
  std::string secretPath, publicPath, from, item, output;
  std::vector<std::string> keys, keyFiles;

  auto* generate = app.add_subcommand("generate", "Make a key pair");
  generate->add_option("--secret", secretPath, "File for the secret key (mode 0600)")->required();
  generate->add_option("--public", publicPath, "File for the public key, as base64")->required();

  auto* folder = app.add_subcommand("folder", "Write .signature/ atop a folder");
  folder->add_option("--secret", secretPath)->required();
  folder->add_option("FOLDER", item)->required();

  auto* archive = app.add_subcommand("archive", "Write a signed .pkg, .tar or .tgz of a folder's contents");
  archive->add_option("--secret", secretPath)->required();
  archive->add_option("--from", from, "The folder whose contents it holds")->required();
  archive->add_option("ARCHIVE", item)->required();

  auto* verify = app.add_subcommand("verify", "Check an item; exit status 0 when it passes");
  verify->add_option("--key", keys, "A trusted public key, base64");
  verify->add_option("--key-file", keyFiles, "A file holding one");
  verify->add_option("ITEM", item)->required();

  auto* list = app.add_subcommand("keys-plist", "Write the installation's list of trusted keys");
  list->add_option("--key", keys, "A public key, base64");
  list->add_option("--key-file", keyFiles, "A file holding one");
  list->add_option("--output", output)->required();

  // Leaves main here with the parser's own status on a wrong command line, and for --help too.
  CLI11_PARSE(app, argc, argv);
  // From here a key from a file and one from the command line are treated alike.
  for (const std::string& file : keyFiles) keys.push_back(ReadText(file));

  if (*generate) {
    const KeyPair pair = GenerateKeyPair();
    // The secret key goes first, so a failure here leaves no new public key without its secret
    // half.
    if (const int failed = Save(secretPath, EncodeSecretKey(pair.secretKey) + "\n", true)) return failed;
    return Save(publicPath, EncodeKey(pair.publicKey) + "\n", false);
  }
  if (*folder || *archive) {
    const auto secret = LoadSecret(secretPath);
    if (!secret) return 1;
    // A stop ends the signing in good order: the draft of an archive goes, and what was signed before stays.
    platform::CancelOnStopSignals();
    const platform::OSErr error = *folder ? SignFolder(item, *secret, platform::UserCancelRequested)
                                          : SignArchive(item, from, *secret, platform::UserCancelRequested);
    // Tested ahead of the general failure, so that a stop gives 130 and not 1.
    if (error == platform::kUserCanceled) {
      std::cerr << "olvex-sign: stopped; " << item << " was left as it was\n";
      return kStoppedStatus;
    }
    if (error != platform::kNoErr) std::cerr << "olvex-sign: cannot sign " << item << ": " << Reason(error) << "\n";
    return error == platform::kNoErr ? 0 : 1;
  }
  // Only verify and keys-plist come this far. Every key is decoded before either acts, so one bad
  // key among several ends the run before a list is written.
  std::vector<PublicKey> decoded;
  for (const std::string& text : keys) {
    const auto key = DecodeKey(text);
    if (!key) {
      std::cerr << "olvex-sign: not a public key: " << text << "\n";
      // Differs from the 1 that verify returns for an item that fails, so a script can tell a bad
      // key from a bad item.
      return 2;
    }
    decoded.push_back(*key);
  }
  if (*verify) {
    // Keys that are given replace the installed ones and are not added to them. With none given
    // and none installed, Verify refuses the item.
    const Verification result = Verify(item, decoded.empty() ? InstalledKeys() : decoded);
    if (!result.Passed()) std::cerr << item << ": " << result.reason << "\n";
    return result.Passed() ? 0 : 1;
  }
  platform::PropertyList::Array texts;
  // Encoded afresh from the decoded bytes, so a key file's trailing newline does not reach the
  // list: 45 characters read become 44.
  for (const PublicKey& key : decoded) texts.emplace_back(EncodeKey(key));
  // InstalledKeys looks the array up under this same name, so the two must change together.
  const platform::PropertyList plist(
      platform::PropertyList::Dictionary{{"AuthorizedKeys", platform::PropertyList(texts)}});
  return Save(output, plist.ToXml(), false);
}
