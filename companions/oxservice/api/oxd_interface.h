// The signature-verification plug-in, OxService.plugin, and a loader for it. The plug-in checks an installable item
// with the one verifier: it passes only when signed by a key of the first list, the authorized developer
// certificates, each a base64 text of an Ed25519 public key. The other two lists (reliable packages, packages whose
// signature is awaited) are taken and admit nothing unsigned. Its warning says why an item failed and has one
// answer, 1000 (do not install); unattended it answers 1000 at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct OxdVerifier;
using OxdRef = OxdVerifier*;
}

// The plug-in's exports, all C, all through the export guard.
//   OxdRef  OxdCreateWithContentsOfFile(const char* path)             null when it cannot be made
//   int32_t OxdSetAuthorizedDeveloperCertificate(OxdRef, const char* const* entries, int32_t count, int32_t option)
//   int32_t OxdSetReliableSoftwarePackageNames(OxdRef, const char* const* entries, int32_t count, int32_t option)
//   int32_t OxdSetCodesignAwaitingSoftwarePackageNames(OxdRef, const char* const* entries, int32_t count,
//                                                      int32_t option)
//   int32_t OxdVerifySignature(OxdRef)                                 0 when the item passed
//   char*   OxdCopyFailureReason(OxdRef)                               malloc'd UTF-8, empty when it passed
//   int32_t OxdShowAuthenticAlert(OxdRef)                              the button chosen: 1000
//   void    OxdRelease(OxdRef)
namespace oxd {

inline constexpr std::int32_t kPassed = 0;
inline constexpr std::int32_t kDoNotInstall = 1000;
inline constexpr std::int32_t kListOption = 1;

// One verifier object of a loaded plug-in. Every operation of a verifier that could not be made fails.
class OxdInterface {
 public:
  // Loads the plug-in bundle at `plugin` (once per process) and makes a verifier for the item. Null when the bundle
  // cannot be loaded, lacks an export, or refuses the item.
  static std::unique_ptr<OxdInterface> Create(const std::string& plugin, const std::string& item);
  ~OxdInterface();

  bool SetAuthorizedDeveloperCertificate(const std::vector<std::string>& entries, std::int32_t option = kListOption);
  bool SetReliableSoftwarePackageNames(const std::vector<std::string>& entries, std::int32_t option = kListOption);
  bool SetCodesignAwaitingSoftwarePackageNames(const std::vector<std::string>& entries,
                                               std::int32_t option = kListOption);
  std::int32_t VerifySignature();
  std::string FailureReason();
  std::int32_t ShowAuthenticAlert();

  struct Entries;

 private:
  OxdInterface(const Entries* entries, OxdRef verifier) : entries_(entries), verifier_(verifier) {}
  const Entries* entries_;
  OxdRef verifier_;
};

}  // namespace oxd
