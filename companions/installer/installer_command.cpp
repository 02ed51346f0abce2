// installer -pkg PACKAGE -target /: the installer's command line. It installs the package below the administrator
// helper's target root without asking, and ends with 0 when it was installed, 1 when it failed, and with the statuses
// of package.h when the helper refused it on its own (older, busy, no staging folder, no room).
#include <cstdio>
#include <string>

#include "companions/installer/package.h"

int main(int argc, char** argv) {
  std::string package, target;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-pkg") {
      package = argv[i + 1];
    } else if (option == "-target") {
      target = argv[i + 1];
    } else {
      package.clear();
      break;
    }
  }
  // The one target is the system's root, which the administrator helper keeps.
  if (package.empty() || target != "/" || argc % 2 == 0) {
    std::fprintf(stderr, "usage: installer -pkg PACKAGE -target /\n");
    return installer::kFailed;
  }
  const installer::Package opened = installer::OpenPackage(package);
  if (opened.path.empty()) {
    std::fprintf(stderr, "installer: %s is no installer package.\n", package.c_str());
    return installer::kFailed;
  }
  std::printf("installer: Package name is %s\n", opened.name.c_str());
  const int result = installer::Install(opened);
  if (result == installer::kOlder) {
    std::fprintf(stderr, "installer: The package is older than the installed version; nothing was installed.\n");
    return installer::kOlder;
  }
  if (result == installer::kBusy) {
    std::fprintf(stderr,
                 "installer: Another installation is running; nothing was installed. Try again when it has "
                 "ended.\n");
    return installer::kBusy;
  }
  if (result == installer::kNoStaging) {
    std::fprintf(stderr,
                 "installer: The administrator helper could make no folder to check the package in; nothing "
                 "was installed.\n");
    return installer::kNoStaging;
  }
  if (result == installer::kNoRoom) {
    std::fprintf(stderr,
                 "installer: The disk that the software is installed on, or the one that holds the administrator "
                 "helper's folder /var/lib/olvex-admin, has no room for the package; nothing was changed. Free some "
                 "space on it, then try again.\n");
    return installer::kNoRoom;
  }
  if (result != installer::kInstalled) {
    std::fprintf(stderr, "installer: The install failed.\n");
    return installer::kFailed;
  }
  std::printf("installer: The install was successful.\n");
  return installer::kInstalled;
}
