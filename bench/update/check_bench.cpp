// A whole update check against 300 models and 3,000 software, from the simulated update server over loopback
// HTTPS, against curl fetching the same addresses one after another in one process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/update/facts.h"
#include "bench/update/update_server.h"
#include "platform/events/api/run_loop.h"
#include "update/engine/api/check_controller.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"

namespace {

namespace fs = std::filesystem;

// kSoftware should stay a multiple of kModels: Catalogue gives each model 3000 / 300 = 10 software
// by integer division, and a remainder would belong to no model.
constexpr int kModels = 300;
constexpr int kSoftware = 3000;
// The catalogue names the server's own addresses, so its port is fixed.
constexpr int kPort = 8443;
// Must carry the same port as kPort, since the server listens on that one and every address in the
// catalogue starts with this text.
constexpr const char* kBase = "https://localhost:8443";

std::vector<std::string> Models() {
  std::vector<std::string> models;
  // The catalogue lists these models as "Model 0" to "Model 299", without the first word, so a
  // change to the numbering belongs in both places.
  for (int i = 0; i < kModels; ++i) models.push_back("OLVEX Model " + std::to_string(i));
  return models;
}

// Every outcome sets `done`, because RunCheck waits for that flag alone and a failure would
// otherwise hold it until its time limit. A request to update the program itself counts as a
// failure, as the check then did not run to its end.
class Delegate : public update::CheckDelegate {
 public:
  bool done = false;
  bool failed = false;
  void CheckDidFail(const update::RequestError&) override { done = failed = true; }
  void CheckShouldUpdateFetchwise() override { done = failed = true; }
  void CheckDidFinish() override { done = true; }
};

// The server's catalogue: 3,000 software, each with its information file, shared by 300 models ten each.
std::string Catalogue(const std::string& base, std::vector<std::string>& urls) {
  std::string software, models, files;
  for (int i = 0; i < kSoftware; ++i) {
    // Each software makes two entries, such as Soft7 with its version, package and size, and
    // Soft7Info with the address of its information file. The list therefore has 6,000 entries for
    // 3,000 software.
    const std::string name = "Soft" + std::to_string(i);
    software += "<dict><key>Name</key><string>" + name +
                "</string><key>Keys</key><dict><key>DriverVersion</key>"
                "<string>1.0</string><key>DriverLocation</key><string>" +
                base + "/files/" + name +
                ".pkg</string><key>DriverSize</key><string>1048576</string></dict></dict><dict><key>Name</key>"
                "<string>" +
                name + "Info</string><key>Keys</key><dict><key>DriverLocation</key><string>" + base + "/info/" + name +
                ".plist</string></dict></dict>";
    // All the information addresses lead to the one info.plist that World writes, so 3,000
    // separate requests need only a single file.
    files += "<key>/info/" + name + ".plist</key><string>info.plist</string>";
    urls.push_back(base + "/info/" + name + ".plist");
  }
  for (int m = 0; m < kModels; ++m) {
    std::string list;
    for (int k = 0; k < kSoftware / kModels; ++k) {
      // Names are joined by semicolons, with none before the first. Model 2 gets Soft20 to Soft29,
      // so no software is shared between models.
      list += (k ? ";" : "") + std::string("Soft") + std::to_string(m * (kSoftware / kModels) + k);
    }
    models += "<dict><key>Name</key><string>Model " + std::to_string(m) +
              "</string><key>Keys</key><dict><key>ScannerDriver</key><string>" + list + "</string></dict></dict>";
  }
  return "<plist><dict><key>Lists</key><dict><key>SoftwareList</key><array>" + software +
         "</array><key>ModelList</key><array>" + models + "</array></dict><key>Files</key><dict>" + files +
         "</dict></dict></plist>";
}

class World {
 public:
  // Building the catalogue also fills `urls_` with the information addresses, which the body then
  // completes and writes out for curl.
  World() : server_(Catalogue(kBase, urls_), kPort) {
    const fs::path home = test::Home();
    std::ofstream(home / "info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ApplicationName</key><string>X.app</string>"
           "<key>InstallFolderPath</key><string>/nowhere</string><key>MinimumOS</key><string>10.6</string>"
           "<key>ApplicationDescription</key><string>x</string></dict></plist>";
    const std::string setting = update::MachinePath(update::kSettingFile);
    // An output stream does not create missing folders, so the parent must exist before the
    // setting file is opened.
    fs::create_directories(fs::path(setting).parent_path());
    const std::string query = std::string(kBase) + "/dsc/du/01/DriverUpdateInfo?";
    std::ofstream(setting) << "<plist><dict><key>ServerURLPathKey</key><string>" << query << "</string></dict></plist>";
    // The two catalogue queries go in front of the information files, which gives curl 3,002
    // addresses to fetch.
    urls_.insert(urls_.begin(),
                 {query + "PR=SW&CTI=61&LG2=EN", query + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN"});
    std::ofstream config(home / "curl.config");
    // curl pairs outputs with addresses in order, so each address needs an output line of its own;
    // one without it would go to standard output.
    for (const std::string& url : urls_) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    loop_ = platform::RunLoop::Current();
    update::SetMainLoop(loop_);
    // The engine is handed the addresses of members. They are constructed by now, and the one
    // World is static, so they stay valid through all the benchmarks.
    update::SetDeviceFacts(&devices_);
    update::SetInformationFacts(&information_);
    // Started as by the installer: no self-update first.
    const char* arguments[] = {"UpdateCenter", "-CD:E"};
    update::SetProcessArguments(2, arguments);
  }
  platform::RunLoop& Loop() { return *loop_; }
  const bench::UpdateServer& Server() const { return server_; }

 private:
  // Must be declared before `server_`: members are initialised in this order, and the server's
  // initialiser already appends to this list.
  std::vector<std::string> urls_;
  bench::UpdateServer server_;
  std::shared_ptr<platform::RunLoop> loop_;
  bench::ModelFacts devices_{Models(), true};
  bench::GermanComputer information_;
};

World& TheWorld() {
  // One instance serves all the benchmarks, because a second server could not listen on the same
  // fixed port.
  static World world;
  return world;
}

// One whole check; with `longest`, a timer that fires every 5 ms measures the longest time between two turns of
// the main loop, which stays free between the requests' notifications.
std::size_t RunCheck(benchmark::State& state, std::chrono::steady_clock::duration* longest) {
  World& world = TheWorld();
  // The table is shared by the whole process; without the reset a check would start with the
  // software found by the one before it.
  update::SoftwareTable::Shared().ResetForTests();
  Delegate delegate;
  update::UpdateInfoCheckController controller(&delegate);
  // Taken before Start(), so time spent inside that call counts in the first gap.
  auto last = std::chrono::steady_clock::now();
  std::optional<platform::Timer> ticks;
  if (longest) {
    // The gap includes the timer's own interval. Ticks at 5, 10 and 60 ms give a longest gap of
    // 50, and an idle loop still shows about 5.
    ticks.emplace(std::chrono::milliseconds(5), std::chrono::milliseconds(5), [&] {
      const auto now = std::chrono::steady_clock::now();
      *longest = std::max(*longest, now - last);
      last = now;
    });
  }
  controller.Start();
  // The check goes on in the loop's turns after Start() returns. If 600 seconds pass first, `done`
  // is still false and the run is reported as failed.
  world.Loop().RunUntil([&] { return delegate.done; }, std::chrono::seconds(600));
  if (!delegate.done || delegate.failed) state.SkipWithError("the check failed");
  return update::SoftwareTable::Shared().UniqueSoftwareNameList().value_or(std::vector<std::string>{}).size();
}

void Check(benchmark::State& state) {
  std::size_t candidates = 0;
  for (auto _ : state) candidates = RunCheck(state, nullptr);
  state.counters["candidates"] = static_cast<double>(candidates);
}

// The same, for how long the window could not answer; its time is not the one compared with curl's.
void CheckWindowTurns(benchmark::State& state) {
  // Kept across the iterations, so the counter shows the worst gap of the whole run and not a
  // mean.
  std::chrono::steady_clock::duration longest{};
  for (auto _ : state) RunCheck(state, &longest);
  state.counters["longest_turn_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}

void Curl(benchmark::State& state) {
  // Needed before the command is run, as constructing World starts the server and writes the
  // curl.config named below.
  World& world = TheWorld();
  const std::string command = world.Server().Curl() + " -K '" + (test::Home() / "curl.config").string() + "'";
  for (auto _ : state) {
    if (test::Run(command) != 0) state.SkipWithError("curl failed");
  }
}

}  // namespace

// Wall-clock time is used for all three, since this process's CPU time would leave out waiting for
// the network and the work done in the curl process.
BENCHMARK(Check)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(CheckWindowTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
