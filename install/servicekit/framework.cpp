// The entries of SetupServiceKit.framework: the framework controller that the setup navigator makes, the names of
// its notifications, the sort functions of the software table it shares with FetchKit, and (from the logic library)
// its process-wide variables and the information service's wrappers.
#include <memory>
#include <string>

#include "install/servicekit/api/process_variables.h"
#include "install/servicekit/api/setup_service_kit.h"
#include "install/servicekit/framework_controller.h"
#include "install/servicekit/go_olvex_manager.h"
#include "install/servicekit/network_manager.h"
#include "install/servicekit/printer_status_manager.h"
#include "install/servicekit/service_windows.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "update/engine/api/gds_utility.h"

namespace servicekit {
namespace {

platform::BundlePtr OwnBundle() {
  static const platform::BundlePtr bundle = platform::BundleAt(&platform::thisBinary);
  return bundle;
}

std::string Setting(std::string_view key) {
  const platform::BundlePtr bundle = OwnBundle();
  return bundle ? bundle->InfoString(key) : std::string();
}

// The maker's home page, from the framework's settings, as the registration view needs it even without a manager.
[[gnu::constructor]] void ReadHome() {
  static const std::string home = Setting("GdsOlvexHomeURL");
  kOLVEXURL = home.c_str();
}

class Services : public ServiceFactory {
 public:
  std::unique_ptr<GdsNetworkManager> MakeNetworkManager() override {
    return std::make_unique<NetworkManager>(Setting("GdsInternetCheckURL"));
  }
  std::unique_ptr<GdsGoOlvexManager> MakeGoOlvexManager(const PropertyList& parameters) override {
    return GoOlvexManager::Create(parameters, Setting("GdsOlvexHomeURL"));
  }
  std::unique_ptr<GdsPrinterStatusManager> MakePrinterStatusManager(const PropertyList& parameters) override {
    return PrinterStatusManager::Create(parameters);
  }
  std::unique_ptr<GdsInstallBaseController> MakeView(ViewKind kind, FrameworkController& controller) override {
    switch (kind) {
      case ViewKind::kOReg: return MakeRegistrationView(controller);
      case ViewKind::kMXP: return MakePortalView(controller);
      case ViewKind::kFetchwise: return MakeUpdaterView(controller);
      case ViewKind::kRemainder: return MakeReminderView(controller);
      case ViewKind::kApplet: return MakeResearchView(controller);
    }
    return nullptr;
  }
  std::unique_ptr<GdsWaitController> MakeWaitView(FrameworkController& controller) override {
    return MakeWaitWindow(controller);
  }
};

// The controller as the navigator holds it, with its place in the window's key events.
class HostedController : public GdsFrameworkController {
 public:
  explicit HostedController(const GdsParameters* parameters)
      : controller_(parameters, CurrentModifierFlags(), std::make_shared<Services>()),
        responder_(parameters ? parameters->view : nullptr, controller_) {
    controller_.SetPublicObject(static_cast<GdsFrameworkController*>(this));
  }
  std::optional<PropertyList> statusInfo(const PropertyList& request) override {
    return controller_.statusInfo(request);
  }
  bool runInstall(const GdsParameters& parameters) override { return controller_.runInstall(parameters); }
  void flagsChanged(std::uint32_t flags) override { controller_.flagsChanged(flags); }
  void keyDown() override { controller_.keyDown(); }

 private:
  FrameworkController controller_;
  ResponderLink responder_;
};

int Sort(int (*rule)(const std::string&, const std::string&, bool), const std::string* a, const std::string* b,
         const bool* ascending) {
  if (!a || !b) return 0;
  return rule(*a, *b, ascending ? *ascending : true);
}

}  // namespace
}  // namespace servicekit

OLVEX_EXPORT servicekit::GdsFrameworkController* GdsFrameworkController_Create(
    const servicekit::GdsParameters* parameters) {
  return platform::ExportGuard(
      static_cast<servicekit::GdsFrameworkController*>(nullptr),
      [&]() -> servicekit::GdsFrameworkController* { return new servicekit::HostedController(parameters); });
}

OLVEX_EXPORT void GdsFrameworkController_Destroy(servicekit::GdsFrameworkController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}

OLVEX_EXPORT int SIM_InstallFlagSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return servicekit::Sort(update::SimInstallFlagSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_NameSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return servicekit::Sort(update::SimNameSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_VersionSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return servicekit::Sort(update::SimVersionSort, a, b, ascending); });
}
OLVEX_EXPORT int SIM_SizeSort(const std::string* a, const std::string* b, const bool* ascending) {
  return platform::ExportGuard(0, [&] { return servicekit::Sort(update::SimSizeSort, a, b, ascending); });
}

#define GDS_STRING(name) OLVEX_EXPORT const char* const name = #name
GDS_STRING(SetupServiceKitChangeButtonControlNotification);
GDS_STRING(SetupServiceKitButtonTypeNotification);
GDS_STRING(SetupServiceKitDidFinishButtonSelectionNotification);
GDS_STRING(SetupServiceKitLaunchStartNotification);
GDS_STRING(SetupServiceKitLaunchFinishNotification);
