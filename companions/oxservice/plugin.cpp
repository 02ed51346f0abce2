// OxService.plugin: the verifier object behind the exports, on platform/signature.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "companions/oxservice/api/oxd_interface.h"
#include "companions/oxservice/warning.h"
#include "platform/core/api/export.h"
#include "platform/signature/api/signature.h"

// Everything one OxdRef stands for. OxdCreateWithContentsOfFile allocates it with new and
// OxdRelease deletes it; the other exports check the pointer for null but cannot tell a released
// one from a live one.
struct OxdVerifier {
  std::string item;
  std::vector<platform::signature::PublicKey> keys;
  std::vector<std::string> reliable;
  std::vector<std::string> awaiting;
  // Means something only while verified is true; readers must test that flag first.
  platform::signature::Verification result;
  bool verified = false;
};

namespace {

constexpr std::int32_t kFailed = -1;

// Copies the texts, so the caller's array is not needed after the call. A null array or a count of
// zero or less gives an empty list, and null entries are skipped: {"a", null, "b"} with count 3
// gives two texts.
std::vector<std::string> Texts(const char* const* entries, std::int32_t count) {
  std::vector<std::string> texts;
  for (std::int32_t i = 0; entries != nullptr && i < count; ++i) {
    if (entries[i] != nullptr) texts.emplace_back(entries[i]);
  }
  return texts;
}

// The copy comes from malloc, so it is to be released with free and not delete. One byte more than
// the length carries the terminating zero: "abc" takes 4 bytes. Null when memory runs out.
char* Copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

OLVEX_EXPORT OxdRef OxdCreateWithContentsOfFile(const char* path) {
  return platform::ExportGuard(static_cast<OxdRef>(nullptr), [&]() -> OxdRef {
    // A null and an empty path both give null, so a verifier has a non-empty item from the start.
    if (path == nullptr || *path == '\0') return nullptr;
    auto* verifier = new OxdVerifier;
    verifier->item = path;
    return verifier;
  });
}

OLVEX_EXPORT std::int32_t OxdSetAuthorizedDeveloperCertificate(OxdRef verifier, const char* const* entries,
                                                               std::int32_t count, std::int32_t) {
  return platform::ExportGuard(kFailed, [&] {
    if (verifier == nullptr) return kFailed;
    // An entry that is no key trusts nothing.
    verifier->keys.clear();
    // An entry that does not decode is dropped and the call still returns 0, so success does not
    // tell how many keys were kept. Calling again replaces the earlier keys.
    for (const std::string& text : Texts(entries, count)) {
      if (const auto key = platform::signature::DecodeKey(text)) verifier->keys.push_back(*key);
    }
    // An earlier result was reached with other keys. Until OxdVerifySignature runs again, the
    // failure reason and the alert say that nothing has been checked.
    verifier->verified = false;
    return std::int32_t{0};
  });
}

// Names alone never stand in for a signature: the lists are kept for what asks about them, and nothing more.
OLVEX_EXPORT std::int32_t OxdSetReliableSoftwarePackageNames(OxdRef verifier, const char* const* entries,
                                                             std::int32_t count, std::int32_t) {
  return platform::ExportGuard(kFailed, [&] {
    if (verifier == nullptr) return kFailed;
    // The new list replaces the old one. The verified flag stays, because the check reads only the
    // item and the keys.
    verifier->reliable = Texts(entries, count);
    return std::int32_t{0};
  });
}

OLVEX_EXPORT std::int32_t OxdSetCodesignAwaitingSoftwarePackageNames(OxdRef verifier, const char* const* entries,
                                                                     std::int32_t count, std::int32_t) {
  return platform::ExportGuard(kFailed, [&] {
    if (verifier == nullptr) return kFailed;
    verifier->awaiting = Texts(entries, count);
    return std::int32_t{0};
  });
}

OLVEX_EXPORT std::int32_t OxdVerifySignature(OxdRef verifier) {
  return platform::ExportGuard(kFailed, [&] {
    if (verifier == nullptr) return kFailed;
    verifier->result = platform::signature::Verify(verifier->item, verifier->keys);
    verifier->verified = true;
    // Any verdict other than a pass is handed out as its number, while -1 stands for a null
    // verifier.
    return verifier->result.Passed() ? oxd::kPassed : static_cast<std::int32_t>(verifier->result.verdict);
  });
}

OLVEX_EXPORT char* OxdCopyFailureReason(OxdRef verifier) {
  return platform::ExportGuard(static_cast<char*>(nullptr), [&]() -> char* {
    if (verifier == nullptr) return nullptr;
    if (!verifier->verified) return Copy("It has not been checked.");
    return Copy(verifier->result.reason);
  });
}

OLVEX_EXPORT std::int32_t OxdShowAuthenticAlert(OxdRef verifier) {
  return platform::ExportGuard(oxd::kDoNotInstall, [&] {
    const std::string item = verifier != nullptr ? verifier->item : std::string();
    // Even a null verifier gets a warning, with an empty item name. The null test has to come
    // first, since the other two branches read the verifier.
    const std::string reason = verifier == nullptr   ? "It could not be checked."
                               : !verifier->verified ? "It has not been checked."
                                                     : verifier->result.reason;
    oxd::ShowWarning(item, reason);
    // The answer is the same whatever the verdict was, a pass included.
    return oxd::kDoNotInstall;
  });
}

OLVEX_EXPORT void OxdRelease(OxdRef verifier) {
  // Deleting null does nothing, so releasing a null reference is harmless.
  platform::ExportGuard([&] { delete verifier; });
}
