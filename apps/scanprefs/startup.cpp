#include "apps/scanprefs/startup.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/records.h"
#include "apps/scanprefs/windows/allocation_probe.h"
#include "apps/scanprefs/windows/control_panel.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"
#include "platform/core/api/system.h"
#include "platform/events/api/single_copy.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
#include "scan/shared/api/monitor.h"

namespace {

constexpr char kIdentifier[] = "com.olvex.scan.settingutility";
// The window's run ends with this when nobody could see the window: none of the command line's answers.
constexpr int kNoDisplayStatus = 3;
constexpr std::int16_t kMessageItem = 2;

struct AlertOfCode {
  int code;
  int textItem;
  std::int16_t alert;
};
constexpr AlertOfCode kAlerts[] = {{kOutOfMemory, 10, 129}, {kFilesMissing, 9, 129}, {kNoScanner, 11, 130}};

platform::BundlePtr g_MyBundle;
platform::ResFileRef g_MyRefNum = platform::kNoResFile;

bool OpenOwnResources() {
  g_MyBundle = platform::MainBundle();
  if (!g_MyBundle || g_MyBundle->Identifier() != kIdentifier) g_MyBundle = platform::FindBundle(kIdentifier);
  if (!g_MyBundle) return false;
  g_MyRefNum = g_MyBundle->OpenResourceMap();
  if (g_MyRefNum == platform::kNoResFile) return false;
  platform::UseResFile(g_MyRefNum);
  return true;
}

}  // namespace

void OlShowDialogAlrt(int code) {
  for (const AlertOfCode& entry : kAlerts) {
    if (entry.code != code) continue;
    const std::string text = ProgramString(kAlertTextsList, entry.textItem);
    std::unique_ptr<platform::Dialog> alert = platform::Dialog::Load(entry.alert);
    if (!alert) return;
    if (platform::ControlRef message = alert->Item(kMessageItem)) message->SetTitle(text);
    alert->RunModal();
    return;
  }
}

int RunSettingUtility(int argc, char** argv) {
  if (!OpenOwnResources()) return 0;
  g_LastError = kNoStartupError;
  // A second copy has brought the first forward, and leaves everything alone.
  const std::optional<platform::SingleCopy> copy = platform::ClaimSingleCopy(kSettingUtilitySignature);
  if (!copy) {
    // A program that asked for a registration or a temporary connection hears why nothing was done.
    if (argc == 2 && IsCommandLineOption(argv[1])) {
      std::fprintf(stderr,
                   "ScanPrefsTool: another copy of ScanPrefsTool is running, so nothing was done: quit it, then try "
                   "again.\n");
    }
    return 0;
  }

  g_bAdministrator = platform::IsAdministrator();
  bool ready = false;
  try {
    ProbeAllocation("start-up");
    ready = InitSettingUtility();
  } catch (const std::bad_alloc&) {
    // The records or a reader found no memory: the program says so rather than ending unasked.
    g_LastError = kOutOfMemory;
  }
  if (!ready) {
    ReleaseSettingUtility();
    if (g_LastError != kNoStartupError) OlShowDialogAlrt(g_LastError);
    return 0;
  }
  SendAppleEventToMonitor(true, false, true, nullptr);

  int status = 0;
  const std::unique_ptr<CNetworkUtl> network(new (std::nothrow) CNetworkUtl);
  if (!network || !network->Load()) {
    OlShowDialogAlrt(kFilesMissing);
  } else {
    eCmdlineResult result = kCmdFailed;
    if (ExecuteCmdLine(argc - 1, argc > 1 ? argv[1] : nullptr, &result)) {
      status = result;
    } else if (!platform::RequireDisplay()) {
      status = kNoDisplayStatus;
    } else if (RunControlPanel(network.get()) < 0) {
      OlShowDialogAlrt(kNoScanner);
    }
  }

  ReleaseSettingUtility();
  SendAppleEventToMonitor(false, false, true, nullptr);
  platform::CloseResFile(g_MyRefNum);
  g_MyRefNum = platform::kNoResFile;
  return status;
}
