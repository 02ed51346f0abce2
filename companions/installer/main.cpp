// Installer: opens the installer package named on its command line, or one that the person chooses when none is
// named, asks whether to install it, installs it with
// administrator rights, shows the package's own panes, and says how that went. Unattended it installs nothing.
#include <cstdio>
#include <string>

#include "companions/installer/package.h"
#include "companions/installer/panes.h"
#include "companions/installer/window.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/desktop.h"

int main(int argc, char** argv) {
  const platform::BundlePtr bundle = platform::ThisBundle();
  const auto text = [&](const char* key) { return bundle ? bundle->LocalizedString(key) : std::string(key); };
  if (argc > 2) {
    std::fprintf(stderr, "%s\n", text("Usage").c_str());
    return installer::kFailed;
  }
  std::string path = argc == 2 ? argv[1] : std::string();
  if (path.empty()) {
    // Started without a package, from the desktop as likely as not: the person chooses one in a window. Without a
    // display nobody can, and the command line says what it takes.
    if (platform::IsUnattended() || !platform::RequireDisplay() || !platform::StartWindowSystem()) {
      std::fprintf(stderr, "%s\n", text("Usage").c_str());
      return installer::kFailed;
    }
    path = installer::ChoosePackage(text);
    if (path.empty()) return installer::kCancelled;
  }
  const installer::Package package = installer::OpenPackage(path);
  const auto unattended = [] { return platform::IsUnattended() || !platform::StartWindowSystem(); };
  if (package.path.empty()) {
    if (unattended()) {
      std::fprintf(stderr, "%s\n", text("NotAPackage").c_str());
    } else {
      installer::ShowResult(text, text("NotAPackage"), installer::Outcome::kFailed);
    }
    return installer::kFailed;
  }
  // Nobody can agree to it, so nothing is installed. Asked before the window system starts, which would remark on a
  // display that cannot be reached.
  if (!platform::RequireDisplay()) return installer::kCancelled;
  if (unattended()) {
    std::fprintf(stderr, "%s\n", text("CancelledUnattended").c_str());
    return installer::kCancelled;
  }
  if (!installer::AskToInstall(text, package)) return installer::kCancelled;
  const int result = installer::Install(package);
  if (result == installer::kInstalled && package.hasResources) {
    // The package's panes, its summary among them, take the place of the result.
    const installer::UnpackedResources resources(package);
    const auto panes = installer::ReadPaneList(resources.Folder());
    if (!panes.empty() && installer::ShowPanes(text, package, panes)) return result;
  }
  installer::ShowResult(text,
                        text(result == installer::kInstalled   ? "Installed"
                             : result == installer::kCancelled ? "NoRights"
                             : result == installer::kOlder     ? "Older"
                             : result == installer::kBusy      ? "Busy"
                             : result == installer::kNoStaging ? "NoStaging"
                             : result == installer::kNoRoom    ? "NoRoom"
                                                               : "Failed"),
                        result == installer::kInstalled ? installer::Outcome::kDone
                        : result == installer::kCancelled || result == installer::kOlder ||
                                result == installer::kBusy || result == installer::kNoRoom
                            ? installer::Outcome::kNothingDone
                            : installer::Outcome::kFailed);
  return result;
}
