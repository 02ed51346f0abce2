#include "apps/updatecenter/services.h"

#include <vector>

#include "companions/oxservice/api/oxd_interface.h"
#include "platform/admin/api/admin.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/programs.h"
#include "platform/signature/api/signature.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"

namespace updatecenter {

namespace {

// The verifier's three lists, settings of the build: the keys that sign the maker's software, and the package
// names that the other two lists hold (they admit nothing unsigned).
std::vector<std::string> AuthorizedDeveloperCertificates() {
  std::vector<std::string> keys;
  for (const auto& key : platform::signature::InstalledKeys()) keys.push_back(platform::signature::EncodeKey(key));
  return keys;
}

const std::vector<std::string> kReliablePackageNames = {"T2x2ZXhEcml2ZXJz", "T2x2ZXhVdGlsaXRpZXM="};
const std::vector<std::string> kAwaitingPackageNames = {"T2x2ZXhNYW51YWxz"};

std::unique_ptr<oxd::OxdInterface> Verifier(const std::string& item) {
  const platform::BundlePtr app = update::ApplicationBundle();
  if (!app) return nullptr;
  auto verifier =
      oxd::OxdInterface::Create(app->FolderPath(platform::BundleFolder::kPlugIns) + "/OxService.plugin", item);
  if (!verifier) return nullptr;
  verifier->SetAuthorizedDeveloperCertificate(AuthorizedDeveloperCertificates());
  verifier->SetReliableSoftwarePackageNames(kReliablePackageNames);
  verifier->SetCodesignAwaitingSoftwarePackageNames(kAwaitingPackageNames);
  return verifier;
}

}  // namespace

update::Verification PlatformInstallServices::Verify(const std::string& path) {
  const auto verifier = Verifier(path);
  if (!verifier) return {false, "The signature verifier could not be loaded."};
  if (verifier->VerifySignature() == oxd::kPassed) return {true, ""};
  return {false, verifier->FailureReason()};
}

int PlatformInstallServices::ShowAuthenticAlert(const std::string& path, const std::string&) {
  // What was checked of a disk image is its unpacked folder, which is gone by now: the verifier would judge the
  // image itself, which carries no signature, so the window tells the reason that the check gave instead.
  if (update::Extension(path) == "dmg") return -1;
  const auto verifier = Verifier(path);
  if (!verifier) return -1;
  verifier->VerifySignature();
  return verifier->ShowAuthenticAlert();
}

int PlatformInstallServices::RunPrivileged(const update::PrivilegedStep& step) {
  const int result = PlatformInstallSteps::RunPrivileged(step);
  if (result != platform::admin::kOk) {
    // The helper numbers its steps one above the engine.
    update::WriteLog("*** Privileged step " + std::to_string(static_cast<int>(step.kind) + 1) + " on [" + step.path +
                     "] gave " + std::to_string(result));
  }
  return result;
}

// One mapping with the helper's: what it lays below "/Applications" and "/Library" is in the installation.
std::string PlatformInstallServices::WherePathLies(const std::string& path) {
  return platform::admin::InstalledPath(path);
}

// A folder opens in the desktop's file manager.
bool PlatformInstallServices::OpenFolder(const std::string& path) {
  return platform::OpenUrl("file://" + WherePathLies(path)) == platform::kNoErr;
}

}  // namespace updatecenter
