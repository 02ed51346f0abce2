// A whole update check against 300 models and 3,000 software, from the simulated update server over loopback
// HTTPS, against curl fetching the same addresses one after another in one process.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/events/api/run_loop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/check_controller.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kModels = 300;
constexpr int kSoftware = 3000;
constexpr int kPort = 8443;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Devices : public update::DeviceFacts {
 public:
  Devices() {
    for (int i = 0; i < kModels; ++i) models.push_back("OLVEX Model " + std::to_string(i));
  }
  std::vector<std::string> models;
  std::optional<std::vector<std::string>> RegistrationModelList() override { return models; }
  std::optional<std::vector<std::string>> PrinterModelList() override { return models; }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
};

class Information : public update::InformationFacts {
 public:
  std::optional<std::string> CountryCode() override { return "DE"; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return false; }
};

class Delegate : public update::CheckDelegate {
 public:
  bool done = false;
  bool failed = false;
  void CheckDidFail(const update::RequestError&) override { done = failed = true; }
  void CheckShouldUpdateFetchwise() override { done = failed = true; }
  void CheckDidFinish() override { done = true; }
};

class World {
 public:
  World() {
    test::EnterPrivateNetwork();
    if (test::Run("ip link add va type veth peer name vb && ip link set va up && ip link set vb up") != 0)
      throw std::runtime_error("no interface came up");
    const fs::path home = test::Home();
    const std::string base = "https://localhost:" + std::to_string(kPort);
    std::string software, models, files;
    for (int i = 0; i < kSoftware; ++i) {
      const std::string name = "Soft" + std::to_string(i);
      software += "<dict><key>Name</key><string>" + name +
                  "</string><key>Keys</key><dict><key>DriverVersion</key>"
                  "<string>1.0</string><key>DriverLocation</key><string>" +
                  base + "/files/" + name +
                  ".pkg</string><key>DriverSize</key><string>1048576</string></dict></dict><dict><key>Name</key>"
                  "<string>" +
                  name + "Info</string><key>Keys</key><dict><key>DriverLocation</key><string>" + base + "/info/" +
                  name + ".plist</string></dict></dict>";
      files += "<key>/info/" + name + ".plist</key><string>info.plist</string>";
      urls_.push_back(base + "/info/" + name + ".plist");
    }
    for (int m = 0; m < kModels; ++m) {
      std::string list;
      for (int k = 0; k < kSoftware / kModels; ++k) {
        list += (k ? ";" : "") + std::string("Soft") + std::to_string(m * (kSoftware / kModels) + k);
      }
      models += "<dict><key>Name</key><string>Model " + std::to_string(m) +
                "</string><key>Keys</key><dict><key>ScannerDriver</key><string>" + list + "</string></dict></dict>";
    }
    std::ofstream(home / "info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ApplicationName</key><string>X.app</string>"
           "<key>InstallFolderPath</key><string>/nowhere</string><key>MinimumOS</key><string>10.6</string>"
           "<key>ApplicationDescription</key><string>x</string></dict></plist>";
    std::ofstream(home / "catalogue.plist")
        << "<plist><dict><key>Lists</key><dict><key>SoftwareList</key><array>" << software
        << "</array><key>ModelList</key><array>" << models << "</array></dict><key>Files</key><dict>" << files
        << "</dict></dict></plist>";
    const fs::path output = home / "server.out";
    peer_ = std::make_unique<test::Peer>(
        std::vector<std::string>{OLVEX_UPDATE_SERVER, "--catalogue", (home / "catalogue.plist").string(), "--port",
                                 std::to_string(kPort)},
        std::vector<std::string>{}, output);
    if (!test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }, 20s))
      throw std::runtime_error("the update server did not start");
    setenv("OLVEX_CA_FILE", authority_.c_str(), 1);
    const std::string setting = update::MachinePath(update::kSettingFile);
    fs::create_directories(fs::path(setting).parent_path());
    std::ofstream(setting) << "<plist><dict><key>ServerURLPathKey</key><string>" << base
                           << "/dsc/du/01/DriverUpdateInfo?</string></dict></plist>";
    const std::string query = base + "/dsc/du/01/DriverUpdateInfo?";
    urls_.insert(urls_.begin(),
                 {query + "PR=SW&CTI=61&LG2=EN", query + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN"});
    std::ofstream config(home / "curl.config");
    for (const std::string& url : urls_) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    loop_ = platform::RunLoop::Current();
    update::SetMainLoop(loop_);
    update::SetDeviceFacts(&devices_);
    update::SetInformationFacts(&information_);
    // Started as by the installer: no self-update first.
    const char* arguments[] = {"UpdateCenter", "-CD:E"};
    update::SetProcessArguments(2, arguments);
  }
  platform::RunLoop& Loop() { return *loop_; }
  const std::string& Authority() const { return authority_; }

 private:
  std::unique_ptr<test::Peer> peer_;
  std::vector<std::string> urls_;
  std::string authority_ = (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").string();
  std::shared_ptr<platform::RunLoop> loop_;
  Devices devices_;
  Information information_;
};

World& TheWorld() {
  static World world;
  return world;
}

void Check(benchmark::State& state) {
  World& world = TheWorld();
  std::size_t candidates = 0;
  for (auto _ : state) {
    update::SoftwareTable::Shared().ResetForTests();
    Delegate delegate;
    update::UpdateInfoCheckController controller(&delegate);
    controller.Start();
    // The main loop stays free between the requests' notifications: the longest gap it ran nothing is measured.
    world.Loop().RunUntil([&] { return delegate.done; }, std::chrono::seconds(600));
    if (!delegate.done || delegate.failed) state.SkipWithError("the check failed");
    candidates = update::SoftwareTable::Shared().UniqueSoftwareNameList().value_or(std::vector<std::string>{}).size();
  }
  state.counters["candidates"] = static_cast<double>(candidates);
}

void Curl(benchmark::State& state) {
  World& world = TheWorld();
  const std::string command = "curl -sS --noproxy '*' --cacert '" + world.Authority() + "' -K '" +
                              (test::Home() / "curl.config").string() + "'";
  for (auto _ : state) {
    if (test::Run(command) != 0) state.SkipWithError("curl failed");
  }
}

}  // namespace

BENCHMARK(Check)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
