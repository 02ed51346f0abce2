// A call served over a named connection against a bare event round trip between the same two threads, and one
// look at this user's running applications, as the install monitor takes it every tick, among 500 processes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/connection.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"
#include "tests/support/api/folders.h"

namespace {

using namespace std::chrono_literals;
using platform::PropertyList;

PropertyList MethodInfo() {
  PropertyList install;
  install.Set("NotifiStrExecPath", PropertyList("/Applications/Sim Installer.app"));
  install.Set("NotifiULongExecControlFlag", PropertyList(std::int64_t{0x100}));
  PropertyList info;
  info.Set("NotifiDicInstallInfo", std::move(install));
  info.Set("NotifiOSVer", PropertyList(std::int64_t{0x1090}));
  return info;
}

// Both go to another process, started once for all runs of the benchmark: the event to the platform's test peer,
// which answers its 'tell' event with what it was told so far, nothing, and ends a minute after its last event;
// the call to a process that serves a connection on its main loop, ended with this one.
void BM_BareEventRoundTrip(benchmark::State& state) {
  test::Home();
  static const platform::OSErr launched =
      platform::LaunchApplication(platform::FileRef(test::TestBundle("EventPeer.app")));
  if (launched != platform::kNoErr) state.SkipWithError("no peer");
  const platform::AppleEvent tell{'test', 'tell', {}};
  for (auto _ : state) {
    platform::AppleEvent reply;
    if (const platform::OSErr error = platform::SendAppleEvent('Peer', tell, &reply); error != platform::kNoErr) {
      state.SkipWithError(("no reply: " + std::to_string(error)).c_str());
      break;
    }
  }
}
BENCHMARK(BM_BareEventRoundTrip);

void BM_ServedCall(benchmark::State& state) {
  test::Home();
  static pid_t server = 0;
  if (server == 0 && (server = fork()) == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto registered = platform::ConnectionServer::Register(
        "bench-helper", [](std::string_view, const PropertyList&, const platform::ConnectionPeer&) {
          return std::optional(PropertyList(true));
        });
    platform::RunLoop::Main()->RunFor(std::chrono::hours(1));
    _exit(0);
  }
  const PropertyList info = MethodInfo();
  while (platform::CallConnection("bench-helper", "isExistProcessIncNoApp:", info).error ==
         platform::kProcessNotFound) {
    std::this_thread::sleep_for(1ms);
  }
  for (auto _ : state) {
    if (!platform::CallConnection("bench-helper", "isExistProcessIncNoApp:", info)) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_ServedCall);

void BM_RunningApplicationsAmong500Processes(benchmark::State& state) {
  test::Home();
  std::vector<pid_t> children;
  for (int i = 0; i < 500; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      pause();
      _exit(0);
    }
    children.push_back(child);
  }
  platform::LaunchApplication(platform::FileRef(test::TestBundle("EventPeer.app")));
  std::size_t found = 0;
  for (auto _ : state) found += platform::LaunchedApplications().size();
  benchmark::DoNotOptimize(found);
  platform::SendAppleEvent('Peer', platform::AppleEvent{'test', 'quit', {}});
  for (const pid_t child : children) kill(child, SIGKILL);
  for (const pid_t child : children) waitpid(child, nullptr, 0);
}
BENCHMARK(BM_RunningApplicationsAmong500Processes)->Unit(benchmark::kMillisecond);

}  // namespace
