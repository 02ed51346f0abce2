// A page operation of the wizard with the procedures it runs: from the welcome screen to the device search, which
// resets the send state, saves the wireless settings, sets the kinds of settings to send and forgets the devices
// found. It must stay far below a millisecond.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence/tests/fake_context.h"

namespace {

void NextPage(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("sequence_bench_" + std::to_string(::getpid()));
  fs::create_directories(root / "Framework");
  fs::copy_file(EASY_DOCUMENT, root / "Framework" / "ovres306.dat", fs::copy_options::overwrite_existing);
  es_test::FakeContext context;
  context.root = root.c_str();
  context.values = {{"OVPC.00_0064.SecurityMode", "4"}, {"OVPC.00_0094.SSID", "Home"}};
  CEFWAppSequenceManager manager;
  manager.Initialize(&context, 0, nullptr, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.DoNextPage());
    manager.GetSequenceInstance()->ResetSequence();
  }
  manager.Terminate();
  fs::remove_all(root);
}
BENCHMARK(NextPage)->Unit(benchmark::kMicrosecond);

}  // namespace
