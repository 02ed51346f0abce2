// The platform's verifier, archives and child processes behind the update engine's install steps.
#pragma once

#include <functional>
#include <string>

#include "update/engine/api/install_services.h"

namespace updatecenter {

class PlatformInstallServices : public update::InstallServices {
 public:
  update::Verification Verify(const std::string& path) override;
  int ShowAuthenticAlert(const std::string& path, const std::string& reason) override;
  int RunPrivileged(const update::PrivilegedStep& step) override;
  void ReleaseAuthorization() override;
  bool ExtractArchive(const std::string& archive, const std::string& folder) override;
  bool ListArchive(const std::string& archive) override;
  std::optional<std::string> MountImage(const std::string& image) override;
  void EjectImage(const std::string& mountPoint) override;
  bool Open(const std::string& path, bool wait) override;
  bool OpenFolder(const std::string& path) override;
  std::string WherePathLies(const std::string& path) override;
  std::string InstallerEngineIdentifier() override { return "com.olvex.InstallerEngine"; }
};

// The system's installer application, which opens a package.
inline constexpr char kInstallerIdentifier[] = "com.olvex.Installer";

// Starts the bundle's program (or the installer for a package) with the item and, when asked, waits for it.
bool OpenItem(const std::string& path, bool wait);

}  // namespace updatecenter
