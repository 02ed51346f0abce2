// NetSetupWizard's entry: the start-up, with the wizard's window on top of it. A start that fails says why in one
// alert (on standard error with nobody at the screen) and hands back -1.
#include "apps/netsetup/app/app_delegate.h"
#include "apps/netsetup/app/diagnosis_helper.h"
#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/memory_card_helper.h"
#include "apps/netsetup/app/scan_helper.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/step_pages.h"
#include "apps/netsetup/pages/wireless/wireless_page_table.h"
#include "apps/netsetup/window/wizard_program.h"
#include "netsetup/framework/cableless/api/air_port_helper.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/system.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/desktop.h"

namespace {

// The helpers that carry out some of the pages' requests.
netsetup::OVWindowHelpers WorkHelpers() {
  using netsetup::OVMemoryCardHelper;
  using netsetup::OVOlvexScanHelper;
  using netsetup::OVPrinterDiagnosisHelper;
  return {
      .setup =
          [](netsetup::OVEFWHandle* handle) {
            OVOlvexScanHelper::SharedOlvexScanHelper()->SetupWithOVEFWHandle(handle);
            OVPrinterDiagnosisHelper::SharedPrinterDiagnosisHelper()->SetupWithOVEFWHandle(handle);
            OVMemoryCardHelper::SharedMemoryCardHelper()->SetupWithOVEFWHandle(handle);
          },
      .runScanPrefsTool = [] { OVOlvexScanHelper::SharedOlvexScanHelper()->RunScanPrefsTool(); },
      .skipScanPrefsTool = [] { OVOlvexScanHelper::SharedOlvexScanHelper()->SkipScanPrefsTool(); },
      .openMemoryCard = [] { OVMemoryCardHelper::SharedMemoryCardHelper()->OpenMemoryCard(); },
      .saveMCMountApp =
          [](const std::string& path) {
            OVMemoryCardHelper::SharedMemoryCardHelper()->SaveMCMountAppWithFolderPath(path);
          },
      .runPrinterDiagnosis = [] { OVPrinterDiagnosisHelper::SharedPrinterDiagnosisHelper()->RunPrinterDiagnosis(); },
  };
}

// Those, and the sheets of the wireless pages.
netsetup::OVWindowHelpers Helpers() {
  netsetup::OVWindowHelpers helpers = WorkHelpers();
  netsetup::AddWirelessSheets(helpers);
  return helpers;
}

netsetup::PageTable Pages() {
  const auto redirect = [] {
    return netsetup::OVPrinterDiagnosisHelper::SharedPrinterDiagnosisHelper()->MakeGoOlvexRedirectURL().value_or("");
  };
  const bool rightToLeft = netsetup::OLLanguage::rightToLeft();
  netsetup::PageTable pages = netsetup::StepPages(rightToLeft, {.redirectURL = redirect});
  for (netsetup::PageEntry& page : netsetup::WirelessPages(rightToLeft)) pages.push_back(std::move(page));
  return pages;
}

bool WifiAvailable() {
  const cableless::WifiSide side = cableless::ProgramWifiSide();
  return side.sharedAirPort && side.sharedAirPort() != nullptr;
}

}  // namespace

int main() {
  if (!platform::RequireDisplay()) return -1;
  (void)platform::OSVersion();
  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  const platform::BundlePtr bundle = platform::MainBundle();
  bool terminating = false;
  const auto terminate = [&] { terminating = true; };
  netsetup::WizardWindows windows(terminate);
  netsetup::WizardWindows::Start();
  netsetup::OVEasyAppDelegate delegate({
      .bundlePath = bundle ? bundle->Path() : std::string(),
      .wifiAvailable = WifiAvailable,
      .cleanupWifi = [] { OVSFBundleHelper::CleanupSharedAirPort(); },
      .readCurrentNetwork = [] { (void)OVAirPortHelper::SharedAirPortHelper()->GetCurrentSSIDDictionary(false); },
      // A page id that has no page yet shows the steps, the titles and the buttons that the framework names, with an
      // empty page.
      .makeController = [&] { return windows.MakeController(Pages(), Helpers()); },
      .localizedString = [&](std::string_view key) { return bundle ? bundle->LocalizedString(key) : std::string(key); },
      .criticalAlert = [&](const std::string& message,
                           const std::string& button) { windows.CriticalAlert(message, button); },
      .terminate = terminate,
  });
  windows.SetDelegate(delegate);
  delegate.ApplicationWillFinishLaunching();
  delegate.ApplicationDidFinishLaunching();
  loop->RunUntil([&] { return terminating; }, platform::kForever);
  // The helpers go first, their threads ended, while the framework they read is still there; the Wi-Fi helper hears
  // the same notice by the framework's name for it.
  platform::NotificationCenter::Default().Post(netsetup::kApplicationWillTerminateNotification);
  platform::NotificationCenter::Default().Post(::kApplicationWillTerminateNotification);
  delegate.ApplicationWillTerminate();
  return 0;
}
