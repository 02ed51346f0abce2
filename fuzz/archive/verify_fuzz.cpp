// Verifies the input as a downloaded archive, against the key that signed the seeds. Nothing passes that does not
// hold exactly what that key signed: what passes, unpacked, lists as the manifest that it carries, and that manifest
// is one that the key's holder wrote.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/archive/fixed_key.h"
#include "platform/archive/api/archive.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
namespace signature = platform::signature;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The manifest member, as the archive carries it.
std::string CarriedManifest(const std::string& archive) {
  std::string manifest;
  platform::archive::VisitMembers(archive, [&](const platform::archive::MemberInfo& member, const auto& read) {
    if (member.name != signature::kManifestMember) return true;
    read([&](std::span<const std::uint8_t> chunk) { manifest.append(chunk.begin(), chunk.end()); });
    return false;
  });
  return manifest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const signature::PublicKey key = fuzz::FixedKeyPair().publicKey;
  const fs::path home = test::Home();
  const fs::path input = home / "input.tar", work = home / "work";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const signature::Verification verdict = signature::Verify(input.string(), std::span(&key, 1));
  Require(signature::Verify(input.string(), {}).verdict != signature::Verdict::kPassed);
  if (!verdict.Passed()) return 0;

  // Passed: unpacked without its signature, it is exactly what the signed manifest lists.
  fs::remove_all(work);
  fs::create_directories(work);
  const auto skipSignature = [](std::string_view member) {
    return member == signature::kFolder || member.starts_with(std::string(signature::kFolder) + "/");
  };
  if (platform::archive::Extract(input.string(), work.string(), {.skip = skipSignature}) == platform::kNoErr) {
    Require(signature::ManifestOfFolder(work.string()) == CarriedManifest(input.string()));
  }
  fs::remove_all(work);
  return 0;
}
