// A 64 MB signed package from the simulated update server over loopback HTTPS: downloaded, verified and installed as
// administrator by FetchKit's controller, against `curl -o` of the same address followed by the administrator
// helper's package step on that file. Each iteration times both, one after the other, so that the ratio comes from
// one run on one machine state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "bench/update/update_server.h"
#include "platform/admin/api/admin.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"
#include "update/fetchkit/engine_side.h"
#include "update/fetchkit/framework_controller.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPayloadBytes = 64 * 1024 * 1024;
constexpr const char* kApp = "Applications/Olvex Software/Big Test App.app";

// The package's folder beside the catalogue: an application with a payload that does not compress.
std::string Catalogue() {
  const fs::path app = test::Home() / "big" / kApp;
  fs::create_directories(app / "Contents/Resources");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
         "<string>com.olvex.bench.big</string></dict></plist>";
  std::ofstream payload(app / "Contents/Resources/payload.bin", std::ios::binary);
  std::mt19937_64 random(29);
  std::vector<std::uint64_t> block(1 << 17);
  for (std::int64_t written = 0; written < kPayloadBytes; written += static_cast<std::int64_t>(block.size() * 8)) {
    std::generate(block.begin(), block.end(), random);
    payload.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  return "<plist><dict><key>Packages</key><dict><key>/files/Big.pkg</key><dict><key>From</key><string>big</string>"
         "</dict></dict></dict></plist>";
}

struct Delegate : fetchkit::FkfFrameworkDelegate {
  bool done = false;
  bool failed = false;
  void fetchwiseInstallDidFinished(fetchkit::FkfFrameworkController*) override { done = true; }
  bool setUp = false;
  void fetchwiseSetupDidEnd(fetchkit::FkfFrameworkController*) override { setUp = true; }
  void fetchwiseSetupStopWithError(fetchkit::FkfFrameworkController*, const fetchkit::FkfError&) override {
    setUp = true;
  }
  void fetchwiseDownloadInstallWithError(fetchkit::FkfFrameworkController*, const fetchkit::FkfError&) override {
    done = failed = true;
  }
};

void Installed(benchmark::State& state) {
  if (!fs::exists(fs::path(platform::admin::TargetRoot()) / kApp / "Contents/Resources/payload.bin")) {
    state.SkipWithError("the package was not installed");
  }
  fs::remove_all(fs::path(platform::admin::TargetRoot()) / "Applications");
}

void DownloadAndInstall(benchmark::State& state) {
  bench::UpdateServer server(Catalogue());
  setenv("OLVEX_ELEVATE", (test::SourceFolder() / "tests/support/elevate_standin").c_str(), 1);
  const std::string url = server.Base() + "/files/Big.pkg";
  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  // The controller is set up once, as a host does, against the same server, whose lists are empty.
  fetchkit::SetOwnBundlePath(platform::FolderPath(platform::Folder::kLibrary) + "/Frameworks/FetchKit.framework");
  Delegate delegate;
  fetchkit::FrameworkController controller(&delegate);
  if (controller.setupInformation() != 0 || !loop->RunUntil([&] { return delegate.setUp; }, std::chrono::seconds(60))) {
    state.SkipWithError("FetchKit could not be set up");
    return;
  }
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const fs::path curled = test::Home() / "curl" / "Big.pkg";
  fs::create_directories(curled.parent_path());
  const std::string curl = server.Curl() + " -o '" + curled.string() + "' '" + url + "'";
  bench::SideBySide times;
  for (auto _ : state) {
    // FetchKit: the whole batch, from the call to the install's end.
    controller.cleanup();
    update::PropertyList entry;
    entry.Set("size", update::Text("64.0"));
    entry.Set("downloadURL", update::Text(url));
    entry.Set("ApplicationName", update::Text("Big Test App.app"));
    entry.Set("InstallFolderPath", update::Text("/Applications/Olvex Software"));
    table.SetEntry("Big", entry);
    delegate.done = delegate.failed = false;
    const auto start = Clock::now();
    if (controller.downloadAndInstallSoftware({"Big"}) != 0) {
      state.SkipWithError("the batch was not accepted");
      break;
    }
    loop->RunUntil([&] { return delegate.done; }, std::chrono::seconds(300));
    const double fetchkit = std::chrono::duration<double>(Clock::now() - start).count();
    if (!delegate.done || delegate.failed) {
      state.SkipWithError("FetchKit's install failed");
      break;
    }
    Installed(state);

    // curl -o and the helper's package step on that file, with the rights asked for afresh as FetchKit does.
    const auto baselineStart = Clock::now();
    if (test::Run(curl) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    const int result =
        platform::admin::Run({.kind = platform::admin::Step::Kind::kPackageInstall, .path = curled.string()});
    platform::admin::ReleaseAuthorization();
    const double baseline = std::chrono::duration<double>(Clock::now() - baselineStart).count();
    if (result != platform::admin::kOk) {
      state.SkipWithError("the package step failed");
      break;
    }
    Installed(state);
    state.SetIterationTime(fetchkit);
    times.Add(fetchkit, baseline);
  }
  times.Report(state, "fetchkit", "curl_and_package_step");
  state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}

}  // namespace

BENCHMARK(DownloadAndInstall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
