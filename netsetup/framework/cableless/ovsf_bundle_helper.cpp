#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"

#include <mutex>

#include "platform/core/api/bundle.h"

namespace {

struct Entries {
  OVSFSharedAirPortEntry sharedAirPort = nullptr;
  OVSFSharedSimpleAPAirPortSetupEntry sharedSimpleAP = nullptr;
  OVSFCleanupEntry cleanupAirPort = nullptr;
  OVSFCleanupEntry cleanupSimpleAP = nullptr;
};

std::mutex loadMutex;
// Once loaded, never unloaded: the objects it handed out live in its code.
platform::BundlePtr bundle;
Entries entries;

// The entries of the loaded bundle, loading it first when it is there; null while it is not.
const Entries* Loaded() {
  const std::lock_guard lock(loadMutex);
  if (bundle) return &entries;
  const platform::BundlePtr program = platform::MainBundle();
  if (!program) return nullptr;
  platform::BundlePtr found =
      platform::OpenBundle(program->FolderPath(platform::BundleFolder::kPlugIns) + "/OVSF.bundle");
  Entries bound;
  if (!found || !found->Load() || !found->Bind("OVSFAirPort_SharedAirPort", bound.sharedAirPort) ||
      !found->Bind("OVSFSimpleAPAirPortSetup_SharedSimpleAPAirPortSetup", bound.sharedSimpleAP) ||
      !found->Bind("OVSFAirPort_CleanupSharedAirPort", bound.cleanupAirPort) ||
      !found->Bind("OVSFSimpleAPAirPortSetup_CleanupSharedSimpleAPAirPortSetup", bound.cleanupSimpleAP))
    return nullptr;
  entries = bound;
  bundle = std::move(found);
  return &entries;
}

const Entries* IfLoaded() {
  const std::lock_guard lock(loadMutex);
  return bundle ? &entries : nullptr;
}

}  // namespace

OVSFAirPort* OVSFBundleHelper::SharedAirPort() {
  const Entries* loaded = Loaded();
  return loaded ? loaded->sharedAirPort() : nullptr;
}

OVSFSimpleAPAirPortSetup* OVSFBundleHelper::SharedSimpleAPAirPortSetup() {
  const Entries* loaded = Loaded();
  return loaded ? loaded->sharedSimpleAP() : nullptr;
}

void OVSFBundleHelper::CleanupSharedAirPort() {
  if (const Entries* loaded = IfLoaded()) loaded->cleanupAirPort();
}

void OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup() {
  if (const Entries* loaded = IfLoaded()) loaded->cleanupSimpleAP();
}
