// The other process of the event tests.
#include <cstdlib>

#include "platform/core/api/bytes.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"

using namespace platform;

// Serves events of class 'test' under the signature 'Peer', one at a time, until 'quit' sets the
// flag or 60 seconds pass with none waiting. The handlers share main's locals by reference, so
// what one event leaves behind shows in the answer to a later one.
int main() {
  if (ListenForEvents('Peer') != kNoErr) return 1;
  // Read before any handler is installed or the loop runs, and kept for 'tell' to report.
  const bool launchEventWasWaiting = IsAppleEventWaiting();
  std::vector<AEDesc> notes;
  bool quit = false;

  const auto on = [](OSType id, AppleEventHandler handler) {
    InstallAppleEventHandler('test', id, std::move(handler));
  };
  on('note', [&](const AppleEvent& event, AppleEvent&) {
    notes.push_back(*event.Find(kDirectObject));
    return kNoErr;
  });
  on('tell', [&](const AppleEvent&, AppleEvent& reply) {
    // The notes stay after they are told, so a second 'tell' repeats them in the order they came.
    reply.parameters = {{kDirectObject, AEDesc::List(notes)}, {'erly', AEDesc::Long(launchEventWasWaiting)}};
    return kNoErr;
  });
  on('path', [](const AppleEvent& event, AppleEvent& reply) {
    const auto path = PosixPath(event.Find(kDirectObject)->AsSpec().value_or(FSSpec{}));
    reply.parameters = {{kDirectObject, AEDesc::Of('TEXT', AsBytes(*path))},
                        {'spec', AEDesc::Spec(*FSSpecFromPosixPath(*path))}};
    return path.error;
  });
  on('opts', [](const AppleEvent&, AppleEvent& reply) {
    const LaunchOptions options = ThisLaunchOptions();
    reply.parameters = {{'hide', AEDesc::Long(options.hide)}, {'nosw', AEDesc::Long(options.dontSwitch)}};
    return kNoErr;
  });
  on('fail', [](const AppleEvent&, AppleEvent&) { return kFileBusy; });
  // _Exit ends the process inside the handler, so the handler never returns a result.
  on('dies', [](const AppleEvent&, AppleEvent&) -> OSErr { std::_Exit(0); });
  on('quit', [&](const AppleEvent&, AppleEvent&) {
    quit = true;
    return kNoErr;
  });

  // The time-out only clears up after a test that crashed.
  while (!quit && RunLoop::Current()->RunUntil(IsAppleEventWaiting, std::chrono::seconds(60))) ProcessAppleEvent();
}
