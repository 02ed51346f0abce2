// An installer of the outside engine, as far as the driving sees it: it notes every event of the engine that it is
// sent, comes to the front when asked, and ends on quit.
#include <fstream>
#include <string>

#include "platform/core/api/folders.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"

using namespace platform;

int main() {
  if (ListenForEvents('OlEn') != kNoErr) return 1;
  const std::string log = FolderPath(Folder::kTemporaryItems) + "/engine.log";
  auto note = [&](const std::string& what) { std::ofstream(log, std::ios::app) << what << '\n'; };
  bool quit = false;
  InstallAppleEventHandler('MVis', 'MVec', [&](const AppleEvent& event, AppleEvent&) {
    const AEDesc* type = event.Find(kDirectObject);
    note("MVec " + (type ? std::string(type->data.begin(), type->data.end()) : std::string()));
    return kNoErr;
  });
  InstallAppleEventHandler('MVis', 'MVai', [&](const AppleEvent&, AppleEvent&) {
    note("MVai");
    return kNoErr;
  });
  InstallAppleEventHandler('aevt', 'quit', [&](const AppleEvent&, AppleEvent&) {
    note("quit");
    quit = true;
    return kNoErr;
  });
  InstallAppleEventHandler(kMiscellaneousEventClass, kActivateApplicationEvent, [](const AppleEvent&, AppleEvent&) {
    NoteFrontProcess();
    return kNoErr;
  });
  // The time-out only clears up after a test that crashed.
  while (!quit && RunLoop::Current()->RunUntil(IsAppleEventWaiting, std::chrono::seconds(60))) ProcessAppleEvent();
}
