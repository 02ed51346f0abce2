// NetSetupWizard's entry. The wizard's window builds on this start-up; until it is part of the program, a start that
// succeeds says so on standard error and hands back -1, as a start that fails does with its alert's text.
#include <iostream>

#include "apps/netsetup/app/app_delegate.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/system.h"
#include "platform/events/api/run_loop.h"

namespace {

class WindowlessController : public netsetup::MainWindowControllerCore {
 public:
  explicit WindowlessController(std::function<void()> terminate) : terminate_(std::move(terminate)) {}
  void ShowWindow() override {
    std::cerr << "NetSetupWizard: the set-up window is not part of this build; nothing was set up.\n";
    terminate_();
  }

 private:
  std::function<void()> terminate_;
};

bool WifiAvailable() {
  const cableless::WifiSide side = cableless::ProgramWifiSide();
  return side.sharedAirPort && side.sharedAirPort() != nullptr;
}

}  // namespace

int main() {
  (void)platform::OSVersion();
  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  const platform::BundlePtr bundle = platform::MainBundle();
  bool terminating = false;
  const auto terminate = [&] { terminating = true; };
  netsetup::OVEasyAppDelegate delegate({
      .bundlePath = bundle ? bundle->Path() : std::string(),
      .wifiAvailable = WifiAvailable,
      .cleanupWifi = {},
      .makeController = [&] { return std::make_unique<WindowlessController>(terminate); },
      .localizedString = [&](std::string_view key) { return bundle ? bundle->LocalizedString(key) : std::string(key); },
      // Without a display an alert is its text on standard error, answered at once.
      .criticalAlert = [](const std::string& message,
                          const std::string&) { std::cerr << "NetSetupWizard: " << message << "\n"; },
      .terminate = terminate,
  });
  delegate.ApplicationWillFinishLaunching();
  delegate.ApplicationDidFinishLaunching();
  loop->RunUntil([&] { return terminating; }, platform::kForever);
  delegate.ApplicationWillTerminate();
  return 0;
}
