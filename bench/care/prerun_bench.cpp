// The launch agent's start of CareHost ("-NAV:AGNT") when nothing is due, the whole program from its start to its
// exit: once without any preference file, as on a machine where no offer was ever made, and once with both offers
// made two days ago, as on most of the agent's starts. Neither may start the host again. The goal is 100 ms.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/carehost/data_model.h"
#include "apps/carehost/preferences.h"
#include "platform/core/api/property_list.h"
#include "plugins/care/shared/api/preference_keys.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using carehost::TmoPreferenceDataModel;
using platform::PropertyList;

constexpr std::int32_t kDay = 86'400;

// Exit status of the agent's start, or -1 when it could not be started.
int RunAgentStart() {
  char program[] = OLVEX_CAREHOST;
  char option[] = "-NAV:AGNT";
  char* arguments[] = {program, option, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program, nullptr, nullptr, arguments, environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void WriteOffersMadeDaysAgo(int days) {
  const PropertyList::Date then{platform::CurrentDate().secondsSince2001 - days * kDay};
  PropertyList invitation;
  invitation.Set(care::kAppletDeviceIDListDeviceIDKey, PropertyList(std::string("PX-2")));
  PropertyList file;
  file.Set(care::kDeviceIDKey, PropertyList(std::string("PX-1")));
  file.Set(care::kFirstAccessDateKey, PropertyList(PropertyList::Date{then.secondsSince2001 - 90 * kDay}));
  file.Set(care::kInternetAccessTimeKey, PropertyList(then));
  file.Set(care::kAppletDeviceIDListKey, PropertyList(PropertyList::Array{invitation}));
  file.Set(care::kAppletFirstAccessDateKey, PropertyList(PropertyList::Date{then.secondsSince2001 - 90 * kDay}));
  file.Set(care::kAppletInternetAccessTimeKey, PropertyList(then));
  TmoPreferenceDataModel::SavePreference(file, TmoPreferenceDataModel::Path());
}

void NothingDue(benchmark::State& state, bool offersMade) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  double longest = 0;
  for (auto _ : state) {
    std::filesystem::remove(TmoPreferenceDataModel::Path());
    if (offersMade) WriteOffersMadeDaysAgo(2);
    const auto start = Clock::now();
    const int status = RunAgentStart();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("the agent's start failed");
      break;
    }
    if (std::filesystem::exists(carehost::LaunchMarkerPath())) {
      state.SkipWithError("something was due: the host was to start again");
      break;
    }
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds);
  }
  state.counters["longest_ms"] = longest * 1000;
  state.counters["goal_ms"] = 100;
}

void NoPreferenceFile(benchmark::State& state) { NothingDue(state, false); }
void OffersMadeTwoDaysAgo(benchmark::State& state) { NothingDue(state, true); }

}  // namespace

BENCHMARK(NoPreferenceFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(OffersMadeTwoDaysAgo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
