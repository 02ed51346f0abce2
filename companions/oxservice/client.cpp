/*
 * Binds the plug-in's C exports at run time and forwards each OxdInterface method to one of them.
 * Create gets the export table for the plug-in path from a process-wide cache, then asks the
 * plug-in for a verifier. The object keeps both pointers, owning the verifier but only borrowing
 * the table. Failures to load, bind or create all come back as a null object.
 */
#include <cstdlib>
#include <map>
#include <mutex>

#include "companions/oxservice/api/oxd_interface.h"
#include "platform/core/api/bundle.h"

namespace oxd {

struct OxdInterface::Entries {
  using SetList = std::int32_t(OxdRef, const char* const*, std::int32_t, std::int32_t);
  OxdRef (*create)(const char*) = nullptr;
  SetList* setCertificates = nullptr;
  SetList* setReliable = nullptr;
  SetList* setAwaiting = nullptr;
  std::int32_t (*verify)(OxdRef) = nullptr;
  char* (*reason)(OxdRef) = nullptr;
  std::int32_t (*alert)(OxdRef) = nullptr;
  void (*release)(OxdRef) = nullptr;
  // Held beside the function pointers because they point into this bundle's code.
  platform::BundlePtr bundle;
};

namespace {

const OxdInterface::Entries* Load(const std::string& plugin) {
  static std::mutex mutex;
  // Allocated once and not destroyed, so tables stay usable even by objects released during
  // process exit. Map nodes do not move on insertion, so pointers handed out earlier survive later
  // loads. The key is the path text as given: two spellings of one path get two entries.
  static auto& loaded = *new std::map<std::string, OxdInterface::Entries>;
  const std::lock_guard lock(mutex);
  if (const auto found = loaded.find(plugin); found != loaded.end()) return &found->second;
  OxdInterface::Entries entries;
  entries.bundle = platform::OpenBundle(platform::FileRef(plugin));
  if (!entries.bundle || !entries.bundle->Load()) return nullptr;
  platform::Bundle& bundle = *entries.bundle;
  const bool bound = bundle.Bind("OxdCreateWithContentsOfFile", entries.create) &&
                     bundle.Bind("OxdSetAuthorizedDeveloperCertificate", entries.setCertificates) &&
                     bundle.Bind("OxdSetReliableSoftwarePackageNames", entries.setReliable) &&
                     bundle.Bind("OxdSetCodesignAwaitingSoftwarePackageNames", entries.setAwaiting) &&
                     bundle.Bind("OxdVerifySignature", entries.verify) &&
                     bundle.Bind("OxdCopyFailureReason", entries.reason) &&
                     bundle.Bind("OxdShowAuthenticAlert", entries.alert) && bundle.Bind("OxdRelease", entries.release);
  // Nothing is cached on failure, so a later call with the same path tries again.
  if (!bound) return nullptr;
  return &loaded.emplace(plugin, std::move(entries)).first->second;
}

bool SetList(OxdInterface::Entries::SetList* set, OxdRef verifier, const std::vector<std::string>& entries,
             std::int32_t option) {
  // These pointers borrow from the caller's strings and hold only during the call. An empty list
  // passes count 0, with a data pointer that may be null.
  std::vector<const char*> texts;
  for (const std::string& entry : entries) texts.push_back(entry.c_str());
  return set(verifier, texts.data(), static_cast<std::int32_t>(texts.size()), option) == 0;
}

}  // namespace

std::unique_ptr<OxdInterface> OxdInterface::Create(const std::string& plugin, const std::string& item) {
  const Entries* entries = Load(plugin);
  if (entries == nullptr) return nullptr;
  const OxdRef verifier = entries->create(item.c_str());
  if (verifier == nullptr) return nullptr;
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<OxdInterface>(new OxdInterface(entries, verifier));
}

// Create builds no object around a null verifier, so no check is needed.
OxdInterface::~OxdInterface() { entries_->release(verifier_); }

bool OxdInterface::SetAuthorizedDeveloperCertificate(const std::vector<std::string>& entries, std::int32_t option) {
  return SetList(entries_->setCertificates, verifier_, entries, option);
}
bool OxdInterface::SetReliableSoftwarePackageNames(const std::vector<std::string>& entries, std::int32_t option) {
  return SetList(entries_->setReliable, verifier_, entries, option);
}
bool OxdInterface::SetCodesignAwaitingSoftwarePackageNames(const std::vector<std::string>& entries,
                                                           std::int32_t option) {
  return SetList(entries_->setAwaiting, verifier_, entries, option);
}

std::int32_t OxdInterface::VerifySignature() { return entries_->verify(verifier_); }

std::string OxdInterface::FailureReason() {
  char* text = entries_->reason(verifier_);
  // A null text and an empty one look the same to the caller.
  if (text == nullptr) return {};
  std::string reason = text;
  std::free(text);
  return reason;
}

std::int32_t OxdInterface::ShowAuthenticAlert() { return entries_->alert(verifier_); }

}  // namespace oxd
