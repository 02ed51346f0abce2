// The install steps that the platform does alike for every program that runs the update engine: the administrator
// helper, archives, disk images, and starting an application or the system's installer. The updater and FetchKit
// build their services on these and add their own verifier and places.
#pragma once

#include <optional>
#include <string>

#include "update/engine/api/install_services.h"

namespace update {

// The system's installer application, which opens a package.
inline constexpr char kInstallerIdentifier[] = "com.olvex.Installer";

class PlatformInstallSteps : public InstallServices {
 public:
  // The engine's steps are the helper's, in the same order; the helper's result.
  int RunPrivileged(const PrivilegedStep& step) override;
  void ReleaseAuthorization() override;
  int ExtractArchive(const std::string& archive, const std::string& folder) override;
  bool ListArchive(const std::string& archive) override;
  std::optional<std::string> MountImage(const std::string& image) override;
  std::optional<std::string> MountImageWithFailure(const std::string& image, int& failure) override;
  void EjectImage(const std::string& mountPoint) override;
  bool IsInstallationFolder(const std::string& path) override;
  std::optional<std::string> MemberWithBytes(const std::string& archive, const std::string& bytes) override;
};

// Starts an application's own program, or the system's installer with any other item; with `wait`, returns when
// that program has ended, and gives its exit status in `status` when asked (a signal counts as kInstallerFailed).
// False when there is no program to start.
bool OpenWithItsProgram(const std::string& path, bool wait, int* status = nullptr);

}  // namespace update
