// The platform's verifier, archives and child processes behind the update engine's install steps.
#pragma once

#include <functional>
#include <string>

#include "update/engine/api/platform_install_steps.h"

namespace updatecenter {

// The platform's steps, with the verifier that OxService.plugin is, its alert, and the installation's places.
class PlatformInstallServices : public update::PlatformInstallSteps {
 public:
  update::Verification Verify(const std::string& path) override;
  int ShowAuthenticAlert(const std::string& path, const std::string& reason) override;
  // A step that fails is logged.
  int RunPrivileged(const update::PrivilegedStep& step) override;
  bool Open(const std::string& path, bool wait) override { return update::OpenWithItsProgram(path, wait); }
  std::optional<int> OpenAndWait(const std::string& path) override {
    int status = update::kInstallerFailed;
    return update::OpenWithItsProgram(path, true, &status) ? std::optional(status) : std::nullopt;
  }
  bool OpenFolder(const std::string& path) override;
  std::string WherePathLies(const std::string& path) override;
  std::string InstallerEngineIdentifier() override { return "com.olvex.InstallerEngine"; }
};

}  // namespace updatecenter
