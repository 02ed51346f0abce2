// An application that holds PrinterLink in its Frameworks, as the updater does: it asks the network scanner at the
// address of its one argument for its firmware version, and prints it, or "none".
#include <cstdio>

#include "platform/core/api/bundle.h"
#include "platform/core/api/plugin.h"
#include "printer/link/api/printer_access.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const platform::BundlePtr app = platform::MainBundle();
  if (!app) return 3;
  const platform::BundlePtr framework =
      platform::OpenBundle(app->FolderPath(platform::BundleFolder::kFrameworks) + "/" + printer::link::kFrameworkName);
  printer::link::CreateController* create = nullptr;
  printer::link::DestroyController* destroy = nullptr;
  if (!framework || !platform::BindClass(*framework, printer::link::kControllerClassName, create) ||
      !framework->Bind(printer::link::kDestroyControllerEntry, destroy)) {
    return 4;
  }
  printer::link::OlvexPrinterAccessController* facade = create(nullptr);
  if (!facade) return 5;
  const auto version = facade->CopyScannerFirmwareVersionFromIpAddress(argv[1], nullptr);
  std::printf("%s\n", version ? version->c_str() : "none");
  destroy(facade);
  return 0;
}
